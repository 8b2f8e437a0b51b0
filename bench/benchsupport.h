// What every window benchmark needs: a prompter that never blocks (what would have been shown
// goes to standard error, and warnings are counted), a display check and a working folder.
#ifndef BENCH_BENCHSUPPORT_H
#define BENCH_BENCHSUPPORT_H

#include <QDir>
#include <QTemporaryDir>
#include <cstdio>

#include "base/prompter.h"

namespace bench {

class QuietPrompter : public Prompter
{
public:
    explicit QuietPrompter(const char* name) : name(name) { Prompter::setInstance(this); }
    ~QuietPrompter() override { Prompter::setInstance(nullptr); }

    int warnings = 0;
    void warning(QWidget*, const QString& caption, const QString& text) override
    {
        ++warnings;
        std::fprintf(stderr, "%s: warning \"%s\": %s\n", name, qPrintable(caption), qPrintable(text));
    }
    QString saveFileName(QWidget*, const QString&, const QString&, const QString&) override { return {}; }
    QString openFileName(QWidget*, const QString&, const QString&, const QString&) override { return {}; }
    QColor color(const QColor&, QWidget*, const QString&, bool) override { return {}; }
    QString text(QWidget*, const QString&, const QString&, const QString&, bool* ok) override
    {
        if (ok)
            *ok = false;
        return {};
    }
    bool print(QPrinter*) override { return false; }

private:
    const char* name;
};

// False (with the reason on standard error) when there is no display to measure on.
inline bool haveDisplay(const char* name)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qgetenv("QT_QPA_PLATFORM") != "offscreen") {
        std::fprintf(stderr, "%s: needs an X display; set DISPLAY (scripts/bench starts Xvfb), or "
                             "QT_QPA_PLATFORM=offscreen for a run without one\n", name);
        return false;
    }
    return true;
}

// Makes dir the working folder; false when it cannot be made.
inline bool enterWorkFolder(const char* name, const QTemporaryDir& dir)
{
    if (dir.isValid() && QDir::setCurrent(dir.path()))
        return true;
    std::fprintf(stderr, "%s: cannot make a working folder\n", name);
    return false;
}

} // namespace bench

#endif
