// Where a restored window may go: a stored geometry is used only where it lies on a screen of
// this session, so that a window saved on a larger or a second screen does not open out of
// sight; values that would overflow Qt's geometry arithmetic never reach it.
#ifndef APP_CORE_WINDOWPLACEMENT_H
#define APP_CORE_WINDOWPLACEMENT_H

#include <QList>
#include <QPoint>
#include <QRect>
#include <QSize>

namespace placement {

// The stored position and size made safe for the screens' available areas (none known: both
// as they came, but bounded). A window keeps its place when at least a title bar's worth of it
// is on a screen; otherwise it moves onto the nearest screen. Its size never exceeds that
// screen's, nor falls below minimum.
QRect restoredGeometry(QPoint pos, QSize size, const QList<QRect>& screens, QSize minimum);

} // namespace placement

#endif
