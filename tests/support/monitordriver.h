// What the monitor and streaming suites share: the dialog of each kind, its widgets by name, a
// TCP client that keeps what it receives, and the bytes the simulated tuner delivered.
#ifndef TESTS_SUPPORT_MONITORDRIVER_H
#define TESTS_SUPPORT_MONITORDRIVER_H

#include <QByteArray>
#include <QTcpSocket>
#include <QtGlobal>
#include <cstdint>
#include <memory>

#include "monitors/core/monitorkinds.h"

class MonitorDlg;
class QObject;
class QSettings;

namespace drive {

// The kinds of the monitors' table (monitors/core/monitorkinds.h), by shorter names.
enum Kind
{
    Cir = int(monitorkinds::Id::ImpulseResponse),
    EsNo = int(monitorkinds::Id::EsNo),
    Iq = int(monitorkinds::Id::Constellation)
};

// The table's row of a kind.
const monitorkinds::Kind& kindOf(int kind);
// A monitor of the kind, without parent, on the settings.
std::unique_ptr<MonitorDlg> openDialog(int kind, QSettings* settings);

// The child widget of that name; a missing one ends the test run, as no test can go on.
template <typename T> T* child(QObject* dlg, const char* name)
{
    T* w = dlg->findChild<T*>(QLatin1String(name));
    if (!w)
        qFatal("no %s", name);
    return w;
}

// A client that keeps everything it is sent.
struct Client
{
    QTcpSocket socket;
    QByteArray received;

    explicit Client(quint16 port);
};

// What the simulator delivered through a filter (its recording must be on).
QByteArray delivered(int32_t handle);
// What the outputs pass on of a clean stream (the simulated tuner's begins on a packet and keeps
// its sync): its whole packets. Empty when the stream is not on the grid.
QByteArray wholePackets(const QByteArray& stream);
// A run of transport stream packets: sync byte, one PID, counting continuity, payload without
// a sync byte.
QByteArray tsPackets(int count, int seed);

} // namespace drive

#endif
