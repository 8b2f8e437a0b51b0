// Decides after each measured point whether the plot is redrawn now. A full redraw of a long
// curve costs as much as several points of a fast tuner, and every redraw, however small, also
// waits for the window system to take the picture; a sweep trace moving 25 times a second looks
// as smooth as one at the screen's 60, at less than half that cost. So redraws are limited to
// about one per 40 ms "frame". No point waits longer than that: the next chance to redraw comes after the
// next point, so the redraw happens now when that point would arrive after the frame is over.
#ifndef REPLOTTHROTTLE_H
#define REPLOTTHROTTLE_H

#include <QElapsedTimer>
#include <QtGlobal>

class ReplotThrottle
{
public:
    static constexpr qint64 kFrameNs = 40 * 1000 * 1000;

    explicit ReplotThrottle(qint64 frameNs = kFrameNs);

    // The plot has just been drawn (a pass begins).
    void restart();
    // A point is stored: true when the plot should be redrawn now.
    bool pointDone();
    // Redrawing and event processing after a point are over; the next point begins.
    void resumed();

    // The same on a given clock in nanoseconds.
    void restartAt(qint64 nowNs);
    bool pointDoneAt(qint64 nowNs);
    void resumedAt(qint64 nowNs);

private:
    qint64 frameNs;
    qint64 lastReplotNs = 0;
    qint64 lastResumeNs = 0;
    QElapsedTimer clock;
};

#endif
