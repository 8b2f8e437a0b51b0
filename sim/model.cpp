#include "model.h"

#include <QString>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <map>

namespace sim {

namespace {

constexpr double kPi = 3.14159265358979323846;

const char* const kBuiltin =
    R"(# Built-in band: a mid-sized European city. Rooftop antenna and cable share one input,
# as on a test bench with a combiner.
floor level=-95 spread=1.0

device name="SimTuner T2/C2 Pro" caps=0x05894008 type=3
device name="SimTuner C Basic" caps=0x00094008 type=2

# FM broadcasting, 87.5-108 MHz: energy that no standard decodes.
energy freq=87600 width=180 level=-63 shape=fm
energy freq=88400 width=180 level=-52 shape=fm
energy freq=89000 width=180 level=-71 shape=fm
energy freq=89700 width=180 level=-58 shape=fm
energy freq=90500 width=180 level=-47 shape=fm
energy freq=91300 width=180 level=-66 shape=fm
energy freq=92100 width=180 level=-55 shape=fm
energy freq=92800 width=180 level=-73 shape=fm
energy freq=93600 width=180 level=-49 shape=fm
energy freq=94300 width=180 level=-62 shape=fm
energy freq=95100 width=180 level=-57 shape=fm
energy freq=95800 width=180 level=-69 shape=fm
energy freq=96500 width=180 level=-45 shape=fm
energy freq=97300 width=180 level=-60 shape=fm
energy freq=98200 width=180 level=-53 shape=fm
energy freq=99000 width=180 level=-67 shape=fm
energy freq=99800 width=180 level=-50 shape=fm
energy freq=100600 width=180 level=-64 shape=fm
energy freq=101400 width=180 level=-56 shape=fm
energy freq=102300 width=180 level=-70 shape=fm
energy freq=103100 width=180 level=-48 shape=fm
energy freq=104000 width=180 level=-61 shape=fm
energy freq=104800 width=180 level=-54 shape=fm
energy freq=105600 width=180 level=-68 shape=fm
energy freq=106400 width=180 level=-51 shape=fm
energy freq=107200 width=180 level=-65 shape=fm
energy freq=107900 width=180 level=-59 shape=fm

# Cable segment: DVB-C, 6900 kS/s, 8 MHz raster.
carrier freq=114000 std=DVB-C mod=256QAM sr=6900000 level=-47.5 snr=34.5 tsid=0x0401 onid=0x0085 provider="Kabel Mitte" tv="Stadtkanal|Regio Nord|Kino Classic|Doku Welt|Familie TV" radio="Radio Mitte|Klassik Eins"
carrier freq=122000 std=DVB-C mod=256QAM sr=6900000 level=-48.2 snr=34.1 tsid=0x0402 onid=0x0085 provider="Kabel Mitte" tv="Sport Arena|Motor TV|Wetter Live|Reise Kanal|Info Kompakt"
carrier freq=130000 std=DVB-C mod=64QAM sr=6900000 level=-50.1 snr=31.2 tsid=0x0403 onid=0x0085 provider="Kabel Mitte" tv="Musik Live|Jugend Eins|Serien Box|Kochen TV"
carrier freq=138000 std=DVB-C mod=256QAM sr=6900000 level=-47.9 snr=34.8 tsid=0x0404 onid=0x0085 provider="Kabel Mitte" tv="Nachrichten 24|Wirtschaft TV|Parlament|Kultur Plus|Welt Doku"
carrier freq=146000 std=DVB-C mod=256QAM sr=6900000 level=-49.0 snr=33.6 tsid=0x0405 onid=0x0085 provider="Kabel Mitte" tv="Film Eins|Film Zwei|Krimi Kanal|Western TV" radio="Jazz Radio|Rock Welle"
carrier freq=154000 std=DVB-C mod=64QAM sr=6900000 level=-51.3 snr=30.4 tsid=0x0406 onid=0x0085 provider="Kabel Mitte" tv="Shopping 1|Shopping 2|Tele Markt|Auktion TV"
carrier freq=162000 std=DVB-C mod=256QAM sr=6900000 level=-48.6 snr=33.9 tsid=0x0407 onid=0x0085 provider="Kabel Mitte" tv="Kinder Kanal|Zeichentrick|Wissen TV|Natur Kanal|Tier Welt"
carrier freq=282000 std=DVB-C mod=256QAM sr=6900000 level=-50.5 snr=33.0 tsid=0x0408 onid=0x0085 provider="Kabel Mitte" tv="Europa Eins|Europa Zwei|Nachbar TV|Grenzland" radio="Radio Europa"
carrier freq=290000 std=DVB-C mod=256QAM sr=6900000 level=-50.9 snr=32.7 tsid=0x0409 onid=0x0085 provider="Kabel Mitte" tv="Golf TV|Tennis Kanal|Fussball Plus|Eis Sport|Rad Sport"
carrier freq=298000 std=DVB-C mod=64QAM sr=6900000 level=-52.2 snr=30.1 tsid=0x040A onid=0x0085 provider="Kabel Mitte" tv="Lokal Sued|Lokal West|Lokal Ost"
carrier freq=306000 std=DVB-C mod=256QAM sr=6900000 level=-51.0 snr=32.5 tsid=0x040B onid=0x0085 provider="Kabel Mitte" tv="Spiel Kanal|Technik TV|Auto Welt|Garten TV" radio="Schlager Radio|Pop Eins"

# DAB blocks in VHF band III (5C, 5D, 8D, 11D, 12C).
energy freq=178352 width=1536 level=-58 shape=ofdm
energy freq=180064 width=1536 level=-62 shape=ofdm
energy freq=197648 width=1536 level=-69 shape=ofdm
energy freq=222064 width=1536 level=-56 shape=ofdm
energy freq=227360 width=1536 level=-64 shape=ofdm

# UHF terrestrial, 8 MHz channels (centre = 306 + 8 * channel MHz).
# Channel 21, DVB-T with the +167 kHz offset.
carrier freq=474167 std=DVB-T mod=64QAM fec=2/3 fft=8K gi=1/8 level=-45 snr=24.6 cell=0x1011 tsid=0x1001 onid=0x20FA provider="Sendenetz" echo="1800:-14" tv="RTV Eins|RTV Zwei|RTV Drei" radio="Info Radio"
# Channel 23, DVB-T2 single PLP, SFN with two neighbours.
carrier freq=490000 std=DVB-T2 mod=256QAM fec=2/3 fft=32K bwext=1 gi=19/256 pilot=PP4 level=-52 snr=27.5 cell=0x2101 net=0x3001 tsid=0x2001 onid=0x20FA provider="Sendenetz" echo="12500:-9,47000:-18" tv="Erstes|Zweites|Nord Regional|Sport Plus|Kinderwelt|Arte Mitte"
# Channel 25, DVB-T2 with three PLPs and a strong 28 us echo.
carrier freq=506000 std=DVB-T2 fft=32K bwext=1 gi=19/256 pilot=PP4 level=-55 snr=26.1 cell=0x2102 net=0x3001 tsid=0x2002 onid=0x20FA provider="Sendenetz" echo="28000:-6" t2ver=1.3.1
plp id=0 mod=256QAM fec=3/4 bitrate=24100000 tv="Drittes|Phoenix Mitte|Info Eins|Doku Zwei"
plp id=1 mod=64QAM fec=2/3 bitrate=7200000 tv="Lokal TV|Stadt Info"
plp id=2 mod=QPSK fec=1/2 bitrate=1100000 radio="Welle Eins|Klassik Zwei|Kultur Radio"
# Channel 28, hierarchical DVB-T: HP and LP streams.
carrier freq=530000 std=DVB-T mod=64QAM fft=8K gi=1/4 hier=a1 level=-61 snr=21.3 cell=0x1012 tsid=0x1002 onid=0x20FA provider="Sendenetz" echo="6200:-12"
plp id=0 fec=1/2 tv="Mobil Eins|Mobil News"
plp id=1 fec=3/4 tv="RTV Vier|RTV Fuenf|RTV Sechs"
# Channel 32, DVB-T2 MISO.
carrier freq=562000 std=DVB-T2 mod=256QAM fec=3/5 fft=32K bwext=1 gi=1/128 pilot=PP7 s1=MISO level=-49 snr=30.2 cell=0x2103 net=0x3001 tsid=0x2003 onid=0x20FA provider="Medien Digital" echo="3400:-16" tv="Film Premiere|Serien Premiere|Sport Premiere|Doku Premiere|Kinder Premiere|Musik Premiere"
# Channel 37, weak DVB-T with a pre-echo and a long echo, -166 kHz offset.
carrier freq=601834 std=DVB-T mod=16QAM fec=2/3 fft=8K gi=1/4 level=-68 snr=19.5 cell=0x1013 tsid=0x1003 onid=0x20FA provider="Sendenetz" echo="-2500:-17,95000:-11" tv="Bildung TV|Landtag Live" radio="Radio Sued"
# Channel 40, DVB-T2 with PLPs 3 and 7.
carrier freq=626000 std=DVB-T2 fft=16K bwext=1 gi=1/8 pilot=PP2 level=-58 snr=24.0 cell=0x2104 net=0x3001 tsid=0x2004 onid=0x20FA provider="Medien Digital" echo="9000:-13" t2ver=1.3.1
plp id=3 mod=64QAM fec=3/4 bitrate=18500000 tv="Shop Eins|Glaube TV|Reise Live"
plp id=7 mod=16QAM fec=1/2 bitrate=5200000 tv="Sprachen TV"
# Channel 42, DVB-T2.
carrier freq=642000 std=DVB-T2 mod=256QAM fec=2/3 fft=32K bwext=1 gi=19/256 pilot=PP4 level=-64 snr=22.8 cell=0x2105 net=0x3001 tsid=0x2005 onid=0x20FA provider="Medien Digital" echo="21000:-10" tv="Comedy Kanal|Action Kanal|Heimat TV|Quiz TV|Retro TV"
# Channel 45, distant DVB-T.
carrier freq=666000 std=DVB-T mod=64QAM fec=3/4 fft=8K gi=1/8 level=-72 snr=18.2 cell=0x1021 tsid=0x1004 onid=0x20FA provider="Nachbarsender" echo="4100:-8" tv="Grenz TV|Nachbar Eins|Nachbar Zwei"
# Channel 48, DVB-T2.
carrier freq=690000 std=DVB-T2 mod=256QAM fec=2/3 fft=32K bwext=1 gi=19/256 pilot=PP4 level=-50 snr=31.0 cell=0x2106 net=0x3001 tsid=0x2006 onid=0x20FA provider="Sendenetz" echo="12500:-11" tv="Regional West|Regional Ost|Wissen HD|Bundestag TV|Musik Eins|Kultur Eins"

# LTE 800 downlink blocks just above the broadcast band.
energy freq=796000 width=9000 level=-61 shape=ofdm
energy freq=806000 width=9000 level=-57 shape=ofdm
energy freq=816000 width=9000 level=-66 shape=ofdm
)";

struct Names
{
    const char* name;
    int value;
};

const Names kStandards[] = {{"DVB-T", 6}, {"DVB-T2", 7}, {"DVB-C", 8},   {"DVB-C2", 9},
                            {"ATSC", 10}, {"J83B", 11},  {"ISDB-T", 12}, {"ISDB-C", 13}};
const Names kModulations[] = {{"QPSK", 1},    {"8VSB", 16},    {"16VSB", 17},  {"16QAM", 18},
                              {"32QAM", 19},  {"64QAM", 20},   {"128QAM", 21}, {"256QAM", 22},
                              {"512QAM", 23}, {"1024QAM", 24}, {"4096QAM", 25}};
const Names kCodeRates[] = {{"1/2", 1},  {"2/3", 2},  {"3/4", 3}, {"4/5", 4},  {"5/6", 5},
                            {"6/7", 6},  {"7/8", 7},  {"8/9", 8}, {"9/10", 9}, {"1/4", 10},
                            {"1/3", 11}, {"2/5", 12}, {"3/5", 13}};
const Names kFft[] = {{"1K", 1}, {"2K", 2}, {"4K", 3}, {"8K", 4}, {"16K", 5}, {"32K", 6}};
const Names kGuards[] = {{"1/32", 1},  {"1/16", 2},   {"1/8", 3},   {"1/4", 4},
                         {"1/128", 5}, {"19/128", 6}, {"19/256", 7}};
const Names kHierarchy[] = {{"none", 0}, {"a1", 1}, {"a2", 2}, {"a4", 3}};
const Names kPilots[] = {{"PP1", 0}, {"PP2", 1}, {"PP3", 2}, {"PP4", 3},
                         {"PP5", 4}, {"PP6", 5}, {"PP7", 6}, {"PP8", 7}};
const Names kS1[] = {{"SISO", 0}, {"MISO", 1}};
const Names kPayload[] = {{"GFPS", 0}, {"GSC", 1}, {"GSE", 2}, {"TS", 3}};
const Names kFrame[] = {{"short", 0}, {"long", 1}};
const Names kT2Mode[] = {{"base", 0}, {"lite", 1}};
const Names kT2Version[] = {{"1.1.1", 0}, {"1.2.1", 1}, {"1.3.1", 2}};
const Names kInversion[] = {{"auto", 0}, {"normal", 1}, {"inverted", 2}};
const Names kBool[] = {{"no", 0}, {"yes", 1}, {"off", 0}, {"on", 1}};

double codeRateValue(int code)
{
    static const double v[] = {0,       1.0 / 2, 2.0 / 3,  3.0 / 4, 4.0 / 5, 5.0 / 6, 6.0 / 7,
                               7.0 / 8, 8.0 / 9, 9.0 / 10, 1.0 / 4, 1.0 / 3, 2.0 / 5, 3.0 / 5};
    return code >= 1 && code <= 13 ? v[code] : 2.0 / 3;
}

double guardFraction(int code)
{
    static const double v[] = {0.25, 1.0 / 32, 1.0 / 16, 1.0 / 8, 1.0 / 4, 1.0 / 128, 19.0 / 128, 19.0 / 256};
    return code >= 1 && code <= 7 ? v[code] : 0.25;
}

// One "key=value" token list of a line; values may be double-quoted.
struct Line
{
    std::string kind;
    std::vector<std::pair<std::string, std::string>> items;
};

bool splitLine(const std::string& raw, Line* out, std::string* why)
{
    out->kind.clear();
    out->items.clear();
    size_t i = 0;
    const size_t n = raw.size();
    auto skipSpace = [&] {
        while (i < n && (raw[i] == ' ' || raw[i] == '\t' || raw[i] == '\r'))
            ++i;
    };
    skipSpace();
    while (i < n && raw[i] != '#' && raw[i] != ' ' && raw[i] != '\t' && raw[i] != '\r')
        out->kind += raw[i++];
    for (;;) {
        skipSpace();
        if (i >= n || raw[i] == '#')
            return true;
        std::string key;
        while (i < n && raw[i] != '=' && raw[i] != ' ' && raw[i] != '\t' && raw[i] != '#')
            key += raw[i++];
        if (i >= n || raw[i] != '=') {
            *why = "key '" + key + "': expected key=value";
            return false;
        }
        ++i;
        std::string value;
        if (i < n && raw[i] == '"') {
            ++i;
            while (i < n && raw[i] != '"')
                value += raw[i++];
            if (i >= n) {
                *why = "key '" + key + "': unterminated quote";
                return false;
            }
            ++i;
        } else {
            while (i < n && raw[i] != ' ' && raw[i] != '\t' && raw[i] != '#' && raw[i] != '\r')
                value += raw[i++];
        }
        out->items.emplace_back(key, value);
    }
}

class Parser
{
public:
    Parser(const std::string& source, int line) : src(source), lineNo(line) {}

