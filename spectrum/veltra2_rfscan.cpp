// RF level scan: sweeps the Interval tab's range, pass after pass in a loop scan, drawing the
// curve point by point and exporting each finished pass when asked.
#include "veltra2.h"

#include <QAction>
#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QIcon>
#include <QStatusBar>
#include <QToolButton>
#include <mutex>

#include <qwt_legend.h>
#include <qwt_legend_label.h>
#include <qwt_plot.h>
#include <qwt_plot_curve.h>
#include <qwt_text.h>

#include "markers.h"
#include "prompter.h"
#include "replotthrottle.h"
#include "rfscanlogic.h"
#include "scanseries.h"
#include "sweeppainter.h"

void Veltra2::on_actionScanStartStop_toggled(bool)
{
    // Both states of the action lead here; startScan tells start from stop by whether scanMutex is
    // free.
    startScan();
}

void Veltra2::setScanControlsEnabled(bool enabled)
{
    // The scan buttons are not in the list, so a running scan can still be stopped. The casts give
    // the initializer list one common type.
    for (QWidget* w : {static_cast<QWidget*>(zoomButton), static_cast<QWidget*>(printButton),
                       static_cast<QWidget*>(exportButton), static_cast<QWidget*>(saveButton),
                       static_cast<QWidget*>(loadButton), static_cast<QWidget*>(ui.tabLocation),
                       static_cast<QWidget*>(ui.tabDevice), static_cast<QWidget*>(ui.tabFreq)})
        w->setEnabled(enabled);
}

QString Veltra2::locationText() const
{
    return rfscan::locationText(ui.lineEditLocation->text(), ui.doubleSpinBoxLattitude->value(),
                                ui.comboBoxLattitudeDir->currentIndex() == 0, ui.doubleSpinBoxLongtitude->value(),
                                ui.comboBoxLongtitudeDir->currentIndex() == 0);
}

void Veltra2::setPlotTitle(const QString& text)
{
    QwtText title(text);
    title.setColor(Qt::black);
    // Location, position, time and pass do not fit one line of a narrow window: wrap, don't cut.
    title.setRenderFlags(Qt::AlignCenter | Qt::TextWordWrap);
    ui.qwtPlot->setTitle(title);
}

