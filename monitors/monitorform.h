// The form of the three monitor dialogs, built in code: one frame with the search parameters,
// the search result and the streaming group, and the measurement's own plot and controls.
#ifndef MONITORS_MONITORFORM_H
#define MONITORS_MONITORFORM_H

#include <QVector>

class QAction;
class QCheckBox;
class QComboBox;
class QDialog;
class QDoubleSpinBox;
class QGridLayout;
class QGroupBox;
class QLCDNumber;
class QLabel;
class QObject;
class QRect;
class QWidget;
class QSpinBox;
class QToolButton;
class QwtPlot;

class MonitorForm
{
public:
    enum class Kind
    {
        ImpulseResponse,
        EsNo,
        Constellation
    };

    // Creates every widget on dlg in the form's order, applies the texts, and binds the
    // dialog's on_<object>_<signal> slots. The dialog's object name becomes the form's
    // ("CIRScanDialog") unless it has one.
    void setUp(QDialog* dlg, Kind kind);
    // Applies the translatable texts in the form's context.
    void retranslate();

    // "CIRScanDialog", "EsNoScanDialog", "IQScanDialog": object name and translation context.
    const char* context = nullptr;
    Kind kind = Kind::ImpulseResponse;

    QAction* actionScanStartStop = nullptr;
    QAction* actionAnalyzerStartStop = nullptr;

    QGroupBox* groupBoxParams = nullptr;
    QGridLayout* gridLayout_2 = nullptr;
    QLabel* labelFreq = nullptr;
    QLabel* labelWidth = nullptr;
    QSpinBox* spinBoxBW = nullptr;
    QLabel* labelStd = nullptr;
    QComboBox* comboBoxSelStd = nullptr;
    QDoubleSpinBox* doubleSpinBoxFreq = nullptr;
    QSpinBox* spinBoxSymRate = nullptr;
    QLabel* labelSymRate = nullptr;
    QLabel* labelPLP = nullptr;
    QComboBox* comboBoxPLP = nullptr;
    QLabel* labelDelay = nullptr;
    QSpinBox* spinBoxDelay = nullptr;

    QGroupBox* groupBoxSearchResult = nullptr;
    QGridLayout* gridLayout = nullptr;
    QSpinBox* spinBoxRFLevel = nullptr;
    QDoubleSpinBox* doubleSpinBoxBW = nullptr;
    QLabel* labelBW = nullptr;
    QLabel* labelRFLevel = nullptr;
    QLabel* labelFreqREs = nullptr;
    QDoubleSpinBox* doubleSpinBoxFreqRes = nullptr;
    QLabel* labelSNR = nullptr;
    QDoubleSpinBox* doubleSpinBoxSNR = nullptr;
    QLabel* labelBER = nullptr;
    QDoubleSpinBox* doubleSpinBoxBER = nullptr;
    QCheckBox* checkBoxUpdateStat = nullptr;
    QLabel* labelInfo = nullptr;
    QLabel* labelPreBER = nullptr;
    QDoubleSpinBox* doubleSpinBoxPreBER = nullptr;
    QComboBox* comboBoxGuard = nullptr;
    QComboBox* comboBoxMod = nullptr;
    QComboBox* comboBoxStd = nullptr;
    QComboBox* comboBoxTransMode = nullptr;
    QComboBox* comboBoxInv = nullptr;
    QLabel* labelSR = nullptr;
    QLabel* labelSpectrum = nullptr;
    QLabel* labelFec = nullptr;
    QLabel* labelBR = nullptr;
    QLabel* labelModStd = nullptr;
    QLabel* labelGuard = nullptr;
    QDoubleSpinBox* doubleSpinBoxBR = nullptr;
    QLabel* labelTransMode = nullptr;
    QLabel* labelMod = nullptr;
    QSpinBox* spinBoxSR = nullptr;
    QLabel* labelHierarchy = nullptr;
    QComboBox* comboBoxHierarchy = nullptr;
    QLabel* labelS1Type = nullptr;
    QLabel* labelCellID = nullptr;
    QLabel* labelNetID = nullptr;
    QSpinBox* spinBoxCellID = nullptr;
    QComboBox* comboBoxS1Type = nullptr;
    QSpinBox* spinBoxNetID = nullptr;
    QLabel* labelPilot = nullptr;
    QComboBox* comboBoxPilot = nullptr;
    QLabel* labelFrame = nullptr;
    QComboBox* comboBoxPayload = nullptr;
    QLabel* labelPLPs = nullptr;
    QLabel* labelPayload = nullptr;
    QComboBox* comboBoxFrame = nullptr;
    QComboBox* comboBoxFEC = nullptr;
    QComboBox* comboBoxModeT2 = nullptr;
    QLabel* labelVerT2 = nullptr;
    QLabel* labelModeT2 = nullptr;
    QCheckBox* checkBoxUpdateInfo = nullptr;
    QLabel* labelBwExt = nullptr;
    QComboBox* comboBoxBwExt = nullptr;
    QComboBox* comboBoxVerT2 = nullptr;
    QComboBox* comboBoxPLPs = nullptr;

    QToolButton* toolButtonScan = nullptr;

    QGroupBox* groupBoxStreaming = nullptr;
    QSpinBox* spinBoxPort = nullptr;
    QLabel* labelHostname = nullptr;
    QLabel* labelPort = nullptr;
    QSpinBox* spinBoxBufferSize = nullptr;
    QLabel* labelBufferSize = nullptr;
    QComboBox* comboBoxIPAddr = nullptr;
    QCheckBox* checkBoxFileStream = nullptr;
    QComboBox* comboBoxProto = nullptr;
    QLabel* labelProto = nullptr;
    QComboBox* comboBoxAnalyzer = nullptr;
    QToolButton* toolButtonStream = nullptr;
    QLCDNumber* lcdNumberTotalBytes = nullptr;

    // qwtPlotCIR, qwtPlotEsNo or qwtPlotIQ.
    QwtPlot* plot = nullptr;
    // Impulse response only.
    QCheckBox* checkBoxLoop = nullptr;
    // EsNo only.
    QSpinBox* spinBoxCarrierStep = nullptr;
    QLabel* label = nullptr;
    // Constellation only.
    QLabel* labelPointSize = nullptr;
    QSpinBox* spinBoxPointWidth = nullptr;
    QLabel* labelIQPath = nullptr;
    QComboBox* comboBoxIQPoint = nullptr;
    QSpinBox* spinBoxIQPoint = nullptr;
    QCheckBox* checkBoxIQLoop = nullptr;

private:
    // A translatable text and the property it goes to ("text", "toolTip", "shortcut", ...).
    struct Text
    {
        QObject* object;
        const char* property;
        const char* source;
    };
    QVector<Text> texts;

    void trText(QObject* object, const char* property, const char* source)
    {
        texts.append({object, property, source});
    }
    QGridLayout* makeGridGroup(QDialog* dlg, QGroupBox** box, const char* name, const QRect& geometry,
                               const char* title, const char* layoutName, int margin);
    // A label of a grid, aligned right and centred unless not aligned at all.
    QLabel* gridLabel(QGridLayout* grid, const char* name, int row, int column, const char* text,
                      bool aligned = true);
    void gridPlace(QGridLayout* grid, QWidget* w, int row, int column, const char* toolTip);
    void buildParams(QDialog* dlg);
    void buildResult(QDialog* dlg);
    void buildStreaming(QDialog* dlg);
    void buildMeasurement(QDialog* dlg);
};

#endif