    std::string error;

    bool fail(const std::string& key, const std::string& why)
    {
        if (error.empty())
            error = src + ":" + std::to_string(lineNo) + ": key '" + key + "': " + why;
        return false;
    }

    bool toDouble(const std::string& key, const std::string& v, double* out)
    {
        bool ok = false;
        double d = QString::fromStdString(v).toDouble(&ok);
        if (!ok || !std::isfinite(d))
            return fail(key, "not a number: '" + v + "'");
        *out = d;
        return true;
    }

    bool toInt(const std::string& key, const std::string& v, long long lo, long long hi, long long* out)
    {
        bool ok = false;
        long long x = QString::fromStdString(v).toLongLong(&ok, 0);
        if (!ok)
            return fail(key, "not an integer: '" + v + "'");
        if (x < lo || x > hi)
            return fail(key, "out of range " + std::to_string(lo) + ".." + std::to_string(hi) + ": " + v);
        *out = x;
        return true;
    }

    template <size_t N>
    bool toEnum(const std::string& key, const std::string& v, const Names (&table)[N], int lo, int hi,
                int* out)
    {
        for (const Names& e : table) {
            if (QString::fromStdString(v).compare(QLatin1String(e.name), Qt::CaseInsensitive) == 0) {
                *out = e.value;
                return true;
            }
        }
        bool ok = false;
        int x = QString::fromStdString(v).toInt(&ok, 0);
        if (ok && x >= lo && x <= hi) {
            *out = x;
            return true;
        }
        std::string names;
        for (const Names& e : table)
            names += std::string(names.empty() ? "" : ", ") + e.name;
        return fail(key, "unknown value '" + v + "' (one of " + names + " or a code)");
    }

