// Plot parts the monitors share.
#ifndef MONITORS_MONITORPLOT_H
#define MONITORS_MONITORPLOT_H

#include <QString>

class QwtPlot;

namespace monitorplot {

// A grid whose major lines are dotted.
void attachDottedGrid(QwtPlot* plot);
// Title and start scale of an axis that then follows the data.
void setAxis(QwtPlot* plot, int axis, const QString& title, double min, double max);
// Read-only legend at the top: it shows the curve's title.
void insertLegend(QwtPlot* plot);

} // namespace monitorplot

#endif
