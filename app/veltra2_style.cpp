#include "veltra2.h"

#include <QApplication>
#include <QSettings>
#include <QStyle>

#include <qwt_plot.h>
#include <qwt_plot_curve.h>

#include "plottools.h"
#include "prompter.h"

void Veltra2::restoreAppearanceStart()
{
    static const struct
    {
        const char* text;
        const char* key;
    } styles[] = {{"Windows", "windows"},
                  {"Windows XP", "windowsxp"},
                  {"Windows Vista", "windowsvista"},
                  {"Motif", "motif"},
                  {"CDE", "cde"},
                  {"Plastique", "plastique"},
                  {"Cleanlooks", "cleanlooks"}};
    ui.comboBoxGuiStyle->clear();
    for (const auto& s : styles)
        ui.comboBoxGuiStyle->addItem(QString::fromLatin1(s.text), QString::fromLatin1(s.key));

    // Exact, case-sensitive match: a key spelt differently selects nothing.
    const QString key = settings->value("GuiStyle", "windows").toString();
    int found = -1;
    for (int i = 0; i < ui.comboBoxGuiStyle->count() && found < 0; ++i)
        if (ui.comboBoxGuiStyle->itemData(i).toString() == key)
            found = i;
    ui.comboBoxGuiStyle->setCurrentIndex(found);

    ui.checkBoxMarkCW->setChecked(settings->value("MarkCW", ui.checkBoxMarkCW->isChecked()).toBool());
}

void Veltra2::paintColorButton(QPushButton* button, const QColor& color)
{
    QPalette p = button->palette();
    p.setColor(QPalette::Button, color);
    p.setColor(QPalette::ButtonText, color);
    button->setPalette(p);
}

void Veltra2::on_comboBoxGuiStyle_currentIndexChanged(int idx)
{
    const QString key = ui.comboBoxGuiStyle->itemData(idx).toString();
    if (key.isEmpty())
        return;
    // Re-creating the style in use would only re-polish every widget.
    if (QApplication::style() && QApplication::style()->objectName().compare(key, Qt::CaseInsensitive) == 0)
        return;
    QApplication::setStyle(key); // an unknown key leaves the style as it is
}

void Veltra2::on_comboBoxStyle_currentIndexChanged(int idx)
{
    static const QwtPlotCurve::CurveStyle curveStyles[] = {QwtPlotCurve::Lines, QwtPlotCurve::Sticks,
                                                           QwtPlotCurve::Steps, QwtPlotCurve::Dots};
    if (!signalCurve)
        return;
    if (idx >= 0 && idx < 4)
        signalCurve->setStyle(curveStyles[idx]);
    ui.qwtPlot->replot();
    QCoreApplication::processEvents();
}

void Veltra2::on_spinBoxWidth_valueChanged(int i)
{
    if (!signalCurve)
        return;
    QPen pen = signalCurve->pen();
    pen.setWidth(i);
    signalCurve->setPen(pen);
    ui.qwtPlot->replot();
    QCoreApplication::processEvents();
}

void Veltra2::on_pushButtonColorSignal_clicked()
{
    const QColor c = Prompter::instance().color(signalCurve->pen().color(), this,
                                                tr("Select") + " " + tr("Signal color"), true);
    if (!c.isValid())
        return;
    paintColorButton(ui.pushButtonColorSignal, c);
    QPen pen = signalCurve->pen();
    pen.setColor(c);
    signalCurve->setPen(pen);
    ui.qwtPlot->replot();
    QCoreApplication::processEvents();
}

void Veltra2::on_pushButtonColorMarker_clicked()
{
    const QColor c = Prompter::instance().color(ui.pushButtonColorMarker->palette().color(QPalette::Button),
                                                this, tr("Select") + " " + tr("marker color"), true);
    if (!c.isValid())
        return;
    paintColorButton(ui.pushButtonColorMarker, c);
    picker->setTrackerPen(QPen(c));
}

void Veltra2::on_pushButtonColorBG_clicked()
{
    const QColor c = Prompter::instance().color(ui.qwtPlot->canvasBackground().color(), this,
                                                tr("Select") + " " + tr("background color"), true);
    if (!c.isValid())
        return;
    paintColorButton(ui.pushButtonColorBG, c);
    ui.qwtPlot->setCanvasBackground(QBrush(c));
    ui.qwtPlot->replot();
    QCoreApplication::processEvents();
}

void Veltra2::on_actionFullscreen_toggled(bool checked)
{
    setWindowState(checked ? windowState() | Qt::WindowFullScreen : windowState() & ~Qt::WindowFullScreen);
}