    bool toServices(const std::string& v, bool radio, std::vector<Service>* out)
    {
        const QStringList names = QString::fromStdString(v).split('|');
        for (const QString& raw : names) {
            const QString name = raw.trimmed();
            if (name.isEmpty())
                return fail(radio ? "radio" : "tv", "empty service name");
            if (name.toUtf8().size() > 60)
                return fail(radio ? "radio" : "tv", "service name longer than 60 bytes");
            out->push_back(Service{name.toStdString(), radio});
        }
        return true;
    }

    bool toEchoes(const std::string& v, std::vector<Echo>* out)
    {
        const QStringList parts = QString::fromStdString(v).split(',', Qt::SkipEmptyParts);
        for (const QString& p : parts) {
            const QStringList dv = p.split(':');
            bool ok1 = false, ok2 = false;
            Echo e;
            if (dv.size() == 2) {
                e.delayNs = dv[0].trimmed().toDouble(&ok1);
                e.relDb = dv[1].trimmed().toDouble(&ok2);
            }
            if (!ok1 || !ok2)
                return fail("echo", "expected delay_ns:relative_dB, got '" + p.toStdString() + "'");
            if (std::fabs(e.delayNs) > 2000000 || e.relDb > 0 || e.relDb < -60)
                return fail("echo", "delay within +-2 ms and relative power -60..0 dB expected");
            out->push_back(e);
        }
        return true;
    }

private:
    std::string src;
    int lineNo;
};

void applyStandardDefaults(Carrier& c)
{
    switch (c.standard) {
    case 6: // DVB-T
        c.channelKHz = 8000, c.fftMode = 4, c.guard = 4, c.modulation = 20, c.codeRate = 2;
        break;
    case 7: // DVB-T2
        c.channelKHz = 8000, c.fftMode = 6, c.fftExtended = true, c.guard = 7, c.pilot = 3;
        c.modulation = 22, c.codeRate = 2;
        break;
    case 9: // DVB-C2
        c.channelKHz = 8000, c.fftMode = 3, c.guard = 5, c.modulation = 24, c.codeRate = 2;
        break;
    case 12: // ISDB-T
        c.channelKHz = 6000, c.fftMode = 4, c.guard = 3, c.modulation = 20, c.codeRate = 3;
        break;
    case 8: // DVB-C
        c.channelKHz = 8000, c.symbolRate = 6900000, c.rolloff = 0.15, c.modulation = 22;
        break;
    case 11: // J83B
        c.channelKHz = 6000, c.symbolRate = 5360537, c.rolloff = 0.12, c.modulation = 22;
        break;
    case 13: // ISDB-C
        c.channelKHz = 6000, c.symbolRate = 5274000, c.rolloff = 0.13, c.modulation = 20;
        break;
    case 10: // ATSC
        c.channelKHz = 6000, c.symbolRate = 10762238, c.rolloff = 0.115, c.modulation = 16;
        break;
    default:
        break;
    }
}

// Error rates from the margin over the decoding threshold.
void defaultErrorRates(Carrier& c, bool haveBer, bool havePreBer)
{
    const double margin = c.snrDb - requiredSnrDb(c, c.plps.front());
    if (!havePreBer)
        c.preBer = std::min(0.1, std::max(1e-7, std::pow(10.0, -2.0 - margin / 6.0)));
    if (!haveBer)
        c.ber = std::min(0.01, std::max(0.0, std::pow(10.0, -3.7 - margin * 0.5)));
}

} // namespace

