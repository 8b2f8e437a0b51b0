#include "base/module.h"

#include <QCoreApplication>
#include <QFile>
#include <dlfcn.h>

namespace module {

void* entry(const char* fileName, const char* symbol, QString* error)
{
    const QString path = QCoreApplication::applicationDirPath() + QLatin1Char('/') + QLatin1String(fileName);
    // Loaded once: dlopen counts the openings of a library already loaded.
    void* handle = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
    void* found = handle ? dlsym(handle, symbol) : nullptr;
    if (!found && error)
        *error = QString::fromLocal8Bit(dlerror());
    return found;
}

} // namespace module
