#include "cli/core/arguments.h"

#include <QMap>
#include <cmath>
#include <functional>

#include "spectrum/core/rfscanlogic.h"
#include "tuner/core/standards.h"

namespace cli {

namespace {

// The options each command takes; --help goes with every one.
const QMap<Command, QStringList>& optionsOf()
{
    static const QMap<Command, QStringList> table{
        {Command::Devices, {"json"}},
        {Command::Scan, {"device", "start", "stop", "step", "std", "passes", "csv", "log"}},
        {Command::AirScan, {"device", "start", "stop", "step", "bandwidth", "std"}},
        {Command::Report,
         {"device", "freq", "bandwidth", "symbol-rate", "std", "plp", "delay", "duration", "min-snr",
          "max-ber", "json"}},
    };
    return table;
}

const QStringList kFlags{"json"}; // options without a value

// Numbers are read with a dot whatever the locale: QString's conversions do not follow it.
bool toReal(const QString& text, double* out)
{
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(v))
        return false;
    *out = v;
    return true;
}

bool toWhole(const QString& text, int* out)
{
    bool ok = false;
    const int v = text.trimmed().toInt(&ok, 10);
    if (!ok)
        return false;
    *out = v;
    return true;
}

QString range(double lo, double hi)
{
    return QStringLiteral("%1 to %2").arg(QString::number(lo, 'g', 10), QString::number(hi, 'g', 10));
}

class Reader
{
public:
    QString error;

    void real(const QString& name, const QString& text, double lo, double hi, double* out)
    {
        double v = 0;
        if (!toReal(text, &v))
            fail(QStringLiteral("--%1: '%2' is not a number").arg(name, text));
        else if (v < lo || v > hi)
            fail(QStringLiteral("--%1: %2 is outside %3").arg(name, text, range(lo, hi)));
        else
            *out = v;
    }

    void whole(const QString& name, const QString& text, int lo, int hi, int* out)
    {
        int v = 0;
        if (!toWhole(text, &v))
            fail(QStringLiteral("--%1: '%2' is not a whole number").arg(name, text));
        else if (v < lo || v > hi)
            fail(QStringLiteral("--%1: %2 is outside %3").arg(name, text, range(lo, hi)));
        else
            *out = v;
    }

    void standard(const QString& text, int* out)
    {
        const QString upper = text.trimmed().toUpper();
        if (upper == QLatin1String("AUTO") || upper == QLatin1String("?")) {
            *out = 0;
            return;
        }
        const int code = standards::codeOfListName(upper.toLatin1().constData());
        if (code < 0) {
            QStringList names{"auto"};
            standards::forEachOffered([&names](int, const char* name) { names.append(QLatin1String(name)); });
            fail(QStringLiteral("--std: unknown standard '%1' (one of %2)").arg(text, names.join(", ")));
            return;
        }
        *out = code;
    }

    void fail(const QString& why)
    {
        if (error.isEmpty())
            error = why;
    }
};

Command commandOf(const QString& word, bool* known)
{
    *known = true;
    if (word == QLatin1String("devices"))
        return Command::Devices;
    if (word == QLatin1String("scan"))
        return Command::Scan;
    if (word == QLatin1String("airscan"))
        return Command::AirScan;
    if (word == QLatin1String("report"))
        return Command::Report;
    if (word == QLatin1String("help") || word == QLatin1String("--help") || word == QLatin1String("-h"))
        return Command::Help;
    *known = false;
    return Command::Help;
}

// kHz as the tuner takes them, from MHz as typed: 474.1 is 474100, not 474099.
uint32_t kHzOf(double mhz)
{
    return uint32_t(std::llround(mhz * 1000.0));
}

} // namespace

