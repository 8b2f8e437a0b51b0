// Shows the points a sweep has just measured without redrawing the whole plot. While the
// scales stay as they are, only the canvas strip around the changed points is painted again,
// into the canvas's own backing store, and only the segments of the sweep's curves (the signal
// and its hold traces, which change at the same points) that reach into the strip are stroked; a wide antialiased curve of thousands of points would otherwise cost a full
// stroke per frame. What does not change between strips is kept: the axis layout is redone
// only when the levels' range changes, and the canvas background with the items below the
// curves, and the grid and markers above them, are rendered once into two layers that each strip
// copies from. A change of scale, or a canvas without a valid backing store, falls back to a
// full replot.
#ifndef SPECTRUM_SWEEPPAINTER_H
#define SPECTRUM_SWEEPPAINTER_H

#include <QPixmap>
#include <QRect>
#include <QRectF>
#include <QVector>

#include <qwt_scale_div.h>

class QwtPlot;
class QwtPlotCurve;
class QwtPlotItem;

class SweepPainter
{
public:
    // The curves' samples must be in ascending x order, the same x for each index.
    SweepPainter(QwtPlot* plot, const QVector<QwtPlotCurve*>& curves);
    SweepPainter(QwtPlot* plot, QwtPlotCurve* curve) : SweepPainter(plot, QVector<QwtPlotCurve*>{curve}) {}

    // Samples from..to (inclusive) changed since the last draw.
    void changed(int from, int to);
    // Shows every change so far; false when that took a full replot.
    bool draw();
    // A full replot has shown everything.
    void clear();

private:
    bool scalesKept();
    bool drawStrip();
    // The two layers for the canvas as it is now; false when they could not be made.
    bool layersReady(const QRect& contents, qreal ratio);

    struct LayerKey
    {
        QSize size;
        qreal ratio = 0;
        QwtScaleDiv x, y;
        QVector<const QwtPlotItem*> items; // visible items in drawing order
        QRgb background = 0;
        bool operator==(const LayerKey& o) const;
    };
    LayerKey currentKey(const QRect& contents, qreal ratio) const;

    bool isLive(const QwtPlotItem* item) const;

    QwtPlot* plot;
    QVector<QwtPlotCurve*> curves; // drawn by the strip; the first one sets the axes
    QwtPlotCurve* curve;
    int dirtyFrom = -1;
    int dirtyTo = -1;

    // The curves' joint range for which the axis layout was last confirmed.
    QRectF confirmedBounds;
    bool boundsConfirmed = false;

    LayerKey layerKey;
    QPixmap below; // background and the items drawn before the first curve
    QPixmap above; // transparent, the other items drawn after it
    bool layersValid = false;
};

#endif
