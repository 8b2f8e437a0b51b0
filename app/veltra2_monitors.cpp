// Opening a carrier monitor on a frequency picked on the plot.
#include <QCoreApplication>
#include <QFile>
#include <dlfcn.h>

#include "app/veltra2.h"
#include "base/prompter.h"
#include "base/soundplayer.h"
#include "monitors/monitoropening.h"
#include "tuner/core/device.h"
#include "ui_veltra2.h"

namespace {
// Loaded by the first monitor opened, from beside the program (by its path: under
// AddressSanitizer dlopen's caller is the sanitizer's runtime, not the program with its RUNPATH).
// A module that cannot be loaded is tried again by the next.
OpenMonitor monitorModule(QString* error)
{
    static OpenMonitor open = nullptr;
    if (!open) {
        const QString path = QCoreApplication::applicationDirPath() + QLatin1Char('/') + QLatin1String(kMonitorModule);
        if (void* module = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL))
            open = reinterpret_cast<OpenMonitor>(dlsym(module, kOpenMonitorSymbol));
        if (!open)
            *error = QString::fromLocal8Bit(dlerror());
    }
    return open;
}
} // namespace

void Veltra2::openMonitor(double mhz)
{
    const monitorkinds::Kind& kind = monitorkinds::forScanType(ui->comboBoxScanType->currentData().toInt());
    QString error;
    const OpenMonitor open = monitorModule(&error);
    if (!open) {
        warn(tr("The carrier monitors cannot be loaded: %1").arg(error));
        return;
    }
    MonitorOpening opening{kind.id, this, settings, mhz, rfLevelMode, &tuner::device(), &Prompter::instance(),
                           &SoundPlayer::instance(), {}};
    // The monitors report carriers exactly as the air scan does, with what was measured.
    opening.markCarrier = [this](uint freq, uint width, uint sr, int rfLevel, double snr, STD_TYPE std,
                                 MOD_TYPE mod, VITERBIRATE_TYPE fec, uint measured) {
        markMeasuredCarrier(freq, width, sr, rfLevel, snr, std, mod, fec, measured);
    };
    open(&opening);
}
