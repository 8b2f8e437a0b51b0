#include "spectrum/airsweep.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <vector>

#include "base/soundplayer.h"
#include "spectrum/spectrumplot.h"
#include "tuner/core/tunerextension.h"

namespace {
// The library fills up to 1000 records of 136 bytes; the program never reads them.
constexpr std::size_t kAirScanResultBytes = 136000;
} // namespace

AirSweep* AirSweep::running = nullptr;

AirSweep::AirSweep(const ScanContext& context, Hooks hooks) : context(context), hooks(std::move(hooks)) {}

void AirSweep::carrierCallback(SignalInfo2Record* record)
{
    AirSweep* self = running;
    if (!record || !self)
        return;
    self->hooks.carrierFound(*record);
    self->context.plot->replot();
    self->letWindowAnswer();
    if (self->hooks.soundOn())
        SoundPlayer::instance().play(QStringLiteral("lock.wav"));
}

void AirSweep::progressCallback(uint32_t)
{
    if (AirSweep* self = running)
        self->letWindowAnswer();
}

void AirSweep::letWindowAnswer()
{
    // Without the library's progress calls this runs only when a carrier is found.
    QCoreApplication::processEvents();
    const tuner::Extension& ext = tuner::extension();
    if (*context.stopRequested && ext.abortAirScan)
        ext.abortAirScan();
}

void AirSweep::run(const AirScanParams& params)
{
    SpectrumPlot* plot = context.plot;
    bool& stopRequested = *context.stopRequested;
    const uint32_t startMHz = params.startKHz / 1000;
    const uint32_t stopMHz = params.stopKHz / 1000;

    plot->removeMarkersInside(startMHz, stopMHz);
    plot->replot();
    QCoreApplication::processEvents();

    QElapsedTimer stopwatch;
    stopwatch.start();

    uint32_t count = 0;
    bool failed = false;
    if (!stopRequested) {
        hooks.status(QString("AirScan: %1 - %2 MHz").arg(startMHz).arg(stopMHz));
        std::vector<unsigned char> results(kAirScanResultBytes);
        AirSweep* outer = running;
        running = this;
        const tuner::Extension& ext = tuner::extension();
        if (ext.setAirScanProgress)
            ext.setAirScanProgress(&AirSweep::progressCallback);
        const int ok = AirScan(params.startKHz, params.stopKHz, params.stepKHz, params.bandwidthKHz,
                               static_cast<STD_TYPE>(params.standard), results.data(), &count,
                               &AirSweep::carrierCallback);
        if (ext.setAirScanProgress)
            ext.setAirScanProgress(outer ? &AirSweep::progressCallback : nullptr);
        running = outer;
        if (!ok) {
            failed = true;
            stopRequested = true;
            context.warn("AirScan " + tr("failed !"));
        }
    }

    // After a failure the library's count means nothing: "found: 0" would read as an empty band.
    const QString outcome =
        failed ? QStringLiteral("AirScan ") + tr("failed !") + " " : QString(tr("Transponders found:") + " %1 ").arg(count);
    const QString status = outcome + ", " +
                           QString(tr("Elapsed time:") + " %1 ").arg(QString::number(stopwatch.elapsed() / 1000.0)) +
                           tr("sec - ") + QDateTime::currentDateTime().toString("hh:mm dd.MM.yyyy");
    hooks.status(status);

    plot->removeRangeMarkers();
    plot->setTitleText(hooks.location() + ". " + status);
    plot->replot();
    QCoreApplication::processEvents();
}
