#include "streaming/netsender.h"

#include "streaming/core/capturerules.h"
#include "streaming/streamserver.h"

#include <QDebug>
#include <QString>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <netinet/udp.h>
#include <poll.h>
#include <pthread.h>
#include <sys/uio.h>
#include <unistd.h>

namespace {

// The most messages one sendmmsg call takes (UIO_MAXIOV).
constexpr unsigned batchMessages = 1024;
// Datagrams the system cuts out of one message at most (its oldest limit).
constexpr uint32_t segmentsPerMessage = 64;
// The most one send hands to the kernel: on loopback a send copies while the client reads,
// and until it returns those bytes still take room in the ring.
constexpr uint64_t maxSend = 1024 * 1024;
// Blocks a UDP ring can hold; a full table counts as a full ring.
constexpr uint32_t udpBlockSlots = 65536;

bool wouldBlock(int error)
{
    return error == EAGAIN || error == EWOULDBLOCK;
}

} // namespace

NetSender::NetSender(const Target& t, std::atomic<bool>* c)
    : target(t), hasClient(c), capacity(uint64_t(std::max<qint64>(t.backlogLimit, 1))),
      ring(new unsigned char[capacity]), lengthSlots(t.udp ? udpBlockSlots : 0),
      lengths(t.udp ? new uint32_t[udpBlockSlots] : nullptr)
{
    if (::pipe2(wakeFds, O_CLOEXEC | O_NONBLOCK) != 0)
        qFatal("Stream output: no pipe");
    if (target.udp) {
        messages.resize(batchMessages);
        pieces.resize(2 * batchMessages);
    }
    thread = std::thread([this] { run(); });
}

NetSender::~NetSender()
{
    if (thread.joinable())
        finishAndWait(0);
    ::close(wakeFds[0]);
    ::close(wakeFds[1]);
}

// Called with queueLock held.
void NetSender::wake()
{
    const char byte = 0;
    while (::write(wakeFds[1], &byte, 1) == -1 && errno == EINTR) {
    }
}

void NetSender::post(const unsigned char* data, uint32_t length)
{
    if (length == 0)
        return;
    uint64_t at;
    {
        std::lock_guard<std::mutex> lock(queueLock);
        if (head - tail + length > capacity || (lengths && lengthHead - lengthTail == lengthSlots)) {
            // The output fell that far behind: the block is lost, and with it a TCP client,
            // which would otherwise get a stream with a hole in it.
            overflow = true;
            if (waiting != Wait::None) {
                waiting = Wait::None;
                wake();
            }
            return;
        }
        at = head;
    }
    // Behind head only this thread writes, so the copy needs no lock.
    const uint64_t offset = at % capacity;
    const uint64_t first = std::min<uint64_t>(length, capacity - offset);
    std::memcpy(ring.get() + offset, data, first);
    std::memcpy(ring.get(), data + first, length - first);
    std::lock_guard<std::mutex> lock(queueLock);
    head += length;
    if (lengths)
        lengths[lengthHead++ % lengthSlots] = length;
    unprocessed += length;
    if (waiting == Wait::Data) {
        waiting = Wait::None;
        wake();
    }
}

void NetSender::consume(uint64_t bytes, uint32_t blocks)
{
    std::lock_guard<std::mutex> lock(queueLock);
    tail += bytes;
    lengthTail += blocks;
    unprocessed -= qint64(bytes);
}

void NetSender::run()
{
    pthread_setname_np(pthread_self(), "stream output");
    if (target.udp)
        openUdp();
    for (;;) {
        uint64_t upTo;
        bool lost, finishing;
        {
            std::lock_guard<std::mutex> lock(queueLock);
            upTo = head;
            lost = overflow;
            overflow = false;
            finishing = finishRequested;
        }
        if (lost && !target.udp) {
            if (client != -1) {
                // Blocked: the client stopped taking bytes; otherwise this thread was too slow.
                qDebug() << (blocked ? "Timeout send data !"
                                     : "Stream client dropped: the network output fell behind");
                dropClient();
            }
            // What came after the hole belongs to the dropped client's stream: a client that
            // connects later starts with the blocks posted after it.
            consume(upTo - tail, 0);
            continue;
        }
        if (tail != upTo) {
            if (target.udp)
                sendUdp(-1);
            else
                sendTcp(upTo, -1);
            continue;
        }
        if (finishing)
            break;
        waitFor(Wait::Data, -1);
    }
    finish();
}

