// The unit in which the tuner library reports RF levels. The library does not say; its own
// settings file does, so the unit is derived once at start-up and fixed for the run.
#ifndef RFLEVEL_H
#define RFLEVEL_H

#include <QSettings>
#include <QString>
#include <climits>

#include "tuner/core/inisafety.h"

namespace rflevel {

// "RFScan" and "RFLevel" of the library's settings to the mode: 0 raw gain, 2 dBmV, 3 dBµV,
// every other value dBm. rfLevel is consulted only when rfScan is positive. Header-only: the
// simulated tuner reads the same file by the same rule.
inline int modeFrom(int rfScan, int rfLevel)
{
    if (rfScan <= 0)
        return rfScan;
    if (rfLevel <= 0)
        return 1;
    return rfLevel == INT_MAX ? INT_MAX : rfLevel + 1; // INT_MAX is dBm as well
}

// Reads the group "StreamReader" of the library's settings file. A missing file or key, or a
// value that is not a whole number, gives the defaults (RFScan 1, RFLevel 0), hence dBm.
inline int readMode(const QString& iniPath)
{
    // A file Qt cannot read safely is as good as none.
    if (!inisafety::fileIsSafe(iniPath))
        return modeFrom(1, 0);
    QSettings ini(iniPath, QSettings::IniFormat);
    ini.beginGroup(QStringLiteral("StreamReader"));
    const auto whole = [&ini](const char* key, int fallback) {
        // Through 64 bits, so that 4294967297 is not taken for 1.
        bool ok = false;
        const qlonglong v = ini.value(QLatin1String(key), fallback).toLongLong(&ok);
        return ok && v >= INT_MIN && v <= INT_MAX ? int(v) : fallback;
    };
    const int rfScan = whole("RFScan", 1);
    // RFLevel only matters for a tuner that reports levels at all.
    const int rfLevel = rfScan > 0 ? whole("RFLevel", 0) : 0;
    ini.endGroup();
    return modeFrom(rfScan, rfLevel);
}

struct Unit
{
    QString unit;      // "", "dBmV", "dBµV" or "dBm"
    QString axisTitle; // "AGC Gain", or the translated "RF level" + ", " + unit
    int min = -100;
    int max = 0;
    int step = 1; // least distance kept between the two level sliders
};

Unit unitFor(int mode);

// The unit of a mode: "dBm", "dBmV", "dB\u00b5V"; empty for raw gain.
QString unitText(int mode);

} // namespace rflevel

#endif
