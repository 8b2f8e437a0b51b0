// The views beside the spectrum: the hold traces' check boxes and the waterfall dock, its
// toolbar button and shortcut, and the settings group both are kept in.
#include <QAction>
#include <QPainter>
#include <QSettings>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>
#include <cmath>

#include <qwt_plot_curve.h>
#include <qwt_scale_widget.h>

#include "app/lazydock.h"
#include "app/veltra2.h"
#include "spectrum/canvasalign.h"
#include "spectrum/spectrumplot.h"
#include "spectrum/waterfallview.h"
#include "ui_veltra2.h"

namespace {

constexpr uint kMaxPasses = 5000;

// A few rows of colour: what the dock shows.
QIcon waterfallIcon()
{
    QPixmap pixmap(48, 48);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setPen(Qt::NoPen);
    for (int row = 0; row < 8; ++row) {
        for (int col = 0; col < 8; ++col) {
            // A carrier in the middle that comes and goes, on a cool floor.
            const bool carrier = (col == 3 || col == 4) && row % 3 != 2;
            const double level = carrier ? 0.85 : 0.15 + 0.1 * ((row * 7 + col * 3) % 4);
            p.setBrush(QColor::fromRgba(rfscan::levelColour(level, 0.0, 1.0)));
            p.drawRect(4 + col * 5, 4 + row * 5, 5, 5);
        }
    }
    return QIcon(pixmap);
}

Qt::DockWidgetArea dockArea(int stored)
{
    switch (stored) {
    case Qt::LeftDockWidgetArea:
    case Qt::RightDockWidgetArea:
    case Qt::TopDockWidgetArea:
        return Qt::DockWidgetArea(stored);
    default:
        return Qt::BottomDockWidgetArea;
    }
}

} // namespace

// The colours span the lower 70 % of the unit's range: no tuner input sees levels near its top,
// and the whole scale spent on real levels tells a weak carrier from the floor.
double Veltra2::defaultColourLow() const
{
    return rfLevelMin;
}

double Veltra2::defaultColourHigh() const
{
    return rfLevelMin + 0.7 * (rfLevelMax - rfLevelMin);
}

void Veltra2::setupSweepViews()
{
    SpectrumPlot* plot = ui->qwtPlot;

    waterfallDock = new LazyDock(tr("Waterfall"), this, [this] { return makeWaterfallView(); });
    waterfallDock->setObjectName(QStringLiteral("dockWidgetWaterfall"));
    addDockWidget(Qt::BottomDockWidgetArea, waterfallDock);
    waterfallDock->hide();
    // The passes are kept while the dock is hidden, so that it shows them when it is opened.
    waterfallFeed << connect(plot, &SpectrumPlot::sweepBegun, this,
                             [this](const QVector<double>& mhz) { waterfallPasses.reset(mhz); });
    waterfallFeed << connect(plot, &SpectrumPlot::passFinished, this,
                             [this](const QDateTime& started, const QVector<double>& levels) {
                                 waterfallPasses.addPass(started, levels);
                             });

    // The dock's own show/hide action, so that button, shortcut and dock never disagree.
    QAction* toggle = waterfallDock->toggleViewAction();
    toggle->setObjectName(QStringLiteral("actionWaterfall"));
    toggle->setText(tr("Waterfall"));
    toggle->setToolTip(tr("Show or hide the waterfall of the passes"));
    toggle->setIcon(waterfallIcon());
    toggle->setShortcut(QKeySequence(tr("Ctrl+W")));
    addAction(toggle);
    waterfallButton = new QToolButton(ui->mainToolBar);
    waterfallButton->setDefaultAction(toggle);
    waterfallButton->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    ui->mainToolBar->addWidget(waterfallButton);

    settingsgroups::SweepViews defaults;
    defaults.waterfallLow = defaultColourLow();
    defaults.waterfallHigh = defaultColourHigh();
    showSweepViews(settingsgroups::read(*settings, defaults));
}

