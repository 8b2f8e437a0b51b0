#include "tests/support/testsupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include "spectrum/plaintextengine.h"

namespace {

// The tests' plots measure their texts as the program's do; before the first Qwt text, as the
// program installs it.
void installProgramTextEngine()
{
    PlainTextEngine::install();
}
Q_COREAPP_STARTUP_FUNCTION(installProgramTextEngine)

} // namespace

ScriptedPrompter::ScriptedPrompter()
{
    Prompter::setInstance(this);
}

ScriptedPrompter::~ScriptedPrompter()
{
    Prompter::setInstance(nullptr);
}

QStringList ScriptedPrompter::warnings() const
{
    QStringList out;
    for (const Shown& s : shown)
        if (s.kind == "warning")
            out << s.text;
    return out;
}

void ScriptedPrompter::warning(QWidget*, const QString& caption, const QString& text)
{
    shown.append({"warning", caption, text, QString()});
    if (onShown)
        onShown(shown.last());
}

QString ScriptedPrompter::saveFileName(QWidget*, const QString& caption, const QString& proposed,
                                       const QString& filter)
{
    shown.append({"save", caption, proposed, filter});
    if (onShown)
        onShown(shown.last());
    return fileAnswers.isEmpty() ? QString() : fileAnswers.dequeue();
}

QString ScriptedPrompter::openFileName(QWidget*, const QString& caption, const QString& directory,
                                       const QString& filter)
{
    shown.append({"open", caption, directory, filter});
    if (onShown)
        onShown(shown.last());
    return fileAnswers.isEmpty() ? QString() : fileAnswers.dequeue();
}

QColor ScriptedPrompter::color(const QColor& initial, QWidget*, const QString& title, bool)
{
    shown.append({"color", title, initial.name(QColor::HexArgb), QString()});
    if (onShown)
        onShown(shown.last());
    return colorAnswers.isEmpty() ? QColor() : colorAnswers.dequeue();
}

QString ScriptedPrompter::text(QWidget*, const QString& title, const QString& label, const QString& preset,
                               bool* ok)
{
    shown.append({"text", title, label, preset});
    if (onShown)
        onShown(shown.last());
    const QString answer = textAnswers.isEmpty() ? QString() : textAnswers.dequeue();
    if (ok)
        *ok = !answer.isNull();
    return answer.isNull() ? QString() : answer;
}

bool ScriptedPrompter::print(QPrinter*)
{
    shown.append({"print", QString(), QString(), QString()});
    if (onShown)
        onShown(shown.last());
    return printAnswers.isEmpty() ? false : printAnswers.dequeue();
}

WorkDir::WorkDir() : previous(QDir::currentPath())
{
    QDir::setCurrent(dir.path());
}

WorkDir::~WorkDir()
{
    QDir::setCurrent(previous);
}

void WorkDir::write(const QString& name, const QByteArray& content) const
{
    QFile f(dir.filePath(name));
    if (f.open(QIODevice::WriteOnly))
        f.write(content);
}
