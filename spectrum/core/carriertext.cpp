#include "spectrum/core/carriertext.h"

#include <cstdint>

#include "tuner/StreamReader.h"
#include "tuner/core/paramnames.h"
#include "tuner/core/rflevel.h"

QString carrierLevelText(int rfLevel, int rfLevelMode)
{
    // A raw gain has no unit of its own; the label reads it as dBm.
    return QString::asprintf("%i ", rfLevel) + rflevel::unitText(rfLevelMode == 0 ? 1 : rfLevelMode);
}

QString carrierLabel(unsigned freqKHz, unsigned symbolRate, int rfLevel, double snr, int standard,
                     int modulation, int codeRate, int rfLevelMode)
{
    const QString sep = QStringLiteral("; ");
    const QString freq = QString::asprintf("%.0f MHz", freqKHz / 1000.0);
    const QString names =
        QLatin1String(standardName(standard)) + QLatin1Char('/') + QLatin1String(modulationName(modulation));
    const QString tail = carrierLevelText(rfLevel, rfLevelMode) + sep + QString::asprintf("%.0f dB", snr);

    if (standard == STD_DVBC || standard == STD_DVBC2) {
        const QString sr = QString::asprintf("%u Ks", symbolRate / 1000u);
        return freq + sep + sr + sep + names + sep + tail;
    }
    return freq + sep + names + sep + QLatin1String(codeRateName(codeRate)) + sep + tail;
}

QPair<double, double> carrierEdgesMHz(unsigned freqKHz, unsigned widthKHz)
{
    const uint32_t half = uint32_t(widthKHz) / 2u;
    const uint32_t lo = uint32_t(freqKHz) - half;
    const uint32_t hi = uint32_t(freqKHz) + half;
    return {lo / 1000.0, hi / 1000.0};
}