double requiredSnrDb(const Carrier& c, const Plp& p)
{
    const int bits = std::max(2, bitsPerSymbol(p.modulation));
    const double rate = p.codeRate >= 1 && p.codeRate <= 13 ? codeRateValue(p.codeRate) : 1.0;
    double r = 2.9 * bits - 3.5 + 5.0 * rate;
    if (c.standard == 7 || c.standard == 9)
        r -= 3.0; // LDPC
    return r;
}

double Rng::gauss()
{
    // Irwin-Hall of four uniforms: cheap, bounded, close enough to normal for jitter.
    double s = uniform() + uniform() + uniform() + uniform();
    return (s - 2.0) * 1.7320508075688772;
}

bool isOfdmStandard(int standard)
{
    return standard == 6 || standard == 7 || standard == 9 || standard == 12;
}

bool Carrier::isOfdm() const
{
    return isOfdmStandard(standard);
}

int bitsPerSymbol(int modulation)
{
    switch (modulation) {
    case 1:
    case 5:
    case 6:
    case 9:
    case 11:
    case 15:
        return 2;
    case 2:
    case 7:
        return 3;
    case 3:
    case 8:
    case 16:
        return 4;
    case 4:
    case 17:
        return 5;
    case 10:
        return 1;
    case 18:
        return 4;
    case 19:
        return 5;
    case 20:
        return 6;
    case 21:
        return 7;
    case 22:
        return 8;
    case 23:
        return 9;
    case 24:
        return 10;
    case 25:
        return 12;
    default:
        return 0;
    }
}

OfdmGeometry ofdmGeometry(const Carrier& c)
{
    OfdmGeometry g;
    static const int nfft[] = {8192, 1024, 2048, 4096, 8192, 16384, 32768};
    const int mode = c.fftMode >= 1 && c.fftMode <= 6 ? c.fftMode : 4;
    double fs;
    if (c.standard == 12) {
        fs = 512.0 / 63.0 * 1e6 * (c.channelKHz ? c.channelKHz : 6000) / 6000.0;
        static const int k[] = {5617, 0, 1405, 2809, 5617, 5617, 5617};
        g.carriers = k[mode];
        if (!g.carriers)
            g.carriers = 1405;
    } else {
        fs = (c.channelKHz ? c.channelKHz : 8000) * 1000.0 * 8.0 / 7.0;
        static const int k[] = {6817, 853, 1705, 3409, 6817, 13633, 27265};
        static const int kExt[] = {6817, 853, 1705, 3409, 6913, 13921, 27841};
        g.carriers = c.fftExtended ? kExt[mode] : k[mode];
    }
    g.tuUs = nfft[mode] / fs * 1e6;
    g.spacingHz = 1e6 / g.tuUs;
    g.guardUs = g.tuUs * guardFraction(c.guard);
    return g;
}

