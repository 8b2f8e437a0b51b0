#include "spectrum/plaintextengine.h"

#include <QFontMetricsF>

#include <qwt_text.h>

void PlainTextEngine::install()
{
    QwtText::setTextEngine(QwtText::PlainText, new PlainTextEngine);
}

QSizeF PlainTextEngine::textSize(const QFont& font, int flags, const QString& text) const
{
    const FontAt at{font, QFontMetricsF(font).fontDpi()};
    auto it = sizes.find(text);
    if (it != sizes.end())
        for (const Size& s : *it)
            if (s.flags == flags && s.font == at)
                return s.size;
    const QSizeF size = QwtPlainTextEngine::textSize(font, flags, text);
    if (it == sizes.end()) {
        if (sizes.size() >= kMaxTexts)
            sizes.clear();
        it = sizes.insert(text, {});
    } else if (it->size() >= kMaxTexts) {
        it->clear();
    }
    it->append({at, flags, size});
    return size;
}

double PlainTextEngine::heightForWidth(const QFont& font, int flags, const QString& text, double width) const
{
    const FontAt at{font, QFontMetricsF(font).fontDpi()};
    auto it = heights.find(text);
    if (it != heights.end())
        for (const Height& h : *it)
            if (h.flags == flags && h.width == width && h.font == at)
                return h.height;
    const double height = QwtPlainTextEngine::heightForWidth(font, flags, text, width);
    if (it == heights.end()) {
        if (heights.size() >= kMaxTexts)
            heights.clear();
        it = heights.insert(text, {});
    } else if (it->size() >= kMaxTexts) {
        it->clear(); // a title's height at every width the window was resized to
    }
    it->append({at, flags, width, height});
    return height;
}

void PlainTextEngine::textMargins(const QFont& font, const QString& text, double& left, double& right, double& top,
                                  double& bottom) const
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
