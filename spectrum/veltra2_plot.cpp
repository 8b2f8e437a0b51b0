/*
 * Builds the spectrum plot with its tools and keeps the level axis, the two level sliders and the
 * zoom base in step. setupPlotAndStyle has to run before setupPlotTools, which uses the zoomer,
 * panner and picker without testing them. Zooming and reading the cursor position exclude each
 * other through enableZoomMode. An accepted slider value sets the left axis, replots and becomes
 * part of the new zoom base; while autoscaling is on, the slider handlers return at once.
 */
#include "veltra2.h"

#include <QSettings>
#include <QStatusBar>

#include <qwt_legend.h>
#include <qwt_legend_label.h>
#include <qwt_picker_machine.h>
#include <qwt_plot.h>
#include <qwt_plot_canvas.h>
#include <qwt_plot_curve.h>
#include <qwt_plot_grid.h>
#include <qwt_plot_layout.h>
#include <qwt_plot_panner.h>
#include <qwt_scale_div.h>
#include <qwt_scale_widget.h>

#include "plotrules.h"
#include "plottools.h"

void Veltra2::setupPlotAndStyle()
{
    restoreAppearanceStart();

    QwtPlot* plot = ui.qwtPlot;
    plot->plotLayout()->setSpacing(1);
    plot->setAxisTitle(QwtPlot::xBottom, tr("Frequency") + ", MHz");
    // The stored range, not the clamped spin boxes: the axis shows what was last scanned.
    applyFrequencyAxis(int(restoredStartMHz), int(restoredStopMHz));

    plot->setAxisMaxMajor(QwtPlot::yLeft, 10);
    plot->setAxisMaxMinor(QwtPlot::yLeft, 10);
    plot->setAxisScale(QwtPlot::yLeft, rfLevelMin, rfLevelMax, 0);
    // Has to follow setAxisScale, which switches autoscaling off.
    plot->setAxisAutoScale(QwtPlot::yLeft, true);
    plot->enableAxis(QwtPlot::xBottom, true);
    plot->enableAxis(QwtPlot::yLeft, true);

    const QColor background = settings->value("BGColor", QColor(Qt::gray)).value<QColor>();
    plot->setCanvasBackground(QBrush(background));
    paintColorButton(ui.pushButtonColorBG, background);

    auto* grid = new QwtPlotGrid;
    QPen gridPen = grid->majorPen();
    gridPen.setStyle(Qt::DotLine);
    grid->setMajorPen(gridPen);
    grid->enableXMin(false);
    grid->enableYMin(false);
    grid->attach(plot);

    signalCurve = new QwtPlotCurve(tr("Signal"));
    QPen pen = signalCurve->pen();
    pen.setWidth(ui.spinBoxWidth->value());
    const QColor signal = settings->value("SignalColor", QColor(0, 128, 128, 200)).value<QColor>();
    pen.setColor(signal);
    signalCurve->setPen(pen);
    paintColorButton(ui.pushButtonColorSignal, signal);
    // Qwt uses the baseline for sticks and for filled curves; with plain lines it has no effect.
    signalCurve->setBaseline(-100.0);
    signalCurve->setStyle(QwtPlotCurve::Lines);
    signalCurve->setRenderHint(QwtPlotItem::RenderAntialiased, true);
    signalCurve->setVisible(true);
    // Below the grid's default z of 10, so the grid lines are drawn over the curve.
    signalCurve->setZ(3.0);
    signalCurve->attach(plot);

    ui.dockWidgetRFLevelScale->hide();
    addAction(ui.actionRFLevelAxisScale);
    plot->axisWidget(QwtPlot::yLeft)->installEventFilter(this);

    // An index the combo box does not have is ignored: with four entries a stored 7 leaves the
    // current style.
    const uint plotStyle = settings->value("PlotStyle", ui.comboBoxStyle->currentIndex()).toUInt();
    ui.comboBoxStyle->setCurrentIndex(
        plotStyle < uint(ui.comboBoxStyle->count()) ? int(plotStyle) : ui.comboBoxStyle->currentIndex());
    // A stored width outside the spin box's range is ignored. The qMax keeps a negative minimum
    // from turning into a huge unsigned number that would refuse every width.
    const uint penWidth = settings->value("PenWidth", ui.spinBoxWidth->value()).toUInt();
    if (penWidth >= uint(qMax(0, ui.spinBoxWidth->minimum())) && penWidth <= uint(ui.spinBoxWidth->maximum()))
        ui.spinBoxWidth->setValue(int(penWidth));

    auto* legend = new QwtLegend;
    legend->setDefaultItemMode(QwtLegendData::Checkable);
    plot->insertLegend(legend, QwtPlot::TopLegend);
    connect(legend, &QwtLegend::checked, this, &Veltra2::legendChecked);
    // insertLegend has just created the labels, and checkable ones start unchecked. They are
    // checked here to match the visible curves, so that the first click on a label hides its
    // curve.
    for (QwtPlotItem* item : plot->itemList(QwtPlotItem::Rtti_PlotCurve)) {
        if (auto* label = qobject_cast<QwtLegendLabel*>(legend->legendWidget(plot->itemToInfo(item))))
            label->setChecked(true);
        item->setVisible(true);
    }

    zoomer = new Zoomer(QwtPlot::xBottom, QwtPlot::yLeft, plot->canvas());
    zoomer->setObjectName("zoomer");
    zoomer->setRubberBand(QwtPicker::RectRubberBand);
    zoomer->setRubberBandPen(QColor(Qt::green));
    zoomer->setTrackerMode(QwtPicker::ActiveOnly);
    zoomer->setTrackerPen(QColor(Qt::white));

    panner = new QwtPlotPanner(plot->canvas());
    panner->setObjectName("panner");
    panner->setMouseButton(Qt::MiddleButton);

    picker = new PlotPicker(QwtPlot::xBottom, QwtPlot::yLeft, QwtPicker::UserRubberBand, QwtPicker::AlwaysOn,
                            plot->canvas(), signalCurve, rfLevelMode);
    picker->setObjectName("picker");
    picker->setStateMachine(new QwtPickerDragRectMachine);
    picker->setRubberBandPen(QColor(Qt::green));
    // Qwt's own vertical-line band draws nothing for a rectangle drag; ours shows both edges.
    picker->setRubberBand(QwtPicker::UserRubberBand);
    const QColor marker =
        settings->value("MarkerColor", ui.pushButtonColorMarker->palette().color(QPalette::ButtonText))
            .value<QColor>();
    picker->setTrackerPen(QPen(marker));
    paintColorButton(ui.pushButtonColorMarker, marker);

    // The form may already hold the plot in this layout; a second entry would lay it out twice.
    if (ui.workLayout->indexOf(plot) < 0)
        ui.workLayout->addWidget(plot);
}