uint32_t estimateBitrate(const Carrier& c, int modulation, int codeRate)
{
    const int bits = bitsPerSymbol(modulation);
    const double rate = codeRateValue(codeRate);
    double r = 0;
    switch (c.standard) {
    case 8:
    case 13:
        r = c.symbolRate * double(bits) * 188.0 / 204.0;
        break;
    case 11:
        r = c.symbolRate * double(bits) * 0.905;
        break;
    case 10:
        r = 19392658;
        break;
    case 6: {
        const OfdmGeometry g = ofdmGeometry(c);
        const double data = g.carriers * 6048.0 / 6817.0;
        int b = bits;
        if (c.hierarchy > 0) // HP carries 2 bits, LP the rest; plp id decides in the caller
            b = bits;
        r = data * b * rate * 188.0 / 204.0 / ((g.tuUs + g.guardUs) * 1e-6);
        break;
    }
    case 12: {
        const OfdmGeometry g = ofdmGeometry(c);
        const double data = g.carriers * 4992.0 / 5617.0;
        r = data * bits * rate * 188.0 / 204.0 / ((g.tuUs + g.guardUs) * 1e-6);
        break;
    }
    case 7:
    case 9: {
        const OfdmGeometry g = ofdmGeometry(c);
        r = g.carriers * bits * rate * 0.86 / ((g.tuUs + g.guardUs) * 1e-6);
        break;
    }
    default:
        break;
    }
    return uint32_t(std::max(0.0, std::min(r, 4.0e8)));
}

