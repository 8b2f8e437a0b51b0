// The carriers an EsNo run measures and the samples it collects, without widgets.
#ifndef MONITORS_CORE_ESNOSWEEP_H
#define MONITORS_CORE_ESNOSWEEP_H

#include <QVector>
#include <QtGlobal>

namespace measure {

// Carriers first, first + step, ... up to last (never beyond it), each measured once: ask for
// carrier(), hand its EsNo to record(), until done(). The step is fixed for the run; a step
// below 1 counts as 1.
class EsNoSweep
{
public:
    EsNoSweep(quint16 first, quint16 last, int step);

    bool done() const { return next > last; }
    int carrier() const { return next; }
    void record(double esno); // keeps (carrier(), esno) and moves on by one step

    // The curve's samples so far: x carrier number, y EsNo in dB.
    const QVector<double>& carriers() const { return xs; }
    const QVector<double>& values() const { return ys; }

    // Carriers a whole run measures (0 when first is above last).
    static int count(quint16 first, quint16 last, int step);

private:
    int next;
    int last;
    int step;
    QVector<double> xs, ys;
};

// The bottom axis while measuring: first .. last. A single carrier gets a scale one carrier
// wide around it, as a scale of no width shows nothing.
struct AxisRange
{
    double min = 0;
    double max = 0;
};
AxisRange esnoAxisRange(quint16 first, quint16 last);

} // namespace measure

#endif
