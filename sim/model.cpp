// The physics of the simulated tuner's band model: spectrum, OFDM geometry, channel and impulse
// response, EsNo, decoding thresholds and bitrate estimates.
#include "sim/model.h"
#include "tuner/core/standards.h"

#include <algorithm>
#include <cmath>

namespace sim {

namespace {

constexpr double kPi = 3.14159265358979323846;

// Modulation codes that tuner/StreamReader.h leaves unnamed: further codes of QPSK, 8PSK,
// 16APSK and OQPSK (the program's names for them: spec Part 2.3).
enum : int
{
    kModQpsk5 = 5,
    kModQpsk6 = 6,
    kMod8Psk7 = 7,
    kMod16Apsk8 = 8,
    kModQpsk9 = 9,
    kModOqpsk15 = 15,
};

// Index = code rate code.
double codeRateValue(int code)
{
    static const double v[] = {0,       1.0 / 2, 2.0 / 3,  3.0 / 4, 4.0 / 5, 5.0 / 6, 6.0 / 7,
                               7.0 / 8, 8.0 / 9, 9.0 / 10, 1.0 / 4, 1.0 / 3, 2.0 / 5, 3.0 / 5};
    return code >= FEC_1_2 && code <= FEC_3_5 ? v[code] : 2.0 / 3;
}

double guardFraction(int code)
{
    static const double v[] = {0.25, 1.0 / 32, 1.0 / 16, 1.0 / 8, 1.0 / 4, 1.0 / 128, 19.0 / 128, 19.0 / 256};
    return code >= 1 && code <= 7 ? v[code] : 0.25;
}

} // namespace

double requiredSnrDb(const Carrier& c, const Plp& p)
{
    const int bits = std::max(2, bitsPerSymbol(p.modulation));
    const double rate = p.codeRate >= FEC_1_2 && p.codeRate <= FEC_3_5 ? codeRateValue(p.codeRate) : 1.0;
    double r = 2.9 * bits - 3.5 + 5.0 * rate;
    if (c.standard == STD_DVBT2 || c.standard == STD_DVBC2)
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
    const standards::Standard* s = standards::find(standard);
    return s && s->ofdm;
}

bool isTerrestrialOrCable(int standard)
{
    const standards::Standard* s = standards::find(standard);
    return s && s->channelKHz != 0;
}

bool Carrier::isOfdm() const
{
    return isOfdmStandard(standard);
}

int bitsPerSymbol(int modulation)
{
    switch (modulation) {
    case MOD_QPSK:
    case kModQpsk5:
    case kModQpsk6:
    case kModQpsk9:
    case MOD_OQPSK:
    case kModOqpsk15:
        return 2;
    case MOD_8PSK:
    case kMod8Psk7:
        return 3;
    case MOD_16APSK:
    case kMod16Apsk8:
    case MOD_8VSB:
        return 4;
    case MOD_32APSK:
    case MOD_16VSB:
        return 5;
    case MOD_BPSK:
        return 1;
    case MOD_16QAM:
        return 4;
    case MOD_32QAM:
        return 5;
    case MOD_64QAM:
        return 6;
    case MOD_128QAM:
        return 7;
    case MOD_256QAM:
        return 8;
    case MOD_512QAM:
        return 9;
    case MOD_1024QAM:
        return 10;
    case MOD_4096QAM:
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
    if (c.standard == STD_ISDBT) {
        const double raster = standards::find(STD_ISDBT)->channelKHz;
        fs = 512.0 / 63.0 * 1e6 * (c.channelKHz ? c.channelKHz : raster) / raster;
        static const int k[] = {5617, 0, 1405, 2809, 5617, 5617, 5617};
        g.carriers = k[mode];
        if (!g.carriers)
            g.carriers = 1405;
    } else {
        fs = (c.channelKHz ? c.channelKHz : standards::find(STD_DVBT)->channelKHz) * 1000.0 * 8.0 / 7.0;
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
    case STD_DVBC:
    case STD_ISDBC:
        r = c.symbolRate * double(bits) * 188.0 / 204.0;
        break;
    case STD_J83B:
        r = c.symbolRate * double(bits) * 0.905;
        break;
    case STD_ATSC:
        r = 19392658;
        break;
    case STD_DVBT: {
        const OfdmGeometry g = ofdmGeometry(c);
        const double data = g.carriers * 6048.0 / 6817.0;
        int b = bits;
        if (c.hierarchy > 0) // HP carries 2 bits, LP the rest; plp id decides in the caller
            b = bits;
        r = data * b * rate * 188.0 / 204.0 / ((g.tuUs + g.guardUs) * 1e-6);
        break;
    }
    case STD_ISDBT: {
        const OfdmGeometry g = ofdmGeometry(c);
        const double data = g.carriers * 4992.0 / 5617.0;
        r = data * bits * rate * 188.0 / 204.0 / ((g.tuUs + g.guardUs) * 1e-6);
        break;
    }
    case STD_DVBT2:
    case STD_DVBC2: {
        const OfdmGeometry g = ofdmGeometry(c);

        r = g.carriers * bits * rate * 0.86 / ((g.tuUs + g.guardUs) * 1e-6);
        break;
    }
    default:
        break;
    }
    return uint32_t(std::max(0.0, std::min(r, 4.0e8)));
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
