#include "tsmux.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <queue>

namespace sim {

namespace {

// Cycle geometry: 3.84 s hold 96 video frames at 25 Hz (two GOPs of 48) and 160 audio
// frames of 24 ms, so every elementary stream repeats after exactly one cycle.
constexpr int64_t kCycle27 = 103680000; // 3.84 s in 27 MHz ticks
constexpr int64_t kCycle90 = kCycle27 / 300;
constexpr int kVideoFrames = 96;
constexpr int kGop = 48;
constexpr int kAudioFrames = 160;
constexpr int64_t kVideoFrame27 = kCycle27 / kVideoFrames;
constexpr int64_t kAudioFrame27 = kCycle27 / kAudioFrames;
constexpr int kPsiRepeats = 32;  // PAT and PMT every 120 ms
constexpr int kSdtRepeats = 16;  // SDT every 240 ms
constexpr int kPcrRepeats = 128; // PCR every 30 ms
constexpr int64_t kOrigin90 = 90000 * 20;
constexpr int64_t kPresentationDelay90 = 63000; // 700 ms from arrival to presentation
constexpr int kAudioPackets = 3;                // one 384-byte Layer II frame per PES
constexpr uint16_t kNullPid = 0x1FFF;

uint32_t crcTable[256];
struct CrcInit
{
    CrcInit()
    {
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i << 24;
            for (int k = 0; k < 8; ++k)
                c = (c & 0x80000000u) ? (c << 1) ^ 0x04C11DB7u : c << 1;
            crcTable[i] = c;
        }
    }
} crcInit;

using Packet = std::vector<uint8_t>; // 188 bytes

class Bits
{
public:
    std::vector<uint8_t> out;
    void put(uint32_t v, int n)
    {
        for (int i = n - 1; i >= 0; --i) {
            acc = uint8_t((acc << 1) | ((v >> i) & 1));
            if (++nb == 8) {
                out.push_back(acc);
                acc = 0, nb = 0;
            }
        }
    }
    void ue(uint32_t v)
    {
        const uint32_t x = v + 1;
        int len = 0;
        while ((x >> len) > 1)
            ++len;
        put(0, len);
        put(x, len + 1);
    }
    void se(int v) { ue(v <= 0 ? uint32_t(-2 * v) : uint32_t(2 * v - 1)); }
    void alignZero()
    {
        while (nb)
            put(0, 1);
    }
    void trailing()
    {
        put(1, 1);
        alignZero();
    }
    void raw(const uint8_t* p, size_t n) { out.insert(out.end(), p, p + n); } // only when aligned

private:
    uint8_t acc = 0;
    int nb = 0;
};

void appendNal(std::vector<uint8_t>& es, uint8_t header, const std::vector<uint8_t>& rbsp)
{
    static const uint8_t sc[] = {0, 0, 0, 1};
    es.insert(es.end(), sc, sc + 4);
    es.push_back(header);
    int zeros = 0;
    for (uint8_t b : rbsp) {
        if (zeros >= 2 && b <= 3) {
            es.push_back(3);
            zeros = 0;
        }
        es.push_back(b);
        zeros = b == 0 ? zeros + 1 : 0;
    }
}

struct Picture
{
    int mbW, mbH;
};

void appendAud(std::vector<uint8_t>& es, bool idr)
{
    Bits b;
    b.put(idr ? 0 : 1, 3);
    b.trailing();
    appendNal(es, 0x09, b.out);
}

void appendSpsPps(std::vector<uint8_t>& es, Picture pic)
{
    Bits s;
    s.put(66, 8);   // baseline
    s.put(0xC0, 8); // constraint_set0/1: constrained baseline
    s.put(30, 8);   // level 3.0
    s.ue(0);        // sps id
    s.ue(0);        // log2_max_frame_num - 4
    s.ue(2);        // picture order from frame_num
    s.ue(1);        // one reference frame
    s.put(0, 1);
    s.ue(uint32_t(pic.mbW - 1));
    s.ue(uint32_t(pic.mbH - 1));
    s.put(1, 1); // frame_mbs_only
    s.put(1, 1); // direct_8x8_inference
    s.put(0, 1); // no cropping
    s.put(1, 1); // VUI with timing: 25 frames per second
    s.put(0, 1);
    s.put(0, 1);
    s.put(0, 1);
    s.put(0, 1);
    s.put(1, 1);
    s.put(1, 32);
    s.put(50, 32);
    s.put(1, 1);
    s.put(0, 1);
    s.put(0, 1);
    s.put(0, 1);
    s.put(0, 1);
    s.trailing();
    appendNal(es, 0x67, s.out);

    Bits p;
    p.ue(0);
    p.ue(0);
    p.put(0, 1); // CAVLC
    p.put(0, 1);
    p.ue(0);
    p.ue(0);
    p.ue(0);
    p.put(0, 1);
    p.put(0, 2);
    p.se(0);
    p.se(0);
    p.se(0);
    p.put(1, 1); // deblocking control present
    p.put(0, 1);
    p.put(0, 1);
    p.trailing();
    appendNal(es, 0x68, p.out);
}

// An IDR picture of colour bars in I_PCM macroblocks: exact, and needs no transform coder.
void appendIdr(std::vector<uint8_t>& es, Picture pic, int idrId, int shift)
{
    static const uint8_t bars[8][3] = {{180, 128, 128}, {162, 44, 142}, {131, 156, 44}, {112, 72, 58},
                                       {84, 184, 198},  {65, 100, 212}, {35, 212, 114}, {16, 128, 128}};
    Bits b;
    b.ue(0);
    b.ue(7); // I slice
    b.ue(0);
    b.put(0, 4); // frame_num
    b.ue(uint32_t(idrId));
    b.put(0, 1);
    b.put(0, 1);
    b.se(0);
    b.ue(1); // deblocking off
    uint8_t mb[384];
    for (int y = 0; y < pic.mbH; ++y) {
        for (int x = 0; x < pic.mbW; ++x) {
            const uint8_t* c = bars[(x * 8 / pic.mbW + shift) % 8];
            std::memset(mb, c[0], 256);
            std::memset(mb + 256, c[1], 64);
            std::memset(mb + 320, c[2], 64);
            b.ue(25); // I_PCM
            b.alignZero();
            b.raw(mb, sizeof mb);
        }
    }
    b.trailing();
    appendNal(es, 0x65, b.out);
}

void appendPSlice(std::vector<uint8_t>& es, Picture pic, int frameNum)
{
    Bits b;
    b.ue(0);
    b.ue(5); // P slice
    b.ue(0);
    b.put(uint32_t(frameNum & 15), 4);
    b.put(0, 1); // no ref count override
    b.put(0, 1); // no list modification
    b.put(0, 1); // sliding window
    b.se(0);
    b.ue(1);
    b.ue(uint32_t(pic.mbW * pic.mbH)); // every macroblock skipped: the picture repeats
    b.trailing();
    appendNal(es, 0x41, b.out);
}

void appendFiller(std::vector<uint8_t>& es, size_t total)
{
    // total >= 6: start code, header, 0xFF run, trailing bits.
    static const uint8_t sc[] = {0, 0, 0, 1, 0x0C};
    es.insert(es.end(), sc, sc + 5);
    es.insert(es.end(), total - 6, 0xFF);
    es.push_back(0x80);
}

void putPts(uint8_t* p, uint8_t prefix, uint64_t pts)
{
    pts &= (1ull << 33) - 1;
    p[0] = uint8_t((prefix << 4) | ((pts >> 29) & 0x0E) | 1);
    p[1] = uint8_t(pts >> 22);
    p[2] = uint8_t(((pts >> 14) & 0xFE) | 1);
    p[3] = uint8_t(pts >> 7);
    p[4] = uint8_t(((pts << 1) & 0xFE) | 1);
}

uint64_t getPts(const uint8_t* p)
{
    return (uint64_t(p[0] & 0x0E) << 29) | (uint64_t(p[1]) << 22) | (uint64_t(p[2] & 0xFE) << 14) |
           (uint64_t(p[3]) << 7) | (uint64_t(p[4]) >> 1);
}

void putPcr(uint8_t* p, uint64_t pcr27)
{
    const uint64_t base = (pcr27 / 300) & ((1ull << 33) - 1);
    const uint32_t ext = uint32_t(pcr27 % 300);
    p[0] = uint8_t(base >> 25);
    p[1] = uint8_t(base >> 17);
    p[2] = uint8_t(base >> 9);
    p[3] = uint8_t(base >> 1);
    p[4] = uint8_t(((base & 1) << 7) | 0x7E | (ext >> 8));
    p[5] = uint8_t(ext);
}

std::vector<uint8_t> pesHeader(uint8_t streamId, uint64_t pts, size_t payload, bool bounded)
{
    std::vector<uint8_t> h(14);
    h[0] = 0, h[1] = 0, h[2] = 1, h[3] = streamId;
    const size_t len = bounded ? payload + 8 : 0;
    h[4] = uint8_t(len >> 8), h[5] = uint8_t(len);
    h[6] = 0x84; // data aligned
    h[7] = 0x80; // PTS only
    h[8] = 5;
    putPts(&h[9], 2, pts);
    return h;
}

// Splits a PES packet into transport packets; the last one is padded with adaptation stuffing.
std::vector<Packet> packetizePes(uint16_t pid, const std::vector<uint8_t>& pes, int* ptsOffset)
{
    std::vector<Packet> out;
    size_t pos = 0;
    while (pos < pes.size()) {
        Packet p(188, 0xFF);
        const size_t left = pes.size() - pos;
        const bool first = pos == 0;
        p[0] = 0x47;
        p[1] = uint8_t((first ? 0x40 : 0) | (pid >> 8));
        p[2] = uint8_t(pid);
        size_t at = 4;
        if (left >= 184) {
            p[3] = 0x10;
        } else {
            p[3] = 0x30;
            const size_t afLen = 183 - left;
            p[4] = uint8_t(afLen);
            if (afLen > 0)
                p[5] = 0x00;
            at = 5 + afLen;
        }
        const size_t n = std::min<size_t>(left, 188 - at);
        if (first)
            *ptsOffset = int(at) + 9;
        std::memcpy(&p[at], &pes[pos], n);
        pos += n;
        out.push_back(std::move(p));
    }
    return out;
}

std::vector<Packet> packetizeSection(uint16_t pid, const std::vector<uint8_t>& sec)
{
    std::vector<Packet> out;
    size_t pos = 0;
    bool first = true;
    while (pos < sec.size()) {
        Packet p(188, 0xFF);
        p[0] = 0x47;
        p[1] = uint8_t((first ? 0x40 : 0) | (pid >> 8));
        p[2] = uint8_t(pid);
        p[3] = 0x10;
        size_t at = 4;
        if (first)
            p[at++] = 0; // pointer field
        const size_t n = std::min(sec.size() - pos, 188 - at);
        std::memcpy(&p[at], &sec[pos], n);
        pos += n;
        first = false;
        out.push_back(std::move(p));
    }
    return out;
}

void finishSection(std::vector<uint8_t>& s)
{
    const size_t len = s.size() - 3 + 4;
    s[1] = uint8_t((s[1] & 0xF0) | ((len >> 8) & 0x0F));
    s[2] = uint8_t(len);
    const uint32_t crc = crc32Mpeg(s.data(), s.size());
    s.push_back(uint8_t(crc >> 24));
    s.push_back(uint8_t(crc >> 16));
    s.push_back(uint8_t(crc >> 8));
    s.push_back(uint8_t(crc));
}

void put16(std::vector<uint8_t>& s, unsigned v)
{
    s.push_back(uint8_t(v >> 8));
    s.push_back(uint8_t(v));
}

std::string dvbText(const std::string& utf8)
{
    for (unsigned char c : utf8)
        if (c >= 0x80)
            return std::string("\x15", 1) + utf8; // UTF-8 marker
    return utf8;
}

struct SvcLayout
{
    uint16_t sid, pmtPid, videoPid, audioPid, pcrPid;
    bool video, audio;
    Picture pic{0, 0};
};

struct Unit
{
    uint16_t pid = 0;
    std::vector<Packet> pkts;
    int ptsOffset = -1;   // in pkts[0]; -1 without PTS
    int64_t pts90 = 0;    // relative to the unit's cycle start
    int64_t time27 = 0;   // due (PSI, PCR) or arrival (ES) time within the cycle
    int64_t period27 = 0; // ES: its packets arrive spread over this time, like an encoder's output
    bool pcrOnly = false; // adaptation-only PCR packet, stamped when sent
    bool psi = false;
};

struct Slot
{
    int cycle; // -1: null packet
    int unit;
    int packet;
};

} // namespace

