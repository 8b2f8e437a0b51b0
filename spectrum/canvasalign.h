// Lines up the canvases of two plots stacked one above the other, so that a frequency stands at
// the same screen column on both: each plot gets the extra side margins that the other's wider
// axes (the waterfall's colour bar, say) take. Plots that are not stacked get none.
#ifndef SPECTRUM_CANVASALIGN_H
#define SPECTRUM_CANVASALIGN_H

#include <QMargins>
#include <QObject>

#include <functional>

class QwtPlot;

class CanvasAligner : public QObject
{
    Q_OBJECT

public:
    // stacked tells whether the two are one above the other now; when they are not, both get
    // their own margins back.
    CanvasAligner(QwtPlot* upper, QwtPlot* lower, std::function<bool()> stacked, QObject* parent = nullptr);

    // Aligns now, on the plots' layouts as they stand.
    void align();
    // Aligns once the events under way are done (the plots moved, a dock changed place).
    void schedule();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Side
    {
        QwtPlot* plot;
        QMargins own;   // the plot's margins before any alignment
        QMargins extra; // added by the alignment
    };
    static void apply(Side& s, const QMargins& extra);

    Side a, b;
    std::function<bool()> isStacked;
    bool pending = false;
};

#endif
