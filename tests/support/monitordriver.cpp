#include "tests/support/monitordriver.h"

#include <QHostAddress>

#include "monitors/cirscandlg.h"
#include "monitors/esnoscandlg.h"
#include "monitors/iqscandlg.h"
#include "sim/simcontrol.h"

namespace drive {

std::unique_ptr<MonitorDlg> openDialog(int kind, QSettings* settings)
{
    switch (kind) {
    case Cir:
        return std::make_unique<CIRScanDlg>(nullptr, Qt::WindowFlags(), settings);
    case EsNo:
        return std::make_unique<EsNoScanDlg>(nullptr, Qt::WindowFlags(), settings);
    default:
        return std::make_unique<IQScanDlg>(nullptr, Qt::WindowFlags(), settings);
    }
}

Client::Client(quint16 port)
{
    QObject::connect(&socket, &QTcpSocket::readyRead, [this] { received += socket.readAll(); });
    socket.connectToHost(QHostAddress::LocalHost, port);
}

QByteArray delivered(int32_t handle)
{
    const std::vector<unsigned char> d = simtuner::deliveredBytes(handle);
    return QByteArray(reinterpret_cast<const char*>(d.data()), int(d.size()));
}

} // namespace drive
