// Every modal prompt of the program goes through this interface, so that tests can answer
// prompts from a script instead of blocking on a dialog.
#ifndef PROMPTER_H
#define PROMPTER_H

#include <QColor>
#include <QString>

class QPrinter;
class QWidget;

class Prompter
{
public:
    virtual ~Prompter();

    // Warning box with a single OK button.
    virtual void warning(QWidget* parent, const QString& caption, const QString& text) = 0;
    // File dialogs; an empty result means cancelled.
    virtual QString saveFileName(QWidget* parent, const QString& caption, const QString& proposed,
                                 const QString& filter) = 0;
    virtual QString openFileName(QWidget* parent, const QString& caption, const QString& directory,
                                 const QString& filter) = 0;
    // Colour dialog; an invalid colour means cancelled.
    virtual QColor color(const QColor& initial, QWidget* parent, const QString& title, bool showAlpha) = 0;
    // Text input dialog; *ok tells whether it was confirmed.
    virtual QString text(QWidget* parent, const QString& title, const QString& label, const QString& preset,
                         bool* ok) = 0;
    // Print dialog for the printer, without parent window; false means cancelled.
    virtual bool print(QPrinter* printer) = 0;

    // The prompter in use: the Qt dialogs unless a test installed its own.
    static Prompter& instance();
    // Installs p (not owned); nullptr returns to the Qt dialogs.
    static void setInstance(Prompter* p);
};

// The Qt dialogs.
class DialogPrompter : public Prompter
{
public:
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

#endif
