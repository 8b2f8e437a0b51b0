#include "veltra2.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QSize>
#include <QtMath>

#include "prompter.h"
#include "rangepresets.h"

namespace {
// A technician's profile is a few lines; anything larger is not one of ours.
constexpr qint64 kMaxProfileBytes = 64 * 1024;

QString profileFilter()
{
    return Veltra2::tr("Veltra2 profile") + "(*.vtr2)";
}
} // namespace

void Veltra2::fillRangePresets()
{
    ui.comboBoxRange->clear();
    ui.comboBoxRange->addItem(tr("Freq range"), QSize(0, 0));
    QVector<RangePreset> presets;
    if (!readRangePresets("ranges2.txt", &presets))
        presets = builtInRangePresets();
    for (const RangePreset& p : presets)
        ui.comboBoxRange->addItem(p.name, QSize(int(p.startMHz), int(p.stopMHz)));
}

void Veltra2::on_comboBoxRange_currentIndexChanged(int idx)
{
    if (idx <= 0)
        return;
    const QSize range = ui.comboBoxRange->itemData(idx).toSize();
    ui.spinBoxStartFreq->setValue(range.width());
    ui.spinBoxStopFreq->setValue(range.height());
}

void Veltra2::restoreRange()
{
    settings->beginGroup("Range");
    restoredStartMHz = settings->value("Start", ui.spinBoxStartFreq->value()).toUInt();
    restoredStopMHz = settings->value("Stop", ui.spinBoxStopFreq->value()).toUInt();
    const double step = settings->value("Step", ui.doubleSpinBoxStepFreq->value()).toDouble();
    ui.spinBoxStartFreq->setValue(int(qMin<uint>(restoredStartMHz, INT_MAX)));
    ui.spinBoxStopFreq->setValue(int(qMin<uint>(restoredStopMHz, INT_MAX)));
    ui.doubleSpinBoxStepFreq->setValue(step);
    const uint standard = settings->value("Standard", ui.comboBoxStd->currentIndex()).toUInt();
    ui.comboBoxStd->setCurrentIndex(standard < uint(ui.comboBoxStd->count()) ? int(standard) : -1);
    settings->endGroup();
}

void Veltra2::saveProfile()
{
    const QString fileName =
        Prompter::instance().saveFileName(this, tr("Save") + " " + tr("Veltra2 profile"),
                                          "Profiles/" + ui.lineEditLocation->text(), profileFilter());
    if (fileName.isEmpty())
        return;
    QDir().mkpath(QFileInfo(fileName).absolutePath());
    QSettings profile(fileName, QSettings::IniFormat);
    profile.beginGroup("Range");
    profile.setValue("Start", ui.spinBoxStartFreq->value());
    profile.setValue("Stop", ui.spinBoxStopFreq->value());
    profile.setValue("Step", ui.doubleSpinBoxStepFreq->value());
    profile.setValue("Standard", ui.comboBoxStd->currentIndex());
    profile.endGroup();
    profile.sync();
}

void Veltra2::loadProfile()
{
    const QString fileName = Prompter::instance().openFileName(
        this, tr("Load") + " " + tr("Veltra2 profile"), "Profiles", profileFilter());
    if (fileName.isEmpty())
        return;

    // Only values of the right kind are taken; anything else leaves its widget as it is.
    if (QFileInfo(fileName).size() <= kMaxProfileBytes) {
        QSettings profile(fileName, QSettings::IniFormat);
        profile.beginGroup("Range");
        bool ok = false;
        const uint start = profile.value("Start").toUInt(&ok);
        if (ok)
            ui.spinBoxStartFreq->setValue(int(qMin<uint>(start, INT_MAX)));
        const uint stop = profile.value("Stop").toUInt(&ok);
        if (ok)
            ui.spinBoxStopFreq->setValue(int(qMin<uint>(stop, INT_MAX)));
        const double step = profile.value("Step").toDouble(&ok);
        if (ok && qIsFinite(step))
            ui.doubleSpinBoxStepFreq->setValue(step);
        const uint standard = profile.value("Standard").toUInt(&ok);
        if (ok)
            ui.comboBoxStd->setCurrentIndex(standard < uint(ui.comboBoxStd->count()) ? int(standard) : -1);
        profile.endGroup();
    }

    ui.comboBoxRange->setCurrentIndex(0);
    saveSettings();
}
