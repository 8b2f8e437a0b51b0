// "Veltra2.ini" as the window reads it: every group from one file, with the window's defaults.
// What is read is then written as the window saves it and read back: the values must survive.
#include "app/core/settingsfile.h"
#include "app/core/settingsgroups.h"
#include "fuzz/fuzzinput.h"

#include <QByteArray>
#include <QDataStream>
#include <QFile>
#include <QSettings>

#include <cmath>
#include <cstddef>
#include <cstdint>

namespace {

using namespace settingsgroups;

struct All
{
    Window window;
    Location location;
    Hardware hardware;
    Style style;
    Range range;
};

All defaults()
{
    All d;
    d.window = {QSize(1280, 900), QPoint(40, 30), 0, -1};
    d.location = {QString(), 0, 0};
    d.hardware = {{0}};
    d.style.guiStyle = QStringLiteral("windows");
    d.style.background.value = QColor(Qt::gray);
    d.style.signal = QColor(0, 128, 128, 200);
    d.style.marker = QColor(Qt::black);
    d.style.plotStyle.value = 0;
    d.style.penWidth = 2;
    d.range = {44, 862, 1.0, {0}};
    return d;
}

All readAll(QSettings& s, const All& d)
{
    All a;
    a.window = read(s, d.window);
    a.location = read(s, d.location);
    a.style = read(s, d.style);
    a.range = read(s, d.range);
    a.hardware = read(s, d.hardware);
    return a;
}

void writeAll(QSettings& s, const All& a)
{
    write(s, a.window);
    write(s, a.location);
    write(s, a.hardware);
    write(s, a.style);
    write(s, a.range);
}

bool sameNumber(double a, double b)
{
    return a == b || (std::isnan(a) && std::isnan(b));
}

// A position is written as it stands and read as an unsigned number: "nothing chosen" (-1)
// comes back as the first entry.
int positionReadBack(ListIndex i)
{
    return i.value < 0 ? 0 : i.value;
}

// Colours as stored: QColor's == compares extended RGB colours fuzzily, and never equal when a
// component is 0.
QByteArray stored(const QColor& c)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out << c;
    return bytes;
}

bool sameColor(const QColor& a, const QColor& b)
{
    return stored(a) == stored(b);
}

bool visible(const QColor& c)
{
    return c.isValid() && c.alpha() > 0;
}

void checkPromises(const All& a)
{
    fuzzinput::check(a.hardware.device.value >= -1, "a device position below -1");
    fuzzinput::check(a.style.plotStyle.value >= -1, "a plot style position below -1");
    fuzzinput::check(a.range.standard.value >= -1, "a standard position below -1");
    fuzzinput::check(visible(a.style.background.value) && visible(a.style.signal) && visible(a.style.marker),
                     "an invisible colour");
}

void checkSame(const All& a, const All& b)
{
    fuzzinput::check(a.window.size == b.window.size && a.window.pos == b.window.pos &&
                         a.window.state == b.window.state && a.window.tab == b.window.tab,
                     "MainWindow changed on its way through the file");
    fuzzinput::check(a.location.name == b.location.name && sameNumber(a.location.latitude, b.location.latitude) &&
                         sameNumber(a.location.longitude, b.location.longitude),
                     "Location changed on its way through the file");
    fuzzinput::check(positionReadBack(a.hardware.device) == b.hardware.device.value,
                     "Hardware changed on its way through the file");
    fuzzinput::check(a.style.guiStyle == b.style.guiStyle && a.style.markCarrierWidth == b.style.markCarrierWidth &&
                         positionReadBack(a.style.plotStyle) == b.style.plotStyle.value &&
                         a.style.penWidth == b.style.penWidth &&
                         sameColor(a.style.background.value, b.style.background.value) &&
                         sameColor(a.style.signal, b.style.signal) && sameColor(a.style.marker, b.style.marker),
                     "Style changed on its way through the file");
    fuzzinput::check(a.range.startMHz == b.range.startMHz && a.range.stopMHz == b.range.stopMHz &&
                         sameNumber(a.range.stepMHz, b.range.stepMHz) &&
                         positionReadBack(a.range.standard) == b.range.standard.value,
                     "Range changed on its way through the file");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzinput::ensureGuiApp();
    const All d = defaults();
    All first;
    {
        // As at start-up: the lines Qt cannot decode safely are left out first.
        const fuzzinput::InputFile file(data, size, ".ini");
        const settingsfile::Repair repair = settingsfile::setAsideUnsafeLines(file.path);
        if (!repair.keptAs.isEmpty())
            QFile::remove(repair.keptAs);
        QSettings s(file.path, QSettings::IniFormat);
        first = readAll(s, d);
    }
    checkPromises(first);

    // Saved into a new file, then read from a copy under another name: QSettings would otherwise
    // answer from what it has just written instead of parsing the file.
    const QString saved = fuzzinput::InputFile::nextPath(".ini");
    const QString copy = fuzzinput::InputFile::nextPath(".ini");
    {
        QSettings s(saved, QSettings::IniFormat);
        writeAll(s, first);
        s.sync();
        fuzzinput::check(s.status() == QSettings::NoError, "the settings could not be saved");
    }
    fuzzinput::check(QFile::copy(saved, copy), "cannot copy the saved settings");
    QFile::remove(saved);
    All second;
    {
        QSettings s(copy, QSettings::IniFormat);
        second = readAll(s, d);
    }
    QFile::remove(copy);
    checkSame(first, second);
    return 0;
}