void Veltra2::startScan()
{
    // A running scan holds the mutex: this call (a second click, Ctrl+S) only asks it to stop.
    if (!scanMutex.tryLock()) {
        stopRequested = true;
        return;
    }
    // startAirScan locks the same mutex, so the two kinds of scan exclude each other. The lock
    // taken by tryLock is released on every return from here on.
    std::unique_lock<QMutex> busy(scanMutex, std::adopt_lock);
    stopRequested = false;

    const int start = ui.spinBoxStartFreq->value();
    const int stop = ui.spinBoxStopFreq->value();
    const double step = ui.doubleSpinBoxStepFreq->value();

    // An empty text means the range is accepted. A refusal comes before any control has been
    // changed, so only the button has to be reset.
    const QString refusal = rfscan::rangeRefusal(start, stop);
    if (!refusal.isEmpty()) {
        warn(refusal);
        scanButton->setChecked(false);
        return;
    }

    if (zoomButton->isChecked())
        zoomButton->toggle();

    airScanButton->setEnabled(false);
    soundButton->setEnabled(false);
    // Closes the other way into an air scan as well: startAirScan looks at this flag after its
    // dialog and gives up when it is false.
    airScanParams.valid = false;

    scanButton->setChecked(true);
    scanButton->setIcon(QIcon(":/Veltra/None"));
    scanButton->setText(tr("Stop"));
    scanButton->setToolTip(tr("Stop") + " " + tr("RF-scan"));
    setScanControlsEnabled(false);

    QwtPlot* plot = ui.qwtPlot;
    auto* legend = qobject_cast<QwtLegend*>(plot->legend());
    // Curves hidden through the legend are shown again, and their labels checked to match.
    for (QwtPlotItem* item : plot->itemList(QwtPlotItem::Rtti_PlotCurve)) {
        if (legend) {
            if (auto* label = qobject_cast<QwtLegendLabel*>(legend->legendWidget(plot->itemToInfo(item))))
                label->setChecked(true);
        }
        item->setVisible(true);
        plot->replot();
        QCoreApplication::processEvents();
    }

    markers::removeAll(plot);

    plot->setTitle(QString());
    applyFrequencyAxis(start, stop);
    plot->replot();
    // Has to follow the new axis range; otherwise zooming out after the scan would lead back to
    // the old one.
    resetZoomBase();

    // The curve owns the samples; the scan writes the levels into them in place.
    auto* series = new ScanSeries(rfscan::frequencyList(start, stop, step));
    signalCurve->setData(series);
    // A reference into the series, valid only while the curve holds it: another setData would
    // delete the series. The assertion in the loop checks for that.
    const QVector<double>& frequencies = series->frequencyList();

    // The name is asked for once, before the first pass, so that the loop can run unattended. An
    // empty name switches the export off for the whole scan; if the boxes are ticked only later,
    // this default is used.
    QString exportName = QStringLiteral("Reports/RFScan2.png");
    if (ui.checkBoxLoopScan->isChecked() && ui.checkBoxAutoExport->isChecked()) {
        const QString filters = tr("Image") + " (*.png);;" + "PDF " + tr("Documents") + " (*.pdf);;" +
                                "SVG " + tr("Documents") + " (*.svg)";
        exportName = Prompter::instance().saveFileName(this, tr("Export File Name"),
                                                       QStringLiteral("Reports/RFScan2.png"), filters);
        exportName = rfscan::exportPattern(exportName);
    }

    unsigned pass = 0;
    QString status;
    QElapsedTimer stopwatch;
    ReplotThrottle throttle;
    SweepPainter painter(plot, signalCurve);
    while (!stopRequested) {
        stopwatch.start();
        throttle.restart();
        bool leftEarly = false;
        for (int i = 0; i < frequencies.size(); ++i) {
            if (stopRequested) {
                leftEarly = true;
                break;
            }
            const auto standard = STD_TYPE(ui.comboBoxStd->currentData().toInt());
            // A failed call may leave the variable untouched: the point keeps its last level.
            double level = series->level(i);
            if (!RFScan2(rfscan::toKHz(frequencies[i]), standard, &level)) {
                // The inner loop is not left here. The point is stored with its last level, then
                // the test at the next point ends the scan, or the one after the pass if this was
                // the last point.
                stopRequested = true;
                warn(QStringLiteral("RFScan2 ") + tr("failed !"));
                level = series->level(i);
            }
            Q_ASSERT(signalCurve->data() == series);
            series->setLevel(i, level);
            // Points the throttle holds back add up in the painter and appear together at the next
            // draw.
            painter.changed(i, i);
            if (throttle.pointDone())
                painter.draw();
            // A click on Stop is handled here: startScan is entered again, finds the mutex taken
            // and sets stopRequested, which is read before the next point.
            QCoreApplication::processEvents();
            throttle.resumed();
        }
        // The last points of the pass are drawn even when the throttle held them back.
        plot->replot();
        painter.clear();
        resetZoomBase();

        const bool loop = ui.checkBoxLoopScan->isChecked();
        // Raised before it is used, so the first pass is number 1 in the status and in the file
        // name. Outside a loop scan it stays 0.
        if (loop)
            ++pass;
        status = rfscan::statusText(stopwatch.elapsed(), QDateTime::currentDateTime(), loop, pass);
        statusBar()->showMessage(status);

        // Comes before the export, so a pass that was cut short is not written to a file.
        if (leftEarly || stopRequested)
            break;
        if (ui.checkBoxLoopScan->isChecked() && ui.checkBoxAutoExport->isChecked() && !exportName.isEmpty()) {
            // The title is set before exporting so that the image carries the time and number of
            // its own pass.
            setPlotTitle("@ " + locationText() + ". " + status);
            plot->replot();
            exportDocument(rfscan::numberedExportName(exportName, pass));
        }
        // The box is read again after each pass: unticking it during a loop scan lets the current
        // pass finish and then ends the scan.
        if (!ui.checkBoxLoopScan->isChecked())
            break;
    }

    setPlotTitle("@ " + locationText() + ". " + status);
    setScanControlsEnabled(true);
    scanButton->setIcon(QIcon(":/Veltra/Search"));
    scanButton->setText(tr("Scan"));
    scanButton->setToolTip(tr("Start") + " " + tr("RF-scan"));
    scanButton->setChecked(false);
    stopRequested = false;
    // The action is taken off first and comes back only if the device reports CAPS_AIR_SCAN;
    // without it, the button disabled at the start stays disabled.
    removeAction(ui.actionAirScanStartStop);
    if (GetCaps() & CAPS_AIR_SCAN) {
        airScanButton->setEnabled(true);
        addAction(ui.actionAirScanStartStop);
        soundButton->setEnabled(true);
        // The air scan dialog is handed these values, so it gets the range just swept, in kHz: 950
        // MHz becomes 950000.
        airScanParams.startKHz = uint32_t(start) * 1000u;
        airScanParams.stopKHz = uint32_t(stop) * 1000u;
        airScanParams.valid = true;
    }
    // busy releases scanMutex
}