void Veltra2::setupPlotTools()
{
    enableZoomMode(false);
    showInfo(QString());
    connect(picker, QOverload<const QPoint&>::of(&QwtPicker::moved), this, &Veltra2::moved);
}

void Veltra2::setupRfLevelSliders()
{
    for (QwtSlider* slider : {ui.sliderMaxRFLevel, ui.sliderMinRFLevel}) {
        slider->setScale(rfLevelMin, rfLevelMax);
        slider->setPageSteps(1);
        slider->setScaleMaxMajor(10);
        slider->setScaleMaxMinor(10);
    }
    ui.sliderMaxRFLevel->setValue(rfLevelMax);
    ui.sliderMinRFLevel->setValue(rfLevelMin);
}

void Veltra2::applyFrequencyAxis(int startMHz, int stopMHz)
{
    // The step follows the span and is passed on explicitly; with a step of 0 Qwt would choose one
    // itself from the maximum number of major ticks. The zoom base is not touched here, so a
    // caller that changes the range later also has to call resetZoomBase.
    const int span = stopMHz - startMHz;
    const int step = plotrules::frequencyStep(span);
    ui.qwtPlot->setAxisMaxMajor(QwtPlot::xBottom, plotrules::frequencyMaxMajor(span));
    ui.qwtPlot->setAxisMaxMinor(QwtPlot::xBottom, 10);
    ui.qwtPlot->setAxisScale(QwtPlot::xBottom, startMHz, stopMHz, step);
}

