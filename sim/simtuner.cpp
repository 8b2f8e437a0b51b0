// The simulated tuner: the vendor C interface and the control interface over one band model.
//
// Locking: one mutex guards the whole state. It is never held while the library calls out
// (device and air scan callbacks, stream data callbacks, the call hook) or sleeps, so a
// callback may call back into the library or run an event loop.
#include "StreamReader.h"
#include "model.h"
#include "simcontrol.h"
#include "tsmux.h"

#include <QFile>
#include <QSettings>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

using namespace sim;

namespace {

// The order is shared by kOpNames, kDefaultLatency and the per-call arrays in State, all indexed
// by these values. A new entry has to go into both tables at the same position, and OpCount must
// stay last because it sizes them.
enum Op
{
    OpCheckForDVBEx,
    OpStartDVBEx,
    OpStopDVB,
    OpGetTunerType,
    OpGetCaps,
    OpRFScan2,
    OpAirScan,
    OpSetChannel2ExEx,
    OpSignalInfo2,
    OpGetSignalEx,
    OpCIRScanRange,
    OpCIRScan,
    OpCarRange,
    OpCarEsNo,
    OpIQScan2Range,
    OpIQScan2,
    OpSetFilter,
    OpDelFilter,
    OpCount
};

// These strings are passed to the call hook, start each log line and are what opIndex compares
// with, so test code depends on their exact spelling.
const char* const kOpNames[OpCount] = {
    "CheckForDVBEx", "StartDVBEx",      "StopDVB",      "GetTunerType", "GetCaps",      "RFScan2",
    "AirScan",       "SetChannel2ExEx", "SignalInfo2",  "GetSignalEx",  "CIRScanRange", "CIRScan",
    "CarRange",      "CarEsNo",         "IQScan2Range", "IQScan2",      "SetFilter",    "DelFilter"};

// Microseconds. AirScan's figure is per carrier found; each search step costs a fifteenth.
const int kDefaultLatency[OpCount] = {20000, 150000, 20000, 0,    0,   3000, 300000, 40000, 3000,
                                      1000,  2000,   20000, 1000, 300, 1000, 200,    5000,  2000};

// Both limits are inclusive. RFScan2 and SetChannel2ExEx reject a frequency outside them, while
// AirScan clips its range to them.
constexpr uint32_t kTunerMinKHz = 40000;
constexpr uint32_t kTunerMaxKHz = 1002000;
// When the log is full the oldest line goes; the call counters are kept apart and go on counting.
constexpr size_t kLogCap = 200000;
constexpr int kAirScanMaxRecords = 1000; // the caller's result area holds this many records
constexpr unsigned kDefaultChunkMin = 1000;
constexpr unsigned kDefaultChunkMax = 24000;

// Three independent ways to make calls fail, evaluated together by faultHit. The numbers in the
// list are absolute positions in this object's own call count, which starts again at zero when the
// object is reset.
struct Fault
{
    int next = 0;
    bool always = false;
    std::vector<long long> at; // call numbers that fail
    long long calls = 0;
};

// Has its own mutex so that a stream thread can append a large chunk without holding up calls that
// need the state mutex.
struct Recording
{
    std::mutex m;
    std::vector<unsigned char> bytes;
};

// Shared by the filter map and the stream thread, so it outlives its removal from the map. The
// handle, PID, callback and seed are set before the thread starts and not changed later, which is
// why the thread reads them without a lock.
struct Filter
{
    int handle = 0;
    // 0x2000 is one above the highest 13-bit PID and selects the whole stream.
    int pid = 0x2000;
    StreamDataCallback cb = nullptr;
    uint64_t seed = 1;
    std::thread thread;
    // Protects no data; it pairs with the condition variable so that a stop request cannot slip in
    // between a waiter's check and its sleep.
    std::mutex wm;
    std::condition_variable cv;
    std::atomic<bool> stop{false};
};

// Result of the last accepted tune request. It can be valid without being locked: the request was
// taken but no carrier could be received. The carrier is an index into the current scenario, so it
// must be cleared when the scenario changes.
struct Tune
{
    bool valid = false;
    bool locked = false;
    int carrier = -1;
    int plp = 0; // index into the carrier's plps
    uint32_t freqKHz = 0;
    uint32_t bwKHz = 0;
};

using Hook = std::function<void(const std::string&)>;

struct State
{
    std::mutex m;
    Scenario scn;
    // Set when the start scenario could not be loaded; finding and starting devices then fail
    // until a scenario is installed or a reset succeeds in loading one.
    bool broken = false;
    // Part of the cycle cache key, so that a stream built for an earlier scenario cannot be taken
    // for one of the current scenario.
    unsigned scenarioGen = 0;
    int latency[OpCount];
    Fault faults[OpCount];
    // Counts and fails calls across all operations, in addition to the fault of each operation.
    Fault anyFault;
    std::deque<std::string> log;
    long long counts[OpCount] = {};
    // Held by shared pointer so that a call can keep its own reference and run the hook unlocked
    // while another thread replaces it.
    std::shared_ptr<Hook> hook;
    Rng rng;
    bool realTime = true;
    unsigned chunkMin = kDefaultChunkMin, chunkMax = kDefaultChunkMax;
    bool record = false;
    int started = -1; // position in scn.devices
    int rfMode = 1;
    Tune tune;
    // Raised on every change of tune, device or scenario. Stream threads compare it with the value
    // they last saw, and CIRScan uses it to reject an outdated range.
    unsigned tuneGen = 0;
    // Last index reported by CIRScanRange, or -1 when no range has been asked for since the reset.
    int cirPoints = -1;
    unsigned cirTuneGen = 0;
    int iqSource = 0;
    std::map<int, std::shared_ptr<Filter>> filters;
    // Not set back by a reset, so a stale handle from before it does not match a new filter.
    int nextHandle = 1;
    std::map<int, std::shared_ptr<Recording>> recordings;
    // Keyed by scenario generation, then carrier index and PLP index. Filters on the same tune can
    // share one prebuilt cycle.
    std::map<std::pair<unsigned, std::pair<int, int>>, std::shared_ptr<const TsCycle>> cycles;
    uint64_t seedValue = 1;
};

State& st();
// Lets the exit handler see whether a state exists without calling st(), which would create one.
std::atomic<bool> stateMade{false};

// Per thread: a hook that calls the library does not trigger itself again, while calls from other
// threads still reach the hook.
thread_local bool inHook = false;

// Factor for the default latencies, read when the state is initialised. Unset or empty gives 1;
// 0.5 turns 150000 microseconds into 75000, and 0 removes the sleeps.
double latencyScale()
{
    const char* v = std::getenv("VELTRA_SIM_LATENCY_SCALE");
    if (!v || !*v)
        return 1.0;
    char* end = nullptr;
    const double d = std::strtod(v, &end);
    if (end == v || !std::isfinite(d) || d < 0) {
        std::fprintf(stderr,
                     "simtuner: VELTRA_SIM_LATENCY_SCALE '%s' is not a non-negative number; using 1\n", v);
        return 1.0;
    }
    return d;
}

// The file name is relative, so it is looked up in the current working directory. With RFScan
// above 0, an RFLevel of 2 gives mode 3 and an RFLevel of -5 gives mode 1; an RFScan of 0 or less
// is returned as it is.
int readRfMode()
{
    // Same derivation as the program's: RFScan (default 1); above 0, RFLevel + 1, at least 1.
    QSettings ini(QStringLiteral("StreamReader.ini"), QSettings::IniFormat);
    ini.beginGroup(QStringLiteral("StreamReader"));
    int mode = ini.value(QStringLiteral("RFScan"), 1).toInt();
    if (mode > 0) {
        mode = ini.value(QStringLiteral("RFLevel"), 0).toInt() + 1;
        if (mode < 1)
            mode = 1;
    }
    ini.endGroup();
    return mode;
}

bool readScenarioFile(const std::string& path, Scenario* out, std::string* error)
{
    QFile f(QString::fromLocal8Bit(path.c_str()));
    if (!f.open(QIODevice::ReadOnly)) {
        *error = path + ":0: key 'file': cannot open: " + f.errorString().toStdString();
        return false;
    }
    // Asks for one byte more than the limit, so an oversized file is recognised without reading
    // all of it.
    const QByteArray data = f.read(16 * 1024 * 1024 + 1);
    if (data.size() > 16 * 1024 * 1024) {
        *error = path + ":0: key 'file': larger than 16 MiB";
        return false;
    }
    return parseScenario(data.toStdString(), path, out, error);
}

// The scenario of a fresh state: the file named by VELTRA_SIM_SCENARIO, else the built-in band.
void loadStartScenario(State& s)
{
    s.broken = false;
    const char* env = std::getenv("VELTRA_SIM_SCENARIO");
    std::string error;
    // Parsed into a local object, so a failed parse leaves no half-filled scenario in the state.
    Scenario scn;
    if (env && *env) {
        if (!readScenarioFile(env, &scn, &error)) {
            std::fprintf(stderr, "simtuner: scenario %s\n", error.c_str());
            s.broken = true;
            s.scn = Scenario();
            s.scn.devices.clear();
            return;
        }
    } else if (!parseScenario(builtinScenarioText(), "<built-in>", &scn, &error)) {
        std::fprintf(stderr, "simtuner: built-in scenario %s\n", error.c_str());
        s.broken = true;
        return;
    }
    s.scn = std::move(scn);
}

// Needs s.m held, or a state no other thread can see yet. It does not touch the filters, so
// running ones must be stopped beforehand.
void initState(State& s)
{
    const double scale = latencyScale();
    for (int i = 0; i < OpCount; ++i) {
        s.latency[i] = int(std::lround(kDefaultLatency[i] * scale));
        s.faults[i] = Fault();
    }
    s.anyFault = Fault();
    s.log.clear();
    std::fill(std::begin(s.counts), std::end(s.counts), 0);
    s.hook.reset();
    s.seedValue = 1;
    s.rng.seed(1);
    s.realTime = true;
    s.chunkMin = kDefaultChunkMin;
    s.chunkMax = kDefaultChunkMax;
    s.record = false;
    s.recordings.clear();
    s.started = -1;
    s.rfMode = readRfMode();
    s.tune = Tune();
    // Raised rather than zeroed, so that a number seen before the reset is not met again straight
    // after it.
    ++s.tuneGen;
    s.cirPoints = -1;
    s.iqSource = 0;
    s.cycles.clear();
    ++s.scenarioGen;
    loadStartScenario(s);
}

State& st()
{
    // Never destroyed: stream threads may still look at it while the process exits.
    static State* s = [] {
        // The state is passed to initState by reference because a call to st() from in there would
        // re-enter this initialiser. The first caller does the work and other threads wait for it.
        State* p = new State;
        initState(*p);
        stateMade = true;
        return p;
    }();
    return *s;
}

// Returns -1 for an unknown name, which the control functions treat as nothing to do. They handle
// "*" themselves before calling this.
int opIndex(const std::string& name)
{
    for (int i = 0; i < OpCount; ++i)
        if (name == kOpNames[i])
            return i;
    return -1;
}

// Needs s.m held and must run exactly once per call, since it advances the count. All triggers are
// looked at even when one has already fired, so a pending "next" is used up by a call that fails
// for another reason too.
bool faultHit(Fault& f)
{
    ++f.calls;
    bool fail = f.always;
    if (f.next > 0) {
        --f.next;
        fail = true;
    }
    // Each planned failure is removed once it fires. With 5 calls made and a failure planned for
    // the third from then, the list holds 8 and call number 8 fails.
    auto it = std::find(f.at.begin(), f.at.end(), f.calls);
    if (it != f.at.end()) {
        f.at.erase(it);
        fail = true;
    }
    return fail;
}

void appendArg(std::string& line, long long v, bool first)
{
    if (!first)
        line += ',';
    line += std::to_string(v);
}

// Start of every call: hook, log, latency, faults. False: the call must fail.
bool enter(Op op, std::initializer_list<long long> args, bool sleep = true, int* latencyOut = nullptr)
{
    State& s = st();
    // Copied under the lock and run after its release, so the hook may call the library or even
    // replace itself.
    std::shared_ptr<Hook> hook;
    {
        std::lock_guard<std::mutex> lk(s.m);
        hook = s.hook;
    }
    if (hook && !inHook) {
        inHook = true;
        (*hook)(kOpNames[op]);
        inHook = false;
    }
    // Builds lines such as "SetFilter(8192,0,0)": the name and the numeric arguments, without
    // pointers.
    std::string line = kOpNames[op];
    line += '(';
    bool first = true;
    for (long long a : args) {
        appendArg(line, a, first);
        first = false;
    }
    line += ')';
    int lat;
    bool fail;
    {
        std::lock_guard<std::mutex> lk(s.m);
        if (s.log.size() >= kLogCap)
            s.log.pop_front();
        s.log.push_back(std::move(line));
        ++s.counts[op];
        lat = s.latency[op];
        // Both are evaluated before they are combined; writing them directly into the || would
        // skip the count of anyFault whenever the first one fails.
        const bool a = faultHit(s.faults[op]);
        const bool b = faultHit(s.anyFault);
        fail = a || b;
    }
    // Handed out even for a failing call. AirScan asks for it and spreads the time over its own
    // steps instead of sleeping here.
    if (latencyOut)
        *latencyOut = lat;
    // A call that is going to fail still takes its normal time.
    if (sleep && lat > 0)
        std::this_thread::sleep_for(std::chrono::microseconds(lat));
    return !fail;
}

// Callers hold s.m for the helpers below.
const Device* startedDevice(State& s)
{
    // The bounds check covers a position left over from a scenario with more devices.
    return s.started >= 0 && s.started < int(s.scn.devices.size()) ? &s.scn.devices[size_t(s.started)]
                                                                   : nullptr;
}

// Also false when no device is started, so callers need no separate check for that.
bool hasCap(State& s, uint32_t cap)
{
    const Device* d = startedDevice(s);
    return d && (d->caps & cap);
}

// Returns null unless the tuner is locked. The pointer leads into the scenario's own list and is
// good only while s.m stays held, because installing a scenario replaces that list.
const Carrier* lockedCarrier(State& s)
{
    if (!s.tune.valid || !s.tune.locked || s.tune.carrier < 0 || s.tune.carrier >= int(s.scn.carriers.size()))
        return nullptr;
    return &s.scn.carriers[size_t(s.tune.carrier)];
}

// OFDM carriers need the exact channel bandwidth. Others may be up to 5 percent wider than
// requested: 8000 kHz accepts a width of 8300 because the limit is 8400, whereas 7000 kHz stops at
// 7350.
bool bandwidthFits(const Carrier& c, uint32_t bwKHz)
{
    if (c.isOfdm())
        return bwKHz == c.channelKHz;
    return bwKHz * 1.05 >= c.widthKHz;
}

// 0 stands for no particular standard and lets AirScan and SetChannel2ExEx match any carrier.
bool validStandardArg(long long std)
{
    return std == 0 || (std >= 6 && std <= 13);
}

// Draws from the shared generator, so the caller needs s.m, and with a fixed seed the measured
// values depend on the order of the calls before it.
double jitterDb(State& s, double sigma)
{
    return s.rng.gauss() * sigma;
}

// The index must be a valid PLP of the carrier. Fields that do not apply to the standard stay zero
// from the memset; the signal readings get fresh noise on each call, so two records of one carrier
// differ slightly.
void fillRecord(State& s, const Carrier& c, int plpIndex, SignalInfo2Record* r)
{
    std::memset(r, 0, sizeof *r);
    const Plp& p = c.plps[size_t(plpIndex)];
    r->locked = 1;
    r->frequency = c.freqKHz;
    r->bandwidth = c.widthKHz;
    r->symbolRate = c.isOfdm() ? 0 : c.symbolRate;
    r->standard = STD_TYPE(c.standard);
    r->modulation = MOD_TYPE(p.modulation);
    r->codeRate = VITERBIRATE_TYPE(p.codeRate);
    r->inversion = c.inversion;
    // Default for every standard; only standard 7 replaces it below with the carrier's own value.
    r->payload = 3;
    if (c.isOfdm()) {
        r->transmissionMode = c.fftMode;
        r->guardInterval = c.guard;
    }
    if (c.standard == 6) {
        r->hierarchy = c.hierarchy;
        r->plpCount = uint32_t(c.plps.size());
        // Writes at most 16 ids, while the count above keeps the real number: 20 PLPs give a count
        // of 20 and 16 ids.
        for (size_t k = 0; k < c.plps.size() && k < 16; ++k)
            r->plpIds[k] = uint8_t(c.plps[k].id);
        r->cellId = c.cellId;
    } else if (c.standard == 7 || c.standard == 9) {
        r->plpCount = uint32_t(c.plps.size());
        for (size_t k = 0; k < c.plps.size() && k < 16; ++k)
            r->plpIds[k] = uint8_t(c.plps[k].id);
        r->cellId = c.cellId;
        r->networkId = c.networkId;
        if (c.standard == 7) {
            r->pilotPattern = c.pilot;
            r->s1Signaling = c.s1;
            r->payload = c.payload;
            r->frameType = c.frame;
            r->bandwidthExtension = c.fftExtended ? 1 : 0;
            r->t2Mode = c.t2Mode;
            r->t2Version = c.t2Version;
        }
    } else if (c.standard == 12) {
        r->cellId = c.cellId;
    }
    r->bitrate = p.bitrate;
    r->rfLevel = int32_t(std::lround(toRfUnit(c.levelDbm + jitterDb(s, 0.3), s.rfMode)));
    // Rounded to hundredths of a dB, so 23.456 is reported as 23.46.
    r->snr = std::round((c.snrDb + jitterDb(s, 0.25)) * 100.0) / 100.0;
    // A random factor below -5 sigma would turn the error rate negative, hence the floor at zero.
    r->ber = std::max(0.0, c.ber * (1.0 + 0.2 * s.rng.gauss()));
    r->preBer = std::max(0.0, c.preBer * (1.0 + 0.15 * s.rng.gauss()));
}

// Compares the nominal SNR without measurement noise, so the same tune request gives the same lock
// result every time.
bool carrierDecodes(const Carrier& c, int plpIndex)
{
    return c.snrDb >= requiredSnrDb(c, c.plps[size_t(plpIndex)]);
}

// --- Stream threads --------------------------------------------------------------------------

MuxSpec muxSpec(const Carrier& c, int plpIndex)
{
    // Everything needed is copied out of the carrier, so the result can be used after s.m has been
    // released.
    const Plp& p = c.plps[size_t(plpIndex)];
    MuxSpec m;
    m.bitrate = p.bitrate;
    // Gives each PLP its own stream id: with a carrier id of 100, the PLP at index 2 becomes 102.
    m.tsid = uint16_t(c.tsid + plpIndex);
    m.onid = c.onid;
    m.provider = c.provider;
    m.language = c.language;
    for (const Service& sv : p.services)
        m.services.push_back(MuxService{sv.name, sv.radio});
    return m;
}

void runFilter(std::shared_ptr<Filter> f)
{
    State& s = st();
    Rng rng(f->seed);
    // Differs from the current tune generation at the start, so the first pass goes through the
    // retune branch and looks for a carrier.
    unsigned gen = ~0u;
    std::unique_ptr<TsReader> reader;
    uint32_t bitrate = 0;
    std::vector<unsigned char> chunk, selected;
    auto anchor = std::chrono::steady_clock::now();
    uint64_t sent = 0;

    while (!f->stop.load(std::memory_order_acquire)) {
        bool realTime, record;
        unsigned cmin, cmax;
        bool retune = false;
        MuxSpec plan;
        std::shared_ptr<const TsCycle> cached;
        std::pair<unsigned, std::pair<int, int>> key;
        {
            // Settings and tune are read once per chunk under the lock; a change made meanwhile
            // takes effect with the next chunk.
            std::lock_guard<std::mutex> lk(s.m);
            realTime = s.realTime;
            record = s.record;
            cmin = s.chunkMin;
            cmax = s.chunkMax;
            if (s.tuneGen != gen) {
                retune = true;
                gen = s.tuneGen;
                // Dropped before the new tune is examined, so the old stream stops even when the
                // new one does not lock.
                reader.reset();
                if (const Carrier* c = lockedCarrier(s)) {
                    if (carrierDecodes(*c, s.tune.plp)) {
                        key = {s.scenarioGen, {s.tune.carrier, s.tune.plp}};
                        auto it = s.cycles.find(key);
                        if (it != s.cycles.end())
                            cached = it->second;
                        else
                            plan = muxSpec(*c, s.tune.plp);
                    }
                }
            }
        }
        if (retune && (cached || plan.bitrate)) {
            if (!cached) {
                // Built without the lock, since it may take a while. Two threads can build the
                // same cycle at once; emplace then keeps the first in the cache and each thread
                // reads the one it built.
                cached = buildCycle(plan);
                std::lock_guard<std::mutex> lk(s.m);
                if (s.cycles.size() >= 4) // a cycle holds seconds of stream: keep a few
                    s.cycles.erase(s.cycles.begin());
                s.cycles.emplace(key, cached);
            }
            reader.reset(new TsReader(cached));
            bitrate = cached->bitrate;
            // Pacing starts afresh with each new stream, otherwise the time spent without a lock
            // would count as data owed.
            anchor = std::chrono::steady_clock::now();
            sent = 0;
        }
        if (!reader) {
            // Not locked: nothing to deliver until the tuner locks again.
            std::unique_lock<std::mutex> lk(f->wm);
            // Looks for a new tune every 20 ms, but a stop request ends the wait at once.
            f->cv.wait_for(lk, std::chrono::milliseconds(20),
                           [&] { return f->stop.load(std::memory_order_acquire); });
            continue;
        }

        // Uniform between both limits, inclusive; the defaults 1000 and 24000 give 23001 possible
        // sizes.
        size_t n = cmin + (cmax > cmin ? size_t(rng.next() % (cmax - cmin + 1)) : 0);
        // With varying sizes a chunk is never a whole number of 188-byte packets: 18800 becomes
        // 18801, or one less if it is already the maximum. The consumer therefore has to join
        // packets across calls. A fixed size is left as set.
        if (cmax > cmin && n % 188 == 0)
            n += n < cmax ? 1 : -1;
        unsigned char* data;
        if (f->pid == 0x2000) {
            chunk.resize(n);
            reader->read(chunk.data(), n);
            data = chunk.data();
        } else {
            // One PID: whole packets of it, from as many packets of the stream as the chunk size.
            const size_t packets = std::max<size_t>(1, n / 188);
            chunk.resize(packets * 188);
            reader->read(chunk.data(), chunk.size());
            selected.clear();
            for (size_t i = 0; i < packets; ++i) {
                const unsigned char* p = &chunk[i * 188];
                // The PID is the low five bits of the second byte followed by the third: 0x41 0x00
                // gives 0x100.
                if ((((p[1] & 0x1F) << 8) | p[2]) == f->pid)
                    selected.insert(selected.end(), p, p + 188);
            }
            n = selected.size();
            data = selected.data();
        }
        if (realTime && bitrate) {
            // Counts the bytes read from the stream, not those selected, so a single PID arrives
            // at its real share of the bitrate.
            sent += chunk.size();
            // Bytes times 8 bits times 1e9 nanoseconds over the bitrate: 2500000 bytes at 20
            // Mbit/s are due one second after the anchor.
            auto due = anchor + std::chrono::nanoseconds(uint64_t(double(sent) * 8e9 / bitrate));
            const auto now = std::chrono::steady_clock::now();
            if (now - due > std::chrono::seconds(1)) {
                anchor = now; // the consumer fell far behind: catch up without a burst
                sent = 0;
                due = now;
            }
            std::unique_lock<std::mutex> lk(f->wm);
            // Returns true only for a stop request; reaching the due time returns false and
            // delivery goes on.
            if (f->cv.wait_until(lk, due, [&] { return f->stop.load(std::memory_order_acquire); }))
                break;
        }
        if (f->stop.load(std::memory_order_acquire))
            break;
        // None of the packets read had the wanted PID. This comes after the pacing, so in real
        // time the loop does not spin while it looks for one.
        if (n == 0)
            continue;
        // Done before the callback, so a callback that asks for the delivered bytes already finds
        // this chunk among them.
        if (record) {
            std::shared_ptr<Recording> rec;
            {
                std::lock_guard<std::mutex> lk(s.m);
                auto& slot = s.recordings[f->handle];
                // Missing when recording was switched on, or its store cleared, after the filter
                // had started.
                if (!slot)
                    slot = std::make_shared<Recording>();
                rec = slot;
            }
            std::lock_guard<std::mutex> lk(rec->m);
            rec->bytes.insert(rec->bytes.end(), data, data + n);
        }
        // Called with no lock held. The data lies in a buffer reused by the next pass and is valid
        // only until the callback returns.
        f->cb(data, uint32_t(n));
    }
}

// Must be called without s.m, because the stream thread takes that mutex on every pass and the
// join would deadlock. Callers take the filter out of the map first, so only one of them stops it.
void stopFilter(const std::shared_ptr<Filter>& f)
{
    {
        // Setting the flag under wm means a waiter either sees it or is already asleep and gets
        // the notification. Without the lock it could sleep on until its due time.
        std::lock_guard<std::mutex> lk(f->wm);
        f->stop.store(true, std::memory_order_release);
    }
    f->cv.notify_all();
    if (f->thread.joinable()) {
        if (f->thread.get_id() == std::this_thread::get_id())
            f->thread.detach(); // removed from its own callback: it ends after that callback
        else
            f->thread.join();
    }
}

// Empties the map in one step under the lock and joins outside it, so no other call can find a
// filter that is being stopped.
void stopAllFilters()
{
    State& s = st();
    std::map<int, std::shared_ptr<Filter>> all;
    {
        std::lock_guard<std::mutex> lk(s.m);
        all.swap(s.filters);
    }
    for (auto& kv : all)
        stopFilter(kv.second);
}

// Its destructor ends the stream threads when static objects are destroyed, so they are not left
// delivering data into a process that is shutting down.
struct Shutdown
{
    ~Shutdown()
    {
        if (stateMade)
            stopAllFilters();
    }
} shutdownAtExit;

} // namespace

