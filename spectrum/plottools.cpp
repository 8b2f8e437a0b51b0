#include "spectrum/plottools.h"

#include <QPainter>

#include <qwt_picker_machine.h>
#include <qwt_plot_curve.h>
#include <qwt_text.h>

#include "spectrum/core/plotrules.h"

Zoomer::Zoomer(int xAxis, int yAxis, QWidget* canvas) : QwtPlotZoomer(xAxis, yAxis, canvas, true)
{
    setTrackerMode(AlwaysOff);
    setRubberBand(NoRubberBand);
    setMousePattern(MouseSelect2, Qt::RightButton, Qt::ControlModifier);
    setMousePattern(MouseSelect3, Qt::RightButton);
}

Zoomer::~Zoomer() = default;

QwtText Zoomer::trackerText(const QPoint&) const
{
    return QwtText();
}

PlotPicker::PlotPicker(int xAxis, int yAxis, RubberBand rubberBand, DisplayMode trackerMode, QWidget* canvas,
                       QwtPlotCurve* curve, int rfLevelMode)
    : QwtPlotPicker(xAxis, yAxis, rubberBand, trackerMode, canvas), rfLevelMode(rfLevelMode), curve(curve)
{
}

PlotPicker::~PlotPicker() = default;

void PlotPicker::drawRubberBand(QPainter* painter) const
{
    if (rubberBand() != UserRubberBand || !stateMachine() ||
        stateMachine()->selectionType() != QwtPickerMachine::RectSelection) {
        QwtPlotPicker::drawRubberBand(painter);
        return;
    }
    const QRect area = pickArea().boundingRect().toRect();
    const QPolygon points = selection();
    for (const QPoint& p : points)
        painter->drawLine(p.x(), area.top(), p.x(), area.bottom());
}

QwtText PlotPicker::trackerText(const QPoint& pos) const
{
    QString text = plotrules::frequencyText(invTransform(pos).x());
    if (curve) {
        double distance = 0.0;
        const int index = curve->closestPoint(pos, &distance);
        if (index >= 0 && distance < 5.0)
            text += plotrules::trackerLevelText(rfLevelMode, curve->sample(index).y());
    }
    return QwtText(text, QwtText::PlainText);
}
