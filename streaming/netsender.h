// The network side of a running stream, on a thread of its own: the one TCP client or the UDP
// datagrams. The capture thread copies each block into a ring once and never waits; this
// thread sends straight out of the ring, so a client that stops reading never holds up the
// capture, the file or the library.
#ifndef STREAMING_NETSENDER_H
#define STREAMING_NETSENDER_H

#include <QHostAddress>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <sys/socket.h>

class StreamServerBase;

class NetSender
{
public:
    struct Target
    {
        bool udp = false;
        QHostAddress address; // UDP destination
        quint16 port = 0;
        StreamServerBase* server = nullptr; // TCP: where the client comes from
        qint64 backlogLimit = 0;            // bytes a client may fall behind before it is dropped
        bool segmentation = true;           // UDP: let the system cut runs of datagrams
    };

    NetSender(const Target& target, std::atomic<bool>* hasClient);
    ~NetSender(); // finishes first if finishAndWait was not called

    // Capture thread, one caller at a time: one block, copied, sent in order.
    void post(const unsigned char* data, uint32_t length);
    // GUI thread, after the last post: sends what is queued, gives the client a bounded time
    // to take it, lets the connection go (kept for the next stream) and ends the thread.
    void finishAndWait(int drainMs);
    // Any thread: bytes posted and not yet handed to a socket (or let go).
    qint64 queuedBytes() const { return unprocessed.load(); }
    // Any thread: the client's connection takes nothing more at the moment.
    bool clientBlocked() const { return blocked.load(); }

private:
    enum class Wait
    {
        None,
        Data,
        Writable
    };

    void run();
    bool sendTcp(uint64_t upTo, int timeoutMs);
    bool sendUdp(int timeoutMs);
    void openUdp();
    void setSegmenting(bool on);
    bool waitFor(Wait what, int timeoutMs);
    void consume(uint64_t bytes, uint32_t blocks);
    void readFromClient();
    void adoptClient();
    void dropClient();
    void releaseClient();
    void finish();
    void wake();

    const Target target;
    std::atomic<bool>* const hasClient;

    // The ring: bytes [tail, head) wait to be sent. The capture thread writes behind head
    // without the lock and publishes under it; this thread reads from tail the same way.
    const uint64_t capacity;
    std::unique_ptr<unsigned char[]> ring;
    // UDP keeps the block lengths too: a datagram never spans two blocks.
    const uint32_t lengthSlots;
    std::unique_ptr<uint32_t[]> lengths;

    std::mutex queueLock; // everything below up to the comment, between the two threads
    uint64_t head = 0, tail = 0;
    uint32_t lengthHead = 0, lengthTail = 0;
    bool overflow = false;
    bool finishRequested = false;
    int drainMs = 0;
    Wait waiting = Wait::None;
    // Wake-ups reach this thread through a pipe it polls together with its socket.
    int wakeFds[2] = {-1, -1};

    std::atomic<qint64> unprocessed{0};
    std::atomic<bool> blocked{false};

    // This thread only.
    int client = -1;
    uint64_t clientTicket = 0;
    int udpSocket = -1;
    sockaddr_storage destination{};
    socklen_t destinationLength = 0;
    uint32_t blockSent = 0;  // UDP: bytes of the first queued block already sent
    bool segmenting = false; // the system cuts a message into datagrams
    std::vector<mmsghdr> messages;
    std::vector<iovec> pieces;

    std::thread thread;
};

#endif
