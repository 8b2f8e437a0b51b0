// The waterfall of a scan's passes: frequency across on the spectrum's scale, one row per pass
// with the newest on top and its start time on the left, colour by level with the colour bar
// on the right. Rows arrive once per pass; the picture is kept at the canvas's width, so a new
// pass moves it down a row and colours one row, and only a resize or a new frequency scale
// colours it all again from the ring.
#ifndef SPECTRUM_WATERFALLVIEW_H
#define SPECTRUM_WATERFALLVIEW_H

#include <QDateTime>
#include <QImage>
#include <QVector>

#include <qwt_interval.h>
#include <qwt_plot.h>
#include <qwt_scale_div.h>

#include "spectrum/core/waterfallring.h"

class WaterfallView : public QwtPlot
{
    Q_OBJECT

public:
    explicit WaterfallView(QWidget* parent = nullptr);
    ~WaterfallView() override;

    // The RF level unit of the colour bar and its range (raised to a span of at least 1).
    void setup(int rfLevelMode, double low, double high);
    void setLevelRange(double low, double high);
    QwtInterval levelRange() const { return range; }
    // The range the view keeps for low..high: a span of at least 1.
    static QwtInterval keptLevelRange(double low, double high);

    // At most this many passes are kept (at least one).
    void setCapacity(int passes);
    const rfscan::WaterfallRing& passes() const { return ring; }
    // Takes over the passes kept before the view existed, its capacity with them.
    void adoptPasses(rfscan::WaterfallRing passes);

    // The status-bar text for a position on the canvas; empty off the rows.
    QString pointText(const QPoint& canvasPos) const;

    // The picture as drawn last (canvas width x kept rows), for the tests.
    const QImage& picture() const { return image; }

public slots:
    void beginSweep(const QVector<double>& frequenciesMHz);
    void addPass(const QDateTime& started, const QVector<double>& levels);
    // The frequency scale of the spectrum, taken over as it is.
    void setFrequencyScale(const QwtScaleDiv& div);

signals:
    void pointHovered(const QString& text);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class RowsItem;
    friend class RowsItem;

    // The picture for this canvas width and frequency interval, all rows coloured anew.
    void rebuild(int width, const QwtInterval& x);
    void colourRow(int row, uint32_t* out) const;
    void updateRowScale();

    rfscan::WaterfallRing ring;
    int levelMode = 1;
    QwtInterval range{-100, 0};
    RowsItem* rowsItem = nullptr;

    QImage image; // width x ring capacity; row r shows pass r
    QwtInterval imageX;
    // Per column of the picture, the points it covers: [columnFrom[c], columnTo[c]).
    QVector<int> columnFrom, columnTo;
};

#endif