// --- Vendor interface ------------------------------------------------------------------------

extern "C" {

int CheckForDVBEx(DeviceCallback callback)
{
    if (!enter(OpCheckForDVBEx, {}))
        return 0;
    State& s = st();
    std::vector<Device> devices;
    {
        std::lock_guard<std::mutex> lk(s.m);
        if (s.broken)
            return 0;
        // Copied so that the callbacks run unlocked; a callback may start a device or load another
        // scenario without disturbing this loop.
        devices = s.scn.devices;
    }
    if (callback)
        for (const Device& d : devices)
            callback(d.index, d.name.c_str());
    // An empty device list also counts as success.
    return 1;
}

// The argument is matched against a device's own index, not its position: with devices 3 and 7,
// asking for 7 selects position 1. -1 takes the first device.
int StartDVBEx(int deviceIndex)
{
    if (!enter(OpStartDVBEx, {deviceIndex}))
        return 0;
    State& s = st();
    // Read again on every start, so an edited setting applies from then on. It touches the file
    // system and therefore stays outside the lock.
    const int mode = readRfMode();
    int pos = -1;
    {
        std::lock_guard<std::mutex> lk(s.m);
        if (s.broken)
            return 0;
        for (size_t i = 0; i < s.scn.devices.size() && pos < 0; ++i)
            if (deviceIndex == -1 || s.scn.devices[i].index == deviceIndex)
                pos = int(i);
    }
    if (pos < 0)
        return 0;
    stopAllFilters(); // a new device: streams of the old one end
    std::lock_guard<std::mutex> lk(s.m);
    // The lock was released while the filters stopped, and another thread may have installed a
    // shorter device list in that time.
    if (pos >= int(s.scn.devices.size()))
        return 0;
    s.started = pos;
    s.rfMode = mode;
    s.tune = Tune();
    ++s.tuneGen;
    return 1;
}

int StopDVB(void)
{
    if (!enter(OpStopDVB, {}))
        return 0;
    // The threads are joined first, so in the normal case no stream callback is still running when
    // the tuner is reported as stopped.
    stopAllFilters();
    State& s = st();
    std::lock_guard<std::mutex> lk(s.m);
    s.started = -1;
    s.tune = Tune();
    ++s.tuneGen;
    return 1; // stopping a stopped tuner is not an error
}

// A failed call leaves the caller's value untouched; with no device started it becomes 0.
void GetTunerType(int* tunerType)
{
    if (!enter(OpGetTunerType, {}) || !tunerType)
        return;
    State& s = st();
    std::lock_guard<std::mutex> lk(s.m);
    const Device* d = startedDevice(s);
    *tunerType = d ? d->tunerType : 0;
}

uint32_t GetCaps(void)
{
    if (!enter(OpGetCaps, {}))
        return 0;
    State& s = st();
    std::lock_guard<std::mutex> lk(s.m);
    const Device* d = startedDevice(s);
    return d ? d->caps : 0;
}

// Measures one frequency from the scenario's spectrum and neither needs nor changes the current
// tune.
int RFScan2(int frequencyKHz, STD_TYPE standard, double* level)
{
    if (!enter(OpRFScan2, {frequencyKHz, (long long)standard}))
        return 0;
    if (!level || frequencyKHz < int(kTunerMinKHz) || frequencyKHz > int(kTunerMaxKHz) ||
        !validStandardArg(standard))
        return 0;
    State& s = st();
    std::lock_guard<std::mutex> lk(s.m);
    if (!hasCap(s, CAPS_RF_SCAN))
        return 0;
    double floorLin = 0;
    const double sig = spectrumLevelDbm(s.scn, frequencyKHz, &floorLin);
    // The noise floor gets its own random spread in dB, applied as a factor: +3 dB roughly doubles
    // it.
    const double noise = floorLin * std::pow(10.0, jitterDb(s, s.scn.floorSpreadDb) / 10.0);
    // Values of -290 dBm or less are treated as no signal. Powers are added in linear form: a
    // signal and noise of -60 dBm each give about -57 dBm.
    const double sigLin = sig > -290 ? std::pow(10.0, sig / 10.0) : 0.0;
    const double dbm = 10.0 * std::log10(sigLin + noise) + jitterDb(s, 0.15);
    *level = toRfUnit(dbm, s.rfMode);
    return 1;
}

int AirScan(uint32_t startKHz, uint32_t stopKHz, uint32_t stepKHz, uint32_t bandwidthKHz, STD_TYPE standard,
            void* results, uint32_t* count, AirScanCallback callback)
{
    // Stays the unit for all waiting below; enter is told not to sleep, as the time depends on how
    // many steps and carriers there are.
    int perCarrierUs = 0;
    if (!enter(OpAirScan, {startKHz, stopKHz, stepKHz, bandwidthKHz, (long long)standard}, false,
               &perCarrierUs))
        return 0;
    if (!count || startKHz > stopKHz || stepKHz < 100 || bandwidthKHz < 1000 || bandwidthKHz > 10000 ||
        !validStandardArg(standard))
        return 0;
    State& s = st();
    std::vector<Carrier> found;
    {
        std::lock_guard<std::mutex> lk(s.m);
        if (!hasCap(s, CAPS_AIR_SCAN))
            return 0;
        // Matching carriers are copied, so the long walk below can run unlocked and is not upset
        // by a scenario change. Only the first PLP is tested for reception.
        for (const Carrier& c : s.scn.carriers) {
            if (!c.decodable() || c.freqKHz < startKHz || c.freqKHz > stopKHz)
                continue;
            if (c.freqKHz < kTunerMinKHz || c.freqKHz > kTunerMaxKHz)
                continue;
            if (standard != 0 && c.standard != int(standard))
                continue;
            if (!bandwidthFits(c, bandwidthKHz) || !carrierDecodes(c, 0))
                continue;
            found.push_back(c);
        }
    }
    *count = 0;
    // The default of 300000 microseconds per carrier makes each step 20000.
    const auto stepDelay = std::chrono::microseconds(perCarrierUs / 15);
    const auto carrierDelay = std::chrono::microseconds(perCarrierUs);
    // A range wholly outside the tuner's limits leaves lo above hi; the loop is then skipped and
    // the scan succeeds with a count of 0. The 64-bit type keeps the step addition from wrapping.
    const uint64_t lo = std::max(startKHz, kTunerMinKHz), hi = std::min(stopKHz, kTunerMaxKHz);
    SignalInfo2Record* area = static_cast<SignalInfo2Record*>(results);
    size_t next = 0;
    // Walk the range step by step; a carrier is reported at the step nearest its centre.
    for (uint64_t f = lo; lo <= hi; f += stepKHz) {
        if (perCarrierUs > 0)
            std::this_thread::sleep_for(stepDelay);
        const bool lastStep = f + stepKHz > hi;
        // A step reports carriers below its upper half-step limit: at 474000 with a step of 8000,
        // 477999 belongs here and 478000 to the next step. The last step takes whatever remains.
        // Carriers are taken in list order, so one beyond the limit holds back those after it.
        const uint64_t upto = lastStep ? UINT64_MAX : f + stepKHz / 2;
        while (next < found.size() && found[next].freqKHz < upto) {
            if (perCarrierUs > 0)
                std::this_thread::sleep_for(carrierDelay);
            SignalInfo2Record local;
            {
                std::lock_guard<std::mutex> lk(s.m);
                // Filled in a local record because the noise needs the state's generator and so
                // the lock, which must be gone before the callback.
                fillRecord(s, found[next], 0, &local);
            }
            SignalInfo2Record* rec = &local;
            // Carriers past the capacity are still counted and passed to the callback, but not
            // stored. Their record exists only for the duration of the callback.
            if (area && *count < uint32_t(kAirScanMaxRecords)) {
                area[*count] = local;
                rec = &area[*count];
            }
            // Raised before the callback, which therefore finds its own record included in the
            // count.
            ++*count;
            ++next;
            if (callback)
                callback(rec); // no lock held: the callback may run an event loop
        }
        if (lastStep)
            break;
    }
    return 1;
}

// Success means the request was accepted, not that the tuner locked; callers learn that from
// SignalInfo2. A rejected request leaves the previous tune in place.
int SetChannel2ExEx(int frequencyKHz, int bandwidthKHz, int symbolRate, STD_TYPE standard, int plp)
{
    if (!enter(OpSetChannel2ExEx, {frequencyKHz, bandwidthKHz, symbolRate, (long long)standard, plp}))
        return 0;
    if (frequencyKHz < int(kTunerMinKHz) || frequencyKHz > int(kTunerMaxKHz) || bandwidthKHz < 1000 ||
        bandwidthKHz > 10000 || symbolRate < 0 || symbolRate > 12000000 || !validStandardArg(standard) ||
        plp < -1 || plp > 255)
        return 0;
    State& s = st();
    std::lock_guard<std::mutex> lk(s.m);
    if (!startedDevice(s))
        return 0;
    Tune t;
    t.valid = true;
    t.freqKHz = uint32_t(frequencyKHz);
    t.bwKHz = uint32_t(bandwidthKHz);
    // The demodulator captures a carrier within an eighth of the channel bandwidth.
    const long long tolerance = bandwidthKHz / 8;
    // One more than the tolerance makes the limit inclusive: at 8000 kHz a carrier 1000 kHz away
    // is accepted and one 1001 kHz away is not. Of two equally near carriers the first in the list
    // wins.
    long long best = tolerance + 1;
    for (size_t i = 0; i < s.scn.carriers.size(); ++i) {
        const Carrier& c = s.scn.carriers[i];
        const long long d = std::llabs((long long)c.freqKHz - frequencyKHz);
        if (c.decodable() && d < best) {
            best = d;
            t.carrier = int(i);
        }
    }
    if (t.carrier >= 0) {
        const Carrier& c = s.scn.carriers[size_t(t.carrier)];
        bool ok = (standard == 0 || c.standard == int(standard)) && bandwidthFits(c, uint32_t(bandwidthKHz));
        // Only these standards have their symbol rate checked, to within 1 percent: 6900000 allows
        // a deviation of 69000. A requested rate of 0 skips the check.
        const bool singleCarrierQam = c.standard == 8 || c.standard == 11 || c.standard == 13;
        if (ok && singleCarrierQam && symbolRate != 0)
            ok = std::llabs((long long)symbolRate - c.symbolRate) <= (long long)c.symbolRate / 100;
        int plpIndex = -1;
        if (ok) {
            if (c.standard == 6 || c.standard == 7 || c.standard == 9) {
                // -1 picks the first PLP and the search below is then skipped. An id the carrier
                // does not have leaves the index at -1, which means no lock.
                if (plp == -1)
                    plpIndex = 0;
                for (size_t k = 0; k < c.plps.size() && plpIndex < 0; ++k)
                    if (c.plps[k].id == plp)
                        plpIndex = int(k);
            } else {
                plpIndex = 0; // no PLPs: the request is ignored
            }
            ok = plpIndex >= 0 && carrierDecodes(c, plpIndex);
        }
        t.locked = ok;
        t.plp = ok ? plpIndex : 0;
    }
    s.tune = t;
    // Raised even when the same channel is requested again, so streams restart and a CIR range has
    // to be fetched anew.
    ++s.tuneGen;
    return 1;
}

int SignalInfo2(SignalInfo2Record* record)
{
    if (!enter(OpSignalInfo2, {}) || !record)
        return 0;
    State& s = st();
    std::lock_guard<std::mutex> lk(s.m);
    if (!hasCap(s, CAPS_SIGNAL_INFO))
        return 0;
    // Without a lock the call still succeeds; the record then has its locked field at zero and
    // holds only what an idle tuner can measure.
    if (const Carrier* c = lockedCarrier(s)) {
        fillRecord(s, *c, s.tune.plp, record);
        return 1;
    }
    std::memset(record, 0, sizeof *record);
    if (s.tune.valid) {
        record->frequency = s.tune.freqKHz;
        record->bandwidth = s.tune.bwKHz;
        // Reports the power actually present at the tuned frequency, so a carrier that cannot be
        // decoded still shows its level.
        double floorLin = 0;
        const double sig = spectrumLevelDbm(s.scn, s.tune.freqKHz, &floorLin);
        const double dbm = 10.0 * std::log10((sig > -290 ? std::pow(10.0, sig / 10.0) : 0.0) + floorLin);
        record->rfLevel = int32_t(std::lround(toRfUnit(dbm + jitterDb(s, 0.3), s.rfMode)));
    } else {
        record->rfLevel = int32_t(std::lround(toRfUnit(s.scn.floorDbm, s.rfMode)));
    }
    record->payload = 3;
    // With no lock, every bit counts as wrong.
    record->ber = 1.0;
    record->preBer = 1.0;
    return 1;
}

// The SNR is not rounded here, unlike in SignalInfo2, and no lock gives an SNR of 0 and an error
// rate of 1.
int GetSignalEx(float* snr, float* ber)
{
    if (!enter(OpGetSignalEx, {}) || !snr || !ber)
        return 0;
    State& s = st();
    std::lock_guard<std::mutex> lk(s.m);
    if (!hasCap(s, CAPS_SNR_BER))
        return 0;
    if (const Carrier* c = lockedCarrier(s)) {
        *snr = float(c->snrDb + jitterDb(s, 0.25));
        *ber = float(std::max(0.0, c->ber * (1.0 + 0.2 * s.rng.gauss())));
    } else {
        *snr = 0.0f;
        *ber = 1.0f;
    }
    return 1;
}

// The range is inclusive, so the caller's arrays need last + 1 entries. Only a locked OFDM carrier
// has an impulse response to scan.
int CIRScanRange(int reserved, uint16_t* first, uint16_t* last, int32_t* extra1, int32_t* extra2)
{
    if (!enter(OpCIRScanRange, {reserved}) || !first || !last)
        return 0;
    State& s = st();
    std::lock_guard<std::mutex> lk(s.m);
    const Carrier* c = lockedCarrier(s);
    if (!hasCap(s, CAPS_CIR_SCAN) || !c || !c->isOfdm())
        return 0;
    const CirGrid g = cirGrid(*c);
    *first = 0;
    *last = uint16_t(g.points);
    if (extra1)
        *extra1 = int32_t(std::lround(g.stepNs * 1000.0)); // delay step, ps
    if (extra2)
        *extra2 = int32_t(std::lround(-g.startNs / g.stepNs)); // index of zero delay
    s.cirPoints = g.points;
    // Ties the range to this tune; after any retune CIRScan refuses to write until the range is
    // asked for again.
    s.cirTuneGen = s.tuneGen;
    return 1;
}

int CIRScan(int reserved, int32_t* power, int32_t* delay)
{
    if (!enter(OpCIRScan, {reserved}) || !power || !delay)
        return 0;
    State& s = st();
    std::lock_guard<std::mutex> lk(s.m);
    const Carrier* c = lockedCarrier(s);
    // The caller sized its arrays from the last range of this tune; never write more.
    if (!hasCap(s, CAPS_CIR_SCAN) || !c || !c->isOfdm() || s.cirPoints < 0 || s.cirTuneGen != s.tuneGen)
        return 0;
    const CirGrid g = cirGrid(*c);
    // Noise power relative to the signal, 12 dB below what the SNR alone would give: 20 dB leads
    // to 10 to the power of -3.2.
    const double noise = std::pow(10.0, -(c->snrDb + 12.0) / 10.0);
    for (int i = 0; i <= s.cirPoints; ++i) {
        const double d = g.startNs + i * g.stepNs;
        // Turns a uniform draw into exponentially distributed noise power with the mean above. The
        // lower bound keeps the logarithm finite when the draw is zero.
        const double n = noise * -std::log(std::max(1e-12, s.rng.uniform()));
        delay[i] = int32_t(std::lround(d));
        // Thousandths of a dB, cut off at -60 dB, so the smallest value written is -60000.
        power[i] = int32_t(std::lround(1000.0 * std::max(-60.0, cirPowerDb(*c, d, n))));
    }
    return 1;
}

int CarRange(uint16_t* first, uint16_t* last)
{
    if (!enter(OpCarRange, {}) || !first || !last)
        return 0;
    State& s = st();
    std::lock_guard<std::mutex> lk(s.m);
    const Carrier* c = lockedCarrier(s);
    if (!hasCap(s, CAPS_ESNO_SCAN) || !c || !c->isOfdm())
        return 0;
    *first = 0;
    *last = uint16_t(ofdmGeometry(*c).carriers - 1);
    return 1;
}

int CarEsNo(int carrier, double* esno)
{
    if (!enter(OpCarEsNo, {carrier}) || !esno)
        return 0;
    State& s = st();
    std::lock_guard<std::mutex> lk(s.m);
    const Carrier* c = lockedCarrier(s);
    if (!hasCap(s, CAPS_ESNO_SCAN) || !c || !c->isOfdm() || carrier < 0 ||
        carrier >= ofdmGeometry(*c).carriers)
        return 0;
    const double clean = esnoDb(*c, carrier);
    // Estimates scatter more where the channel is weak.
    const double sigma = 0.35 * (1.0 + std::max(0.0, (c->snrDb - clean) / 6.0));
    *esno = std::min(50.0, std::max(0.0, clean + jitterDb(s, sigma)));
    return 1;
}

// Besides reporting the range, this selects the source that IQScan2 uses from then on, so it has
// to be called before reading samples from another source.
int IQScan2Range(int source, uint16_t* pointMin, uint16_t* pointMax)
{
    if (!enter(OpIQScan2Range, {source}) || !pointMin || !pointMax)
        return 0;
    State& s = st();
    std::lock_guard<std::mutex> lk(s.m);
    const Carrier* c = lockedCarrier(s);
    if (!hasCap(s, CAPS_IQ_SCAN) || !c || source < 0 || source > 4)
        return 0;
    // Standard 7 offers all sources from 2 up, standard 9 only source 2.
    if (source >= 2 && c->standard != 7 && !(source == 2 && c->standard == 9))
        return 0; // PLP and L1 outputs exist only in the second-generation demodulators
    *pointMin = 0;
    *pointMax = c->isOfdm() ? uint16_t(ofdmGeometry(*c).carriers - 1) : 0;
    s.iqSource = source;
    return 1;
}

// The count is in I/Q pairs, so the buffer must hold twice as many values. A single-carrier signal
// has only point 0.
int IQScan2(int point, int16_t* samples, int count)
{
    if (!enter(OpIQScan2, {point, count}) || !samples || count <= 0 || count > 65536)
        return 0;
    State& s = st();
    std::lock_guard<std::mutex> lk(s.m);
    const Carrier* c = lockedCarrier(s);
    if (!hasCap(s, CAPS_IQ_SCAN) || !c)
        return 0;
    const int points = c->isOfdm() ? ofdmGeometry(*c).carriers : 1;
    if (point < 0 || point >= points)
        return 0;
    int mod = c->plps[size_t(s.tune.plp)].modulation;
    if (s.iqSource == 3)
        mod = c->plps.front().modulation;
    else if (s.iqSource == 4)
        mod = 18; // L1-post signalling
    const int bits = std::max(2, bitsPerSymbol(mod));
    // 6 bits give 8 levels per axis, and 5 bits also give 8.
    const int levels = 1 << ((bits + 1) / 2); // per axis (odd constellations rounded up)
    // Scales the outermost level to 90 for every constellation: with 8 levels the step is 90/7 and
    // the largest coordinate is 7 steps. This leaves room for noise below the limit of 127.
    const double stepAmp = 90.0 / (levels - 1);
    // Mean energy of the square constellation. With 2 levels each point is at (±90, ±90), which
    // gives 16200.
    const double es = 2.0 * stepAmp * stepAmp * (levels * levels - 1) / 3.0;
    const double snrDb = c->isOfdm() ? esnoDb(*c, point) : c->snrDb;
    // Noise per axis, hence the factor 2: an energy of 16200 at 20 dB gives a sigma of 9.
    const double sigma = std::sqrt(es / (2.0 * std::pow(10.0, snrDb / 10.0)));
    // Before the equaliser the points carry the channel at this carrier and a common rotation.
    double hr = 1, hi = 0;
    if (s.iqSource == 1) {
        const OfdmGeometry g = ofdmGeometry(*c);
        // The offset is taken from the middle carrier: with 101 carriers, point 0 lies 50 spacings
        // below the centre.
        if (c->isOfdm())
            channelResponse(*c, (point - (g.carriers - 1) / 2.0) * g.spacingHz, &hr, &hi);
        const double norm = std::sqrt(meanChannelPower(*c)) * 1.25;
        // Drawn once per call, so all samples of one call share the same rotation.
        const double rot = 0.55 + 0.05 * s.rng.gauss();
        const double r2 = (hr * std::cos(rot) - hi * std::sin(rot)) / norm;
        const double i2 = (hr * std::sin(rot) + hi * std::cos(rot)) / norm;
        hr = r2, hi = i2;
    }
    for (int k = 0; k < count; ++k) {
        const int a = int(s.rng.next() % unsigned(levels)), b = int(s.rng.next() % unsigned(levels));
        const double i0 = (2 * a - levels + 1) * stepAmp, q0 = (2 * b - levels + 1) * stepAmp;
        // Complex multiplication of the ideal point by the channel factor, with separate noise for
        // each axis.
        double i = i0 * hr - q0 * hi + s.rng.gauss() * sigma;
        double q = i0 * hi + q0 * hr + s.rng.gauss() * sigma;
        samples[2 * k] = int16_t(std::lround(std::min(127.0, std::max(-127.0, i))));
        samples[2 * k + 1] = int16_t(std::lround(std::min(127.0, std::max(-127.0, q))));
    }
    return 1;
}

// A filter needs a started device but no lock; it stays idle until the tuner locks and follows
// later retunes. Mode and flags are only logged.
int SetFilter(int pid, StreamDataCallback callback, int mode, int flags, int32_t* handle)
{
    if (!enter(OpSetFilter, {pid, mode, flags}) || !callback || !handle || pid < 0 || pid > 0x2000)
        return 0;
    State& s = st();
    auto f = std::make_shared<Filter>();
    {
        std::lock_guard<std::mutex> lk(s.m);
        if (!startedDevice(s))
            return 0;
        f->handle = s.nextHandle++;
        f->pid = pid;
        f->cb = callback;
        // Depends on the seed and the handle, so each filter has its own sequence of chunk sizes
        // and the sequence can be repeated.
        f->seed = s.seedValue * 0x9E3779B97F4A7C15ull + uint64_t(f->handle);
        if (s.record)
            s.recordings[f->handle] = std::make_shared<Recording>();
        s.filters[f->handle] = f;
        *handle = f->handle;
        // Started while s.m is held: the thread needs that mutex before it can deliver anything,
        // so the handle is stored and the filter registered before the first callback.
        f->thread = std::thread(runFilter, f);
    }
    return 1;
}

// Once this returns, the callback is not called again, except when a filter deletes itself: its
// current callback then still has to finish. An unknown or already deleted handle fails.
int DelFilter(int32_t handle)
{
    if (!enter(OpDelFilter, {handle}))
        return 0;
    State& s = st();
    std::shared_ptr<Filter> f;
    {
        std::lock_guard<std::mutex> lk(s.m);
        auto it = s.filters.find(handle);
        if (it == s.filters.end())
            return 0;
        f = it->second;
        s.filters.erase(it);
    }
    stopFilter(f);
    return 1;
}

} // extern "C"