Parsed parse(const QStringList& arguments)
{
    Parsed parsed;
    Options& o = parsed.options;
    Reader r;
    if (arguments.isEmpty()) {
        parsed.error = QStringLiteral("no command given");
        return parsed;
    }
    bool known = false;
    o.command = commandOf(arguments.first(), &known);
    if (!known) {
        parsed.error = QStringLiteral("unknown command '%1'").arg(arguments.first());
        return parsed;
    }
    // --help anywhere asks for the manual, whatever else the line holds.
    if (o.command == Command::Help || arguments.contains(QStringLiteral("--help")) ||
        arguments.contains(QStringLiteral("-h"))) {
        o.command = Command::Help;
        return parsed;
    }

    const QStringList allowed = optionsOf().value(o.command);
    double airStart = 470, airStop = 862, airStep = 4, airBandwidth = 8;
    double freq = 474;
    bool freqGiven = false;
    for (int i = 1; i < arguments.size() && r.error.isEmpty(); ++i) {
        const QString arg = arguments[i];
        if (!arg.startsWith(QLatin1String("--")) || arg.size() == 2) {
            r.fail(QStringLiteral("unexpected argument '%1'").arg(arg));
            break;
        }
        QString name = arg.mid(2);
        QString value;
        bool hasValue = false;
        const int eq = name.indexOf(QLatin1Char('='));
        if (eq >= 0) {
            value = name.mid(eq + 1);
            name = name.left(eq);
            hasValue = true;
        }
        if (!allowed.contains(name)) {
            r.fail(QStringLiteral("%1 takes no option --%2").arg(arguments.first(), name));
            break;
        }
        if (kFlags.contains(name)) {
            if (hasValue) {
                r.fail(QStringLiteral("--%1 takes no value").arg(name));
                break;
            }
        } else if (!hasValue) {
            if (i + 1 >= arguments.size()) {
                r.fail(QStringLiteral("--%1 needs a value").arg(name));
                break;
            }
            value = arguments[++i];
        }

        if (name == QLatin1String("json")) {
            o.json = true;
        } else if (name == QLatin1String("device")) {
            r.whole(name, value, -1, 1 << 30, &o.device);
        } else if (name == QLatin1String("std")) {
            r.standard(value, &o.standard);
        } else if (o.command == Command::Scan) {
            if (name == QLatin1String("start")) {
                r.whole(name, value, 48, 1000, &o.startMHz);
            } else if (name == QLatin1String("stop")) {
                r.whole(name, value, 48, 1000, &o.stopMHz);
            } else if (name == QLatin1String("step")) {
                r.real(name, value, 0.1, 10, &o.stepMHz);
            } else if (name == QLatin1String("passes")) {
                r.whole(name, value, 0, 1000000, &o.passes);
            } else if (name == QLatin1String("csv")) {
                o.csvFile = value;
            } else if (name == QLatin1String("log")) {
                o.logFile = value;
            }
            if (value.isEmpty() && (name == QLatin1String("csv") || name == QLatin1String("log")))
                r.fail(QStringLiteral("--%1 needs a file name").arg(name));
        } else if (o.command == Command::AirScan) {
            if (name == QLatin1String("start"))
                r.real(name, value, 10, 1000, &airStart);
            else if (name == QLatin1String("stop"))
                r.real(name, value, 10, 1000, &airStop);
            else if (name == QLatin1String("step"))
                r.real(name, value, 0.5, 10, &airStep);
            else if (name == QLatin1String("bandwidth"))
                r.real(name, value, 1, 10, &airBandwidth);
        } else if (o.command == Command::Report) {
            if (name == QLatin1String("freq")) {
                r.real(name, value, 10, 1000, &freq);
                freqGiven = true;
            } else if (name == QLatin1String("bandwidth")) {
                int mhz = 8;
                r.whole(name, value, 5, 8, &mhz);
                o.tune.bandwidthKHz = mhz * 1000;
            } else if (name == QLatin1String("symbol-rate")) {
                int ks = 6900;
                r.whole(name, value, 3000, 7000, &ks);
                o.tune.symbolRate = ks * 1000;
            } else if (name == QLatin1String("plp")) {
                if (value.trimmed().compare(QLatin1String("auto"), Qt::CaseInsensitive) == 0)
                    o.tune.plp = -1;
                else
                    r.whole(name, value, -1, 255, &o.tune.plp);
            } else if (name == QLatin1String("delay")) {
                r.whole(name, value, 0, 60000, &o.tune.settleMs);
            } else if (name == QLatin1String("duration")) {
                r.whole(name, value, 0, 31 * 24 * 3600, &o.durationS);
            } else if (name == QLatin1String("min-snr")) {
                r.real(name, value, -100, 100, &o.minSnr);
                o.hasMinSnr = true;
            } else if (name == QLatin1String("max-ber")) {
                r.real(name, value, 0, 1, &o.maxBer);
                o.hasMaxBer = true;
            }
        }
    }
    if (!r.error.isEmpty()) {
        parsed.error = r.error;
        return parsed;
    }

    // The same refusals as the window's, on one line.
    QString refusal;
    if (o.command == Command::Scan) {
        refusal = rfscan::rangeRefusal(uint32_t(o.startMHz) * 1000u, uint32_t(o.stopMHz) * 1000u);
    } else if (o.command == Command::AirScan) {
        o.air.startKHz = kHzOf(airStart);
        o.air.stopKHz = kHzOf(airStop);
        o.air.stepKHz = kHzOf(airStep);
        o.air.bandwidthKHz = kHzOf(airBandwidth);
        o.air.standard = o.standard;
        refusal = rfscan::rangeRefusal(o.air.startKHz, o.air.stopKHz);
    } else if (o.command == Command::Report) {
        if (!freqGiven)
            refusal = QStringLiteral("report needs --freq");
        o.tune.frequencyKHz = int(kHzOf(freq));
        o.tune.standard = STD_TYPE(o.standard);
    }
    if (!refusal.isEmpty())
        parsed.error = refusal.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return parsed;
}

