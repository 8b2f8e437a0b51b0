// Carrier search and EsNo per OFDM carrier monitor.
#ifndef MONITORS_ESNOSCANDLG_H
#define MONITORS_ESNOSCANDLG_H

#include <QtGlobal>

#include "monitors/stickmonitordlg.h"

class QLabel;
class QSpinBox;

class EsNoScanDlg : public StickMonitorDlg
{
    Q_OBJECT

public:
    EsNoScanDlg(QWidget* parent, Qt::WindowFlags flags, QSettings* settings);

protected:
    void buildPanel() override;
    QWidget* runControl() const override;
    // CarRange, then CarEsNo for every spinBoxCarrierStep-th carrier of the range.
    QString runMeasurement(const SignalInfo2Record& info, uint32_t measured) override;

    QSpinBox* spinBoxCarrierStep = nullptr;
    QLabel* label = nullptr;
};

#endif
