#include "base/prompter.h"

#include <QColorDialog>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>

#include "base/printing.h"

namespace {
Prompter* installed = nullptr;
}

Prompter::~Prompter() = default;

Prompter& Prompter::instance()
{
    static DialogPrompter dialogs;
    return installed ? *installed : dialogs;
}

void Prompter::setInstance(Prompter* p)
{
    installed = p;
}

void DialogPrompter::warning(QWidget* parent, const QString& caption, const QString& text)
{
    QMessageBox::warning(parent, caption, text, QMessageBox::Ok);
}

QString DialogPrompter::saveFileName(QWidget* parent, const QString& caption, const QString& proposed,
                                     const QString& filter)
{
    return QFileDialog::getSaveFileName(parent, caption, proposed, filter);
}

QString DialogPrompter::openFileName(QWidget* parent, const QString& caption, const QString& directory,
                                     const QString& filter)
{
    return QFileDialog::getOpenFileName(parent, caption, directory, filter);
}

QColor DialogPrompter::color(const QColor& initial, QWidget* parent, const QString& title, bool showAlpha)
{
    return QColorDialog::getColor(initial, parent, title,
                                  showAlpha ? QColorDialog::ShowAlphaChannel : QColorDialog::ColorDialogOptions());
}

QString DialogPrompter::text(QWidget* parent, const QString& title, const QString& label, const QString& preset,
                             bool* ok)
{
    return QInputDialog::getText(parent, title, label, QLineEdit::Normal, preset, ok);
}

bool DialogPrompter::print(QPrinter* printer)
{
    QString error;
    const bool accepted = printing::dialog(printer, &error);
    if (!error.isEmpty())
        qWarning("No print dialog: %s", qPrintable(error));
    return accepted;
}
