#include "app/core/windowplacement.h"

#include <algorithm>
#include <cstdint>

namespace placement {

namespace {
// No screen is larger; everything computed below stays far from overflowing.
constexpr int kMaxCoordinate = 1 << 20;
// How much of the window must show for the user to take it by its title bar.
constexpr int kGraspWidth = 64;
constexpr int kGraspHeight = 24;

int bounded(int v, int lo, int hi)
{
    return std::max(lo, std::min(v, hi));
}

int64_t overlap(int64_t a0, int64_t a1, int64_t b0, int64_t b1) // half-open intervals
{
    return std::max<int64_t>(0, std::min(a1, b1) - std::max(a0, b0));
}

int64_t distanceSquared(const QRect& window, const QRect& screen)
{
    const int64_t dx = int64_t(window.center().x()) - screen.center().x();
    const int64_t dy = int64_t(window.center().y()) - screen.center().y();
    return dx * dx + dy * dy;
}
} // namespace

QRect restoredGeometry(QPoint pos, QSize size, const QList<QRect>& screens, QSize minimum)
{
    const int minW = std::max(1, minimum.width()), minH = std::max(1, minimum.height());
    QSize s(bounded(size.width(), minW, kMaxCoordinate), bounded(size.height(), minH, kMaxCoordinate));
    QPoint p(bounded(pos.x(), -kMaxCoordinate, kMaxCoordinate), bounded(pos.y(), -kMaxCoordinate, kMaxCoordinate));
    if (screens.isEmpty())
        return QRect(p, s);

    QRect window(p, s);
    for (const QRect& screen : screens) {
        const int64_t w = overlap(window.left(), int64_t(window.left()) + window.width(), screen.left(),
                                  int64_t(screen.left()) + screen.width());
        // The title bar is the top of the window: it must be on the screen.
        const bool topOnScreen = window.top() >= screen.top() && window.top() < screen.top() + screen.height();
        if (w >= std::min(kGraspWidth, window.width()) && topOnScreen) {
            s = s.boundedTo(screen.size()).expandedTo(QSize(minW, minH));
            return QRect(p, s);
        }
    }

    const QRect* nearest = &screens.first();
    for (const QRect& screen : screens)
        if (distanceSquared(window, screen) < distanceSquared(window, *nearest))
            nearest = &screen;
    s = s.boundedTo(nearest->size()).expandedTo(QSize(minW, minH));
    p.setX(bounded(p.x(), nearest->left(), nearest->left() + nearest->width() - s.width()));
    p.setY(bounded(p.y(), nearest->top(), nearest->top() + nearest->height() - std::min(s.height(), kGraspHeight)));
    if (p.y() + s.height() > nearest->top() + nearest->height())
        p.setY(std::max(nearest->top(), nearest->top() + nearest->height() - s.height()));
    return QRect(p, s);
}

} // namespace placement
