// Carrier search and EsNo per OFDM carrier monitor.
#ifndef MONITORS_ESNOSCANDLG_H
#define MONITORS_ESNOSCANDLG_H

#include "monitors/stickmonitordlg.h"

class EsNoScanDlg : public StickMonitorDlg
{
    Q_OBJECT

public:
    EsNoScanDlg(QWidget* parent, Qt::WindowFlags flags, QSettings* settings);
};

#endif
