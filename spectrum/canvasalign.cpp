#include "spectrum/canvasalign.h"

#include <QEvent>
#include <QTimer>
#include <QWidget>

#include <qwt_plot.h>
#include <qwt_plot_canvas.h>

#include <algorithm>

CanvasAligner::CanvasAligner(QwtPlot* upper, QwtPlot* lower, std::function<bool()> stacked, QObject* parent)
    : QObject(parent), a{upper, upper->contentsMargins(), {}}, b{lower, lower->contentsMargins(), {}},
      isStacked(std::move(stacked))
{
    for (QwtPlot* p : {upper, lower}) {
        p->installEventFilter(this);
        p->canvas()->installEventFilter(this);
    }
}

void CanvasAligner::apply(Side& s, const QMargins& extra)
{
    if (extra == s.extra)
        return;
    s.extra = extra;
    s.plot->setContentsMargins(s.own + extra);
    s.plot->updateLayout();
}

void CanvasAligner::align()
{
    pending = false;
    if (!isStacked() || !a.plot->isVisible() || !b.plot->isVisible()) {
        apply(a, QMargins());
        apply(b, QMargins());
        return;
    }
    // Where each canvas would stand without the extra margins, in screen columns. The axes keep
    // their widths when a margin changes, so one step gets both in line.
    auto edges = [](const Side& s, int* left, int* right) {
        const QWidget* c = s.plot->canvas();
        const int x = c->mapToGlobal(QPoint(0, 0)).x();
        *left = x - s.extra.left();
        *right = x + c->width() + s.extra.right();
    };
    int la, ra, lb, rb;
    edges(a, &la, &ra);
    edges(b, &lb, &rb);
    const int left = std::max(la, lb), right = std::min(ra, rb);
    if (right - left < 50) { // too narrow to line up: leave them as they are
        apply(a, QMargins());
        apply(b, QMargins());
        return;
    }
    apply(a, QMargins(left - la, 0, ra - right, 0));
    apply(b, QMargins(left - lb, 0, rb - right, 0));
}

void CanvasAligner::schedule()
{
    if (pending)
        return;
    pending = true;
    // After the layouts settle: aligning inside a resize would resize once more.
    QTimer::singleShot(0, this, &CanvasAligner::align);
}

// A canvas that moves or changes its size, on its own or with its plot, moves its columns; a
// layout request alone does not (the waterfall asks for one with every pass).
bool CanvasAligner::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::Resize:
    case QEvent::Move:
    case QEvent::Show:
    case QEvent::Hide:
        schedule();
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}
