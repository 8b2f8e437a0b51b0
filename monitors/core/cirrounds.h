// One round of the impulse response monitor without widgets: the index range the tuner library
// gives, its arrays turned into plot samples, and whether another round follows.
#ifndef MONITORS_CORE_CIRROUNDS_H
#define MONITORS_CORE_CIRROUNDS_H

#include <QVector>
#include <QtGlobal>

namespace measure {

// The curve's samples of one round: x delay in µs, y power in dB.
struct CirSamples
{
    QVector<double> delayUs;
    QVector<double> powerDb;
};

// Entries first .. last - 1 of CIRScan's arrays (power in 1/1000 dB, delay in ns), in index
// order; last itself ends the range and is not drawn. Empty when first is not below last.
CirSamples cirSamples(quint16 first, quint16 last, const qint32* power, const qint32* delay);

// Entries each of the two arrays needs for a range ending at last: the library fills last + 1.
int cirBufferEntries(quint16 last);

// Whether the loop runs another round after this one. A failed round ends the loop: its warning
// would otherwise follow the previous one without ever giving the stop request a turn.
bool cirNextRound(bool roundOk, bool loopChecked, bool stopRequested);

} // namespace measure

#endif
