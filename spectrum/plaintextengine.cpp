#include "spectrum/plaintextengine.h"

#include <QFontMetricsF>

#include <qwt_text.h>

void PlainTextEngine::install()
{
    QwtText::setTextEngine(QwtText::PlainText, new PlainTextEngine);
}

namespace {

// The measure of text kept that matches, or the one measured now, then kept.
template <typename Measure, typename Matches, typename Measured>
Measure kept(QHash<QString, QVector<Measure>>& cache, int max, const QString& text, Matches matches,
             Measured measured)
{
    auto it = cache.find(text);
    if (it != cache.end())
        for (const Measure& m : *it)
            if (matches(m))
                return m;
    const Measure m = measured();
    if (it == cache.end()) {
        if (cache.size() >= max)
            cache.clear();
        it = cache.insert(text, {});
    } else if (it->size() >= max) {
        it->clear(); // a title's height at every width the window was resized to
    }
    it->append(m);
    return m;
}

} // namespace

QSizeF PlainTextEngine::textSize(const QFont& font, int flags, const QString& text) const
{
    const FontAt at{font, QFontMetricsF(font).fontDpi()};
    return kept(
               sizes, kMaxTexts, text, [&](const Size& s) { return s.flags == flags && s.font == at; },
               [&] {
                   return Size{at, flags, QwtPlainTextEngine::textSize(font, flags, text)};
               })
        .size;
}

double PlainTextEngine::heightForWidth(const QFont& font, int flags, const QString& text, double width) const
{
    const FontAt at{font, QFontMetricsF(font).fontDpi()};
    return kept(
               heights, kMaxTexts, text,
               [&](const Height& h) { return h.flags == flags && h.width == width && h.font == at; },
               [&] {
                   return Height{at, flags, width,
                                 QwtPlainTextEngine::heightForWidth(font, flags, text, width)};
               })
        .height;
}

void PlainTextEngine::textMargins(const QFont& font, const QString& text, double& left, double& right,
                                  double& top, double& bottom) const
{
    // They depend on the font alone.
    const FontAt at{font, QFontMetricsF(font).fontDpi()};
    for (const Margins& m : margins)
        if (m.font == at) {
            left = m.left;
            right = m.right;
            top = m.top;
            bottom = m.bottom;
            return;
        }
    QwtPlainTextEngine::textMargins(font, text, left, right, top, bottom);
    if (margins.size() >= kMaxTexts)
        margins.clear();
    margins.append({at, left, right, top, bottom});
}
