#include "monitors/cirscandlg.h"

CIRScanDlg::CIRScanDlg(QWidget* parent, Qt::WindowFlags flags, QSettings* settings)
    : StickMonitorDlg(parent, flags,
                      {{"Delay, \u00b5s", -150, 150}, {"Power, dBi", -50, 0}, "Channel Impulse Response"})
{
    setUp({MonitorForm::Kind::ImpulseResponse, "CIRScanDlg", "CIRScan", CAPS_CIR_SCAN, "CIRScan", false},
          settings);
}