void Veltra2::resetZoomBase()
{
    // Makes the scales now shown the bottom of the zoom stack. Without this, zooming fully out
    // would return to the range from before the change. The test allows calls made before the
    // zoomer exists.
    if (zoomer)
        zoomer->setZoomBase(true);
}

void Veltra2::showInfo(const QString& text)
{
    QString info = text;
    // A null string asks for the hint that fits the active tool; an empty but not null text is
    // shown as it is.
    if (info.isNull()) {
        if (picker && picker->isEnabled())
            info = tr("Cursor Pos: Press Left mouse button in plot region");
        if (zoomer && zoomer->isEnabled())
            info = tr("Zoom: Select region for zoom; Use Right mouse button for zoom out; Ctrl + Right mouse "
                      "button for zoom out to full size; Use Middle mouse button for panning");
    }
    ui.statusBar->showMessage(info);
}

void Veltra2::enableZoomMode(bool on)
{
    panner->setEnabled(on);
    zoomer->setEnabled(on);
    // Goes back to the zoom base in both directions, so leaving zoom mode also brings back the
    // full range.
    zoomer->zoom(0);
    picker->setEnabled(!on);
    showInfo(QString());
}

void Veltra2::moved(const QPoint& pos)
{
    const double f = ui.qwtPlot->invTransform(QwtPlot::xBottom, pos.x());
    QString level;
    const size_t n = signalCurve->dataSize();
    // The level is taken from samples less than 1 MHz from the cursor. When there are none, level
    // stays empty and the frequency is shown alone.
    for (size_t i = 0; i < n; ++i) {
        const QPointF s = signalCurve->sample(int(i));
        if (qAbs(s.x() - f) < 1.0)
            level = plotrules::movedLevelText(rfLevelMode, s.y());
    }
    showInfo(plotrules::frequencyText(f) + level);
}

void Veltra2::showItem(QwtPlotItem* item, bool on)
{
    item->setVisible(on);
    ui.qwtPlot->replot();
}

void Veltra2::legendChecked(const QVariant& itemInfo, bool on, int)
{
    // The lookup gives null for an item no longer on the plot, and the click is then ignored.
    if (QwtPlotItem* item = ui.qwtPlot->infoToItem(itemInfo))
        showItem(item, on);
}

void Veltra2::visibleCurveLevels(int& low, int& high) const
{
    // Only widens the range passed in, so the caller's starting values decide the result when no
    // visible curve has samples.
    for (const QwtPlotItem* item : ui.qwtPlot->itemList(QwtPlotItem::Rtti_PlotCurve)) {
        const auto* curve = static_cast<const QwtPlotCurve*>(item);
        // A curve without samples has no levels (its bounding rectangle is invalid).
        if (!curve->isVisible() || curve->dataSize() == 0)
            continue;
        const QRectF r = curve->boundingRect();
        // In a curve's bounding rectangle top is the smallest y, hence the lowest level, and
        // bottom the highest.
        low = qMin(low, int(r.top()));
        high = qMax(high, int(r.bottom()));
    }
}

