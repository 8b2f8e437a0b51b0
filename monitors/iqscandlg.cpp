#include "monitors/iqscandlg.h"

#include <QCoreApplication>
#include <QSpinBox>

#include <qwt_color_map.h>
#include <qwt_plot.h>
#include <qwt_plot_spectrocurve.h>

#include "monitors/monitorplot.h"

IQScanDlg::IQScanDlg(QWidget* parent, Qt::WindowFlags flags, QSettings* settings) : MonitorDlg(parent, flags)
{
    setUp({MonitorForm::Kind::Constellation, "IQScanDlg", "IQScan", CAPS_IQ_SCAN, "IQScan", true}, settings);
}

void IQScanDlg::setUpPlot()
{
    monitorplot::setAxis(form.plot, QwtPlot::xBottom, QStringLiteral("In-Phase"), -127, 127);
    monitorplot::setAxis(form.plot, QwtPlot::yLeft, QStringLiteral("Quadrature"), -127, 127);
    // Hidden until the first double click.
    form.plot->enableAxis(QwtPlot::xBottom, false);
    form.plot->enableAxis(QwtPlot::yLeft, false);
    monitorplot::attachDottedGrid(form.plot);

    iqCurve = new QwtPlotSpectroCurve(QString());
    iqColorMap = new QwtLinearColorMap(Qt::blue, Qt::red, QwtColorMap::RGB);
    iqColorMap->setMode(QwtLinearColorMap::ScaledColors);
    iqCurve->setColorMap(iqColorMap);
    iqCurve->setColorRange(QwtInterval(0.0, 1.0));
    iqCurve->setRenderHint(QwtPlotItem::RenderAntialiased, true);
    iqCurve->setVisible(true);
    iqCurve->setZ(3);
    iqCurve->attach(form.plot);
}

QwtPlotItem* IQScanDlg::reportCurve() const
{
    return iqCurve;
}

void IQScanDlg::on_spinBoxPointWidth_valueChanged(int i)
{
    iqCurve->setPenWidth(i);
    form.plot->replot();
    QCoreApplication::processEvents();
}
