// Printing. Qt Print Support sits in a module beside the program (libveltra2-print.so), loaded
// by the first print: most sessions print nothing.
#ifndef BASE_PRINTING_H
#define BASE_PRINTING_H

#include <QString>
#include <functional>

class Prompter;
class QPainter;
class QPrinter;
class QRectF;

namespace printing {

struct Job
{
    QString docName; // none when empty
    QString creator;
    // Paints the page: the painter on the printer, the page's rectangle (as wide as the printer's
    // page, no taller than wide), whether the printer prints in gray.
    std::function<void(QPainter* painter, const QRectF& page, bool grayscale)> render;
};

// How the module asks for the printer: false when the user cancels.
using ChoosePrinter = std::function<bool(QPrinter* printer)>;

// Asks the prompter for the printer (landscape, with the job's names) and prints. False when the
// user cancels, or when printing cannot be loaded: then error says why.
bool print(const Job& job, Prompter& prompter, QString* error);

// Qt's print dialog on the printer; false when cancelled or it cannot be loaded (error says why).
bool dialog(QPrinter* printer, QString* error);

} // namespace printing

#endif