uint32_t crc32Mpeg(const uint8_t* data, size_t n)
{
    uint32_t c = 0xFFFFFFFFu;
    for (size_t i = 0; i < n; ++i)
        c = (c << 8) ^ crcTable[((c >> 24) ^ data[i]) & 0xFF];
    return c;
}

std::shared_ptr<const TsCycle> buildCycle(const MuxSpec& specIn)
{
    MuxSpec plan = specIn;
    if (plan.services.empty())
        plan.services.push_back(MuxService{"Service 1", false});
    if (plan.services.size() > 16)
        plan.services.resize(16);
    const int64_t packetsPerCycle =
        std::max<int64_t>(64, (int64_t(plan.bitrate) * kCycle27 / 27000000 + 752) / 1504);
    const int64_t usable = packetsPerCycle * 96 / 100;

    // SDT sections first: their size is part of the fixed cost.
    auto buildSdt = [&](size_t count) {
        std::vector<std::vector<uint8_t>> sections;
        std::vector<std::vector<uint8_t>> loops;
        for (size_t s = 0; s < count; ++s) {
            const MuxService& sv = plan.services[s];
            std::vector<uint8_t> e;
            const uint16_t sid = uint16_t((plan.tsid & 0x07FF) * 32 + s + 1);
            put16(e, sid);
            e.push_back(0xFC);
            const std::string prov = dvbText(plan.provider.substr(0, 40));
            const std::string name = dvbText(sv.name.substr(0, 60));
            const size_t dlen = 2 + 3 + prov.size() + name.size();
            put16(e, 0x8000 | dlen); // running, not scrambled
            e.push_back(0x48);
            e.push_back(uint8_t(3 + prov.size() + name.size()));
            e.push_back(sv.radio ? 0x02 : 0x16);
            e.push_back(uint8_t(prov.size()));
            e.insert(e.end(), prov.begin(), prov.end());
            e.push_back(uint8_t(name.size()));
            e.insert(e.end(), name.begin(), name.end());
            loops.push_back(e);
        }
        // Greedy split into sections of at most 1021 bytes after the length field.
        std::vector<std::vector<std::vector<uint8_t>>> groups(1);
        size_t used = 0;
        for (auto& e : loops) {
            if (used + e.size() > 1021 - 12 && !groups.back().empty()) {
                groups.emplace_back();
                used = 0;
            }
            groups.back().push_back(e);
            used += e.size();
        }
        for (size_t g = 0; g < groups.size(); ++g) {
            std::vector<uint8_t> s = {0x42, 0xF0, 0};
            put16(s, plan.tsid);
            s.push_back(0xC1);
            s.push_back(uint8_t(g));
            s.push_back(uint8_t(groups.size() - 1));
            put16(s, plan.onid);
            s.push_back(0xFF);
            for (auto& e : groups[g])
                s.insert(s.end(), e.begin(), e.end());
            finishSection(s);
            sections.push_back(s);
        }
        return sections;
    };

    size_t count = plan.services.size();
    std::vector<std::vector<uint8_t>> sdt;
    int64_t sdtPackets = 0;
    bool withAudio = true;
    for (;;) {
        sdt = buildSdt(count);
        sdtPackets = 0;
        for (auto& s : sdt)
            sdtPackets += int64_t(packetizeSection(0x11, s).size());
        const int64_t fixed =
            kPsiRepeats + kSdtRepeats * sdtPackets +
            int64_t(count) * (kPsiRepeats + kPcrRepeats + (withAudio ? kAudioFrames * kAudioPackets : 0));
        if (fixed <= usable || (count == 1 && !withAudio))
            break;
        if (count > 1)
            --count;
        else
            withAudio = false;
    }
    plan.services.resize(count);
    const int64_t fixed =
        kPsiRepeats + kSdtRepeats * sdtPackets +
        int64_t(count) * (kPsiRepeats + kPcrRepeats + (withAudio ? kAudioFrames * kAudioPackets : 0));

    // Service layout and the picture size the video budget allows.
    std::vector<SvcLayout> layout(count);
    int tvCount = 0;
    for (size_t s = 0; s < count; ++s)
        tvCount += plan.services[s].radio ? 0 : 1;
    const int64_t perTv = tvCount ? std::max<int64_t>(0, usable - fixed) / tvCount / 16 * 16 : 0;
    // I_PCM pictures are large: CIF at most keeps an IDR near 150 KB, a burst the mux absorbs.
    const Picture sizes[] = {{22, 18}, {11, 9}};
    Picture chosen{0, 0};
    for (const Picture& p : sizes) {
        const int64_t idrPackets = (int64_t(p.mbW) * p.mbH * 385 + 200) / 184 + 1;
        if (withAudio && 2 * idrPackets + (kVideoFrames - 2) * 2 <= perTv * 85 / 100) {
            chosen = p;
            break;
        }
    }
    for (size_t s = 0; s < count; ++s) {
        SvcLayout& l = layout[s];
        l.sid = uint16_t((plan.tsid & 0x07FF) * 32 + s + 1);
        l.pmtPid = uint16_t(0x100 + 0x10 * s);
        l.videoPid = l.pmtPid + 1;
        l.audioPid = l.pmtPid + 2;
        l.pcrPid = l.pmtPid + 3;
        l.video = !plan.services[s].radio && chosen.mbW > 0;
        l.audio = withAudio;
        l.pic = chosen;
    }

    std::vector<Unit> units;
    // PSI: PAT, then every PMT, at fixed instants; SDT in between.
    {
        std::vector<uint8_t> pat = {0x00, 0xB0, 0};
        put16(pat, plan.tsid);
        pat.push_back(0xC1);
        pat.push_back(0);
        pat.push_back(0);
        for (const SvcLayout& l : layout) {
            put16(pat, l.sid);
            put16(pat, 0xE000 | l.pmtPid);
        }
        finishSection(pat);
        std::vector<std::vector<uint8_t>> pmts;
        for (const SvcLayout& l : layout) {
            std::vector<uint8_t> s = {0x02, 0xB0, 0};
            put16(s, l.sid);
            s.push_back(0xC1);
            s.push_back(0);
            s.push_back(0);
            put16(s, 0xE000 | l.pcrPid);
            put16(s, 0xF000);
            if (l.video) {
                s.push_back(0x1B);
                put16(s, 0xE000 | l.videoPid);
                put16(s, 0xF000);
            }
            if (l.audio) {
                s.push_back(0x03);
                put16(s, 0xE000 | l.audioPid);
                put16(s, 0xF000 | 6);
                s.push_back(0x0A);
                s.push_back(4);
                for (int i = 0; i < 3; ++i)
                    s.push_back(uint8_t(i < int(plan.language.size()) ? plan.language[size_t(i)] : 'u'));
                s.push_back(0);
            }
            finishSection(s);
            pmts.push_back(s);
        }
        for (int r = 0; r < kPsiRepeats; ++r) {
            const int64_t t = kCycle27 / kPsiRepeats * r + 27000; // 1 ms in, off the PCR grid
            Unit u;
            u.pid = 0;
            u.psi = true;
            u.time27 = t;
            u.pkts = packetizeSection(0, pat);
            units.push_back(u);
            for (size_t s = 0; s < count; ++s) {
                Unit m;
                m.pid = layout[s].pmtPid;
                m.psi = true;
                m.time27 = t;
                m.pkts = packetizeSection(m.pid, pmts[s]);
                units.push_back(m);
            }
        }
        for (int r = 0; r < kSdtRepeats; ++r) {
            for (auto& sec : sdt) {
                Unit u;
                u.pid = 0x11;
                u.psi = true;
                u.time27 = kCycle27 / kSdtRepeats * r + kCycle27 / kPsiRepeats / 2;
                u.pkts = packetizeSection(0x11, sec);
                units.push_back(u);
            }
        }
        for (size_t s = 0; s < count; ++s) {
            for (int r = 0; r < kPcrRepeats; ++r) {
                Unit u;
                u.pid = layout[s].pcrPid;
                u.pcrOnly = true;
                u.psi = true;
                u.time27 = kCycle27 / kPcrRepeats * r + int64_t(s) * 2700 * 3;
                Packet p(188, 0xFF);
                p[0] = 0x47;
                p[1] = uint8_t(u.pid >> 8);
                p[2] = uint8_t(u.pid);
                p[3] = 0x20; // adaptation field only
                p[4] = 183;
                p[5] = 0x10; // PCR flag
                u.pkts.push_back(p);
                units.push_back(u);
            }
        }
    }

    // Elementary streams.
    std::vector<uint8_t> mp2(384, 0);
    mp2[0] = 0xFF, mp2[1] = 0xFD, mp2[2] = 0x84, mp2[3] = 0x00; // 128 kbit/s, 48 kHz, stereo, silent
    for (size_t s = 0; s < count; ++s) {
        const SvcLayout& l = layout[s];
        if (l.audio) {
            for (int j = 0; j < kAudioFrames; ++j) {
                Unit u;
                u.pid = l.audioPid;
                u.time27 = kAudioFrame27 * j;
                u.period27 = kAudioFrame27;
                u.pts90 = u.time27 / 300 + kPresentationDelay90;
                std::vector<uint8_t> pes = pesHeader(0xC0, 0, mp2.size(), true);
                pes.insert(pes.end(), mp2.begin(), mp2.end());
                u.pkts = packetizePes(u.pid, pes, &u.ptsOffset);
                units.push_back(u);
            }
        }
        if (l.video) {
            std::vector<std::vector<uint8_t>> frames(kVideoFrames);
            int64_t used = 0;
            std::vector<int> pFrames;
            for (int j = 0; j < kVideoFrames; ++j) {
                std::vector<uint8_t>& es = frames[size_t(j)];
                const bool idr = j % kGop == 0;
                appendAud(es, idr);
                if (idr) {
                    appendSpsPps(es, l.pic);
                    appendIdr(es, l.pic, (j / kGop) & 1, int(s));
                    used += int64_t((14 + es.size() + 183) / 184);
                } else {
                    appendPSlice(es, l.pic, j % kGop);
                    pFrames.push_back(j);
                }
            }
            // Spread the rest of the budget over the P pictures as filler, so that the
            // video PID carries a multiple of 16 packets per cycle.
            const int64_t rest = std::max<int64_t>(int64_t(pFrames.size()), perTv - used);
            for (size_t k = 0; k < pFrames.size(); ++k) {
                std::vector<uint8_t>& es = frames[size_t(pFrames[k])];
                const int64_t target = rest * int64_t(k + 1) / int64_t(pFrames.size()) -
                                       rest * int64_t(k) / int64_t(pFrames.size());
                const int64_t minPackets = int64_t((14 + es.size() + 183) / 184);
                const int64_t packets = std::max(minPackets, target);
                const int64_t gap = packets * 184 - 14 - int64_t(es.size());
                if (gap >= 6)
                    appendFiller(es, size_t(gap));
            }
            for (int j = 0; j < kVideoFrames; ++j) {
                Unit u;
                u.pid = l.videoPid;
                u.time27 = kVideoFrame27 * j;
                u.period27 = kVideoFrame27;
                u.pts90 = u.time27 / 300 + kPresentationDelay90;
                std::vector<uint8_t> pes = pesHeader(0xE0, 0, frames[size_t(j)].size(), false);
                pes.insert(pes.end(), frames[size_t(j)].begin(), frames[size_t(j)].end());
                u.pkts = packetizePes(u.pid, pes, &u.ptsOffset);
                units.push_back(u);
            }
        }
    }

    // Schedule several cycles: PSI and PCR at their instants first, then the elementary packet
    // with the earliest arrival time (a unit's packets arrive spread over its period), else a
    // null packet. The queues drain within a cycle, so the pattern settles; the last full
    // cycle is the one that repeats.
    std::vector<int> psiOrder;
    std::map<uint16_t, std::vector<int>> esByPid;
    for (int i = 0; i < int(units.size()); ++i) {
        if (units[size_t(i)].psi)
            psiOrder.push_back(i);
        else
            esByPid[units[size_t(i)].pid].push_back(i);
    }
    auto byTime = [&](int a, int b) {
        if (units[size_t(a)].time27 != units[size_t(b)].time27)
            return units[size_t(a)].time27 < units[size_t(b)].time27;
        return a < b;
    };
    std::stable_sort(psiOrder.begin(), psiOrder.end(), byTime);
    struct Cursor
    {
        const std::vector<int>* order;
        int cycle;
        size_t index;
        int next; // packet within the unit
    };
    std::vector<Cursor> es;
    for (auto& kv : esByPid) {
        std::stable_sort(kv.second.begin(), kv.second.end(), byTime);
        es.push_back(Cursor{&kv.second, 0, 0, 0});
    }

    const int cycles = 4;
    const int64_t P = packetsPerCycle;
    std::vector<Slot> slots(size_t(P * cycles), Slot{-1, 0, 0});
    {
        struct Ref
        {
            int cycle, unit, next;
        };
        std::queue<Ref> psiQueue;
        size_t psiNext = 0;
        int psiCycle = 0;
        auto arrival = [&](const Cursor& c) {
            const Unit& u = units[size_t((*c.order)[c.index])];
            return c.cycle * kCycle27 + u.time27 + u.period27 * c.next / int64_t(u.pkts.size());
        };
        for (int64_t s = 0; s < P * cycles; ++s) {
            const int64_t t = s * kCycle27 / P;
            for (;;) {
                if (psiNext == psiOrder.size()) {
                    psiNext = 0;
                    ++psiCycle;
                }
                if (psiCycle >= cycles)
                    break;
                const Unit& u = units[size_t(psiOrder[psiNext])];
                if (psiCycle * kCycle27 + u.time27 > t)
                    break;
                psiQueue.push(Ref{psiCycle, psiOrder[psiNext], 0});
                ++psiNext;
            }
            if (!psiQueue.empty()) {
                Ref& r = psiQueue.front();
                slots[size_t(s)] = Slot{r.cycle, r.unit, r.next};
                if (++r.next == int(units[size_t(r.unit)].pkts.size()))
                    psiQueue.pop();
                continue;
            }
            Cursor* best = nullptr;
            int64_t bestTime = 0;
            for (Cursor& c : es) {
                if (c.cycle >= cycles)
                    continue;
                const int64_t a = arrival(c);
                if (a <= t && (!best || a < bestTime)) {
                    best = &c;
                    bestTime = a;
                }
            }
            if (!best)
                continue;
            const int unit = (*best->order)[best->index];
            slots[size_t(s)] = Slot{best->cycle, unit, best->next};
            if (++best->next == int(units[size_t(unit)].pkts.size())) {
                best->next = 0;
                if (++best->index == best->order->size()) {
                    best->index = 0;
                    ++best->cycle;
                }
            }
        }
    }
    const int64_t first = P * (cycles - 2);
    for (int64_t i = 0; i < P; ++i) {
        const Slot& a = slots[size_t(first + i)];
        const Slot& b = slots[size_t(first + P + i)];
        const bool same =
            a.cycle < 0 ? b.cycle < 0 : (b.cycle == a.cycle + 1 && a.unit == b.unit && a.packet == b.packet);
        if (!same) {
            std::fprintf(stderr, "simtuner: stream of ts %u does not settle at packet %lld\n", plan.tsid,
                         (long long)i);
            break;
        }
    }

    auto cycle = std::make_shared<TsCycle>();
    cycle->bitrate = uint32_t(P * 1504 * 27000000 / kCycle27);
    cycle->ticks90k = uint64_t(kCycle90);
    cycle->bytes.resize(size_t(P) * 188);
    uint8_t cc[8192] = {};
    static const Packet nullPacket = [] {
        Packet p(188, 0xFF);
        p[0] = 0x47, p[1] = 0x1F, p[2] = 0xFF, p[3] = 0x10;
        return p;
    }();
    const int outCycle = cycles - 2;
    for (int64_t i = 0; i < P; ++i) {
        uint8_t* dst = &cycle->bytes[size_t(i) * 188];
        const Slot& sl = slots[size_t(first + i)];
        if (sl.cycle < 0) {
            std::memcpy(dst, nullPacket.data(), 188);
            continue;
        }
        const Unit& u = units[size_t(sl.unit)];
        std::memcpy(dst, u.pkts[size_t(sl.packet)].data(), 188);
        if (u.pcrOnly) {
            const int64_t t = i * kCycle27 / P;
            putPcr(dst + 6, uint64_t(kOrigin90 * 300 + t));
            cycle->patches.push_back(TsCycle::Patch{uint32_t(i * 188 + 6), TsCycle::Pcr});
        } else {
            dst[3] = uint8_t((dst[3] & 0xF0) | cc[u.pid]);
            cc[u.pid] = (cc[u.pid] + 1) & 15;
            if (sl.packet == 0 && u.ptsOffset >= 0) {
                const int64_t pts = kOrigin90 + (sl.cycle - outCycle) * kCycle90 + u.pts90;
                putPts(dst + u.ptsOffset, 2, uint64_t(pts));
                cycle->patches.push_back(TsCycle::Patch{uint32_t(i * 188 + u.ptsOffset), TsCycle::Pts});
            }
        }
    }
    (void)kNullPid;
    return cycle;
}

