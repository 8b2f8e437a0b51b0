// The network side of a running stream, on a thread of its own with an event loop: the one
// TCP client or the UDP datagrams. The capture thread only queues blocks here, so a client
// that stops reading never holds up the capture, the file or the library.
#ifndef STREAMING_NETSENDER_H
#define STREAMING_NETSENDER_H

#include <QByteArray>
#include <QHostAddress>
#include <QObject>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>

class QSocketNotifier;
class QTcpSocket;
class QUdpSocket;
class StreamServerBase;

class NetSender : public QObject
{
    Q_OBJECT

public:
    struct Target
    {
        bool udp = false;
        QHostAddress address; // UDP destination
        quint16 port = 0;
        StreamServerBase* server = nullptr; // TCP: where the client comes from
        qint64 backlogLimit = 0;            // bytes a client may fall behind before it is dropped
    };

    NetSender(const Target& target, std::atomic<bool>* hasClient);
    ~NetSender() override;

    // Network thread, first thing: listens for wake-ups.
    void setup();

    // Any thread: one block, copied, sent in order.
    void post(const unsigned char* data, uint32_t length);
    // GUI thread, after the last post: sends what is queued, gives the client a bounded time
    // to take it, lets the connection go (kept for the next stream) and ends the thread.
    void finishAndWait(int drainMs);
    // Any thread: bytes posted and not yet handed to a socket (or let go).
    qint64 queuedBytes() const { return unprocessed.load(); }

private:
    void wake();
    void onWake();
    void drain();
    void finish();
    void sendTcp(const QByteArray& block);
    void sendUdp(const QByteArray& block);
    void adoptClient();
    void dropClient();
    void releaseClient();

    const Target target;
    std::atomic<bool>* const hasClient;

    std::mutex queueLock; // the queue, between the capture thread and this thread
    std::deque<QByteArray> queue;
    qint64 queued = 0;
    bool overflow = false;
    std::atomic<qint64> unprocessed{0};
    bool wakePosted = false;
    bool finishRequested = false;
    int drainMs = 0;
    // Wake-ups reach the network thread through a pipe, not as posted events: nothing of the
    // capture thread's making travels into Qt's event queue.
    int wakeFds[2] = {-1, -1};
    QSocketNotifier* wakeNotifier = nullptr;

    // This thread only.
    QTcpSocket* client = nullptr;
    uint64_t clientTicket = 0;
    QUdpSocket* udpSocket = nullptr;

    std::mutex doneLock;
    std::condition_variable doneCv;
    bool done = false;
};

#endif
