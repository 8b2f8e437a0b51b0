// Opening a carrier monitor on a frequency picked on the plot.
#include <memory>

#include "app/veltra2.h"
#include "monitors/cirscandlg.h"
#include "monitors/esnoscandlg.h"
#include "monitors/iqscandlg.h"
#include "ui_veltra2.h"

void Veltra2::openMonitor(double mhz)
{
    // Item data of the scan type list: 1 impulse response, 2 EsNo, anything else constellation.
    std::unique_ptr<MonitorDlg> dialog;
    switch (ui->comboBoxScanType->currentData().toInt()) {
    case 1:
        dialog = std::make_unique<CIRScanDlg>(this, Qt::WindowFlags(), settings);
        break;
    case 2:
        dialog = std::make_unique<EsNoScanDlg>(this, Qt::WindowFlags(), settings);
        break;
    default:
        dialog = std::make_unique<IQScanDlg>(this, Qt::WindowFlags(), settings);
        break;
    }
    if (!dialog->initCarrier(mhz, rfLevelMode))
        return;
    // By signature: the monitors report carriers exactly as the air scan does.
    connect(dialog.get(), SIGNAL(markCarrier(uint, uint, uint, int, double, STD_TYPE, MOD_TYPE, VITERBIRATE_TYPE)),
            this, SLOT(markCarrier(uint, uint, uint, int, double, STD_TYPE, MOD_TYPE, VITERBIRATE_TYPE)));
    dialog->exec();
    // The dialog lives for this one opening.
}
