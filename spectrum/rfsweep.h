// The RF level scan: sweeps a range pass after pass, drawing each level as it comes, and
// exports each finished pass of a loop scan when asked. It knows the plot and the tuner; what
// the window shows around it comes back through the hooks.
#ifndef SPECTRUM_RFSWEEP_H
#define SPECTRUM_RFSWEEP_H

#include <QCoreApplication>
#include <QString>
#include <functional>

#include "spectrum/scancontext.h"
#include "tuner/StreamReader.h"

class RfSweep
{
    Q_DECLARE_TR_FUNCTIONS(Veltra2)

public:
    struct Hooks
    {
        std::function<bool()> loop;         // read after every pass
        std::function<bool()> autoExport;   // read after every pass
        std::function<STD_TYPE()> standard; // read before every point
        std::function<QString()> location;  // "Berlin (52.5N, 13.4E)"
        std::function<void(const QString&)> status;
    };

    RfSweep(const ScanContext& context, Hooks hooks);

    // Sweeps startMHz up to (not including) stopMHz until the scan ends: after one pass, or
    // in a loop scan when stopped, unchecked or failed. The range is already checked. A loop
    // scan exporting to a ".csv" name appends each pass to that one log.
    void run(int startMHz, int stopMHz, double stepMHz);

    // The export dialog's filters: images, documents and the sweep's text.
    static QString exportFilters();

private:
    ScanContext context;
    Hooks hooks;
};

#endif
