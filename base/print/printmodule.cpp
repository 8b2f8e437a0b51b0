// Printing's module (base/printing.h): Qt Print Support is loaded by the first print. It uses
// none of the program's classes (the program's own type information is not visible here).
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QRectF>

#include "base/printing.h"

#define VELTRA_ENTRY extern "C" __attribute__((visibility("default")))

VELTRA_ENTRY bool veltra2_print(const printing::Job* job, const printing::ChoosePrinter* choose)
{
    QPrinter printer(QPrinter::HighResolution);
    if (!job->docName.isEmpty())
        printer.setDocName(job->docName);
    printer.setCreator(job->creator);
    printer.setPageOrientation(QPageLayout::Landscape);
    if (!(*choose)(&printer))
        return false;
    // As Qwt's renderer takes a printer's page.
    QRectF page(0, 0, printer.width(), printer.height());
    const double aspect = page.width() / page.height();
    if (aspect < 1.0)
        page.setHeight(aspect * page.width());
    QPainter painter(&printer);
    job->render(&painter, page, printer.colorMode() == QPrinter::GrayScale);
    return true;
}

VELTRA_ENTRY bool veltra2_print_dialog(QPrinter* printer)
{
    QPrintDialog dialog(printer);
    return dialog.exec() == QDialog::Accepted;
}
