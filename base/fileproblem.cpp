#include "base/fileproblem.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSettings>

#include "base/prompter.h"

namespace fileproblem {

void warnNotWritten(QWidget* parent, const QString& caption, const QString& fileName, const QString& reason)
{
    Prompter::instance().warning(parent, caption,
                                 QCoreApplication::translate("FileProblem", "Cannot write") +
                                     QStringLiteral(" \"%1\": ").arg(QDir::toNativeSeparators(fileName)) + reason);
}

void warnNotRead(QWidget* parent, const QString& caption, const QString& fileName, const QString& reason)
{
    Prompter::instance().warning(parent, caption,
                                 QCoreApplication::translate("FileProblem", "Cannot read") +
                                     QStringLiteral(" \"%1\": ").arg(QDir::toNativeSeparators(fileName)) + reason);
}

QString makeFolderFor(const QString& fileName)
{
    const QString folder = QFileInfo(fileName).absolutePath();
    if (QFileInfo(folder).isDir() || QDir().mkpath(folder))
        return QString();
    return QCoreApplication::translate("FileProblem", "the folder cannot be created");
}

QString syncSettings(QSettings& settings)
{
    settings.sync();
    if (settings.status() == QSettings::AccessError)
        return QCoreApplication::translate("FileProblem", "access denied");
    if (settings.status() == QSettings::FormatError)
        return QCoreApplication::translate("FileProblem", "the file is damaged");
    return QString();
}

} // namespace fileproblem
