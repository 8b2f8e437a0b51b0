#include "rflevel.h"

#include <QCoreApplication>
#include <QSettings>

namespace rflevel {

int modeFrom(int rfScan, int rfLevel)
{
    if (rfScan <= 0)
        return rfScan;
    const int mode = rfLevel + 1;
    return mode < 1 ? 1 : mode;
}

int readMode(const QString& iniPath)
{
    QSettings ini(iniPath, QSettings::IniFormat);
    ini.beginGroup("StreamReader");
    const int rfScan = ini.value("RFScan", 1).toInt();
    // RFLevel only matters for a tuner that reports levels at all.
    const int rfLevel = rfScan > 0 ? ini.value("RFLevel", 0).toInt() : 0;
    ini.endGroup();
    return modeFrom(rfScan, rfLevel);
}

Unit unitFor(int mode)
{
    const QString rfLevel = QCoreApplication::translate("Veltra2", "RF level");
    switch (mode) {
    case 0:
        return {QString(), QStringLiteral("AGC Gain"), 0, 65535, 10};
    case 2:
        return {QStringLiteral("dBmV"), rfLevel + QStringLiteral(", dBmV"), -50, 50, 1};
    case 3:
        return {QStringLiteral("dB\u00b5V"), rfLevel + QStringLiteral(", dB\u00b5V"), 10, 110, 1};
    default:
        return {QStringLiteral("dBm"), rfLevel + QStringLiteral(", dBm"), -100, 0, 1};
    }
}

} // namespace rflevel
