#include "spectrum/sweeppainter.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

#include <qwt_plot.h>
#include <qwt_plot_canvas.h>
#include <qwt_plot_curve.h>
#include <qwt_scale_map.h>

SweepPainter::SweepPainter(QwtPlot* plot, const QVector<QwtPlotCurve*>& curves)
    : plot(plot), curves(curves), curve(curves.first())
{
}

bool SweepPainter::isLive(const QwtPlotItem* item) const
{
    for (const QwtPlotCurve* c : curves)
        if (c == item)
            return true;
    return false;
}

void SweepPainter::changed(int from, int to)
{
    if (dirtyFrom < 0) {
        dirtyFrom = from;
        dirtyTo = to;
    } else {
        dirtyFrom = std::min(dirtyFrom, from);
        dirtyTo = std::max(dirtyTo, to);
    }
}

void SweepPainter::clear()
{
    dirtyFrom = dirtyTo = -1;
}

bool SweepPainter::scalesKept()
{
    // New levels can move an autoscaled axis only when they widen or narrow the range of the
    // shown curves along it; a fixed axis never moves.
    bool any = false;
    double left = 0, right = 0, top = 0, bottom = 0;
    for (const QwtPlotCurve* c : curves) {
        if (!c->isVisible() || c->dataSize() == 0)
            continue;
        const QRectF r = c->boundingRect();
        left = any ? std::min(left, r.left()) : r.left();
        right = any ? std::max(right, r.right()) : r.right();
        top = any ? std::min(top, r.top()) : r.top();
        bottom = any ? std::max(bottom, r.bottom()) : r.bottom();
        any = true;
    }
    QRectF bounds(QPointF(left, top), QPointF(right, bottom));
    if (!plot->axisAutoScale(curve->xAxis()))
        bounds = QRectF(0, bounds.top(), 0, bounds.height());
    if (!plot->axisAutoScale(curve->yAxis()))
        bounds = QRectF(bounds.left(), 0, bounds.width(), 0);
    if (boundsConfirmed && bounds == confirmedBounds)
        return true;
    const QwtScaleDiv xBefore = plot->axisScaleDiv(curve->xAxis());
    const QwtScaleDiv yBefore = plot->axisScaleDiv(curve->yAxis());
    plot->updateAxes();
    const bool kept =
        plot->axisScaleDiv(curve->xAxis()) == xBefore && plot->axisScaleDiv(curve->yAxis()) == yBefore;
    confirmedBounds = bounds;
    boundsConfirmed = true;
    return kept;
}

bool SweepPainter::draw()
{
    if (dirtyFrom < 0)
        return true;
    const bool strip = scalesKept() && drawStrip();
    if (!strip)
        plot->replot();
    clear();
    return strip;
}

bool SweepPainter::LayerKey::operator==(const LayerKey& o) const
{
    return size == o.size && ratio == o.ratio && x == o.x && y == o.y && items == o.items &&
           background == o.background;
}

SweepPainter::LayerKey SweepPainter::currentKey(const QRect& contents, qreal ratio) const
{
    LayerKey k;
    k.size = contents.size();
    k.ratio = ratio;
    k.x = plot->axisScaleDiv(curve->xAxis());
    k.y = plot->axisScaleDiv(curve->yAxis());
    for (const QwtPlotItem* item : plot->itemList())
        if (item->isVisible())
            k.items.append(item);
    k.background = plot->canvasBackground().color().rgba();
    return k;
}

bool SweepPainter::layersReady(const QRect& contents, qreal ratio)
{
    // A brush with a pattern or gradient is not a plain fill: draw such canvases fully.
    if (plot->canvasBackground().style() != Qt::SolidPattern)
        return false;
    LayerKey key = currentKey(contents, ratio);
    if (layersValid && key == layerKey)
        return true;

    const QSize pixels = contents.size() * ratio;
    below = QPixmap(pixels);
    above = QPixmap(pixels);
    below.setDevicePixelRatio(ratio);
    above.setDevicePixelRatio(ratio);
    below.fill(plot->canvasBackground().color());
    above.fill(Qt::transparent);

    QwtScaleMap maps[QwtPlot::axisCnt];
    for (int axis = 0; axis < QwtPlot::axisCnt; ++axis)
        maps[axis] = plot->canvasMap(axis);
    QPainter belowPainter(&below);
    QPainter abovePainter(&above);
    // The layers start at the contents' corner; items draw in canvas coordinates.
    belowPainter.translate(-contents.topLeft());
    abovePainter.translate(-contents.topLeft());
    bool afterCurve = false;
    for (const QwtPlotItem* item : key.items) {
        if (isLive(item)) {
            afterCurve = true;
            continue;
        }
        QPainter& p = afterCurve ? abovePainter : belowPainter;
        p.save();
        p.setRenderHint(QPainter::Antialiasing, item->testRenderHint(QwtPlotItem::RenderAntialiased));
        item->draw(&p, maps[item->xAxis()], maps[item->yAxis()], QRectF(contents));
        p.restore();
    }
    layerKey = std::move(key);
    layersValid = true;
    return true;
}

