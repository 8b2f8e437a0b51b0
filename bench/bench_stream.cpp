// The stream output against the loopback's own limits (iperf3): TCP throughput through the
// capture to one client, UDP datagrams per second, a paced 83 Mbit/s stream for a minute
// (continuity errors, byte equality, CPU), and the memory after 10 GiB.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QThread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "sim/simcontrol.h"
#include "streaming/capturestate.h"
#include "streaming/streamsession.h"
#include "tuner/StreamReader.h"

namespace {

void pumpFor(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

quint16 freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

double cpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_utime.tv_sec + u.ru_utime.tv_usec / 1e6 + u.ru_stime.tv_sec + u.ru_stime.tv_usec / 1e6;
}

double rssMiB()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stod(line.substr(6)) / 1024.0;
    return 0;
}

uint64_t fnv(uint64_t h, const unsigned char* d, size_t n)
{
    for (size_t i = 0; i < n; ++i)
        h = (h ^ d[i]) * 1099511628211ull;
    return h;
}

// Continuity counters of every PID but the null packets, from wherever the stream begins.
struct ContinuityCheck
{
    std::vector<unsigned char> carry;
    int last[8192];
    bool synced = false;
    uint64_t errors = 0;

    ContinuityCheck() { std::fill(std::begin(last), std::end(last), -1); }

    void feed(const unsigned char* d, size_t n)
    {
        carry.insert(carry.end(), d, d + n);
        size_t at = 0;
        if (!synced) {
            while (at + 3 * 188 <= carry.size() &&
                   !(carry[at] == 0x47 && carry[at + 188] == 0x47 && carry[at + 376] == 0x47))
                ++at;
            if (at + 3 * 188 > carry.size()) {
                carry.erase(carry.begin(), carry.begin() + long(at));
                return;
            }
            synced = true;
        }
        for (; at + 188 <= carry.size(); at += 188) {
            const unsigned char* p = &carry[at];
            if (p[0] != 0x47) { // lost sync: counted, then found again
                ++errors;
                synced = false;
                break;
            }
            const int pid = ((p[1] & 0x1F) << 8) | p[2];
            const int afc = (p[3] >> 4) & 3;
            const int cc = p[3] & 0xF;
            if (pid == 0x1FFF || !(afc & 1))
                continue;
            const bool discontinuity = (afc & 2) && p[4] > 0 && (p[5] & 0x80);
            if (last[pid] >= 0 && !discontinuity && cc != ((last[pid] + 1) & 0xF) && cc != last[pid])
                ++errors;
            last[pid] = cc;
        }
        carry.erase(carry.begin(), carry.begin() + long(at));
    }
};

// A TCP client on its own thread: counts, hashes and optionally checks what it receives.
struct Client
{
    std::atomic<bool> stop{false};
    std::atomic<uint64_t> bytes{0};
    uint64_t hash = 1469598103934665603ull;
    ContinuityCheck* check = nullptr;
    std::thread thread;

    void start(quint16 port)
    {
        thread = std::thread([this, port] {
            const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in a{};
            a.sin_family = AF_INET;
            a.sin_port = htons(port);
            a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
                ::close(fd);
                return;
            }
            timeval tv{0, 200000};
            setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
            std::vector<unsigned char> buf(1 << 20);
            while (!stop) {
                const ssize_t n = ::recv(fd, buf.data(), buf.size(), 0);
                if (n == 0)
                    break;
                if (n < 0)
                    continue;
                hash = fnv(hash, buf.data(), size_t(n));
                if (check)
                    check->feed(buf.data(), size_t(n));
                bytes += uint64_t(n);
            }
            ::close(fd);
        });
    }
    void finish()
    {
        stop = true;
        thread.join();
    }
};

// Datagrams received per second on a loopback port.
struct UdpCounter
{
    int fd = -1;
    quint16 port = 0;
    std::atomic<bool> stop{false};
    std::atomic<uint64_t> datagrams{0};
    std::thread thread;

