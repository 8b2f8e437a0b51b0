// What the fuzz targets share: inputs as files, the application object the program reads its
// INI files under, and a check that stops the run when a reader breaks its own promise.
#ifndef FUZZ_FUZZINPUT_H
#define FUZZ_FUZZINPUT_H

#include <QByteArray>
#include <QFile>
#include <QGuiApplication>
#include <QString>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

namespace fuzzinput {

// A broken promise of a reader is a finding like a crash: libFuzzer keeps the input.
inline void check(bool ok, const char* what)
{
    if (!ok) {
        std::fprintf(stderr, "fuzz check failed: %s\n", what);
        std::abort();
    }
}

// The program reads its INI files inside a QApplication: a stored @Variant may hold a brush, a
// pixmap or an image, which Qt only loads with a GUI application (and aborts without one).
inline void ensureGuiApp()
{
    static const bool ready = [] {
        static int argc = 1;
        static char name[] = "veltra2-fuzz";
        static char* argv[] = {name, nullptr};
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        // Qt's warnings about unreadable values would be printed for every input; critical and
        // fatal messages still are, and a fatal one still aborts.
        qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& msg) {
            if (type == QtCriticalMsg || type == QtFatalMsg)
                std::fprintf(stderr, "%s\n", qPrintable(msg));
        });
        // Never destroyed: the offscreen platform leaks its screen when the application goes.
        new QGuiApplication(argc, argv);
        return true;
    }();
    (void)ready;
}

// Writes the input to a file of its own. Every input gets a new name: QSettings keeps the files
// it has read and reuses one whose size and time stamp have not changed, which two inputs
// written within the same millisecond easily share.
class InputFile
{
public:
    InputFile(const uint8_t* data, size_t size, const char* suffix) : path(nextPath(suffix))
    {
        QFile f(path);
        check(f.open(QIODevice::WriteOnly), "cannot write the input file");
        if (size)
            check(f.write(reinterpret_cast<const char*>(data), qint64(size)) == qint64(size),
                  "cannot write the input file");
    }
    ~InputFile() { QFile::remove(path); }
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    static QString nextPath(const char* suffix)
    {
        static QTemporaryDir dir;
        static quint64 n = 0;
        check(dir.isValid(), "no temporary folder");
        return dir.filePath(QString::number(++n) + QLatin1String(suffix));
    }

    const QString path;
};

} // namespace fuzzinput

#endif
