#include "spectrum/core/sweeplog.h"

#include <QFileInfo>
#include <QSaveFile>
#include <cmath>

namespace sweeplog {

namespace {

QByteArray level(double v, const char* missing)
{
    return std::isfinite(v) ? QByteArray::number(v, 'f', 2) : QByteArray(missing);
}

QByteArray valueAt(const QVector<double>& values, int i)
{
    return i < values.size() ? level(values[i], "") : QByteArray();
}

QByteArray oneLine(QString text)
{
    // A location or device name must not break the comment into a data line.
    text.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    return text.toUtf8();
}

} // namespace

bool isCsvName(const QString& fileName)
{
    return QFileInfo(fileName).suffix().compare(QLatin1String("csv"), Qt::CaseInsensitive) == 0;
}

QByteArray passCsv(const PassHeader& header, const PassData& data)
{
    const QByteArray unit = header.unit.isEmpty() ? QByteArrayLiteral("AGC") : header.unit.toUtf8();
    QByteArray out;
    out.reserve(64 + data.frequenciesMHz.size() * 40);
    out += "# date: " + header.time.toString(QStringLiteral("yyyy-MM-dd")).toLatin1() + '\n';
    out += "# time: " + header.time.toString(QStringLiteral("HH:mm:ss")).toLatin1() + '\n';
    out += "# location: " + oneLine(header.location) + '\n';
    out += "# device: " + oneLine(header.device) + '\n';
    out += "frequency_MHz,level_" + unit + ",max_" + unit + ",min_" + unit + '\n';
    for (int i = 0; i < data.frequenciesMHz.size(); ++i) {
        out += QByteArray::number(data.frequenciesMHz[i], 'f', 3) + ',' + valueAt(data.levels, i) + ',' +
               valueAt(data.maxHold, i) + ',' + valueAt(data.minHold, i) + '\n';
    }
    return out;
}

QByteArray logLine(const QDateTime& time, const PassData& data)
{
    const QVector<double>& mhz = data.frequenciesMHz;
    const int n = mhz.size();
    const double stepHz = n > 1 ? (mhz[n - 1] - mhz[0]) * 1e6 / (n - 1) : 0.0;
    const auto hz = [](double v) { return QByteArray::number(qint64(std::llround(v))); };
    QByteArray out;
    out.reserve(64 + n * 9);
    out += time.toString(QStringLiteral("yyyy-MM-dd")).toLatin1() + ", " +
           time.toString(QStringLiteral("HH:mm:ss")).toLatin1() + ", ";
    out += (n ? hz(mhz[0] * 1e6) : "0") + ", " + (n ? hz(mhz[n - 1] * 1e6 + stepHz) : "0") + ", ";
    out += QByteArray::number(stepHz, 'f', 2) + ", 1";
    for (int i = 0; i < n; ++i)
        out += ", " + level(i < data.levels.size() ? data.levels[i] : NAN, "nan");
    out += '\n';
    return out;
}

QString writeFile(const QString& fileName, const QByteArray& content)
{
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        return file.errorString();
    if (file.write(content) != content.size()) {
        const QString why = file.errorString();
        file.cancelWriting();
        return why;
    }
    if (!file.commit())
        return file.errorString();
    return QString();
}

LogFile::LogFile(const QString& fileName) : file(fileName) {}

QString LogFile::append(const QByteArray& line)
{
    if (!file.isOpen() && !file.open(QIODevice::WriteOnly | QIODevice::Append))
        return file.errorString();
    // A pipe or device has no length to go back to.
    const bool sequential = file.isSequential();
    const qint64 before = sequential ? 0 : file.size();
    if (file.write(line) != line.size() || !file.flush()) {
        const QString why = file.errorString();
        // A part of a line would corrupt every later one for a reader: take it back.
        file.close();
        if (!sequential)
            QFile::resize(file.fileName(), before);
        return why;
    }
    return QString();
}

} // namespace sweeplog
