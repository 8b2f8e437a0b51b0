#include "monitors/esnoscandlg.h"

EsNoScanDlg::EsNoScanDlg(QWidget* parent, Qt::WindowFlags flags, QSettings* settings)
    : StickMonitorDlg(parent, flags, {{"Carrier num", 0, 8000}, {"EsNo, dB", 0, 50}, "EsNo vs Carrier"})
{
    setUp({MonitorForm::Kind::EsNo, "EsNoScanDlg", "EsNoScan", CAPS_ESNO_SCAN, "CarEsNo", false}, settings);
}
