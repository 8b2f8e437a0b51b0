/*
 * Searches a frequency range for carriers through the tuner library and marks each hit on the plot
 * while the search is still running. The parameters come from a modal dialog; startAirScan then
 * holds scanMutex for the rest of the call and hands AirScan a static callback, which reaches the
 * window through callbackWindow. The callback also runs the event loop, so startAirScan can be
 * entered again from inside its own search. The second call recognises this by the failed tryLock
 * and sets stopRequested instead of scanning.
 */
#include "veltra2.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QIcon>
#include <QPointer>
#include <QSound>
#include <QStatusBar>
#include <QToolButton>
#include <mutex>
#include <vector>

#include <qwt_plot.h>

#include "autoscandlg.h"
#include "markers.h"

namespace {
// The library fills up to 1000 records of 136 bytes; the program never reads them.
constexpr std::size_t airScanResultBytes = 136000;
} // namespace

void Veltra2::airScanCarrierFound(SignalInfo2Record* record)
{
    Veltra2* w = callbackWindow;
    if (!record || !w)
        return;
    // The record's frequency is in kHz; markCarrier divides it by 1000 for the plot's MHz axis.
    w->markCarrier(record->frequency, record->bandwidth, record->symbolRate, record->rfLevel, record->snr,
                   record->standard, record->modulation, record->codeRate);
    w->ui.qwtPlot->replot();
    // The only moment the window can react while the library searches.
    QCoreApplication::processEvents();
    if (w->soundButton->isChecked())
        QSound::play(QStringLiteral("lock.wav"));
}

void Veltra2::startAirScan()
{
    airScanParams.standard = ui.comboBoxStd->currentIndex();
    // The dialog may be opened again from inside a running scan; each call owns its own.
    QPointer<AutoScanDlg> dialog = new AutoScanDlg(this, Qt::WindowFlags(), &airScanParams);
    // Deletes the dialog on every return path below. If the dialog has already been destroyed, the
    // QPointer is null and the delete does nothing.
    struct DialogOwner
    {
        QPointer<AutoScanDlg>& dialog;
        ~DialogOwner() { delete dialog.data(); }
    } dialogOwner{dialog};
    dialog->exec();

    // A false flag ends the call before the mutex is touched. It is set again here so that this
    // refusal does not carry over to the next call.
    if (!airScanParams.valid) {
        airScanParams.valid = true;
        airScanButton->setChecked(false);
        return;
    }

    if (!scanMutex.tryLock()) {
        // A scan runs further up this call stack: ask it to stop, touch nothing else.
        stopRequested = true;
        return;
    }
    // Takes over the lock that tryLock obtained, so the early returns below release it too.
    std::unique_lock<QMutex> busy(scanMutex, std::adopt_lock);
    // Cleared only with the lock held: a nested call has returned by then, so it cannot wipe its
    // own stop request.
    stopRequested = false;

    // A dialog opened during the search may rewrite airScanParams; this scan keeps its own.
    const AirScanParams params = airScanParams;
    // Whole MHz for checks, texts and markers: 950500 kHz becomes 950. AirScan itself gets the kHz
    // values.
    const uint32_t startMHz = params.startKHz / 1000;
    const uint32_t stopMHz = params.stopKHz / 1000;

    if (params.startKHz > params.stopKHz) {
        warn(tr("Start freq") + " > " + tr("Stop freq") +
             QString("\n%1 > %2 MHz !").arg(startMHz).arg(stopMHz));
        airScanButton->setChecked(false);
        return;
    }
    // The order check above must come first, because the subtraction is unsigned: 950 - 2150 would
    // wrap to 4294966096 and pass as a wide interval. 950 to 959 is refused, 950 to 960 accepted.
    if (stopMHz - startMHz < 10) {
        warn(tr("Scan interval") + QString(" < %1 MHz !").arg(10));
        airScanButton->setChecked(false);
        return;
    }

    // Zoom mode is left now, because setScanControlsEnabled is about to disable the button that
    // ends it.
    if (zoomButton->isChecked())
        zoomButton->toggle();

    airScanButton->setChecked(true);
    airScanButton->setIcon(QIcon(":/Veltra/None"));
    airScanButton->setText(tr("Stop"));
    airScanButton->setToolTip(tr("Stop") + " " + tr("Air Scan"));
    scanButton->setEnabled(false);
    setScanControlsEnabled(false);

    markers::removeInsideRange(ui.qwtPlot, startMHz, stopMHz);
    ui.qwtPlot->replot();
    // A nested call handled here sets stopRequested, and the test below then skips the search.
    QCoreApplication::processEvents();

    QElapsedTimer stopwatch;
    stopwatch.start();

    uint32_t count = 0;
    if (!stopRequested) {
        statusBar()->showMessage(QString("AirScan: %1 - %2 MHz").arg(startMHz).arg(stopMHz));
        std::vector<unsigned char> results(airScanResultBytes);
        // The callback receives a record but no window, so this has to be set before AirScan
        // starts.
        callbackWindow = this;
        if (!AirScan(params.startKHz, params.stopKHz, params.stepKHz, params.bandwidthKHz,
                     static_cast<STD_TYPE>(params.standard), results.data(), &count,
                     &Veltra2::airScanCarrierFound)) {
            stopRequested = true;
            warn("AirScan " + tr("failed !"));
        }
    }

    // count is still 0 when the search was skipped. Milliseconds become seconds: 83250 is shown as
    // 83.25.
    const QString status =
        QString(tr("Transponders found:") + " %1 ").arg(count) + ", " +
        QString(tr("Elapsed time:") + " %1 ").arg(QString::number(stopwatch.elapsed() / 1000.0)) +
        tr("sec - ") + QDateTime::currentDateTime().toString("hh:mm dd.MM.yyyy");
    statusBar()->showMessage(status);

    markers::removeRangeMarkers(ui.qwtPlot);

    setPlotTitle(locationText() + ". " + status);
    ui.qwtPlot->replot();
    QCoreApplication::processEvents();

    scanButton->setEnabled(true);
    setScanControlsEnabled(true);
    airScanButton->setIcon(QIcon(":/Veltra/BlindScan"));
    airScanButton->setText(tr("AirScan"));
    airScanButton->setToolTip(tr("Start") + " " + tr("Air Scan"));
    airScanButton->setChecked(false);
}
