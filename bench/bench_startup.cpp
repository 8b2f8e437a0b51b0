// Start-up of the program against a bare Qt 5 + Qwt window (bench/bare): the time from exec to
// the first idle of the event loop after the first paint, and the resident size then, each the
// median of 20 starts taken in turns, offscreen, on the simulated tuner without latencies; both
// programs on one CPU, the one the benchmark starts on.
// Prints "name: value unit" lines.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <sched.h>
#include <spawn.h>
#include <sys/wait.h>
#include <vector>

extern char** environ;

namespace {

struct Start
{
    double ms = 0;
    double rssMiB = 0;
    bool ok = false;
};

long long monotonicNs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (long long)now.tv_sec * 1000000000LL + now.tv_nsec;
}

Start startOnce(const QString& program, const QString& workFolder, const QString& probeFile)
{
    Start s;
    QFile::remove(probeFile);
    std::vector<QByteArray> env = {"QT_QPA_PLATFORM=offscreen", "VELTRA_SIM_LATENCY_SCALE=0",
                                   "VELTRA2_STARTUP_PROBE=" + QFile::encodeName(probeFile)};
    for (char** e = environ; *e; ++e) {
        const QByteArray v(*e);
        if (!v.startsWith("QT_QPA_PLATFORM=") && !v.startsWith("VELTRA_SIM_LATENCY_SCALE=") &&
            !v.startsWith("VELTRA2_STARTUP_PROBE=") && !v.startsWith("DISPLAY="))
            env.push_back(v);
    }
    std::vector<char*> envp;
    for (QByteArray& v : env)
        envp.push_back(v.data());
    envp.push_back(nullptr);
    const QByteArray path = QFile::encodeName(program);
    char* argv[] = {const_cast<char*>(path.constData()), nullptr};
    if (!QDir::setCurrent(workFolder))
        return s;
    pid_t pid = 0;
    const long long t0 = monotonicNs();
    // The programs' own messages are not the benchmark's output.
    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init(&quiet);
    posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
    const int spawned = posix_spawn(&pid, path.constData(), &quiet, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&quiet);
    if (spawned != 0)
        return s;
    int status = 0;
    waitpid(pid, &status, 0);
    QFile f(probeFile);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || !f.open(QIODevice::ReadOnly))
        return s;
    const QList<QByteArray> fields = f.readAll().trimmed().split(' ');
    if (fields.size() != 2)
        return s;
    s.ms = (fields[0].toLongLong() - t0) / 1e6;
    s.rssMiB = fields[1].toLong() / 1024.0;
    s.ok = s.ms > 0;
    return s;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // The CPUs of a shared host differ in speed (by half, seen here), and the scheduler's turn of
    // CPUs can fall in step with the programs' turns, so that one program runs on the slow ones
    // only: both run on the one this benchmark starts on (a program keeps its parent's CPUs).
    const int cpu = sched_getcpu();
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(cpu, &one);
    if (cpu < 0 || sched_setaffinity(0, sizeof one, &one) != 0) {
        std::fprintf(stderr, "bench_startup: cannot keep to one CPU\n");
        return 1;
    }
    const QString bin = QCoreApplication::applicationDirPath();
    const QString program = bin + QStringLiteral("/Veltra2");
    const QString bare = bin + QStringLiteral("/bare_qwt_window");
    QTemporaryDir work;
    QTemporaryDir bareWork;
    if (!work.isValid() || !bareWork.isValid()) {
        std::fprintf(stderr, "bench_startup: cannot make a working folder\n");
        return 1;
    }
    const QString probe = work.filePath(QStringLiteral("probe.txt"));
    // A first start each, not counted: the program makes its settings as a user's first start
    // does, and both are in the page cache.
    if (!startOnce(program, work.path(), probe).ok || !startOnce(bare, bareWork.path(), probe).ok) {
        std::fprintf(stderr, "bench_startup: %s or %s did not reach its first idle\n", qPrintable(program),
                     qPrintable(bare));
        return 1;
    }
    std::vector<double> ms, rss, bareMs, bareRss;
    for (int i = 0; i < 20; ++i) {
        const Start a = startOnce(program, work.path(), probe);
        const Start b = startOnce(bare, bareWork.path(), probe);
        if (!a.ok || !b.ok) {
            std::fprintf(stderr, "bench_startup: start %d did not reach its first idle\n", i + 1);
            return 1;
        }
        ms.push_back(a.ms);
        rss.push_back(a.rssMiB);
        bareMs.push_back(b.ms);
        bareRss.push_back(b.rssMiB);
    }
    const double m = median(ms), bm = median(bareMs), r = median(rss), br = median(bareRss);
    std::printf("startup.ratio: %.3f\n", m / bm);
    std::printf("startup.rss_ratio: %.3f\n", r / br);
    std::fprintf(stderr,
                 "bench_startup: exec to first idle after the first paint, median of 20, offscreen, both on CPU %d: Veltra2 "
                 "%.1f ms (%.1f..%.1f), bare Qt+Qwt %.1f ms (%.1f..%.1f); resident %.1f MiB against %.1f MiB\n",
                 cpu, m, *std::min_element(ms.begin(), ms.end()), *std::max_element(ms.begin(), ms.end()), bm,
                 *std::min_element(bareMs.begin(), bareMs.end()), *std::max_element(bareMs.begin(), bareMs.end()),
                 r, br);
    return 0;
}
