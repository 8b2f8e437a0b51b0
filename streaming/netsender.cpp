#include "streaming/netsender.h"

#include "streaming/core/capturerules.h"
#include "streaming/streamserver.h"

#include <QDeadlineTimer>
#include <QDebug>
#include <QSocketNotifier>
#include <QTcpSocket>
#include <QThread>
#include <QUdpSocket>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

NetSender::NetSender(const Target& t, std::atomic<bool>* client) : target(t), hasClient(client)
{
    if (::pipe2(wakeFds, O_CLOEXEC | O_NONBLOCK) != 0)
        qFatal("Stream output: no pipe");
}

NetSender::~NetSender()
{
    ::close(wakeFds[0]);
    ::close(wakeFds[1]);
}

void NetSender::setup()
{
    wakeNotifier = new QSocketNotifier(wakeFds[0], QSocketNotifier::Read, this);
    connect(wakeNotifier, &QSocketNotifier::activated, this, &NetSender::onWake);
}

// Called with queueLock held, once per batch.
void NetSender::wake()
{
    const char byte = 0;
    while (::write(wakeFds[1], &byte, 1) == -1 && errno == EINTR) {
    }
}

void NetSender::onWake()
{
    char bytes[64];
    while (::read(wakeFds[0], bytes, sizeof bytes) > 0) {
    }
    bool finishing;
    {
        std::lock_guard<std::mutex> lock(queueLock);
        finishing = finishRequested;
    }
    if (finishing)
        finish();
    else
        drain();
}

void NetSender::post(const unsigned char* data, uint32_t length)
{
    if (length == 0)
        return;
    QByteArray block(reinterpret_cast<const char*>(data), int(length));
    std::lock_guard<std::mutex> lock(queueLock);
    if (queued + qint64(length) > target.backlogLimit) {
        // This thread fell that far behind: the queue goes, and with it the client, which
        // would otherwise get a stream with a hole in it.
        overflow = true;
        queue.clear();
        unprocessed -= queued;
        queued = 0;
    } else {
        queue.push_back(std::move(block));
        queued += length;
        unprocessed += length;
    }
    if (!wakePosted) {
        wakePosted = true;
        wake();
    }
}

void NetSender::drain()
{
    std::deque<QByteArray> blocks;
    bool lost;
    {
        std::lock_guard<std::mutex> lock(queueLock);
        blocks.swap(queue);
        queued = 0;
        lost = overflow;
        overflow = false;
        wakePosted = false;
    }
    if (lost && client) {
        qDebug() << "Stream client dropped: the network output fell behind";
        dropClient();
    }
    if (lost && !target.udp) {
        // What came after the hole belongs to the dropped client's stream: a client that
        // connects later starts with the blocks posted after it.
        for (const QByteArray& block : blocks)
            unprocessed -= block.size();
        blocks.clear();
    }
    for (const QByteArray& block : blocks) {
        if (target.udp)
            sendUdp(block);
        else
            sendTcp(block);
        unprocessed -= block.size();
    }
}

void NetSender::sendUdp(const QByteArray& block)
{
    if (!udpSocket)
        udpSocket = new QUdpSocket(this);
    const int length = block.size();
    for (int offset = 0; offset < length; offset += int(capture::packetSize)) {
        const int n = qMin(int(capture::packetSize), length - offset);
        const qint64 sent = udpSocket->writeDatagram(block.constData() + offset, n, target.address, target.port);
        if (sent != -1 && sent < n)
            qDebug() << QString("Sended %1 dytes instead %2 !").arg(sent).arg(n);
    }
}

void NetSender::adoptClient()
{
    uint64_t ticket = 0;
    const int fd = target.server->adoptPending(&ticket);
    if (fd == -1)
        return;
    auto* socket = new QTcpSocket(this);
    if (!socket->setSocketDescriptor(fd, QAbstractSocket::ConnectedState, QIODevice::ReadWrite)) {
        delete socket;
        target.server->forget(ticket);
        return;
    }
    socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    socket->setSocketOption(QAbstractSocket::KeepAliveOption, 1);
    // Whatever the client says is not needed; it must not pile up either.
    connect(socket, &QTcpSocket::readyRead, socket, [socket] { socket->readAll(); });
    connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
        if (client == socket)
            dropClient();
    });
    connect(socket, &QTcpSocket::errorOccurred, this, [this, socket](QAbstractSocket::SocketError e) {
        if (e != QAbstractSocket::SocketTimeoutError && client == socket)
            dropClient();
    });
    client = socket;
    clientTicket = ticket;
    hasClient->store(true);
}

void NetSender::sendTcp(const QByteArray& block)
{
    if (!client)
        adoptClient();
    if (!client)
        return;
    if (client->write(block) == -1) {
        dropClient();
        return;
    }
    client->flush(); // as much as the connection takes now, without waiting
    if (client->bytesToWrite() > target.backlogLimit) {
        qDebug() << "Timeout send data !";
        dropClient();
    }
}

// The connection failed or stalled: closed, and not served again.
void NetSender::dropClient()
{
    QTcpSocket* socket = client;
    client = nullptr;
    socket->disconnect(this);
    socket->abort();
    // Possibly inside one of its own signals.
    socket->deleteLater();
    target.server->forget(clientTicket);
    // Last: whoever sees no client also sees the connection given up.
    hasClient->store(false);
}

// The stream ends: the socket object goes, the connection stays with the server.
void NetSender::releaseClient()
{
    QTcpSocket* socket = client;
    client = nullptr;
    hasClient->store(false);
    socket->disconnect(this);
    delete socket; // closes only its own descriptor
}

void NetSender::finishAndWait(int ms)
{
    {
        std::lock_guard<std::mutex> lock(queueLock);
        drainMs = ms;
        finishRequested = true;
        wake();
    }
    std::unique_lock<std::mutex> lock(doneLock);
    doneCv.wait(lock, [this] { return done; });
}

void NetSender::finish()
{
    drain();
    int ms;
    {
        std::lock_guard<std::mutex> lock(queueLock);
        ms = drainMs;
    }
    if (client) {
        const QDeadlineTimer deadline(ms);
        while (client && client->bytesToWrite() > 0 && !deadline.hasExpired())
            if (!client->waitForBytesWritten(int(qMax<qint64>(1, deadline.remainingTime()))))
                break;
        if (client && client->bytesToWrite() > 0) {
            qDebug() << "Timeout send data !";
            dropClient();
        } else if (client) {
            releaseClient();
        }
    }
    delete udpSocket;
    udpSocket = nullptr;
    delete wakeNotifier;
    wakeNotifier = nullptr;
    thread()->quit();
    std::lock_guard<std::mutex> lock(doneLock);
    done = true;
    doneCv.notify_all();
}