TsReader::TsReader(std::shared_ptr<const TsCycle> cycle) : cyc(std::move(cycle))
{
    stage.resize(2048 * 188);
}

void TsReader::refill()
{
    const size_t np = cyc->packets();
    size_t filled = 0;
    const size_t want = stage.size() / 188;
    while (filled < want) {
        const uint64_t k = nextPacket / np;
        const size_t idx = size_t(nextPacket % np);
        const size_t n = std::min(want - filled, np - idx);
        uint8_t* dst = stage.data() + filled * 188;
        std::memcpy(dst, cyc->bytes.data() + idx * 188, n * 188);
        if (k > 0) {
            const uint64_t add = k * cyc->ticks90k;
            const uint32_t lo = uint32_t(idx * 188), hi = uint32_t((idx + n) * 188);
            auto it = std::lower_bound(cyc->patches.begin(), cyc->patches.end(), lo,
                                       [](const TsCycle::Patch& p, uint32_t v) { return p.offset < v; });
            for (; it != cyc->patches.end() && it->offset < hi; ++it) {
                uint8_t* f = dst + (it->offset - lo);
                if (it->kind == TsCycle::Pts) {
                    putPts(f, uint8_t(f[0] >> 4), getPts(f) + add);
                } else {
                    const uint64_t base = (uint64_t(f[0]) << 25) | (uint64_t(f[1]) << 17) |
                                          (uint64_t(f[2]) << 9) | (uint64_t(f[3]) << 1) | (f[4] >> 7);
                    const uint32_t ext = ((f[4] & 1u) << 8) | f[5];
                    putPcr(f, ((base + add) & ((1ull << 33) - 1)) * 300 + ext);
                }
            }
        }
        filled += n;
        nextPacket += n;
    }
    stageFill = filled * 188;
    stageRead = 0;
}

void TsReader::read(uint8_t* dst, size_t n)
{
    while (n > 0) {
        if (stageRead == stageFill)
            refill();
        const size_t k = std::min(n, stageFill - stageRead);
        std::memcpy(dst, stage.data() + stageRead, k);
        stageRead += k;
        dst += k;
        n -= k;
        pos += k;
    }
}

} // namespace sim
