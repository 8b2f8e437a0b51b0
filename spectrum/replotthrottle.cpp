#include "spectrum/replotthrottle.h"

ReplotThrottle::ReplotThrottle(qint64 frameNs) : frameNs(frameNs)
{
    clock.start();
}

void ReplotThrottle::restart()
{
    restartAt(clock.nsecsElapsed());
}

bool ReplotThrottle::pointDone()
{
    return pointDoneAt(clock.nsecsElapsed());
}

void ReplotThrottle::resumed()
{
    resumedAt(clock.nsecsElapsed());
}

void ReplotThrottle::restartAt(qint64 nowNs)
{
    lastReplotNs = nowNs;
    lastResumeNs = nowNs;
}

bool ReplotThrottle::pointDoneAt(qint64 nowNs)
{
    // The point's own time (the tuner's, without our drawing) predicts when the next one is
    // stored. Counting the drawing in would make a slow redraw look like a slow tuner and
    // turn the throttle off.
    const qint64 nextPointNs = nowNs + (nowNs - lastResumeNs);
    if (nextPointNs - lastReplotNs < frameNs)
        return false;
    lastReplotNs = nowNs;
    return true;
}

void ReplotThrottle::resumedAt(qint64 nowNs)
{
    lastResumeNs = nowNs;
}
