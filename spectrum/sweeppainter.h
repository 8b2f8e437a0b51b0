// Shows the points a sweep has just measured without redrawing the whole plot. While the
// scales stay as they are, only the canvas strip around the changed points is painted again,
// into the canvas's own backing store, and only the curve segments that reach into the strip
// are stroked; a wide antialiased curve of thousands of points would otherwise cost a full
// stroke per frame. What does not change between strips is kept: the axis layout is redone
// only when the levels' range changes, and the canvas background with the items below the
// curve, and the grid and markers above it, are rendered once into two layers that each strip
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
    // The curve's samples must be in ascending x order.
    SweepPainter(QwtPlot* plot, QwtPlotCurve* curve);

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

    QwtPlot* plot;
    QwtPlotCurve* curve;
    int dirtyFrom = -1;
    int dirtyTo = -1;

    // The levels' range for which the axis layout was last confirmed.
    QRectF confirmedBounds;
    bool boundsConfirmed = false;

    LayerKey layerKey;
    QPixmap below; // background and the items drawn before the curve
    QPixmap above; // transparent, the items drawn after it
    bool layersValid = false;
};

#endif
