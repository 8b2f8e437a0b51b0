#include "spectrum/core/passworker.h"

#include <chrono>

namespace rfscan {

PassWorker::PassWorker(const QVector<double>& frequenciesMHz, const std::atomic<bool>* stop,
                       std::function<void()> wake)
    : frequencies(frequenciesMHz), stop(stop), wake(std::move(wake)), levels(frequenciesMHz.size(), 0.0)
{
}

PassWorker::~PassWorker()
{
    if (thread.joinable())
        thread.join();
}

void PassWorker::start(STD_TYPE standard)
{
    if (thread.joinable())
        thread.join();
    setStandard(standard);
    {
        std::lock_guard<std::mutex> lock(m);
        queue.clear();
        over = false;
    }
    outcome = PassResult();
    thread = std::thread([this] { runOnWorker(); });
}

bool PassWorker::take(std::vector<Point>& out)
{
    bool done;
    {
        std::lock_guard<std::mutex> lock(m);
        out.insert(out.end(), queue.begin(), queue.end());
        queue.clear();
        done = over;
    }
    if (done && thread.joinable())
        thread.join(); // it has nothing left to do but return
    return done;
}

void PassWorker::runOnWorker()
{
    // A cue wakes the taker's thread; one a frame is enough, as it draws no more often, and
    // fewer let the tuner's calls come at their own pace on a machine of few cores.
    bool cued = false;
    std::chrono::steady_clock::time_point lastCue;
    const auto hand = [&](const Point& p) {
        bool first;
        {
            std::lock_guard<std::mutex> lock(m);
            first = queue.empty();
            queue.push_back(p);
        }
        const auto now = std::chrono::steady_clock::now();
        if (first && (!cued || now - lastCue >= std::chrono::nanoseconds(kCueIntervalNs))) {
            cued = true;
            lastCue = now;
            wake();
        }
    };
    PassHooks hooks;
    hooks.stopped = [this] { return stop->load(); };
    hooks.standard = [this] { return STD_TYPE(currentStandard.load()); };
    hooks.levelBefore = [this](int i) { return levels[i]; };
    hooks.measured = [&](int i, double level) {
        levels[i] = level;
        hand(Point{i, level, true});
    };
    hooks.missing = [&](int i) { hand(Point{i, 0.0, false}); };
    hooks.failed = [](int) {};
    const PassResult result = runPass(frequencies, hooks);
    {
        std::lock_guard<std::mutex> lock(m);
        outcome = result;
        over = true;
    }
    wake();
}

} // namespace rfscan
