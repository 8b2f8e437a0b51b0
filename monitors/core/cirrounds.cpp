#include "monitors/core/cirrounds.h"

namespace measure {

CirSamples cirSamples(quint16 first, quint16 last, const qint32* power, const qint32* delay)
{
    CirSamples s;
    if (first >= last || !power || !delay)
        return s;
    const int n = last - first;
    s.delayUs.reserve(n);
    s.powerDb.reserve(n);
    for (int i = first; i < last; ++i) {
        s.delayUs.append(delay[i] / 1000.0);
        s.powerDb.append(power[i] / 1000.0);
    }
    return s;
}

int cirBufferEntries(quint16 last)
{
    return int(last) + 1;
}

bool cirNextRound(bool roundOk, bool loopChecked, bool stopRequested)
{
    return roundOk && loopChecked && !stopRequested;
}

} // namespace measure
