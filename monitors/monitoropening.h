// How the window opens a carrier monitor. The monitors are a module of their own
// (libveltra2-monitors.so, beside the program): Qt Network and the stream output come with the
// first monitor a user opens, not with every start. The module has its own copies of the seams
// below the monitors; while a monitor is open they answer with the window's.
#ifndef MONITORS_MONITOROPENING_H
#define MONITORS_MONITOROPENING_H

#include <QtGlobal>
#include <functional>

#include "monitors/core/monitorkinds.h"
#include "tuner/StreamReader.h"

class Prompter;
class QSettings;
class QWidget;
class SoundPlayer;
namespace tuner {
class Device;
}

struct MonitorOpening
{
    monitorkinds::Id kind;
    QWidget* parent;
    QSettings* settings;
    double frequencyMHz;
    int rfLevelMode;
    tuner::Device* device;
    Prompter* prompter;
    SoundPlayer* sound;
    // The monitor's carriers, as MonitorDlg::markCarrier reports them.
    std::function<void(uint freq, uint width, uint sr, int rfLevel, double snr, STD_TYPE std, MOD_TYPE mod,
                       VITERBIRATE_TYPE fec, uint measured)>
        markCarrier;
};

// Opens the monitor and returns when it is closed.
using OpenMonitor = void (*)(const MonitorOpening* opening);
constexpr const char* kMonitorModule = "libveltra2-monitors.so";
constexpr const char* kOpenMonitorSymbol = "veltra2_open_monitor";

#endif
