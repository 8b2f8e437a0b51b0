// Carrier search and channel impulse response monitor.
#ifndef MONITORS_CIRSCANDLG_H
#define MONITORS_CIRSCANDLG_H

#include <QtGlobal>

#include "monitors/stickmonitordlg.h"

class QCheckBox;

class CIRScanDlg : public StickMonitorDlg
{
    Q_OBJECT

public:
    CIRScanDlg(QWidget* parent, Qt::WindowFlags flags, QSettings* settings);

protected:
    void buildPanel() override;
    QWidget* runControl() const override;
    // Rounds of CIRScanRange and CIRScan, once or while checkBoxLoop is checked.
    QString runMeasurement(const SignalInfo2Record& info, uint32_t measured) override;

    QCheckBox* checkBoxLoop = nullptr;

private:
    // One round: empty when it was drawn, otherwise the failure it warned of.
    QString runRound(quint16& first, quint16& last);
};

#endif
