// Qwt's plain-text engine, measuring each text once per font. Qwt measures every tick label and
// title anew with each layout of a scale (a plot lays its scales out a few dozen times while it
// is set up and shown), and finds a font's ascent by the font's key, a text of some twenty
// numbers made for every label measured. The sizes, heights and margins given are the ones
// Qwt's engine gives.
#ifndef SPECTRUM_PLAINTEXTENGINE_H
#define SPECTRUM_PLAINTEXTENGINE_H

#include <QFont>
#include <QHash>
#include <QSizeF>
#include <QString>
#include <QVector>

#include <qwt_text_engine.h>

class PlainTextEngine : public QwtPlainTextEngine
{
public:
    // Makes it Qwt's engine for plain text; once, before the first Qwt text is made (Qwt's
    // texts keep the engine they were made with, and it deletes the one replaced).
    static void install();

    QSizeF textSize(const QFont& font, int flags, const QString& text) const override;
    double heightForWidth(const QFont& font, int flags, const QString& text, double width) const override;
    void textMargins(const QFont& font, const QString& text, double& left, double& right, double& top,
                     double& bottom) const override;

private:
    // A font as measured: equal fonts at another resolution measure otherwise.
    struct FontAt
    {
        QFont font;
        qreal dpi;
        bool operator==(const FontAt& o) const { return dpi == o.dpi && font == o.font; }
    };
    struct Size
    {
        FontAt font;
        int flags;
        QSizeF size;
    };
    struct Height
    {
        FontAt font;
        int flags;
        double width;
        double height;
    };
    struct Margins
    {
        FontAt font;
        double left, right, top, bottom;
    };
    // Bounded, in texts and in measures of a text: past it they are kept anew.
    static constexpr int kMaxTexts = 1024;
    mutable QHash<QString, QVector<Size>> sizes;
    mutable QHash<QString, QVector<Height>> heights;
    mutable QVector<Margins> margins;
};

#endif
