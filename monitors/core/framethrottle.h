// How often a running measurement redraws its plot. A redraw of a long curve or a dense
// constellation costs far more than one measuring step at a fast tuner, and the screen shows no
// more than a frame anyway. The interval is counted from the end of the last redraw, so a
// redraw slower than a frame still leaves a frame of measuring between two redraws.
#ifndef MONITORS_CORE_FRAMETHROTTLE_H
#define MONITORS_CORE_FRAMETHROTTLE_H

#include <QElapsedTimer>
#include <QtGlobal>

namespace measure {

class FrameThrottle
{
public:
    static constexpr qint64 kFrameNs = 16 * 1000 * 1000;

    explicit FrameThrottle(qint64 frameNs = kFrameNs);

    // A step changed the plot's data: true when it is to be redrawn now. The first step of a
    // run is drawn at once, so the run shows at its start.
    bool stepDone();
    // The redraw, with the events it let through, is over.
    void drawn();
    // Steps are waiting for a redraw: the run's end draws them.
    bool pending() const { return waiting; }

    // The same on a given clock in nanoseconds.
    bool stepDoneAt(qint64 nowNs);
    void drawnAt(qint64 nowNs);

private:
    qint64 frameNs;
    qint64 lastDrawnNs = 0;
    bool everDrawn = false;
    bool waiting = false;
    QElapsedTimer clock;
};

} // namespace measure

#endif