// False when the wait for the connection ran out.
bool NetSender::sendTcp(uint64_t upTo, int timeoutMs)
{
    if (client == -1)
        adoptClient();
    if (client == -1) {
        consume(upTo - tail, 0); // nobody listens: counted only
        return true;
    }
    const uint64_t offset = tail % capacity;
    const uint64_t pending = std::min(upTo - tail, maxSend);
    const uint64_t first = std::min<uint64_t>(pending, capacity - offset);
    iovec v[2] = {{ring.get() + offset, size_t(first)}, {ring.get(), size_t(pending - first)}};
    msghdr m{};
    m.msg_iov = v;
    m.msg_iovlen = pending > first ? 2 : 1;
    const ssize_t n = ::sendmsg(client, &m, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) {
        blocked = false;
        consume(uint64_t(n), 0);
        return true;
    }
    if (n == -1 && errno == EINTR)
        return true;
    if (n == -1 && wouldBlock(errno)) {
        blocked = true;
        return waitFor(Wait::Writable, timeoutMs);
    }
    dropClient();
    return true;
}

void NetSender::openUdp()
{
    const bool v4 = target.address.protocol() == QAbstractSocket::IPv4Protocol;
    udpSocket = ::socket(v4 ? AF_INET : AF_INET6, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (udpSocket == -1)
        return;
    if (v4) {
        auto* a = reinterpret_cast<sockaddr_in*>(&destination);
        a->sin_family = AF_INET;
        a->sin_port = htons(target.port);
        a->sin_addr.s_addr = htonl(target.address.toIPv4Address());
        destinationLength = sizeof(sockaddr_in);
        const int on = 1;
        ::setsockopt(udpSocket, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
    } else {
        auto* a = reinterpret_cast<sockaddr_in6*>(&destination);
        a->sin6_family = AF_INET6;
        a->sin6_port = htons(target.port);
        const Q_IPV6ADDR bytes = target.address.toIPv6Address();
        std::memcpy(&a->sin6_addr, bytes.c, sizeof bytes.c);
        a->sin6_scope_id = target.address.scopeId().toUInt();
        destinationLength = sizeof(sockaddr_in6);
    }
    setSegmenting(target.segmentation);
    // Room for whole batches in flight.
    const int size = 4 * 1024 * 1024;
    ::setsockopt(udpSocket, SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
}

// The system cuts every message longer than a packet into datagrams of one packet, the last
// one shorter; where it cannot (an old system), each message is one datagram.
void NetSender::setSegmenting(bool on)
{
    const int size = on ? int(capture::packetSize) : 0;
    segmenting = ::setsockopt(udpSocket, SOL_UDP, UDP_SEGMENT, &size, sizeof size) == 0 && on;
}

// Datagrams of at most one packet, none across two blocks, in order, a batch per call. Where
// the system cuts them itself, one message carries a run of datagrams of one block.
// False when the wait for the socket ran out.
bool NetSender::sendUdp(int timeoutMs)
{
    uint64_t upTo;
    uint32_t blocksQueued;
    {
        std::lock_guard<std::mutex> lock(queueLock);
        upTo = head;
        blocksQueued = lengthHead - lengthTail;
    }
    if (udpSocket == -1) {
        consume(upTo - tail, blocksQueued); // nowhere to send: counted only
        blockSent = 0;
        return true;
    }
    const uint32_t run = segmenting ? segmentsPerMessage * capture::packetSize : capture::packetSize;
    const uint32_t firstRun = std::min(run, lengths[lengthTail % lengthSlots] - blockSent);
    uint64_t position = tail;
    uint32_t block = 0, inBlock = blockSent;
    unsigned count = 0;
    while (count < batchMessages && block < blocksQueued) {
        const uint32_t length = lengths[(lengthTail + block) % lengthSlots];
        const uint32_t n = std::min(run, length - inBlock);
        const uint64_t offset = position % capacity;
        const uint64_t first = std::min<uint64_t>(n, capacity - offset);
        iovec* piece = &pieces[2 * count];
        piece[0] = {ring.get() + offset, size_t(first)};
        piece[1] = {ring.get(), size_t(n - first)};
        msghdr& h = messages[count].msg_hdr;
        h = msghdr{};
        h.msg_name = &destination;
        h.msg_namelen = destinationLength;
        h.msg_iov = piece;
        h.msg_iovlen = n > first ? 2 : 1;
        messages[count].msg_len = 0;
        ++count;
        position += n;
        inBlock += n;
        if (inBlock == length) {
            ++block;
            inBlock = 0;
        }
    }
    int sent = ::sendmmsg(udpSocket, messages.data(), count, MSG_DONTWAIT);
    if (sent == -1) {
        if (errno == EINTR)
            return true;
        if (wouldBlock(errno))
            return waitFor(Wait::Writable, timeoutMs);
        if (segmenting && firstRun > capture::packetSize && (errno == EIO || errno == EINVAL)) {
            // No segmentation on this path (an interface without checksum offload): the same
            // datagrams, one message each.
            setSegmenting(false);
            return true;
        }
        sent = 1; // this message cannot go (no route, refused): lost like any other datagram
    }
    // Walk the sent ones again: bytes, whole blocks, where the next message starts.
    uint64_t bytes = 0;
    uint32_t done = 0;
    inBlock = blockSent;
    for (int i = 0; i < sent; ++i) {
        const uint32_t length = lengths[(lengthTail + done) % lengthSlots];
        const uint32_t n = std::min(run, length - inBlock);
        if (messages[size_t(i)].msg_len < n && messages[size_t(i)].msg_len > 0)
            qDebug() << QString("Sended %1 dytes instead %2 !").arg(messages[size_t(i)].msg_len).arg(n);
        bytes += n;
        inBlock += n;
        if (inBlock == length) {
            ++done;
            inBlock = 0;
        }
    }
    blockSent = inBlock;
    consume(bytes, done);
    return true;
}

// Sleeps until a block, a finish request, a full ring or (for Writable) room on the socket;
// the TCP client's own traffic is read meanwhile. False when the time ran out.
bool NetSender::waitFor(Wait what, int timeoutMs)
{
    {
        std::lock_guard<std::mutex> lock(queueLock);
        if (overflow || (what == Wait::Data && (head != tail || finishRequested)))
            return true;
        waiting = what;
    }
    pollfd fds[2] = {{wakeFds[0], POLLIN, 0}, {-1, 0, 0}};
    nfds_t n = 1;
    const int socket = target.udp ? udpSocket : client;
    const short events = short((target.udp ? 0 : POLLIN) | (what == Wait::Writable ? POLLOUT : 0));
    if (socket != -1 && events != 0)
        fds[n++] = {socket, events, 0};
    int ready;
    do
        ready = ::poll(fds, n, timeoutMs);
    while (ready == -1 && errno == EINTR);
    {
        std::lock_guard<std::mutex> lock(queueLock);
        waiting = Wait::None;
    }
    char bytes[64];
    while (::read(wakeFds[0], bytes, sizeof bytes) > 0) {
    }
    if (n == 2 && !target.udp && (fds[1].revents & (POLLIN | POLLERR | POLLHUP)))
        readFromClient();
    return ready != 0;
}

// Whatever the client says is not needed; it must not pile up either. Its end is the
// connection's end.
void NetSender::readFromClient()
{
    char buffer[4096];
    for (int i = 0; i < 64; ++i) {
        const ssize_t n = ::recv(client, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n > 0 || (n == -1 && errno == EINTR))
            continue;
        if (n == -1 && wouldBlock(errno))
            return;
        dropClient();
        return;
    }
}

void NetSender::adoptClient()
{
    if (!target.server)
        return;
    uint64_t ticket = 0;
    const int fd = target.server->adoptPending(&ticket);
    if (fd == -1)
        return;
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    ::setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
    client = fd;
    clientTicket = ticket;
    blocked = false;
    hasClient->store(true);
}

// The connection failed or stalled: closed, and not served again.
void NetSender::dropClient()
{
    ::close(client);
    client = -1;
    blocked = false;
    target.server->forget(clientTicket);
    // Last: whoever sees no client also sees the connection given up.
    hasClient->store(false);
}

// The stream ends: this descriptor goes, the connection stays with the server.
void NetSender::releaseClient()
{
    ::close(client);
    client = -1;
    blocked = false;
    hasClient->store(false);
}

void NetSender::finishAndWait(int ms)
{
    {
        std::lock_guard<std::mutex> lock(queueLock);
        drainMs = ms;
        finishRequested = true;
        wake();
    }
    if (thread.joinable())
        thread.join();
}

// What is still queued goes out within the drain time; a client that does not take it in
// that time is dropped.
void NetSender::finish()
{
    int ms;
    {
        std::lock_guard<std::mutex> lock(queueLock);
        ms = drainMs;
    }
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        uint64_t upTo;
        {
            std::lock_guard<std::mutex> lock(queueLock);
            upTo = head;
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (tail == upTo || left <= 0)
            break;
        if (!(target.udp ? sendUdp(int(left)) : sendTcp(upTo, int(left))))
            break;
    }
    if (client != -1) {
        if (unprocessed.load() > 0) {
            qDebug() << "Timeout send data !";
            dropClient();
        } else {
            releaseClient();
        }
    }
    {
        std::lock_guard<std::mutex> lock(queueLock);
        unprocessed -= qint64(head - tail);
        tail = head;
        lengthTail = lengthHead;
    }
    blockSent = 0;
    if (udpSocket != -1)
        ::close(udpSocket);
    udpSocket = -1;
}
