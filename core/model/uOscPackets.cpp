#include "core/model/uOscPackets.h"

#include <bit>
#include <cmath>
#include <cstring>

namespace tarvo {

namespace {

void PutString(std::vector<uint8_t>& out, const std::string& s) {
    out.insert(out.end(), s.begin(), s.end());
    out.push_back(0);
    while (out.size() % 4)
        out.push_back(0);
}

void PutU32(std::vector<uint8_t>& out, uint32_t v) {
    for (int s = 24; s >= 0; s -= 8)
        out.push_back(uint8_t(v >> s));
}

struct TReader {
    const uint8_t* p;
    size_t n, at = 0;
    bool String(std::string& s) {
        const size_t start = at;
        while (at < n && p[at] != 0)
            ++at;
        if (at >= n) return false;
        s.assign(reinterpret_cast<const char*>(p + start), at - start);
        at = (at + 4) & ~size_t(3);
        return at <= n;
    }
    bool U32(uint32_t& v) {
        if (at > n || n - at < 4) return false;
        v = uint32_t(p[at]) << 24 | uint32_t(p[at + 1]) << 16 | uint32_t(p[at + 2]) << 8 | p[at + 3];
        at += 4;
        return true;
    }
    bool U64(uint64_t& v) {
        uint32_t hi, lo;
        if (!U32(hi) || !U32(lo)) return false;
        v = uint64_t(hi) << 32 | lo;
        return true;
    }
};

bool DecodeMessage(const uint8_t* d, size_t n, std::vector<TTarvoOscMessage>& out) {
    TReader r{d, n};
    TTarvoOscMessage m;
    std::string tags;
    if (!r.String(m.address) || m.address.empty() || m.address[0] != '/') return false;
    if (r.at >= n) {
        out.push_back(std::move(m));
        return true;
    }
    if (!r.String(tags) || tags.empty() || tags[0] != ',') return false;
    for (size_t i = 1; i < tags.size(); ++i) {
        uint32_t u = 0;
        uint64_t w = 0;
        std::string skip;
        float v = 0;
        bool numeric = true;
        switch (tags[i]) {
        case 'f':
            if (!r.U32(u)) return false;
            v = std::bit_cast<float>(u);
            break;
        case 'i':
            if (!r.U32(u)) return false;
            v = float(int32_t(u));
            break;
        case 'd':
            if (!r.U64(w)) return false;
            v = float(std::bit_cast<double>(w));
            break;
        case 'h':
            if (!r.U64(w)) return false;
            v = float(int64_t(w));
            break;
        case 'T':
            v = 1;
            break;
        case 'F':
            v = 0;
            break;
        case 'N':
        case 'I':
            numeric = false;
            break;
        case 's':
        case 'S':
            if (!r.String(skip)) return false;
            numeric = false;
            break;
        case 'c':
        case 'r':
        case 'm':
            if (!r.U32(u)) return false;
            numeric = false;
            break;
        case 't':
            if (!r.U64(w)) return false;
            numeric = false;
            break;
        case 'b':
            if (!r.U32(u) || u > n - r.at) return false;
            r.at += (size_t(u) + 3) & ~size_t(3);
            if (r.at > n) return false;
            numeric = false;
            break;
        default:
            return false; // an unknown tag: its size is unknown
        }
        if (numeric && int32_t(m.values.size()) < OscMaxValues) m.values.push_back(v);
    }
    out.push_back(std::move(m));
    return true;
}

bool Decode(const uint8_t* d, size_t n, std::vector<TTarvoOscMessage>& out, int depth) {
    if (n < 8 || n % 4) return false;
    if (std::memcmp(d, "#bundle", 8) != 0) return DecodeMessage(d, n, out);
    if (depth >= OscMaxBundleDepth) return false;
    TReader r{d, n, 16}; // "#bundle\0" and the time tag
    if (n < 16) return false;
    while (r.at < n) {
        uint32_t size;
        if (!r.U32(size) || size > n - r.at || size % 4) return false;
        if (!Decode(d + r.at, size, out, depth + 1)) return false;
        r.at += size;
    }
    return true;
}

} // namespace

std::vector<uint8_t> OscEncode(const std::string& AAddress, const float* AValues, int32_t ACount,
                               bool AIntegers) {
    std::vector<uint8_t> out;
    PutString(out, AAddress);
    PutString(out, "," + std::string(size_t(std::max(ACount, 0)), AIntegers ? 'i' : 'f'));
    for (int32_t i = 0; i < ACount; ++i) {
        if (AIntegers) {
            const float r = std::nearbyint(AValues[i]);
            const int32_t v = r >= 2147483647.0f    ? INT32_MAX
                              : r <= -2147483648.0f ? INT32_MIN
                              : std::isnan(r)       ? 0
                                                    : int32_t(r);
            PutU32(out, uint32_t(v));
        } else {
            PutU32(out, std::bit_cast<uint32_t>(AValues[i]));
        }
    }
    return out;
}

bool OscDecode(const uint8_t* AData, size_t ASize, std::vector<TTarvoOscMessage>& AOut) {
    return AData && Decode(AData, ASize, AOut, 0);
}

void TOscInRing::PushPacket(const uint8_t* AData, size_t ASize, const std::string& ASenderIP,
                            uint16_t ASenderPort) {
    std::vector<TTarvoOscMessage> msgs;
    OscDecode(AData, ASize, msgs);
    for (TTarvoOscMessage& m : msgs) {
        m.senderIP = ASenderIP;
        m.senderPort = ASenderPort;
        Push(std::move(m));
    }
}

void TOscInRing::Push(TTarvoOscMessage AMessage) {
    std::lock_guard<std::mutex> g(FLock);
    AMessage.handledTime = std::numeric_limits<double>::max();
    FRing[size_t(FWrite)] = std::move(AMessage);
    FWrite = (FWrite + 1) % OscRingSize;
    ++FCounter;
}

int64_t TOscInRing::Counter() const {
    std::lock_guard<std::mutex> g(FLock);
    return FCounter;
}

int32_t TOscInRing::WritePosition() const {
    std::lock_guard<std::mutex> g(FLock);
    return FWrite;
}

void TOscInRing::Walk(int32_t& APosition, const std::function<void(TTarvoOscMessage&)>& F) {
    std::lock_guard<std::mutex> g(FLock);
    if (APosition < 0 || APosition >= OscRingSize) APosition = 0;
    while (APosition != FWrite) {
        F(FRing[size_t(APosition)]);
        APosition = (APosition + 1) % OscRingSize;
    }
}

void TOscInRing::Clear() {
    std::lock_guard<std::mutex> g(FLock);
    for (TTarvoOscMessage& m : FRing)
        m = TTarvoOscMessage{};
    FWrite = 0;
    FCounter = 0;
}

TOscInRing& OscInRing() {
    static TOscInRing r;
    return r;
}

} // namespace tarvo