QWidget* Veltra2::makeWaterfallView()
{
    SpectrumPlot* plot = ui->qwtPlot;
    waterfallView = new WaterfallView(waterfallDock);
    waterfallView->setup(rfLevelMode, waterfallLow, waterfallHigh);
    for (const QMetaObject::Connection& c : qAsConst(waterfallFeed))
        disconnect(c);
    waterfallFeed.clear();
    waterfallView->adoptPasses(std::move(waterfallPasses));
    waterfallPasses = rfscan::WaterfallRing();

    connect(plot, &SpectrumPlot::sweepBegun, waterfallView, &WaterfallView::beginSweep);
    connect(plot, &SpectrumPlot::passFinished, waterfallView, &WaterfallView::addPass);
    // The waterfall's frequency axis is the spectrum's, zoomed or not.
    connect(plot->axisWidget(QwtPlot::xBottom), &QwtScaleWidget::scaleDivChanged, waterfallView,
            [this, plot] { waterfallView->setFrequencyScale(plot->axisScaleDiv(QwtPlot::xBottom)); });
    waterfallView->setFrequencyScale(plot->axisScaleDiv(QwtPlot::xBottom));
    connect(waterfallView, &WaterfallView::pointHovered, this, [this](const QString& text) { showInfo(text); });
    // Docked above or below the spectrum, a frequency stands at the same column on both.
    auto* aligner = new CanvasAligner(plot, waterfallView, [this] {
        const Qt::DockWidgetArea area = dockWidgetArea(waterfallDock);
        return !waterfallDock->isFloating() && (area == Qt::TopDockWidgetArea || area == Qt::BottomDockWidgetArea);
    }, this);
    connect(waterfallDock, &QDockWidget::dockLocationChanged, aligner, &CanvasAligner::schedule);
    connect(waterfallDock, &QDockWidget::topLevelChanged, aligner, &CanvasAligner::schedule);
    return waterfallView;
}

settingsgroups::SweepViews Veltra2::sweepViewsShown() const
{
    settingsgroups::SweepViews v;
    v.maxHold = ui->qwtPlot->maxHoldCurve()->isVisible();
    v.minHold = ui->qwtPlot->minHoldCurve()->isVisible();
    v.waterfall = !waterfallDock->isHidden();
    v.waterfallArea = int(dockWidgetArea(waterfallDock));
    v.waterfallFloating = waterfallDock->isFloating();
    v.waterfallSize = waterfallDock->size();
    if (waterfallView) {
        v.waterfallPasses = uint(waterfallView->passes().capacity());
        v.waterfallLow = waterfallView->levelRange().minValue();
        v.waterfallHigh = waterfallView->levelRange().maxValue();
    } else {
        v.waterfallPasses = uint(waterfallPasses.capacity());
        v.waterfallLow = waterfallLow;
        v.waterfallHigh = waterfallHigh;
    }
    return v;
}

void Veltra2::showSweepViews(const settingsgroups::SweepViews& v)
{
    SpectrumPlot* plot = ui->qwtPlot;
    plot->setCurveShown(plot->maxHoldCurve(), v.maxHold);
    plot->setCurveShown(plot->minHoldCurve(), v.minHold);

    // At least the 500 passes a long unattended scan needs, at most what memory allows.
    const int capacity = int(qBound<uint>(500, v.waterfallPasses, kMaxPasses));
    const bool rangeUsable = std::isfinite(v.waterfallLow) && std::isfinite(v.waterfallHigh) &&
                             v.waterfallHigh > v.waterfallLow && v.waterfallHigh - v.waterfallLow < 1e6;
    const double low = rangeUsable ? v.waterfallLow : defaultColourLow();
    const double high = rangeUsable ? v.waterfallHigh : defaultColourHigh();
    if (waterfallView) {
        waterfallView->setCapacity(capacity);
        waterfallView->setLevelRange(low, high);
    } else {
        waterfallPasses.setCapacity(capacity);
        const QwtInterval kept = WaterfallView::keptLevelRange(low, high);
        waterfallLow = kept.minValue();
        waterfallHigh = kept.maxValue();
    }

    const Qt::DockWidgetArea area = dockArea(v.waterfallArea);
    if (dockWidgetArea(waterfallDock) != area)
        addDockWidget(area, waterfallDock);
    // Even unchanged, the dock would make its title bar's buttons anew.
    if (waterfallDock->isFloating() != v.waterfallFloating)
        waterfallDock->setFloating(v.waterfallFloating);
    const QSize size = v.waterfallSize.boundedTo(QSize(4000, 4000));
    if (size.width() > 0 && size.height() > 0) {
        if (v.waterfallFloating)
            waterfallDock->resize(size);
        else if (area == Qt::LeftDockWidgetArea || area == Qt::RightDockWidgetArea)
            resizeDocks({waterfallDock}, {size.width()}, Qt::Horizontal);
        else
            resizeDocks({waterfallDock}, {size.height()}, Qt::Vertical);
    }
    waterfallDock->setVisible(v.waterfall);
}
