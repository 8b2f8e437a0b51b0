// Shared test fixtures: a prompter answered from a script, and a private working folder.
#ifndef TESTSUPPORT_H
#define TESTSUPPORT_H

#include <QColor>
#include <QtWidgets>
#include <functional>
#include <QList>
#include <QQueue>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include "base/prompter.h"

// Answers every prompt from queued answers and records what was shown. An empty queue answers
// "cancel" (empty file name, invalid colour, unconfirmed text, cancelled print).
class ScriptedPrompter : public Prompter
{
public:
    struct Shown
    {
        QString kind; // "warning", "save", "open", "color", "text", "print"
        QString caption;
        QString text;   // warning text, proposed path or directory, label, initial colour name
        QString filter; // file filter, or the text dialog's preset
    };

    ScriptedPrompter();  // installs itself
    ~ScriptedPrompter() override; // goes back to the Qt dialogs

    QQueue<QString> fileAnswers;
    QQueue<QColor> colorAnswers;
    QQueue<QString> textAnswers; // a null QString answers "cancelled"
    QQueue<bool> printAnswers;
    // Called while a warning is "shown", e.g. to check state during the modal box.
    std::function<void(const Shown&)> onShown;

    QList<Shown> shown;
    QStringList warnings() const; // texts of the warning boxes, in order
    void clear() { shown.clear(); }

    void warning(QWidget* parent, const QString& caption, const QString& text) override;
    QString saveFileName(QWidget* parent, const QString& caption, const QString& proposed,
                         const QString& filter) override;
    QString openFileName(QWidget* parent, const QString& caption, const QString& directory,
                         const QString& filter) override;
    QColor color(const QColor& initial, QWidget* parent, const QString& title, bool showAlpha) override;
    QString text(QWidget* parent, const QString& title, const QString& label, const QString& preset,
                 bool* ok) override;
    bool print(QPrinter* printer) override;
};

// Makes a fresh temporary folder the working directory for the fixture's lifetime.
class WorkDir
{
public:
    WorkDir();
    ~WorkDir();
    QString path() const { return dir.path(); }
    QString file(const QString& name) const { return dir.filePath(name); }
    void write(const QString& name, const QByteArray& content) const;

private:
    QTemporaryDir dir;
    QString previous;
};

#endif
