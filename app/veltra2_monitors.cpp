// Opening a carrier monitor on a frequency picked on the plot.
#include <memory>

#include "app/veltra2.h"
#include "monitors/monitordlg.h"
#include "monitors/monitorkinds.h"
#include "ui_veltra2.h"

void Veltra2::openMonitor(double mhz)
{
    const monitorkinds::Kind& kind = monitorkinds::forScanType(ui->comboBoxScanType->currentData().toInt());
    const std::unique_ptr<MonitorDlg> dialog = kind.create(this, Qt::WindowFlags(), settings);
    if (!dialog->initCarrier(mhz, rfLevelMode))
        return;
    // The monitors report carriers exactly as the air scan does, with what was measured.
    connect(dialog.get(), &MonitorDlg::markCarrier, this, &Veltra2::markMeasuredCarrier);
    dialog->exec();
    // The dialog lives for this one opening.
}
