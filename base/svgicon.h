// An icon drawn from an SVG file that is read once, when it is first asked for. Qt's own SVG
// icons read their file twice: once when made, only to see that it is valid, and again for
// their first picture.
#ifndef BASE_SVGICON_H
#define BASE_SVGICON_H

#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QSize>
#include <QString>
#include <QVector>

class QSvgRenderer;

// Pictures as Qt's SVG icon gives them (the file's size scaled into the asked one, other modes
// made by the style from the normal picture); a file that is no valid SVG makes a null icon.
QIcon svgIcon(const QString& fileName);

// The file's picture at its own size, as QPixmap reads it, without loading an image plugin for
// it; null for a file that is no valid SVG.
QPixmap svgPicture(const QString& fileName);

// The renderer's picture at size, as the icons draw it: premultiplied ARGB on transparent.
QImage drawSvg(QSvgRenderer& renderer, const QSize& size);

// A file's picture drawn when the program was built (by drawSvg, at one of the sizes the window
// asks for): an icon or picture of the file at that size is taken from it as it is, and the file
// is not read at all while only such sizes are asked for.
struct DrawnSvg
{
    const char* file; // as the icon names it, ":/Veltra/Open.svg"
    QSize fileSize;   // the file's own size
    QSize size;
    const uchar* argb; // size.width() * size.height() premultiplied ARGB words
};
// The table stays in use for the program's run; a file given twice keeps its first pictures.
void addDrawnSvgs(const DrawnSvg* pictures, int count);
// The sizes drawn of a file.
QVector<QSize> drawnSvgSizes(const QString& fileName);

#endif
