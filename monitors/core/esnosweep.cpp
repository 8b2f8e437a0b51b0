#include "monitors/core/esnosweep.h"

namespace measure {

EsNoSweep::EsNoSweep(quint16 first, quint16 last, int step) : next(first), last(last), step(qMax(1, step))
{
    const int n = count(first, last, step);
    xs.reserve(n);
    ys.reserve(n);
}

void EsNoSweep::record(double esno)
{
    if (done())
        return;
    xs.append(next);
    ys.append(esno);
    next += step; // int: no wrap at the top of the 16-bit range
}

int EsNoSweep::count(quint16 first, quint16 last, int step)
{
    return first > last ? 0 : (last - first) / qMax(1, step) + 1;
}

AxisRange esnoAxisRange(quint16 first, quint16 last)
{
    if (first == last)
        return {first - 0.5, last + 0.5};
    return {double(first), double(last)};
}

} // namespace measure
