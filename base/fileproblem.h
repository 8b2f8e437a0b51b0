// The one rule for files the program cannot write (an export, a profile, the settings): the
// user sees a warning that names the file and the reason, and nothing else changes.
#ifndef BASE_FILEPROBLEM_H
#define BASE_FILEPROBLEM_H

#include <QString>

class QSettings;
class QWidget;

namespace fileproblem {

// "Cannot write "<file>": <reason>", as a warning box through the prompt seam.
void warnNotWritten(QWidget* parent, const QString& caption, const QString& fileName, const QString& reason);

// "Cannot read "<file>": <reason>", likewise.
void warnNotRead(QWidget* parent, const QString& caption, const QString& fileName, const QString& reason);

// Creates the folder of fileName when it is missing; empty on success, otherwise the reason.
QString makeFolderFor(const QString& fileName);

// Writes the settings out; empty on success, otherwise the reason.
QString syncSettings(QSettings& settings);

} // namespace fileproblem

#endif
