#include "streaming/streamserver.h"

#include <fcntl.h>
#include <unistd.h>

StreamServerBase::StreamServerBase(QObject* parent) : QTcpServer(parent)
{
}

StreamServerBase::~StreamServerBase()
{
    std::lock_guard<std::mutex> guard(lock);
    const int fd = pendingDescriptor.exchange(-1);
    if (fd != -1)
        ::close(fd);
}

void StreamServerBase::incomingConnection(qintptr socketDescriptor)
{
    {
        std::lock_guard<std::mutex> guard(lock);
        // The replaced connection is closed: a client being served holds its own descriptor,
        // one that was never served would wait forever.
        const int old = pendingDescriptor.exchange(int(socketDescriptor));
        if (old != -1 && old != int(socketDescriptor))
            ::close(old);
        ++ticket;
        ++accepted;
    }
    emit newConnection();
}

int StreamServerBase::adoptPending(uint64_t* adopted)
{
    std::lock_guard<std::mutex> guard(lock);
    const int fd = pendingDescriptor.load();
    if (fd == -1)
        return -1;
    *adopted = ticket;
    return ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
}

void StreamServerBase::forget(uint64_t adopted)
{
    std::lock_guard<std::mutex> guard(lock);
    // A newer connection replaced it already (and closed the original): it is the next one.
    if (adopted != ticket)
        return;
    const int fd = pendingDescriptor.exchange(-1);
    if (fd != -1)
        ::close(fd);
}

std::unique_ptr<StreamServerBase> makeStreamServer(MonitorKind kind)
{
    switch (kind) {
    case MonitorKind::ImpulseResponse:
        return std::make_unique<StreamServer1>();
    case MonitorKind::EsNo:
        return std::make_unique<StreamServer2>();
    case MonitorKind::Constellation:
        break;
    }
    return std::make_unique<StreamServer>();
}
