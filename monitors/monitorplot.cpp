#include "monitors/monitorplot.h"

#include <QPen>

#include <qwt_legend.h>
#include <qwt_plot.h>
#include <qwt_plot_grid.h>

namespace monitorplot {

void attachDottedGrid(QwtPlot* plot)
{
    auto* grid = new QwtPlotGrid;
    QPen pen = grid->majorPen();
    pen.setStyle(Qt::DotLine);
    grid->setMajorPen(pen);
    grid->attach(plot);
}

void setAxis(QwtPlot* plot, int axis, const QString& title, double min, double max)
{
    plot->setAxisTitle(axis, title);
    plot->setAxisScale(axis, min, max);
    plot->setAxisAutoScale(axis, true);
}

void insertLegend(QwtPlot* plot)
{
    auto* legend = new QwtLegend;
    legend->setDefaultItemMode(QwtLegendData::ReadOnly);
    plot->insertLegend(legend, QwtPlot::TopLegend);
}

} // namespace monitorplot
