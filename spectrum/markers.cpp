#include "markers.h"

#include <QPen>
#include <QtMath>

#include <qwt_plot.h>
#include <qwt_plot_marker.h>
#include <qwt_text.h>

namespace markers {
namespace {

QwtPlotMarker* make(double mhz, const QColor& color, Qt::PenStyle style, qreal width, Qt::Alignment align)
{
    auto* m = new QwtPlotMarker();
    m->setLineStyle(QwtPlotMarker::VLine);
    QPen pen(QBrush(color), width, style, Qt::SquareCap, Qt::BevelJoin);
    m->setLinePen(pen);
    m->setLabelAlignment(align);
    m->setLabelOrientation(Qt::Vertical);
    m->setValue(mhz, 0.0);
    return m;
}

template <typename Pred> void removeIf(QwtPlot* plot, Pred pred)
{
    const QwtPlotItemList items = plot->itemList(QwtPlotItem::Rtti_PlotMarker);
    for (QwtPlotItem* item : items) {
        auto* m = static_cast<QwtPlotMarker*>(item);
        if (pred(m)) {
            m->detach();
            delete m;
        }
    }
}

bool isVerticalAtZero(const QwtPlotMarker* m)
{
    return m->lineStyle() == QwtPlotMarker::VLine && m->yValue() == 0.0;
}

} // namespace

Kind kindOf(const QwtPlotMarker* m)
{
    switch (m->linePen().style()) {
    case Qt::DashLine:
        return Kind::Carrier;
    case Qt::DashDotDotLine:
        return Kind::CarrierEdge;
    case Qt::DashDotLine:
        return Kind::Cursor;
    case Qt::SolidLine:
        return Kind::Range;
    default:
        return Kind::Other;
    }
}

QwtPlotMarker* makeCarrier(double mhz, const QColor& color, const QString& label)
{
    QwtPlotMarker* m = make(mhz, color, Qt::DashLine, 2, Qt::AlignRight | Qt::AlignBottom);
    m->setLabel(QwtText(label, QwtText::PlainText));
    return m;
}

QwtPlotMarker* makeCarrierEdge(double mhz, const QColor& color)
{
    return make(mhz, color, Qt::DashDotDotLine, 2, Qt::AlignRight | Qt::AlignBottom);
}

QwtPlotMarker* makeCursor(double mhz, const QColor& color, const QString& label)
{
    QwtPlotMarker* m = make(mhz, color, Qt::DashDotLine, 0, Qt::AlignRight | Qt::AlignVCenter);
    m->setLabel(QwtText(label, QwtText::PlainText));
    return m;
}

QwtPlotMarker* makeRange(double mhz, const QColor& color, const QString& label)
{
    QwtPlotMarker* m = make(mhz, color, Qt::SolidLine, 2, Qt::AlignRight | Qt::AlignBottom);
    QwtText text(label, QwtText::PlainText);
    text.setColor(color);
    m->setLabel(text);
    return m;
}

void removeAll(QwtPlot* plot)
{
    removeIf(plot, [](const QwtPlotMarker*) { return true; });
}

void removeInsideRange(QwtPlot* plot, double fromMHz, double toMHz)
{
    removeIf(plot, [=](const QwtPlotMarker* m) {
        return m->xValue() >= fromMHz && m->xValue() <= toMHz && m->linePen().style() != Qt::SolidLine;
    });
}

void removeRangeMarkers(QwtPlot* plot)
{
    removeIf(plot, [](const QwtPlotMarker* m) { return isVerticalAtZero(m) && kindOf(m) == Kind::Range; });
}

void removeCursorsNear(QwtPlot* plot, double mhz)
{
    removeIf(plot, [=](const QwtPlotMarker* m) {
        return isVerticalAtZero(m) && kindOf(m) == Kind::Cursor && qAbs(m->xValue() - mhz) < 6.0;
    });
}

} // namespace markers
