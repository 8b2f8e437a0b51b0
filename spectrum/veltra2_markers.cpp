/*
 * Puts one found carrier on the plot as a labelled marker, with two edge markers for its width
 * when the check box asks for them.
 */
#include "veltra2.h"

#include <QPen>

#include <qwt_plot.h>
#include <qwt_plot_curve.h>
#include <qwt_plot_marker.h>

#include "carriertext.h"
#include "markers.h"
#include "tunermetatypes.h"

namespace {
// The monitors reach markCarrier by its text signature; the types must be known before the
// first connection is made.
const bool tunerTypesRegistered = (registerTunerMetaTypes(), true);
} // namespace

void Veltra2::markCarrier(uint freq, uint width, uint sr, int rfLevel, double snr, STD_TYPE std, MOD_TYPE mod,
                          VITERBIRATE_TYPE fec)
{
    Q_UNUSED(tunerTypesRegistered);
    QwtPlot* plot = ui.qwtPlot;
    // kHz to MHz, keeping the fraction: 1097500 becomes 1097.5.
    const double mhz = freq / 1000.0;
    markers::removeCursorsNear(plot, mhz);

    const QColor markerColor = ui.pushButtonColorMarker->palette().color(QPalette::ButtonText);
    const QString label = carrierLabel(freq, sr, rfLevel, snr, std, mod, fec, rfLevelMode);
    // Once attached, the marker belongs to the plot, which deletes it.
    markers::makeCarrier(mhz, markerColor, label)->attach(plot);

    if (ui.checkBoxMarkCW->isChecked()) {
        // Without a signal curve the edges fall back to the marker colour, so a carrier can be
        // marked before the curve exists.
        const QColor signalColor = signalCurve ? signalCurve->pen().color() : markerColor;
        const QPair<double, double> edges = carrierEdgesMHz(freq, width);
        markers::makeCarrierEdge(edges.first, signalColor)->attach(plot);
        markers::makeCarrierEdge(edges.second, signalColor)->attach(plot);
    }
    plot->replot();
}
