#include "veltra2.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QIcon>
#include <QKeyEvent>
#include <QMutexLocker>
#include <QPixmap>
#include <QSettings>
#include <QToolButton>

#include <qwt_plot.h>
#include <qwt_plot_canvas.h>
#include <qwt_plot_curve.h>
#include <qwt_scale_widget.h>

#include "prompter.h"
#include "resources/zoom_xpm.h"

static void initVeltraResources()
{
    Q_INIT_RESOURCE(veltra);
}

Veltra2* Veltra2::callbackWindow = nullptr;

Veltra2::Veltra2(QWidget* parent, Qt::WindowFlags flags) : QMainWindow(parent, flags)
{
    initVeltraResources();
    // 2. The form; its slots are connected by name at the end of setupUi.
    ui.setupUi(this);
    // The dock is 115 pixels wide including its vertical title bar; a fixed 110-pixel minimum
    // for its contents would push the sliders' right ends out of sight.
    ui.dockWidgetRFLevelScaleContents->setMinimumWidth(0);

    // 3. Title with the version; message boxes keep the bare title.
    baseTitle = windowTitle();
    setWindowTitle(baseTitle + " - " + tr("Version") + " " + QCoreApplication::applicationVersion());

    // 4. RF level unit from the tuner library's own settings.
    readTunerSettings();

    // 5. Settings object and window state.
    settings = new QSettings("Veltra2.ini", QSettings::IniFormat, this);
    restoreWindowSettings();

    // 6. Full screen works everywhere in the window; no context menu.
    addAction(ui.actionFullscreen);
    setContextMenuPolicy(Qt::NoContextMenu);

    // 7.-9. Standards, range presets, scan range.
    fillStandards();
    fillRangePresets();
    restoreRange();

    // 10. RF level axis title and limits.
    setupRfLevelAxis();

    // 11. Plot and appearance.
    settings->beginGroup("Style");
    setupPlotAndStyle();
    settings->endGroup();

    // 12.-14. Toolbar, plot tools, RF level sliders.
    createToolButtons();
    setupPlotTools();
    setupRfLevelSliders();

    // 15. Devices; the saved one is started.
    enumerateDevices();

    // 16. No air scan until an RF scan has finished.
    airScanParams.valid = false;
    airScanParams.stepKHz = 4000;
    airScanParams.bandwidthKHz = 8000;
}

Veltra2::~Veltra2()
{
    if (tunerStarted)
        StopDVB();
    if (callbackWindow == this)
        callbackWindow = nullptr;
}

void Veltra2::warn(const QString& text)
{
    Prompter::instance().warning(this, baseTitle, text);
}

void Veltra2::fillStandards()
{
    static const struct
    {
        const char* name;
        int code;
    } standards[] = {{"?", 0},      {"DVB-T", 6}, {"DVB-T2", 7}, {"DVB-C", 8},  {"DVB-C2", 9},
                     {"ATSC", 10},  {"J83B", 11}, {"ISDB-T", 12}, {"ISDB-C", 13}};
    ui.comboBoxStd->clear();
    for (const auto& s : standards)
        ui.comboBoxStd->addItem(QString::fromLatin1(s.name), s.code);
}

void Veltra2::createToolButtons()
{
    auto make = [this](const QString& text, const QString& tip, const QIcon& icon, bool checkable,
                       bool enabled) {
        auto* b = new QToolButton(ui.mainToolBar);
        b->setText(text);
        b->setToolTip(tip);
        b->setIcon(icon);
        b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        b->setCheckable(checkable);
        b->setEnabled(enabled);
        ui.mainToolBar->addWidget(b);
        return b;
    };
    loadButton = make(tr("Load"), tr("Load profile"), QIcon(":/Veltra/Open"), false, true);
    connect(loadButton, &QToolButton::clicked, this, &Veltra2::loadProfile);
    saveButton = make(tr("Save"), tr("Save profile"), QIcon(":/Veltra/Save"), false, true);
    connect(saveButton, &QToolButton::clicked, this, &Veltra2::saveProfile);
    ui.mainToolBar->addSeparator();
    printButton = make(tr("Print"), tr("Print image"), QIcon(":/Veltra/Print"), false, true);
    connect(printButton, &QToolButton::clicked, this, &Veltra2::print);
    exportButton = make(tr("Export"), tr("Export image"), QIcon(":/Veltra/Export"), false, true);
    connect(exportButton, &QToolButton::clicked, this, QOverload<>::of(&Veltra2::exportDocument));
    ui.mainToolBar->addSeparator();
    zoomButton = make(tr("Zoom"), tr("Zoom image"), QIcon(QPixmap(zoom_xpm)), true, true);
    connect(zoomButton, &QToolButton::toggled, this, &Veltra2::enableZoomMode);
    ui.mainToolBar->addSeparator();
    scanButton = make(tr("Scan"), tr("Start") + " " + tr("RF-Scan"), QIcon(":/Veltra/Search"), true, false);
    connect(scanButton, &QToolButton::clicked, this, &Veltra2::startScan);
    ui.mainToolBar->addSeparator();
    airScanButton =
        make(tr("AirScan"), tr("Start") + " " + tr("Air Scan"), QIcon(":/Veltra/BlindScan"), true, false);
    connect(airScanButton, &QToolButton::clicked, this, &Veltra2::startAirScan);
    ui.mainToolBar->addSeparator();
    soundButton = make(tr("Sound"), tr("On/Off sound notify"), QIcon(":/Veltra/Speaker"), true, false);
    ui.mainToolBar->addSeparator();
}

