// Tuner connection: the RF level unit, the device list, and starting the chosen device.
#include "veltra2.h"

#include <QAction>
#include <QSettings>
#include <QStatusBar>
#include <QToolButton>

#include <qwt_plot.h>

#include "rflevel.h"

namespace {
// Running device number: process-wide and never reset, so a second window numbers on.
int deviceCounter = 1;

void deviceFound(int index, const char* name)
{
    if (Veltra2::callbackWindow)
        Veltra2::callbackWindow->addDevice(index, QString::fromLatin1(name ? name : ""));
}
} // namespace

void Veltra2::readTunerSettings()
{
    rfLevelMode = rflevel::readMode(QStringLiteral("StreamReader.ini"));
}

void Veltra2::setupRfLevelAxis()
{
    const rflevel::Unit unit = rflevel::unitFor(rfLevelMode);
    ui.qwtPlot->setAxisTitle(QwtPlot::yLeft, unit.axisTitle);
    rfLevelMin = unit.min;
    rfLevelMax = unit.max;
    rfLevelStep = unit.step;
}

void Veltra2::addDevice(int index, const QString& name)
{
    const int number = deviceCounter++;
    // Inserting past the end appends, so the library's order is kept.
    ui.comboBoxDevice->insertItem(number, QStringLiteral("%1 - %2").arg(number).arg(name), index);
}

void Veltra2::enumerateDevices()
{
    callbackWindow = this;
    if (!CheckForDVBEx(&deviceFound)) {
        ui.comboBoxDevice->clear(); // nothing reported before the failure is usable
        statusBar()->showMessage(tr("StreamReaderEx init error !"));
        warn(QStringLiteral("CheckForDVBEx ") + tr("failed !"));
        return;
    }
    if (ui.comboBoxDevice->count() == 0) {
        ui.comboBoxDevice->insertItem(0, tr("No devices !"));
        statusBar()->showMessage(tr("No devices !"));
        warn(tr("No devices !"));
        return;
    }
    ui.comboBoxDevice->insertItem(0, tr("Default device"), -1);
    ui.comboBoxDevice->setCurrentIndex(-1);
    deviceListReady = true;

    settings->beginGroup("Hardware");
    uint device = settings->value("Device", 0).toUInt();
    settings->endGroup();
    if (device >= uint(ui.comboBoxDevice->count()))
        device = 0;
    ui.comboBoxDevice->setCurrentIndex(int(device)); // starts the device
    ui.comboBoxDevice->setEnabled(true);
}

void Veltra2::on_comboBoxDevice_currentIndexChanged(int idx)
{
    if (!deviceListReady)
        return;
    if (tunerStarted && !StopDVB())
        warn(QStringLiteral("StopDVB ") + tr("failed !"));

    scanButton->setEnabled(false);
    airScanButton->setEnabled(false);
    soundButton->setEnabled(false);

    const QVariant data = ui.comboBoxDevice->itemData(idx);
    const int index = data.isValid() ? data.toInt() : -1;
    if (!StartDVBEx(index)) {
        warn(QStringLiteral("StartDVBEx ") + tr("failed !"));
        return;
    }
    tunerStarted = true;

    const QString deviceText = ui.comboBoxDevice->itemText(idx);
    if (GetCaps() & CAPS_RF_SCAN) {
        statusBar()->showMessage(deviceText + " " + tr("used for") + " RFScan");
        scanButton->setEnabled(true);
        addAction(ui.actionScanStartStop);
        int tunerType = 0;
        GetTunerType(&tunerType);
    } else {
        scanButton->setEnabled(false);
        removeAction(ui.actionScanStartStop);
        airScanButton->setEnabled(false);
        removeAction(ui.actionAirScanStartStop);
        statusBar()->showMessage(deviceText + " " + tr("not support") + " RFScan");
        warn(QStringLiteral("RFScan2 ") + tr("not supported !"));
    }

    ui.comboBoxScanType->clear();
    ui.comboBoxScanType->addItem(tr("IQ"), 0);
    ui.comboBoxScanType->setEnabled(false);
    if (GetCaps() & CAPS_CIR_SCAN) {
        ui.comboBoxScanType->setEnabled(true);
        ui.comboBoxScanType->addItem(tr("CIR"), 1);
    }
    if (GetCaps() & CAPS_ESNO_SCAN) {
        ui.comboBoxScanType->setEnabled(true);
        ui.comboBoxScanType->addItem(tr("EsNo"), 2);
    }
}
