// The two mouse tools of the spectrum plot: the zoomer of the zoom mode and the picker that
// reads the level under the cursor and drags out a frequency range.
#ifndef PLOTTOOLS_H
#define PLOTTOOLS_H

#include <qwt_plot_picker.h>
#include <qwt_plot_zoomer.h>

class QwtPlotCurve;

class Zoomer : public QwtPlotZoomer
{
    Q_OBJECT

public:
    Zoomer(int xAxis, int yAxis, QWidget* canvas);
    ~Zoomer() override;

    // The zoomer never shows coordinates; the picker does.
    QwtText trackerText(const QPoint& pos) const override;
};

class PlotPicker : public QwtPlotPicker
{
    Q_OBJECT

public:
    PlotPicker(int xAxis, int yAxis, RubberBand rubberBand, DisplayMode trackerMode, QWidget* canvas,
               QwtPlotCurve* curve, int rfLevelMode);
    ~PlotPicker() override;

    // A user rubber band over a rectangle selection is a vertical line per selected point.
    void drawRubberBand(QPainter* painter) const override;
    // Frequency, and the level of the closest sample when it is within 5 pixels.
    QwtText trackerText(const QPoint& pos) const override;

private:
    int rfLevelMode;
    QwtPlotCurve* curve; // not owned
};

#endif
