#include "monitors/core/framethrottle.h"

namespace measure {

FrameThrottle::FrameThrottle(qint64 frameNs) : frameNs(frameNs)
{
    clock.start();
}

bool FrameThrottle::stepDone()
{
    return stepDoneAt(clock.nsecsElapsed());
}

void FrameThrottle::drawn()
{
    drawnAt(clock.nsecsElapsed());
}

bool FrameThrottle::stepDoneAt(qint64 nowNs)
{
    waiting = true;
    return !everDrawn || nowNs - lastDrawnNs >= frameNs;
}

void FrameThrottle::drawnAt(qint64 nowNs)
{
    lastDrawnNs = nowNs;
    everDrawn = true;
    waiting = false;
}

} // namespace measure