bool parseScenario(const std::string& text, const std::string& source, Scenario* out, std::string* error)
{
    Scenario s;
    bool devicesNone = false;
    bool devicesGiven = false;
    struct Pending
    {
        bool haveBer = false, havePreBer = false, haveWidth = false;
        uint32_t bitrate = 0; // of the implicit stream
        std::vector<Service> services;
        int line = 0;
    };
    std::vector<Carrier> carriers;

    std::vector<std::string> lines;
    {
        size_t start = 0;
        while (start <= text.size()) {
            size_t nl = text.find('\n', start);
            if (nl == std::string::npos) {
                lines.push_back(text.substr(start));
                break;
            }
            lines.push_back(text.substr(start, nl - start));
            start = nl + 1;
        }
    }

    std::vector<Pending> pendingFor; // per entry of carriers
    for (size_t li = 0; li < lines.size(); ++li) {
        const int lineNo = int(li) + 1;
        Parser ps(source, lineNo);
        Line ln;
        std::string why;
        if (!splitLine(lines[li], &ln, &why)) {
            *error = source + ":" + std::to_string(lineNo) + ": " + why;
            return false;
        }
        if (ln.kind.empty())
            continue;
        auto has = [&](const char* k) {
            for (auto& kv : ln.items)
                if (kv.first == k)
                    return true;
            return false;
        };

        if (ln.kind == "floor") {
            for (auto& kv : ln.items) {
                double d = 0;
                if (kv.first == "level") {
                    if (!ps.toDouble(kv.first, kv.second, &d))
                        break;
                    if (d < -140 || d > -20) {
                        ps.fail(kv.first, "noise floor -140..-20 dBm expected");
                        break;
                    }
                    s.floorDbm = d;
                } else if (kv.first == "spread") {
                    if (!ps.toDouble(kv.first, kv.second, &d))
                        break;
                    if (d < 0 || d > 10) {
                        ps.fail(kv.first, "spread 0..10 dB expected");
                        break;
                    }
                    s.floorSpreadDb = d;
                } else {
                    ps.fail(kv.first, "unknown key of 'floor'");
                    break;
                }
            }
        } else if (ln.kind == "no-devices") {
            if (!ln.items.empty())
                ps.fail(ln.items[0].first, "'no-devices' takes no keys");
            devicesNone = true;
        } else if (ln.kind == "device") {
            Device d;
            d.index = int(s.devices.size());
            bool haveName = false;
            for (auto& kv : ln.items) {
                long long x = 0;
                if (kv.first == "name") {
                    const QString n = QString::fromStdString(kv.second);
                    if (n.isEmpty() || n.size() > 64) {
                        ps.fail(kv.first, "name of 1..64 characters expected");
                        break;
                    }
                    d.name = n.toLatin1().toStdString();
                    haveName = true;
                } else if (kv.first == "caps") {
                    if (!ps.toInt(kv.first, kv.second, 0, 0xFFFFFFFFll, &x))
                        break;
                    d.caps = uint32_t(x);
                } else if (kv.first == "type") {
                    if (!ps.toInt(kv.first, kv.second, 0, 0x7FFFFFFF, &x))
                        break;
                    d.tunerType = int(x);
                } else if (kv.first == "index") {
                    if (!ps.toInt(kv.first, kv.second, 0, 0x7FFFFFFF, &x))
                        break;
                    d.index = int(x);
                } else {
                    ps.fail(kv.first, "unknown key of 'device'");
                    break;
                }
            }
            if (ps.error.empty() && !haveName)
                ps.fail("name", "missing");
            for (const Device& other : s.devices)
                if (ps.error.empty() && other.index == d.index)
                    ps.fail("index", "index " + std::to_string(d.index) + " used twice");
            s.devices.push_back(d);
            devicesGiven = true;
        } else if (ln.kind == "carrier" || ln.kind == "energy") {
            const bool energy = ln.kind == "energy";
            Carrier c;
            c.line = lineNo;
            Pending p;
            p.line = lineNo;
            // The standard decides the defaults, so read it first.
            for (auto& kv : ln.items)
                if (kv.first == "std" && !energy)
                    ps.toEnum(kv.first, kv.second, kStandards, 1, 14, &c.standard);
            if (ps.error.empty() && !energy && !has("std"))
                ps.fail("std", "missing");
            if (ps.error.empty() && !energy && c.standard != 0 && !isOfdmStandard(c.standard) &&
                c.standard != 8 && c.standard != 10 && c.standard != 11 && c.standard != 13)
                ps.fail("std", "not a terrestrial or cable standard");
            applyStandardDefaults(c);
            bool haveFreq = false, haveLevel = false, haveFec = false;
            double tmp = 0;
            long long x = 0;
            uint32_t bitrate = 0;
            for (auto& kv : ln.items) {
                if (!ps.error.empty())
                    break;
                const std::string& k = kv.first;
                const std::string& v = kv.second;
                if (k == "std" && !energy) {
                    continue;
                } else if (k == "freq") {
                    if (ps.toInt(k, v, 1000, 3000000, &x))
                        c.freqKHz = uint32_t(x), haveFreq = true;
                } else if (k == "width") {
                    if (ps.toInt(k, v, 10, 20000, &x))
                        c.widthKHz = uint32_t(x), p.haveWidth = true;
                } else if (k == "level") {
                    if (ps.toDouble(k, v, &tmp)) {
                        if (tmp < -120 || tmp > 0)
                            ps.fail(k, "level -120..0 dBm expected");
                        c.levelDbm = tmp, haveLevel = true;
                    }
                } else if (energy && k == "shape") {
                    if (v == "fm")
                        c.spectralShape = Shape::Fm;
                    else if (v == "ofdm")
                        c.spectralShape = Shape::Ofdm;
                    else if (v == "qam")
                        c.spectralShape = Shape::Qam;
                    else
                        ps.fail(k, "one of fm, ofdm, qam expected");
                } else if (energy) {
                    ps.fail(k, "unknown key of 'energy'");
                } else if (k == "channel") {
                    if (ps.toInt(k, v, 1000, 10000, &x))
                        c.channelKHz = uint32_t(x);
                } else if (k == "sr") {
                    if (ps.toInt(k, v, 100000, 12000000, &x))
                        c.symbolRate = uint32_t(x);
                } else if (k == "rolloff") {
                    if (ps.toDouble(k, v, &tmp)) {
                        if (tmp < 0.02 || tmp > 0.5)
                            ps.fail(k, "roll-off 0.02..0.5 expected");
                        c.rolloff = tmp;
                    }
                } else if (k == "mod") {
                    ps.toEnum(k, v, kModulations, 1, 34, &c.modulation);
                } else if (k == "fec") {
                    ps.toEnum(k, v, kCodeRates, 0, 13, &c.codeRate);
                    haveFec = true;
                } else if (k == "inv") {
                    ps.toEnum(k, v, kInversion, 0, 2, &c.inversion);
                } else if (k == "fft") {
                    ps.toEnum(k, v, kFft, 1, 6, &c.fftMode);
                } else if (k == "bwext") {
                    int b = 0;
                    if (ps.toEnum(k, v, kBool, 0, 1, &b))
                        c.fftExtended = b != 0;
                } else if (k == "gi") {
                    ps.toEnum(k, v, kGuards, 1, 7, &c.guard);
                } else if (k == "hier") {
                    ps.toEnum(k, v, kHierarchy, 0, 3, &c.hierarchy);
                } else if (k == "pilot") {
                    ps.toEnum(k, v, kPilots, 0, 7, &c.pilot);
                } else if (k == "s1") {
                    ps.toEnum(k, v, kS1, 0, 1, &c.s1);
                } else if (k == "payload") {
                    ps.toEnum(k, v, kPayload, 0, 3, &c.payload);
                } else if (k == "frame") {
                    ps.toEnum(k, v, kFrame, 0, 1, &c.frame);
                } else if (k == "t2mode") {
                    ps.toEnum(k, v, kT2Mode, 0, 1, &c.t2Mode);
                } else if (k == "t2ver") {
                    ps.toEnum(k, v, kT2Version, 0, 2, &c.t2Version);
                } else if (k == "cell") {
                    if (ps.toInt(k, v, 0, 0xFFFF, &x))
                        c.cellId = int(x);
                } else if (k == "net") {
                    if (ps.toInt(k, v, 0, 0xFFFF, &x))
                        c.networkId = int(x);
                } else if (k == "tsid") {
                    if (ps.toInt(k, v, 0, 0xFFFF, &x))
                        c.tsid = uint16_t(x);
                } else if (k == "onid") {
                    if (ps.toInt(k, v, 0, 0xFFFF, &x))
                        c.onid = uint16_t(x);
                } else if (k == "provider") {
                    if (v.size() > 40)
                        ps.fail(k, "provider name longer than 40 bytes");
                    c.provider = v;
                } else if (k == "lang") {
                    if (v.size() != 3)
                        ps.fail(k, "three-letter language code expected");
                    c.language = v;
                } else if (k == "snr") {
                    if (ps.toDouble(k, v, &tmp)) {
                        if (tmp < 0 || tmp > 60)
                            ps.fail(k, "SNR 0..60 dB expected");
                        c.snrDb = tmp;
                    }
                } else if (k == "ber" || k == "preber") {
                    if (ps.toDouble(k, v, &tmp)) {
                        if (tmp < 0 || tmp > 0.5)
                            ps.fail(k, "error rate 0..0.5 expected");
                        (k == "ber" ? c.ber : c.preBer) = tmp;
                        (k == "ber" ? p.haveBer : p.havePreBer) = true;
                    }
                } else if (k == "echo") {
                    ps.toEchoes(v, &c.echoes);
                } else if (k == "bitrate") {
                    if (ps.toInt(k, v, 300000, 200000000, &x))
                        bitrate = uint32_t(x);
                } else if (k == "tv" || k == "radio") {
                    ps.toServices(v, k == "radio", &p.services);
                } else {
                    ps.fail(k, "unknown key of 'carrier'");
                }
            }
            if (ps.error.empty() && !haveFreq)
                ps.fail("freq", "missing");
            if (ps.error.empty() && !haveLevel)
                ps.fail("level", "missing");
            if (ps.error.empty()) {
                if (energy) {
                    if (!p.haveWidth)
                        ps.fail("width", "missing");
                } else {
                    if (!haveFec && !c.isOfdm())
                        c.codeRate = 0; // cable: RS only, no inner code rate to report
                    if (!p.haveWidth) {
                        if (c.isOfdm()) // as demodulators report it, to 10 kHz
                            c.widthKHz = uint32_t(10 * std::lround(ofdmGeometry(c).carriers *
                                                                   ofdmGeometry(c).spacingHz / 10000.0));
                        else if (c.standard == 10)
                            c.widthKHz = uint32_t(c.channelKHz * 0.897);
                        else
                            c.widthKHz = uint32_t(std::lround(c.symbolRate * (1.0 + c.rolloff) / 1000.0));
                    }
                    c.spectralShape = c.isOfdm() ? Shape::Ofdm : Shape::Qam;
                    if (c.standard == 10)
                        c.rolloff = 0.115;
                    if (c.provider.empty())
                        c.provider = "Sim";
                }
            }
            if (!ps.error.empty()) {
                *error = ps.error;
                return false;
            }
            p.bitrate = bitrate;
            carriers.push_back(c);
            pendingFor.push_back(p);
        } else if (ln.kind == "plp") {
            if (carriers.empty() || !carriers.back().decodable()) {
                *error = source + ":" + std::to_string(lineNo) + ": key 'plp': no carrier line before it";
                return false;
            }
            Carrier& c = carriers.back();
            Pending& p = pendingFor.back();
            if (p.bitrate || !p.services.empty()) {
                *error = source + ":" + std::to_string(lineNo) +
                         ": key 'plp': with plp lines, bitrate and services belong on the plp lines";
                return false;
            }
            Plp plp;
            bool haveId = false;
            long long x = 0;
            for (auto& kv : ln.items) {
                if (!ps.error.empty())
                    break;
                const std::string& k = kv.first;
                if (k == "id") {
                    if (ps.toInt(k, kv.second, 0, 255, &x))
                        plp.id = int(x), haveId = true;
                } else if (k == "mod") {
                    ps.toEnum(k, kv.second, kModulations, 1, 34, &plp.modulation);
                } else if (k == "fec") {
                    ps.toEnum(k, kv.second, kCodeRates, 1, 13, &plp.codeRate);
                } else if (k == "bitrate") {
                    if (ps.toInt(k, kv.second, 300000, 200000000, &x))
                        plp.bitrate = uint32_t(x);
                } else if (k == "tv" || k == "radio") {
                    ps.toServices(kv.second, k == "radio", &plp.services);
                } else {
                    ps.fail(k, "unknown key of 'plp'");
                }
            }
            if (ps.error.empty() && !haveId)
                ps.fail("id", "missing");
            for (const Plp& other : c.plps)
                if (ps.error.empty() && other.id == plp.id)
                    ps.fail("id", "PLP " + std::to_string(plp.id) + " given twice");
            if (ps.error.empty() && c.standard == 6 && plp.id > 1)
                ps.fail("id", "DVB-T has only the HP (0) and LP (1) streams");
            if (ps.error.empty() && c.standard == 6 && plp.id == 1 && c.hierarchy == 0)
                ps.fail("id", "an LP stream needs hier=a1, a2 or a4 on the carrier");
            if (ps.error.empty() && c.standard != 6 && c.standard != 7 && c.standard != 9)
                ps.fail("id", "only DVB-T, DVB-T2 and DVB-C2 carriers have plp lines");
            if (ps.error.empty() && c.plps.size() >= 16)
                ps.fail("id", "at most 16 PLPs per carrier");
            if (ps.error.empty() && plp.services.size() > 16)
                ps.fail("tv", "at most 16 services per stream");
            if (!ps.error.empty()) {
                *error = ps.error;
                return false;
            }
            c.plps.push_back(plp);
        } else {
            *error = source + ":" + std::to_string(lineNo) + ": key '" + ln.kind + "': unknown line kind";
            return false;
        }
        if (!ps.error.empty()) {
            *error = ps.error;
            return false;
        }
    }

    for (size_t i = 0; i < carriers.size(); ++i) {
        Carrier& c = carriers[i];
        Pending& p = pendingFor[i];
        if (!c.decodable())
            continue;
        if (c.plps.empty()) {
            Plp plp;
            plp.bitrate = p.bitrate;
            plp.services = p.services;
            c.plps.push_back(plp);
        }
        for (Plp& plp : c.plps) {
            if (!plp.modulation || c.standard == 6 || c.standard == 12)
                plp.modulation = c.modulation; // one constellation for HP and LP
            if (!plp.codeRate)
                plp.codeRate = c.codeRate;
        }
        if (c.standard == 6 && c.hierarchy > 0 && c.plps.size() == 1) {
            // A hierarchical carrier always has its LP stream.
            Plp lp;
            lp.id = 1;
            lp.modulation = c.modulation;
            lp.codeRate = c.codeRate;
            c.plps.push_back(lp);
        }
        std::sort(c.plps.begin(), c.plps.end(), [](const Plp& a, const Plp& b) { return a.id < b.id; });
        for (size_t k = 0; k < c.plps.size(); ++k) {
            Plp& plp = c.plps[k];
            if (!plp.bitrate) {
                uint32_t total = estimateBitrate(c, plp.modulation, plp.codeRate);
                if (c.standard == 6 && c.hierarchy > 0) {
                    const int bits = std::max(2, bitsPerSymbol(c.modulation));
                    total = uint32_t(double(total) * (plp.id == 0 ? 2.0 : bits - 2.0) / bits);
                }
                plp.bitrate = std::max<uint32_t>(total, 300000);
            }
            if (plp.services.empty()) {
                char name[64];
                std::snprintf(name, sizeof name, "Service %u.%d", c.freqKHz / 1000, int(k) + 1);
                plp.services.push_back(Service{name, false});
            }
        }
        defaultErrorRates(c, p.haveBer, p.havePreBer);
    }

    if (devicesNone && devicesGiven) {
        *error = source + ": key 'no-devices': also has device lines";
        return false;
    }
    if (!devicesGiven && !devicesNone) {
        s.devices.push_back(Device{0, "SimTuner T2/C2 Pro", 0x05894008u, 3});
        s.devices.push_back(Device{1, "SimTuner C Basic", 0x00094008u, 2});
    }
    std::stable_sort(carriers.begin(), carriers.end(),
                     [](const Carrier& a, const Carrier& b) { return a.freqKHz < b.freqKHz; });
    s.carriers = std::move(carriers);
    *out = std::move(s);
    return true;
}

