// Placeholder: replaced by the drawn 32 x 32 zoom picture.
static const char* const zoom_xpm[] = {"2 2 1 1", ". c #000000", "..", ".."};