    UdpCounter()
    {
        fd = ::socket(AF_INET, SOCK_DGRAM, 0);
        int size = 8 << 20;
        setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        socklen_t len = sizeof a;
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
        port = ntohs(a.sin_port);
        timeval tv{0, 200000};
        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        thread = std::thread([this] {
            char buf[2048];
            while (!stop)
                if (::recv(fd, buf, sizeof buf, 0) > 0)
                    ++datagrams;
        });
    }
    ~UdpCounter()
    {
        stop = true;
        thread.join();
        ::close(fd);
    }
};

// iperf3 on loopback: TCP bits per second, or UDP datagrams (188 bytes) received per second.
double iperf(bool udp)
{
    const QString exe = QStandardPaths::findExecutable("iperf3");
    if (exe.isEmpty())
        return 0;
    const QString port = QString::number(freePort());
    QProcess server;
    server.start(exe, {"-s", "-1", "-p", port});
    server.waitForStarted();
    QElapsedTimer t;
    t.start();
    while (!server.readAllStandardOutput().contains("listening") && t.elapsed() < 10000)
        server.waitForReadyRead(200);
    QStringList args{"-c", "127.0.0.1", "-p", port, "-t", "5", "-J"};
    if (udp)
        args << "-u" << "-l" << "188" << "-b" << "0";
    QProcess client;
    client.start(exe, args);
    client.waitForFinished(60000);
    server.waitForFinished(10000);
    const QJsonObject end = QJsonDocument::fromJson(client.readAllStandardOutput()).object()["end"].toObject();
    if (!udp)
        return end["sum_received"].toObject()["bits_per_second"].toDouble();
    const QJsonObject sum = end["sum"].toObject();
    const double seconds = sum["seconds"].toDouble();
    return seconds > 0 ? (sum["packets"].toDouble() - sum["lost_packets"].toDouble()) / seconds : 0;
}

StreamRequest request(bool udp, quint16 port)
{
    StreamRequest r;
    r.addressText = "127.0.0.1";
    r.port = port;
    r.udp = udp;
    return r;
}

void tune(uint32_t kHz, STD_TYPE std)
{
    if (!SetChannel2ExEx(int(kHz), 8000, 0, std, -1))
        std::fprintf(stderr, "tune failed\n");
}

// Chunks into the kind's data callback as fast as the client takes them: an unpaced tuner would
// outrun any client and have it dropped, which is the design, not a throughput.
struct Producer
{
    std::atomic<bool> stop{false};
    std::thread thread;

    void start(MonitorKind kind, StreamSession& session, const std::atomic<uint64_t>& received)
    {
        thread = std::thread([this, kind, &session, &received] {
            std::vector<unsigned char> chunk(23876);
            for (size_t i = 0; i < chunk.size(); ++i)
                chunk[i] = (unsigned char)(i * 13);
            const StreamDataCallback callback = streamDataCallback(kind);
            while (!stop) {
                // At most 8 MiB on the way; the client is adopted with the first block.
                if (session.hasClient() && session.outputs().totalBytes() > received + 8 * 1024 * 1024) {
                    std::this_thread::yield();
                    continue;
                }
                callback(chunk.data(), uint32_t(chunk.size()));
            }
        });
    }
    void finish()
    {
        stop = true;
        thread.join();
    }
};

// Bytes per second through the capture to one loopback TCP client. The tuner is tuned where
// nothing is received, so the producer alone feeds the callback.
double tcpThroughput()
{
    tune(478000, STD_DVBT);
    StreamSession session(MonitorKind::ImpulseResponse);
    const quint16 port = freePort();
    session.start(request(false, port));
    Client client;
    client.start(port);
    Producer producer; // the client is adopted with the first block
    producer.start(MonitorKind::ImpulseResponse, session, client.bytes);
    while (!session.hasClient())
        pumpFor(10);
    pumpFor(1000);
    const uint64_t from = client.bytes;
    QElapsedTimer t;
    t.start();
    pumpFor(5000);
    const double rate = double(client.bytes - from) / (t.nsecsElapsed() / 1e9);
    producer.finish();
    session.stop();
    client.finish();
    tune(474000, STD_DVBT);
    return rate;
}