namespace {
double signedValue(const QDoubleSpinBox* magnitude, const QComboBox* direction)
{
    return direction->currentIndex() != 0 ? -magnitude->value() : magnitude->value();
}

void setSigned(double v, QDoubleSpinBox* magnitude, QComboBox* direction)
{
    magnitude->setValue(qAbs(v));
    direction->setCurrentIndex(v < 0 ? 1 : 0);
}
} // namespace

void Veltra2::restoreWindowSettings()
{
    settings->beginGroup("MainWindow");
    resize(settings->value("size", size()).toSize());
    move(settings->value("pos", pos()).toPoint());
    normalSize = size();
    normalPos = pos();
    const uint state = settings->value("state", uint(windowState() & Qt::WindowMaximized)).toUInt();
    setWindowState(Qt::WindowStates(int(state)));
    const int tab = settings->value("tab", -1).toInt();
    if (tab >= 0 && tab < ui.tabWidget->count())
        ui.tabWidget->setCurrentIndex(tab);
    settings->endGroup();

    settings->beginGroup("Location");
    ui.lineEditLocation->setText(settings->value("Name", ui.lineEditLocation->text()).toString());
    setSigned(settings->value("Lattitude", signedValue(ui.doubleSpinBoxLattitude, ui.comboBoxLattitudeDir))
                  .toDouble(),
              ui.doubleSpinBoxLattitude, ui.comboBoxLattitudeDir);
    setSigned(settings->value("Longtitude", signedValue(ui.doubleSpinBoxLongtitude, ui.comboBoxLongtitudeDir))
                  .toDouble(),
              ui.doubleSpinBoxLongtitude, ui.comboBoxLongtitudeDir);
    settings->endGroup();
}

void Veltra2::saveSettings()
{
    settings->beginGroup("Location");
    settings->setValue("Name", ui.lineEditLocation->text());
    settings->setValue("Lattitude", signedValue(ui.doubleSpinBoxLattitude, ui.comboBoxLattitudeDir));
    settings->setValue("Longtitude", signedValue(ui.doubleSpinBoxLongtitude, ui.comboBoxLongtitudeDir));
    settings->endGroup();

    settings->beginGroup("Hardware");
    settings->setValue("Device", ui.comboBoxDevice->currentIndex());
    settings->endGroup();

    settings->beginGroup("Style");
    settings->setValue("MarkCW", ui.checkBoxMarkCW->isChecked());
    settings->setValue("GuiStyle", ui.comboBoxGuiStyle->currentData().toString());
    settings->setValue("PlotStyle", ui.comboBoxStyle->currentIndex());
    settings->setValue("PenWidth", ui.spinBoxWidth->value());
    settings->setValue("BGColor", ui.qwtPlot->canvasBackground());
    if (signalCurve)
        settings->setValue("SignalColor", signalCurve->pen().color());
    settings->setValue("MarkerColor", ui.pushButtonColorMarker->palette().color(QPalette::ButtonText));
    settings->endGroup();

    settings->beginGroup("Range");
    settings->setValue("Start", ui.spinBoxStartFreq->value());
    settings->setValue("Stop", ui.spinBoxStopFreq->value());
    settings->setValue("Step", ui.doubleSpinBoxStepFreq->value());
    settings->setValue("Standard", ui.comboBoxStd->currentIndex());
    settings->endGroup();
    settings->sync();
}

void Veltra2::closeEvent(QCloseEvent* event)
{
    if (!scanMutex.tryLock()) {
        event->ignore();
        return;
    }
    scanMutex.unlock();

    settings->beginGroup("MainWindow");
    settings->setValue("state", isMaximized() ? 2 : 0);
    if (windowState() & Qt::WindowFullScreen)
        setWindowState(windowState() & ~Qt::WindowFullScreen);
    if (windowState() & Qt::WindowMaximized)
        setWindowState(windowState() & ~Qt::WindowMaximized);
    if (windowState() & Qt::WindowMinimized)
        setWindowState(windowState() & ~Qt::WindowMinimized);
    // A window manager applies the state change later, so the geometry last seen in the normal
    // state is what gets stored.
    const QSize s = normalSize;
    const QPoint p = normalPos;
    settings->setValue("size", s);
    settings->setValue("pos", p);
    settings->setValue("tab", ui.tabWidget->currentIndex());
    settings->endGroup();

    saveSettings();
    event->accept();
}

static bool isNormalState(Qt::WindowStates st)
{
    return !(st & (Qt::WindowFullScreen | Qt::WindowMaximized | Qt::WindowMinimized));
}

void Veltra2::moveEvent(QMoveEvent* event)
{
    if (isNormalState(windowState()))
        normalPos = pos();
    QMainWindow::moveEvent(event);
}

void Veltra2::resizeEvent(QResizeEvent* event)
{
    if (isNormalState(windowState()))
        normalSize = event->size();
    QMainWindow::resizeEvent(event);
}

bool Veltra2::event(QEvent* e)
{
    if (e->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(e)->key() == Qt::Key_Escape) {
        if (scanMutex.tryLock())
            scanMutex.unlock();
        else
            stopRequested = true;
        return true;
    }
    return QMainWindow::event(e);
}

bool Veltra2::eventFilter(QObject* watched, QEvent* e)
{
    if (watched == ui.qwtPlot->axisWidget(QwtPlot::yLeft) && e->type() == QEvent::MouseButtonDblClick) {
        ui.dockWidgetRFLevelScale->show();
        return true;
    }
    return QMainWindow::eventFilter(watched, e);
}
