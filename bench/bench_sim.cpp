// The simulated tuner must never be what a benchmark of the program measures: RF level calls
// at zero latency, and the stream generator as fast as it goes.
#include "StreamReader.h"
#include "simcontrol.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

namespace {

std::atomic<uint64_t> delivered{0};

void count(unsigned char*, uint32_t n)
{
    delivered.fetch_add(n, std::memory_order_relaxed);
}

} // namespace

int main()
{
    using clock = std::chrono::steady_clock;
    simtuner::reset();
    simtuner::setLatency("*", 0);
    if (!StartDVBEx(-1)) {
        std::fprintf(stderr, "bench_sim: StartDVBEx failed\n");
        return 1;
    }

    // A sweep of 48..1000 MHz in 1 MHz steps, repeated.
    double level = 0, sum = 0;
    for (int i = 0; i < 20000; ++i) {
        RFScan2(48000 + (i % 953) * 1000, STD_AUTO, &level);
        sum += level;
    }
    const int calls = 1000000;
    auto t0 = clock::now();
    for (int i = 0; i < calls; ++i) {
        RFScan2(48000 + (i % 953) * 1000, STD_AUTO, &level);
        sum += level;
    }
    const double ns = std::chrono::duration<double, std::nano>(clock::now() - t0).count() / calls;
    std::printf("sim.rfscan2: %.0f ns\n", ns);

    // The widest carrier of the built-in band, default chunk sizes, no pacing.
    SetChannel2ExEx(114000, 8000, 6900000, STD_DVBC, -1);
    simtuner::setStreamPacing(false);
    int32_t handle = 0;
    if (!SetFilter(8192, count, 2, 1, &handle)) {
        std::fprintf(stderr, "bench_sim: SetFilter failed\n");
        return 1;
    }
    while (delivered.load() == 0) // the first chunk comes once the stream is built
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const uint64_t startBytes = delivered.load();
    t0 = clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const uint64_t bytes = delivered.load() - startBytes;
    const double seconds = std::chrono::duration<double>(clock::now() - t0).count();
    DelFilter(handle);
    std::printf("sim.ts_rate: %.0f MB/s\n", bytes / seconds / 1e6);
    return sum == 0 ? 2 : 0;
}