QString usage()
{
    return QStringLiteral(
        "usage: veltra2-cli devices [--json]\n"
        "       veltra2-cli scan [--start MHz] [--stop MHz] [--step MHz] [--std STD] [--passes N]\n"
        "                        [--csv FILE] [--log FILE] [--device N]\n"
        "       veltra2-cli airscan [--start MHz] [--stop MHz] [--step MHz] [--bandwidth MHz] [--std STD]\n"
        "                           [--device N]\n"
        "       veltra2-cli report --freq MHz [--bandwidth MHz] [--symbol-rate kS/s] [--std STD] [--plp ID]\n"
        "                          [--delay ms] [--duration s] [--min-snr dB] [--max-ber BER] [--json]\n"
        "                          [--device N]\n"
        "       veltra2-cli --help\n");
}

QString help()
{
    // Raw, so that the layout below is the layout printed.
    static const char* const manual = R"(
Measures with the tuner without a display. Frequencies are in MHz, numbers take a dot.

Commands:
  devices   the tuner devices: library index, name and capabilities
  scan      RF level sweep from --start (470) up to, not including, --stop (862), whole MHz
            from 48 to 1000 and at least 10 MHz apart, in --step (1, 0.1 to 10) MHz, --passes
            times (1; 0: until Ctrl+C). Each finished pass is a CSV with max and min hold, on
            standard output or in --csv FILE (several passes: FILE_0001.csv, ...); --log FILE
            appends one line per pass (date, time, Hz low, Hz high, Hz step, samples, levels)
  airscan   blind search of --start (470) to --stop (862) MHz (10 to 1000) in --step (4, 0.5
            to 10) MHz for carriers of --bandwidth (8, 1 to 10) MHz; one JSON line per carrier
            as it is found, then a summary
  report    tunes --freq (10 to 1000) MHz with --bandwidth (8, 5 to 8) MHz, --symbol-rate
            (6900, 3000 to 7000) kS/s and --plp (auto, -1 to 255), waits --delay (200) ms and
            prints the signal report; with --duration S, JSON lines: the report, a sample every
            second, a summary. --min-snr and --max-ber set the alarm thresholds

Options of the measuring commands:
  --device N   library index from 'devices' (-1: the default device, the default)
  --std STD    auto, DVB-T, DVB-T2, DVB-C, DVB-C2, ATSC, J83B, ISDB-T, ISDB-C (auto)

RF levels are in the unit of "StreamReader.ini" in the working folder. Progress goes to
standard error when it is a terminal. Ctrl+C stops the tuner and keeps what was finished.

Exit status:
  0    done
  1    an output file could not be written
  2    bad arguments
  3    the tuner library failed (its message on standard error) or lacks the capability
  4    report: the carrier did not lock, or its SNR fell below --min-snr or its BER rose
       above --max-ber
  130  interrupted by Ctrl+C or SIGTERM
)";
    return usage() + QString::fromUtf8(manual);
}

} // namespace cli
