// Carrier search and channel impulse response monitor.
#ifndef MONITORS_CIRSCANDLG_H
#define MONITORS_CIRSCANDLG_H

#include "monitors/stickmonitordlg.h"

class CIRScanDlg : public StickMonitorDlg
{
    Q_OBJECT

public:
    CIRScanDlg(QWidget* parent, Qt::WindowFlags flags, QSettings* settings);
};

#endif
