#include "monitors/monitorfactory.h"

#include "monitors/cirscandlg.h"
#include "monitors/esnoscandlg.h"
#include "monitors/iqscandlg.h"

std::unique_ptr<MonitorDlg> createMonitor(monitorkinds::Id kind, QWidget* parent, Qt::WindowFlags flags,
                                          QSettings* settings)
{
    switch (kind) {
    case monitorkinds::Id::ImpulseResponse:
        return std::make_unique<CIRScanDlg>(parent, flags, settings);
    case monitorkinds::Id::EsNo:
        return std::make_unique<EsNoScanDlg>(parent, flags, settings);
    case monitorkinds::Id::Constellation:
        break;
    }
    return std::make_unique<IQScanDlg>(parent, flags, settings);
}