namespace {
// First index whose sample lies at or right of x (samples ascending in x).
int firstAtOrAfter(const QwtSeriesData<QPointF>* data, double x)
{
    int lo = 0, hi = int(data->size());
    while (lo < hi) {
        const int mid = (lo + hi) / 2;
        if (data->sample(size_t(mid)).x() < x)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}
} // namespace

bool SweepPainter::drawStrip()
{
    auto* canvas = qobject_cast<QwtPlotCanvas*>(plot->canvas());
    if (!canvas || !canvas->testPaintAttribute(QwtPlotCanvas::BackingStore) || !canvas->isVisible())
        return false;
    const QPixmap* store = canvas->backingStore();
    // Null or of another size: a full repaint is pending anyway.
    if (!store || store->isNull() || store->size() != canvas->size() * store->devicePixelRatio())
        return false;
    QVector<QwtPlotCurve*> shown;
    double penWidth = 1.0;
    for (QwtPlotCurve* c : curves) {
        if (!c->isVisible() || c->dataSize() == 0 || c->style() == QwtPlotCurve::NoCurve)
            continue;
        shown.append(c);
        penWidth = std::max(penWidth, c->pen().widthF());
    }
    if (shown.isEmpty())
        return true; // nothing of the sweep is on screen
    std::stable_sort(shown.begin(), shown.end(),
                     [](const QwtPlotCurve* a, const QwtPlotCurve* b) { return a->z() < b->z(); });

    const QwtSeriesData<QPointF>* data = curve->data();
    const int n = int(data->size());
    if (n == 0 || dirtyTo >= n)
        return false;

    const QRect contents = canvas->contentsRect();
    if (!layersReady(contents, store->devicePixelRatio()))
        return false;
    const QwtScaleMap xMap = plot->canvasMap(curve->xAxis());

    // The segments into and out of the changed points, widened by what a stroke reaches beyond
    // its line: half the pen's width, times the square cap's diagonal, and the antialiasing
    // fringe. Every point less stroked per frame counts on a dense sweep.
    const double margin = 0.75 * penWidth + 1.5;
    const double left = xMap.transform(data->sample(size_t(std::max(0, dirtyFrom - 1))).x()) - margin;
    const double right = xMap.transform(data->sample(size_t(std::min(n - 1, dirtyTo + 1))).x()) + margin;
    const QRect strip =
        QRect(QPoint(int(std::floor(left)), contents.top()), QPoint(int(std::ceil(right)), contents.bottom()))
            .intersected(contents);
    if (strip.isEmpty())
        return true; // outside the visible range

    const double xLeft = xMap.invTransform(strip.left() - margin);
    const double xRight = xMap.invTransform(strip.right() + 1 + margin);

    const qreal ratio = store->devicePixelRatio();
    const QRect offset = strip.translated(-contents.topLeft());
    const QRect source(offset.topLeft() * ratio, offset.size() * ratio); // layer pixels
    QPainter painter(const_cast<QPixmap*>(store));
    painter.setClipRect(strip);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawPixmap(strip, below, source);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    for (QwtPlotCurve* c : shown) {
        // Every segment that can touch the strip: from the last point left of it to the first
        // point right of it, both taken a margin further out.
        const QwtSeriesData<QPointF>* d = c->data();
        const int size = int(d->size());
        const int from = std::max(0, firstAtOrAfter(d, std::min(xLeft, xRight)) - 1);
        const int to = std::min(size - 1, firstAtOrAfter(d, std::max(xLeft, xRight)));
        if (from > to)
            continue;
        painter.setRenderHint(QPainter::Antialiasing, c->testRenderHint(QwtPlotItem::RenderAntialiased));
        c->drawSeries(&painter, plot->canvasMap(c->xAxis()), plot->canvasMap(c->yAxis()), QRectF(contents),
                      from, to);
    }
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.drawPixmap(strip, above, source);
    painter.end();
    canvas->update(strip);
    return true;
}
