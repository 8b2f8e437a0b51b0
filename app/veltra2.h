// The main window: owns the form, the settings object, the plot with its tools and markers,
// the air-scan parameters and the tuner connection. The work itself lives in small classes
// (see app/core, tuner/core, spectrum/core); this class wires them to the widgets.
#ifndef VELTRA2_H
#define VELTRA2_H

#include <QMainWindow>
#include <QMutex>
#include <QRectF>
#include <QString>

#include "StreamReader.h"
#include "airscanparams.h"
#include "ui_veltra2.h"

class QSettings;
class QToolButton;
class QwtPlotCurve;
class QwtPlotItem;
class QwtPlotPanner;
class Zoomer;
class PlotPicker;

class Veltra2 : public QMainWindow
{
    Q_OBJECT

public:
    explicit Veltra2(QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
    ~Veltra2() override;

    // Called by the device callback through callbackWindow.
    void addDevice(int index, const QString& name);

    // Base title without the version: caption of every message box of the window.
    QString baseTitleText() const { return baseTitle; }

    // The one main window that the library's callbacks reach; set before CheckForDVBEx,
    // cleared when that window is destroyed.
    static Veltra2* callbackWindow;

public slots:
    void markCarrier(uint freq, uint width, uint sr, int rfLevel, double snr, STD_TYPE std, MOD_TYPE mod,
                     VITERBIRATE_TYPE fec);

    // Toolbar.
    void saveProfile();
    void loadProfile();
    void startScan();
    void startAirScan();
    void print();
    void exportDocument();
    void exportDocument(QString fileName);
    void enableZoomMode(bool on);

    // Plot tools.
    void showItem(QwtPlotItem* item, bool on);
    void moved(const QPoint& pos);

private slots:
    // Connected by name by the form.
    void on_comboBoxDevice_currentIndexChanged(int idx);
    void on_comboBoxStyle_currentIndexChanged(int idx);
    void on_comboBoxGuiStyle_currentIndexChanged(int idx);
    void on_pushButtonColorSignal_clicked();
    void on_pushButtonColorMarker_clicked();
    void on_pushButtonColorBG_clicked();
    void on_spinBoxWidth_valueChanged(int i);
    void on_checkBoxAutoScale_stateChanged(int i);
    void on_checkBoxRFLevelLimited_stateChanged(int i);
    void on_sliderMinRFLevel_valueChanged(double i);
    void on_sliderMaxRFLevel_valueChanged(double i);
    void on_actionRFLevelAxisScale_toggled(bool checked);
    void on_actionScanStartStop_toggled(bool checked);
    void on_actionFullscreen_toggled(bool checked);
    void on_comboBoxRange_currentIndexChanged(int idx);

    // Qwt 6.1 legend: item info to plot item.
    void legendChecked(const QVariant& itemInfo, bool on, int index);

protected:
    bool event(QEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
    void closeEvent(QCloseEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // ---- start-up, form, window settings (app/veltra2.cpp) ----
    void restoreWindowSettings();
    void saveSettings();
    void fillStandards();
    void createToolButtons();
    void warn(const QString& text); // warning box captioned baseTitle, one OK button

    // ---- range presets and profiles (app/veltra2_ranges.cpp) ----
    void fillRangePresets();
    void restoreRange();

    // ---- tuner connection (tuner/veltra2_device.cpp) ----
    void readTunerSettings();  // construction step 4
    void setupRfLevelAxis();   // construction step 10
    void enumerateDevices();   // construction step 15
    // BEGIN device helpers
    // END device helpers

    // ---- plot, appearance, export (spectrum/veltra2_plot.cpp, app/veltra2_style.cpp, spectrum/veltra2_export.cpp) ----
    void setupPlotAndStyle();   // construction step 11, inside the group "Style"
    void setupPlotTools();      // construction step 13
    void setupRfLevelSliders(); // construction step 14
    void applyFrequencyAxis(int startMHz, int stopMHz);
    void resetZoomBase();
    void showInfo(const QString& text); // null text: the help text of the active tool
    // BEGIN plot helpers
    void restoreAppearanceStart(); // GUI style list, "GuiStyle", "MarkCW"
    void paintColorButton(QPushButton* button, const QColor& color);
    // Lowers low to the least and raises high to the greatest level of the visible curves
    // that have samples (truncated to integers).
    void visibleCurveLevels(int& low, int& high) const;
    // END plot helpers

    // ---- RF scan (spectrum/veltra2_rfscan.cpp) ----
    // BEGIN rfscan helpers
    void setScanControlsEnabled(bool enabled); // toolbar and tabs that a running scan locks
    QString locationText() const;           // "Berlin (52.5N, 13.4E)" from the Location tab
    void setPlotTitle(const QString& text); // black, wrapped when wider than the plot
    // END rfscan helpers

    // ---- markers and air scan (spectrum/veltra2_markers.cpp, spectrum/veltra2_airscan.cpp) ----
    // BEGIN airscan helpers
    // AirScan's carrier callback; reaches the window through callbackWindow.
    static void airScanCarrierFound(SignalInfo2Record* record);
    // END airscan helpers

    Ui::Veltra2Class ui;

    // Start-up state.
    QString baseTitle;
    QMutex scanMutex;
    bool stopRequested = false;
    bool deviceListReady = false;
    bool tunerStarted = false;
    QSettings* settings = nullptr;

    // RF level unit, fixed at start-up.
    int rfLevelMode = 1;
    int rfLevelMin = -100;
    int rfLevelMax = 0;
    int rfLevelStep = 1;

    // Toolbar buttons.
    QToolButton* loadButton = nullptr;
    QToolButton* saveButton = nullptr;
    QToolButton* printButton = nullptr;
    QToolButton* exportButton = nullptr;
    QToolButton* zoomButton = nullptr;
    QToolButton* scanButton = nullptr;
    QToolButton* airScanButton = nullptr;
    QToolButton* soundButton = nullptr;

    // Plot.
    QwtPlotCurve* signalCurve = nullptr;
    Zoomer* zoomer = nullptr;
    PlotPicker* picker = nullptr;
    QwtPlotPanner* panner = nullptr;

    AirScanParams airScanParams;

    // Geometry of the window while neither maximised, full screen nor minimised: what a close stores.
    QSize normalSize;
    QPoint normalPos;

    // "Range" Start and Stop as stored, before the spin boxes clamp them (they scale the axis).
    uint restoredStartMHz = 470;
    uint restoredStopMHz = 862;

    // BEGIN device members
    // END device members
    // BEGIN plot members
    // END plot members
    // BEGIN rfscan members
    // END rfscan members
    // BEGIN airscan members
    // END airscan members
};

#endif
