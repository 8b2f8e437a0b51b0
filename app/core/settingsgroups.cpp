#include "app/core/settingsgroups.h"

#include <QBrush>
#include <QSettings>
#include <climits>
#include <cmath>

namespace settingsgroups {

namespace {

// The one table of keys: each group names its keys and fields once, for reading and writing.
template <typename F> void fields(Window& w, F&& f)
{
    f("size", w.size);
    f("pos", w.pos);
    f("state", w.state);
    f("tab", w.tab);
}
template <typename F> void fields(Location& l, F&& f)
{
    f("Name", l.name);
    f("Lattitude", l.latitude);
    f("Longtitude", l.longitude);
}
template <typename F> void fields(Hardware& h, F&& f)
{
    f("Device", h.device);
}
template <typename F> void fields(Style& st, F&& f)
{
    f("GuiStyle", st.guiStyle);
    f("MarkCW", st.markCarrierWidth);
    f("PlotStyle", st.plotStyle);
    f("PenWidth", st.penWidth);
    f("BGColor", st.background);
    f("SignalColor", st.signal);
    f("MarkerColor", st.marker);
}
template <typename F> void fields(Range& r, F&& f)
{
    f("Start", r.startMHz);
    f("Stop", r.stopMHz);
    f("Step", r.stepMHz);
    f("Standard", r.standard);
}

template <typename F> void fields(SweepViews& v, F&& f)
{
    f("MaxHold", v.maxHold);
    f("MinHold", v.minHold);
    f("Waterfall", v.waterfall);
    f("WaterfallArea", v.waterfallArea);
    f("WaterfallFloating", v.waterfallFloating);
    f("WaterfallSize", v.waterfallSize);
    f("WaterfallPasses", v.waterfallPasses);
    f("WaterfallLow", v.waterfallLow);
    f("WaterfallHigh", v.waterfallHigh);
}

const char* groupName(const Window*) { return "MainWindow"; }
const char* groupName(const Location*) { return "Location"; }
const char* groupName(const Hardware*) { return "Hardware"; }
const char* groupName(const Style*) { return "Style"; }
const char* groupName(const Range*) { return "Range"; }
const char* groupName(const SweepViews*) { return "SweepViews"; }

QVariant stored(const ListIndex& i) { return i.value; }
QVariant stored(const BrushColor& c) { return QBrush(c.value); }
template <typename T> QVariant stored(const T& v) { return QVariant::fromValue(v); }

// Qt converts through 64 bits and then cuts: 4294967297 would read as 1. Values too large
// for their field are held at its limit instead.
void take(const QVariant& v, uint& out)
{
    bool ok = false;
    const qulonglong u = v.toULongLong(&ok);
    out = !ok ? 0u : u > UINT_MAX ? UINT_MAX : uint(u);
}
void take(const QVariant& v, int& out)
{
    bool ok = false;
    const qlonglong i = v.toLongLong(&ok);
    out = !ok ? 0 : int(qBound<qlonglong>(INT_MIN, i, INT_MAX));
}
// Not a number, or an endless one, keeps the default.
void take(const QVariant& v, double& out)
{
    bool ok = false;
    const double d = v.toDouble(&ok);
    if (ok && std::isfinite(d))
        out = d;
    else if (!ok)
        out = 0.0;
}
void take(const QVariant& v, bool& out) { out = v.toBool(); }
void take(const QVariant& v, QString& out) { out = v.toString(); }
void take(const QVariant& v, QSize& out) { out = v.toSize(); }
void take(const QVariant& v, QPoint& out) { out = v.toPoint(); }
// A colour that does not read as one keeps its default: a black curve on a black canvas
// helps nobody. A truncated stored colour reads as fully transparent, which no one chooses
// for a curve, a canvas or a read-out.
void take(const QVariant& v, QColor& out)
{
    const QColor c = v.value<QColor>();
    if (c.isValid() && c.alpha() > 0)
        out = c;
}
void take(const QVariant& v, BrushColor& out) { take(v, out.value); }
void take(const QVariant& v, ListIndex& out)
{
    bool ok = false;
    const qulonglong u = v.toULongLong(&ok);
    out.value = !ok ? 0 : u <= qulonglong(INT_MAX) ? int(u) : -1;
}

} // namespace

template <typename Group> Group read(QSettings& s, const Group& defaults)
{
    Group g = defaults;
    s.beginGroup(QLatin1String(groupName(&g)));
    fields(g, [&s](const char* key, auto& field) { take(s.value(QLatin1String(key), stored(field)), field); });
    s.endGroup();
    return g;
}

template <typename Group> void write(QSettings& s, const Group& values)
{
    Group g = values;
    s.beginGroup(QLatin1String(groupName(&g)));
    fields(g, [&s](const char* key, auto& field) { s.setValue(QLatin1String(key), stored(field)); });
    s.endGroup();
}

template Window read(QSettings&, const Window&);
template Location read(QSettings&, const Location&);
template Hardware read(QSettings&, const Hardware&);
template Style read(QSettings&, const Style&);
template Range read(QSettings&, const Range&);
template void write(QSettings&, const Window&);
template void write(QSettings&, const Location&);
template void write(QSettings&, const Hardware&);
template void write(QSettings&, const Style&);
template void write(QSettings&, const Range&);
template SweepViews read(QSettings&, const SweepViews&);
template void write(QSettings&, const SweepViews&);

} // namespace settingsgroups