void Veltra2::on_checkBoxAutoScale_stateChanged(int i)
{
    if (i) {
        ui.sliderMaxRFLevel->setEnabled(false);
        ui.sliderMaxRFLevel->repaint();
        ui.sliderMinRFLevel->setEnabled(false);
        ui.sliderMinRFLevel->repaint();
        ui.checkBoxRFLevelLimited->setEnabled(false);
        ui.qwtPlot->setAxisScale(QwtPlot::yLeft, rfLevelMin, rfLevelMax, 0);
        ui.qwtPlot->setAxisAutoScale(QwtPlot::yLeft, true);
        ui.qwtPlot->replot();
        resetZoomBase();
        return;
    }
    ui.sliderMaxRFLevel->setEnabled(true);
    ui.sliderMaxRFLevel->repaint();
    ui.sliderMinRFLevel->setEnabled(true);
    ui.sliderMinRFLevel->repaint();
    ui.checkBoxRFLevelLimited->setEnabled(true);
    const QwtScaleDiv& div = ui.qwtPlot->axisScaleDiv(QwtPlot::yLeft);
    const int upper = int(div.upperBound());
    const int lower = int(div.lowerBound());
    // The box is already unchecked, so a changed value runs the slider handlers, which take the
    // axis over from autoscaling.
    ui.sliderMaxRFLevel->setValue(upper);
    ui.sliderMinRFLevel->setValue(lower);
}

void Veltra2::on_sliderMaxRFLevel_valueChanged(double v)
{
    if (ui.checkBoxAutoScale->isChecked())
        return;
    // The upper limit may not go below the largest of three values: rfLevelMin, the highest
    // visible level when limiting is on, and the lower slider plus rfLevelStep. With the lower
    // slider at -60, a step of 5 and a peak of -32, floor is -32, and a drag to -40 is put back to
    // -32.
    int floor = rfLevelMin;
    if (ui.checkBoxRFLevelLimited->isChecked()) {
        int unused = rfLevelMax;
        visibleCurveLevels(unused, floor);
    }
    const double sum = ui.sliderMinRFLevel->value() + rfLevelStep;
    if (sum > floor)
        floor = int(sum);
    if (floor > v) {
        // Setting the slider enters this handler again with the corrected value, which passes the
        // test and sets the axis; this outer call has nothing left to do.
        ui.sliderMaxRFLevel->setValue(floor);
        return;
    }
    ui.qwtPlot->setAxisScale(QwtPlot::yLeft, ui.sliderMinRFLevel->value(), v, 0);
    ui.qwtPlot->replot();
    resetZoomBase();
}

void Veltra2::on_sliderMinRFLevel_valueChanged(double v)
{
    if (ui.checkBoxAutoScale->isChecked())
        return;
    // The mirror image of the upper slider: the smallest of rfLevelMax, the lowest visible level
    // when limiting is on, and the upper slider less rfLevelStep. With the upper slider at -20, a
    // step of 5 and a lowest level of -70, a drag to -65 is put back to -70.
    int ceiling = rfLevelMax;
    if (ui.checkBoxRFLevelLimited->isChecked()) {
        int unused = rfLevelMin;
        visibleCurveLevels(ceiling, unused);
    }
    const double difference = ui.sliderMaxRFLevel->value() - rfLevelStep;
    if (difference < ceiling)
        ceiling = int(difference);
    if (ceiling < v) {
        ui.sliderMinRFLevel->setValue(ceiling);
        return;
    }
    ui.qwtPlot->setAxisScale(QwtPlot::yLeft, v, ui.sliderMaxRFLevel->value(), 0);
    ui.qwtPlot->replot();
    resetZoomBase();
}

void Veltra2::on_checkBoxRFLevelLimited_stateChanged(int i)
{
    if (!i)
        return;
    // The starting values are deliberately crossed. If no visible curve has samples they stay that
    // way, neither comparison below holds, and the sliders keep their values.
    int low = rfLevelMax;
    int high = rfLevelMin;
    visibleCurveLevels(low, high);
    if (ui.sliderMinRFLevel->value() > low)
        ui.sliderMinRFLevel->setValue(low);
    if (ui.sliderMaxRFLevel->value() < high)
        ui.sliderMaxRFLevel->setValue(high);
}

void Veltra2::on_actionRFLevelAxisScale_toggled(bool)
{
    // The dock's real state decides, not the action's flag, so the two getting out of step does
    // not cost the user a click without effect.
    ui.dockWidgetRFLevelScale->setVisible(ui.dockWidgetRFLevelScale->isHidden());
}
