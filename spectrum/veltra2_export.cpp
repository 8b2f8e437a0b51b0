/*
 * Puts the plot on paper or into a file, both through QwtPlotRenderer. Printing and the export
 * without arguments ask the user first; the overload with a file name renders without asking, so
 * the loop scan can call it after each pass.
 */
#include "veltra2.h"

#include <QDir>
#include <QFileInfo>
#include <QPrinter>

#include <qwt_plot.h>
#include <qwt_plot_renderer.h>
#include <qwt_scale_div.h>
#include <qwt_text.h>

#include "plotrules.h"
#include "prompter.h"

void Veltra2::print()
{
    QPrinter printer(QPrinter::HighResolution);
    QString docName = ui.qwtPlot->title().text();
    if (!docName.isEmpty()) {
        // A document name is one line: a title of "A", line break, "B" becomes "A -- B".
        docName.replace(QLatin1Char('\n'), QLatin1String(" -- "));
        printer.setDocName(docName);
    }
    printer.setCreator(baseTitle);
    printer.setPageOrientation(QPageLayout::Landscape);
    if (!Prompter::instance().print(&printer))
        return;

    QwtPlotRenderer renderer;
    // Read after the dialog, where the colour mode may have been changed.
    if (printer.colorMode() == QPrinter::GrayScale) {
        renderer.setDiscardFlag(QwtPlotRenderer::DiscardCanvasBackground);
        renderer.setLayoutFlag(QwtPlotRenderer::FrameWithScales);
    }
    renderer.renderTo(ui.qwtPlot, printer);
}

void Veltra2::exportDocument()
{
    const QStringList filters = {tr("Image") + " (*.png)", "PDF " + tr("Documents") + " (*.pdf)",
                                 "SVG " + tr("Documents") + " (*.svg)"};
    exportDocument(Prompter::instance().saveFileName(this, tr("Export File Name"), "Reports/RFScan2.png",
                                                     filters.join(";;")));
}

void Veltra2::exportDocument(QString fileName)
{
    if (fileName.isEmpty())
        return;
    // The page width follows the range now on the axis, zoomed or not: 950 to 2150 MHz gives a
    // span of 1200.
    const QwtScaleDiv& div = ui.qwtPlot->axisScaleDiv(QwtPlot::xBottom);
    const int span = int(div.upperBound() - div.lowerBound());
    const QSizeF sizeMM(plotrules::exportWidthMM(span), plotrules::exportHeightMM);

    // The proposed "Reports" folder need not exist yet; an export into it should still succeed.
    const QFileInfo target(fileName);
    QDir().mkpath(target.absolutePath());

    QwtPlotRenderer renderer;
    // Qwt picks the output format from the file name's suffix.
    renderer.renderDocument(ui.qwtPlot, fileName, sizeMM, plotrules::exportResolutionDpi);
}