double udpDatagramRate()
{
    simtuner::setStreamPacing(false);
    UdpCounter rx;
    StreamSession session(MonitorKind::EsNo);
    session.start(request(true, rx.port));
    pumpFor(1000);
    const uint64_t from = rx.datagrams;
    QElapsedTimer t;
    t.start();
    pumpFor(5000);
    const double rate = double(rx.datagrams - from) / (t.nsecsElapsed() / 1e9);
    session.stop();
    return rate;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    simtuner::reset();
    simtuner::setLatency("*", 0);
    if (!StartDVBEx(-1))
        return 1;
    tune(474000, STD_DVBT);

    const double tcp = tcpThroughput();
    const double iperfTcp = iperf(false) / 8;
    std::printf("stream.tcp_ratio: %.3f (%.0f MB/s of iperf3's %.0f MB/s)\n", iperfTcp > 0 ? tcp / iperfTcp : 0,
                tcp / 1e6, iperfTcp / 1e6);
    const double udp = udpDatagramRate();
    const double iperfUdp = iperf(true);
    std::printf("stream.udp_ratio: %.3f (%.0f of iperf3's %.0f datagrams/s)\n", iperfUdp > 0 ? udp / iperfUdp : 0,
                udp, iperfUdp);
    std::fflush(stdout);

    // An 83 Mbit/s cable carrier, paced as the tuner would deliver it, for a minute.
    simtuner::loadScenarioText("carrier freq=650000 std=DVB-C2 level=-45 snr=32 bitrate=83000000 "
                               "tv=\"A|B|C|D|E|F|G|H\"\n");
    StartDVBEx(-1);
    tune(650000, STD_DVBC2);
    simtuner::setStreamPacing(true);
    simtuner::recordDelivered(true);
    simtuner::setCallLogging(true);
    {
        StreamSession session(MonitorKind::Constellation);
        const quint16 port = freePort();
        ContinuityCheck check;
        Client client;
        client.check = &check;
        const double cpu0 = cpuSeconds();
        QElapsedTimer t;
        t.start();
        session.start(request(false, port));
        client.start(port);
        pumpFor(60000);
        session.stop();
        const double wall = t.nsecsElapsed() / 1e9;
        const double cpu = cpuSeconds() - cpu0;
        pumpFor(500);
        client.finish();
        const std::vector<unsigned char> all = simtuner::deliveredBytes(session.filterHandle());
        const uint64_t got = client.bytes;
        const bool equal = got <= all.size() &&
                           fnv(1469598103934665603ull, all.data() + (all.size() - got), got) == client.hash;
        std::printf("stream.realtime_cc_errors: %llu (%.1f Mbit/s for %.0f s, client bytes %s the tuner's)\n",
                    static_cast<unsigned long long>(check.errors), all.size() * 8 / wall / 1e6, wall,
                    equal ? "equal to" : "DIFFERENT from");
        std::printf("stream.realtime_cpu: %.1f %% of one core (whole process: simulator, capture, client)\n",
                    100 * cpu / wall);
        std::fflush(stdout);
    }
    simtuner::recordDelivered(false);
    simtuner::setCallLogging(false);

    // 10 GiB through the capture to a client, as fast as it takes them.
    {
        tune(478000, STD_DVBT);
        StreamSession session(MonitorKind::ImpulseResponse);
        const quint16 port = freePort();
        Client client;
        session.start(request(false, port));
        client.start(port);
        Producer producer;
        producer.start(MonitorKind::ImpulseResponse, session, client.bytes);
        while (!session.hasClient())
            pumpFor(10);
        QElapsedTimer t;
        t.start();
        while (client.bytes < (1ull << 30) && session.hasClient() && t.elapsed() < 120000)
            pumpFor(50);
        const double before = rssMiB();
        while (client.bytes < (11ull << 30) && session.hasClient() && t.elapsed() < 240000)
            pumpFor(50);
        const double after = rssMiB();
        const bool reached = client.bytes >= (11ull << 30);
        producer.finish();
        session.stop();
        client.finish();
        if (!reached)
            std::printf("stream.rss_growth: not measured (%.1f GiB reached)\n", client.bytes / double(1ull << 30));
        else
            std::printf("stream.rss_growth: %.1f MiB (over 10 GiB, from %.1f MiB)\n", after - before, before);
    }
    StopDVB();
    return 0;
}
