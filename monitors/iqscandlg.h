// Carrier search and constellation monitor.
#ifndef MONITORS_IQSCANDLG_H
#define MONITORS_IQSCANDLG_H

#include "monitors/monitordlg.h"

class QwtLinearColorMap;
class QwtPlotSpectroCurve;

class IQScanDlg : public MonitorDlg
{
    Q_OBJECT

public:
    IQScanDlg(QWidget* parent, Qt::WindowFlags flags, QSettings* settings);

private slots:
    void on_spinBoxPointWidth_valueChanged(int i);

protected:
    void setUpPlot() override;
    QwtPlotItem* reportCurve() const override;

    QwtPlotSpectroCurve* iqCurve = nullptr;  // owned by the plot
    QwtLinearColorMap* iqColorMap = nullptr; // owned by the curve
};

#endif
