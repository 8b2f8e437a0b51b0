#include "carriertext.h"

#include <cstdint>

#include "paramnames.h"

QString carrierLevelText(int rfLevel, int rfLevelMode)
{
    switch (rfLevelMode) {
    case 2:
        return QString::asprintf("%i dBmV", rfLevel);
    case 3:
        return QString::asprintf("%i dB", rfLevel) + QChar(0x00B5) + QLatin1Char('V');
    default:
        return QString::asprintf("%i dBm", rfLevel);
    }
}

QString carrierLabel(unsigned freqKHz, unsigned symbolRate, int rfLevel, double snr, int standard,
                     int modulation, int codeRate, int rfLevelMode)
{
    const QString sep = QStringLiteral("; ");
    const QString freq = QString::asprintf("%.0f MHz", freqKHz / 1000.0);
    const QString names =
        QLatin1String(standardName(standard)) + QLatin1Char('/') + QLatin1String(modulationName(modulation));
    const QString tail = carrierLevelText(rfLevel, rfLevelMode) + sep + QString::asprintf("%.0f dB", snr);

    if (standard == 8 || standard == 9) {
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