const std::string& builtinScenarioText()
{
    static const std::string text(kBuiltin);
    return text;
}

// --- Physics ---------------------------------------------------------------------------------

namespace {

// Spectral shape in dB relative to the flat top, d = distance from the centre in kHz.
double shapeDb(const Carrier& c, double d)
{
    const double half = c.widthKHz / 2.0;
    d = std::fabs(d);
    switch (c.spectralShape) {
    case Shape::Ofdm: {
        const double e = d - half;
        if (e <= -60)
            return 0;
        if (e <= 0)
            return -3.0 * ((e + 60) / 60) * ((e + 60) / 60);
        if (e <= 150)
            return -3.0 - 35.0 * e / 150.0;
        if (e <= 3000)
            return -38.0 - 14.0 * (e - 150) / 2850.0;
        return -52.0 - (e - 3000) * 0.01;
    }
    case Shape::Qam: {
        const double a = c.rolloff;
        const double flat = half * (1 - a) / (1 + a);
        if (d <= flat)
            return 0;
        if (d <= half) {
            const double x = (d - flat) / (half - flat);
            const double h2 = 0.5 * (1 + std::cos(kPi * x));
            return 10 * std::log10(h2 + 3.2e-5);
        }
        return -45.0 - (d - half) * 0.006;
    }
    case Shape::Fm:
        if (d <= 160)
            return -6.0 * (d / 80) * (d / 80);
        return -24.0 - (d - 160) * 0.15;
    }
    return -200;
}

} // namespace

