// The window's SVG icons drawn at the sizes it asks for, made by the build (veltra_drawsvg): a
// toolbar button shows its picture without reading and drawing the file at start.
#ifndef APP_DRAWNICONS_H
#define APP_DRAWNICONS_H

void addDrawnIcons();

#endif
