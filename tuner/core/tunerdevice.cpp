#include "tuner/core/tunerdevice.h"

#include "tuner/StreamReader.h"

namespace tuner {

namespace {
// The library reports devices through a plain function, during CheckForDVBEx only.
std::vector<DeviceEntry>* collecting = nullptr;

void deviceFound(int index, const char* name)
{
    if (collecting)
        collecting->push_back({index, name ? std::string(name) : std::string()});
}
} // namespace

bool listDevices(std::vector<DeviceEntry>* devices)
{
    std::vector<DeviceEntry> found;
    collecting = &found;
    const bool ok = CheckForDVBEx(&deviceFound) != 0;
    collecting = nullptr;
    devices->clear();
    if (ok)
        devices->swap(found);
    return ok;
}

Connection::~Connection()
{
    if (everStarted)
        StopDVB();
}

bool Connection::stop()
{
    return !everStarted || StopDVB() != 0;
}

bool Connection::start(int deviceIndex)
{
    if (StartDVBEx(deviceIndex) == 0)
        return false;
    everStarted = true;
    return true;
}

uint32_t Connection::caps() const
{
    return GetCaps();
}

int Connection::tunerType() const
{
    int type = 0;
    GetTunerType(&type);
    return type;
}

} // namespace tuner