double spectrumLevelDbm(const Scenario& s, double freqKHz, double* floorLinOut)
{
    // Receiver noise rises a little towards the top of UHF.
    const double floorDbm = s.floorDbm + 2.0 * std::min(1.0, std::max(0.0, freqKHz / 1000000.0));
    const double floorLin = std::pow(10.0, floorDbm / 10.0);
    if (floorLinOut)
        *floorLinOut = floorLin;
    double sum = 0;
    const double reach = 15000; // widest emission plus its shoulders
    auto it = std::lower_bound(s.carriers.begin(), s.carriers.end(), freqKHz - reach,
                               [](const Carrier& c, double f) { return c.freqKHz < f; });
    for (; it != s.carriers.end() && it->freqKHz <= freqKHz + reach; ++it) {
        const double db = it->levelDbm + shapeDb(*it, freqKHz - it->freqKHz);
        if (db > -200)
            sum += std::pow(10.0, db / 10.0);
    }
    return sum > 0 ? 10.0 * std::log10(sum) : -300.0;
}

namespace {
double pathPhase(size_t p)
{
    return 0.7 + 2.1 * double(p);
}
} // namespace

void channelResponse(const Carrier& c, double offsetHz, double* re, double* im)
{
    double r = 1, i = 0; // main path
    for (size_t p = 0; p < c.echoes.size(); ++p) {
        const double a = std::pow(10.0, c.echoes[p].relDb / 20.0);
        const double ph = pathPhase(p) - 2 * kPi * offsetHz * c.echoes[p].delayNs * 1e-9;
        r += a * std::cos(ph);
        i += a * std::sin(ph);
    }
    *re = r;
    *im = i;
}

double meanChannelPower(const Carrier& c)
{
    double m = 1;
    for (const Echo& e : c.echoes)
        m += std::pow(10.0, e.relDb / 10.0);
    return m;
}

CirGrid cirGrid(const Carrier& c)
{
    const OfdmGeometry g = ofdmGeometry(c);
    CirGrid grid;
    const double bwHz = c.widthKHz * 1000.0;
    grid.stepNs = 1e9 / (2.0 * bwHz);
    grid.startNs = -g.tuUs * 1000.0 / 12.0;
    const double span = g.tuUs * 1000.0 / 4.0;
    grid.points = std::min(65000, int(span / grid.stepNs));
    return grid;
}

double cirPowerDb(const Carrier& c, double delayNs, double noiseLin)
{
    // Band-limited paths: Hann-windowed sinc kernels of the occupied bandwidth.
    const double bw = c.widthKHz * 1000.0;
    auto sinc = [](double x) { return std::fabs(x) < 1e-9 ? 1.0 : std::sin(kPi * x) / (kPi * x); };
    auto kernel = [&](double tNs) {
        const double x = bw * tNs * 1e-9;
        return (0.5 * sinc(x) + 0.25 * sinc(x - 1) + 0.25 * sinc(x + 1)) / 0.5;
    };
    double r = kernel(delayNs), i = 0;
    double strongest = 1;
    for (size_t p = 0; p < c.echoes.size(); ++p) {
        const double a = std::pow(10.0, c.echoes[p].relDb / 20.0);
        const double k = a * kernel(delayNs - c.echoes[p].delayNs);
        r += k * std::cos(pathPhase(p));
        i += k * std::sin(pathPhase(p));
        strongest = std::max(strongest, a * a);
    }
    return 10.0 * std::log10((r * r + i * i) / strongest + noiseLin);
}

double esnoDb(const Carrier& c, int n)
{
    const OfdmGeometry g = ofdmGeometry(c);
    const double mid = (g.carriers - 1) / 2.0;
    double re, im;
    channelResponse(c, (n - mid) * g.spacingHz, &re, &im);
    const double rel = (re * re + im * im) / meanChannelPower(c);
    const double u = std::fabs(n - mid) / mid;
    const double edge = 1.5 * std::pow(u, 8);
    return c.snrDb + 10.0 * std::log10(std::max(rel, 1e-4)) - edge;
}

double toRfUnit(double dbm, int rfMode)
{
    switch (rfMode) {
    case 0: // raw AGC reading: 0 at -100 dBm, full scale at 0 dBm
        return std::min(65535.0, std::max(0.0, std::round((dbm + 100.0) * 655.35)));
    case 2:
        return dbm + 48.75;
    case 3:
        return dbm + 108.75;
    default:
        return dbm;
    }
}

} // namespace sim
