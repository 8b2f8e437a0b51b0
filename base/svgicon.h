// An icon drawn from an SVG file that is read once, when it is first asked for. Qt's own SVG
// icons read their file twice: once when made, only to see that it is valid, and again for
// their first picture.
#ifndef BASE_SVGICON_H
#define BASE_SVGICON_H

#include <QIcon>
#include <QPixmap>
#include <QString>

// Pictures as Qt's SVG icon gives them (the file's size scaled into the asked one, other modes
// made by the style from the normal picture); a file that is no valid SVG makes a null icon.
QIcon svgIcon(const QString& fileName);

// The file's picture at its own size, as QPixmap reads it, without loading an image plugin for
// it; null for a file that is no valid SVG.
QPixmap svgPicture(const QString& fileName);

#endif