// --- Control interface -----------------------------------------------------------------------

namespace simtuner {

void reset()
{
    // Has to come before the lock is taken, as the stream threads need the same mutex to finish.
    stopAllFilters();
    State& s = st();
    std::lock_guard<std::mutex> lk(s.m);
    initState(s);
}

// Filters survive the change but fall silent until the next successful tune. The started device is
// kept by position, so it may now be another device, and is dropped if the new list is shorter.
static bool installScenario(Scenario&& scn)
{
    State& s = st();
    {
        std::lock_guard<std::mutex> lk(s.m);
        s.scn = std::move(scn);
        s.broken = false;
        ++s.scenarioGen;
        s.cycles.clear();
        s.tune = Tune();
        ++s.tuneGen;
        if (s.started >= int(s.scn.devices.size()))
            s.started = -1;
    }
    return true;
}

bool loadScenarioFile(const std::string& path, std::string* error)
{
    Scenario scn;
    std::string why;
    // Reading and parsing take place before the state is touched, so a faulty file leaves the
    // running scenario as it was.
    if (!readScenarioFile(path, &scn, &why)) {
        if (error)
            *error = why;
        return false;
    }
    return installScenario(std::move(scn));
}

bool loadScenarioText(const std::string& text, std::string* error)
{
    Scenario scn;
    std::string why;
    if (!parseScenario(text, "<text>", &scn, &why)) {
        if (error)
            *error = why;
        return false;
    }
    return installScenario(std::move(scn));
}

std::string defaultScenarioText()
{
    return builtinScenarioText();
}

// The value is used as given, without the scale from the environment. Negative values become 0 and
// unknown names are ignored.
void setLatency(const std::string& op, int microseconds)
{
    State& s = st();
    const int v = std::max(0, microseconds);
    std::lock_guard<std::mutex> lk(s.m);
    if (op == "*") {
        for (int& l : s.latency)
            l = v;
    } else if (int i = opIndex(op); i >= 0) {
        s.latency[i] = v;
    }
}

// "*" addresses the one fault that counts all calls, not the fault of each operation, so one
// failure requested there hits a single call. The function passed in runs with s.m held and must
// not lock it again.
template <typename F> static void forFaults(const std::string& op, F f)
{
    State& s = st();
    std::lock_guard<std::mutex> lk(s.m);
    if (op == "*")
        f(s.anyFault);
    else if (int i = opIndex(op); i >= 0)
        f(s.faults[i]);
}

// Replaces what was left of an earlier request; 0 or less cancels it.
void failNext(const std::string& op, int calls)
{
    forFaults(op, [&](Fault& f) { f.next = std::max(0, calls); });
}

void failAlways(const std::string& op, bool on)
{
    forFaults(op, [&](Fault& f) { f.always = on; });
}

// Counted from now, so 1 is the next call. Several planned failures can exist side by side.
void failAt(const std::string& op, int k)
{
    if (k >= 1)
        forFaults(op, [&](Fault& f) { f.at.push_back(f.calls + k); });
}

// Call counts inside the faults start again as well, which does not matter to callCount, as it
// uses separate counters.
void clearFaults()
{
    State& s = st();
    std::lock_guard<std::mutex> lk(s.m);
    for (Fault& f : s.faults)
        f = Fault();
    s.anyFault = Fault();
}

std::vector<std::string> callLog()
{
    State& s = st();
    std::lock_guard<std::mutex> lk(s.m);
    return std::vector<std::string>(s.log.begin(), s.log.end());
}

// Includes calls that failed, and stays correct after old log lines have been dropped.
int callCount(const std::string& op)
{
    State& s = st();
    std::lock_guard<std::mutex> lk(s.m);
    if (op == "*") {
        long long n = 0;
        for (long long c : s.counts)
            n += c;
        return int(n);
    }
    const int i = opIndex(op);
    return i >= 0 ? int(s.counts[i]) : 0;
}

void clearLog()
{
    State& s = st();
    std::lock_guard<std::mutex> lk(s.m);
    s.log.clear();
    std::fill(std::begin(s.counts), std::end(s.counts), 0);
}

void setCallHook(std::function<void(const std::string& op)> hook)
{
    State& s = st();
    std::lock_guard<std::mutex> lk(s.m);
    // An empty function removes the hook. A call already running the old one finishes with its own
    // reference.
    s.hook = hook ? std::make_shared<Hook>(std::move(hook)) : nullptr;
}

// Filters that already run keep the sequence they started with; only later ones use the new seed.
void setSeed(unsigned seed)
{
    State& s = st();
    std::lock_guard<std::mutex> lk(s.m);
    s.seedValue = seed;
    s.rng.seed(seed);
}

// Without real time, data is delivered as fast as the callback takes it.
void setStreamPacing(bool realTime)
{
    State& s = st();
    std::lock_guard<std::mutex> lk(s.m);
    s.realTime = realTime;
}

void setChunkSizes(unsigned minBytes, unsigned maxBytes)
{
    State& s = st();
    std::lock_guard<std::mutex> lk(s.m);
    s.chunkMin = std::min(4u << 20, std::max(1u, minBytes));
    // A maximum below the minimum is raised to it, so 5000 and 1000 give a fixed size of 5000.
    // Both are capped at 4 MiB.
    s.chunkMax = std::min(4u << 20, std::max(s.chunkMin, maxBytes));
}

void recordDelivered(bool on)
{
    State& s = st();
    std::lock_guard<std::mutex> lk(s.m);
    // Only switching from off to on discards old recordings; switching off keeps them readable.
    if (on && !s.record)
        s.recordings.clear();
    s.record = on;
}

// Also works after the filter is deleted, and gives an empty result for an unknown handle. The
// state lock is released before the recording's own lock is taken, so a long copy does not block
// other calls.
std::vector<unsigned char> deliveredBytes(int filterHandle)
{
    State& s = st();
    std::shared_ptr<Recording> rec;
    {
        std::lock_guard<std::mutex> lk(s.m);
        auto it = s.recordings.find(filterHandle);
        if (it == s.recordings.end())
            return {};
        rec = it->second;
    }
    std::lock_guard<std::mutex> lk(rec->m);
    return rec->bytes;
}

} // namespace simtuner
