/*
 * Turns values into OSC datagrams and datagrams back into messages, and holds the two rings in
 * which received data waits. Outgoing values run from OscQueueValues through OscEncode into the
 * send queue. Incoming bytes run from PushPacket through OscDecode into Decode, which calls itself
 * for nested bundles and hands single messages to DecodeMessage; the results go one by one through
 * Push and are read by Walk. The raw ring is separate and keeps its bytes undecoded. In both rings
 * the reader owns its position, and entries change only under the ring's lock.
 */
#include "core/model/uOscPackets.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "core/base/uPolicies.h"
#include "core/model/uEVT.h"
#include "core/model/uRingQueue.h"
#include "core/model/uSharedRecords.h"

namespace tarvo {

namespace {

// Pads by the size of the whole buffer, not of the string, so out must hold a multiple of 4 bytes
// on entry. The zero goes in before the padding: a text of 4 characters takes 8 bytes, one of 3
// takes 4.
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

// Big-endian cursor over borrowed bytes. A false return means the data ran out; the callers then
// give up the datagram, as the position may no longer be usable.
struct TReader {
    const uint8_t* p;
    size_t n, at = 0;
    bool String(std::string& s) {
        const size_t start = at;
        while (at < n && p[at] != 0)
            ++at;
        if (at >= n) return false;
        s.assign(reinterpret_cast<const char*>(p + start), at - start);
        // Here at is the index of the terminating zero, so adding 4 and rounding down lands after
        // the padding: 3 gives 4, and 4 gives 8.
        at = (at + 4) & ~size_t(3);
        return at <= n;
    }
    bool U32(uint32_t& v) {
        // The first test keeps n - at from wrapping to a huge number when String has moved past
        // the end.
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

// Fills two lists: args gets an entry for every tag, values only the plain numbers, so tags ",fs"
// give two args but one value. The message is appended at the very end, so a fault in any argument
// leaves nothing of it in out.
bool DecodeMessage(const uint8_t* d, size_t n, std::vector<TTarvoOscMessage>& out) {
    TReader r{d, n};
    TTarvoOscMessage m;
    std::string tags;
    if (!r.String(m.address) || m.address.empty() || m.address[0] != '/' || m.address.size() > OscMaxString)
        return false;
    // Nothing after the address: accepted with hasTypeTags still false.
    if (r.at >= n) {
        out.push_back(std::move(m));
        return true;
    }
    if (!r.String(tags) || tags.empty() || tags[0] != ',' || tags.size() - 1 > OscMaxTags) return false;
    m.tags = tags.substr(1);
    m.hasTypeTags = true;
    m.args.reserve(m.tags.size());
    for (size_t i = 1; i < tags.size(); ++i) {
        uint32_t u = 0;
        uint64_t w = 0;
        TOscArg a;
        a.tag = tags[i];
        float v = 0;
        bool numeric = true;
        switch (tags[i]) {
        case 'f':
            if (!r.U32(u)) return false;
            v = std::bit_cast<float>(u);
            break;
        case 'i':
        case 'c':
            if (!r.U32(u)) return false;
            v = float(int32_t(u));
            if (tags[i] == 'c') {
                numeric = false;
                a.values.push_back(v);
            }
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
            numeric = false;
            a.values.push_back(0);
            break;
        case 'I':
            numeric = false;
            a.values.push_back(std::numeric_limits<float>::max());
            break;
        case 's':
        case 'S':
            // Longer texts than a short string holds end the datagram.
            if (!r.String(a.text) || a.text.size() > OscMaxString) return false;
            numeric = false;
            break;
        case 'r':
            // Raw bits: the colour.
            if (!r.U32(u)) return false;
            numeric = false;
            a.values.push_back(std::bit_cast<float>(u));
            break;
        case 'm': {
            // Port, status, data 1, data 2 on the wire; one TMIDI cell, its
            // channel (1 to 16) from the status.
            if (!r.U32(u)) return false;
            numeric = false;
            // U32 has already moved the reader 4 bytes on, so the port is at r.at - 4 and the
            // status at r.at - 3. A status of 0x93 gives channel 4.
            const TMIDI midi{uint8_t((d[r.at - 3] & 15) + 1), d[r.at - 3], d[r.at - 2], d[r.at - 1]};
            a.values.push_back(std::bit_cast<float>(midi));
            break;
        }
        case 't':
            if (!r.U64(w)) return false;
            numeric = false;
            a.values.push_back(float(w));
            break;
        case 'b': {
            // A blob: its byte count, then the bytes padded to a multiple of
            // 4, read as 32-bit floats (a trailing part of one is dropped).
            // Checked before anything is allocated for it.
            if (!r.U32(u) || u / 4 >= OscMaxBlobValues || (u + 3) / 4 > (n - r.at) / 4) return false;
            // The limit on u / 4 was tested first because u + 3 could wrap for a count near 2^32.
            // Having passed both tests, the reads below cannot run out of data.
            a.values.resize(u / 4);
            for (uint32_t k = 0; k < u / 4; ++k) {
                uint32_t e = 0;
                r.U32(e);
                a.values[k] = std::bit_cast<float>(e);
            }
            // Skips the word that holds the partial float: with u = 10 the loop read 8 bytes, and
            // the last 2 plus their padding take 4 more.
            r.at += (u % 4 ? 4 : 0);
            numeric = false;
            break;
        }
        default:
            return false; // an unknown tag: its size is unknown
        }
        if (numeric) {
            if (a.values.empty()) a.values.push_back(v);
            if (int32_t(m.values.size()) < OscMaxValues) m.values.push_back(v);
        }
        if (int32_t(m.args.size()) < OscMaxValues) m.args.push_back(std::move(a));
    }
    out.push_back(std::move(m));
    return true;
}

bool Decode(const uint8_t* d, size_t n, std::vector<TTarvoOscMessage>& out, int depth) {
    // The comparison below reads 8 bytes, so anything shorter is refused first. This also ends a
    // bundle element of size 0.
    if (n < 8 || n % 4) return false;
    if (std::memcmp(d, "#bundle", 8) != 0) return DecodeMessage(d, n, out);
    if (depth >= OscMaxBundleDepth) return false;
    TReader r{d, n, 16}; // "#bundle\0" and the time tag
    if (n < 16) return false;
    for (int32_t order = 1; r.at < n; ++order) {
        uint32_t size;
        if (!r.U32(size) || size > n - r.at || size % 4) return false;
        const size_t first = out.size();
        const bool ok = Decode(d + r.at, size, out, depth + 1);
        // Runs before ok is tested, so messages kept from a faulty element are numbered too. Those
        // numbered by an inner bundle keep that number: a message followed by a bundle of two
        // gives 1, 1, 2.
        for (size_t k = first; k < out.size(); ++k)
            if (out[k].bundleOrder == 0) out[k].bundleOrder = order;
        if (!ok) return false;
        r.at += size;
    }
    return true;
}

} // namespace

std::vector<uint8_t> OscEncode(const std::string& AAddress, const float* AValues, int32_t ACount,
                               bool AIntegers) {
    std::vector<uint8_t> out;
    // The size is worked out before anything is written: "/a" with two values needs 4 + 4 + 8 = 16
    // bytes. The negative test must come first, as the casts to size_t would turn such a count
    // into a huge one.
    if (ACount < 0 || size_t(ACount) >= OscMaxTags || AAddress.size() > OscMaxString ||
        OscPadString(AAddress.size()) + OscPadString(size_t(ACount) + 1) + 4 * size_t(ACount) > OscPacketSize)
        return out;
    out.reserve(OscPacketSize);
    PutString(out, AAddress);
    PutString(out, "," + std::string(size_t(std::max(ACount, 0)), AIntegers ? 'i' : 'f'));
    for (int32_t i = 0; i < ACount; ++i) {
        if (AIntegers) {
            const float r = std::nearbyint(AValues[i]);
            // As a float the upper limit is 2147483648, so everything that reaches the cast fits
            // an int32_t. NaN fails both comparisons and becomes 0.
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

bool OscQueueValues(const float* AValues, int32_t ACount, const std::string& AAddress,
                    const std::string& AHost, uint16_t APort, bool ABroadcast, bool AIntegers) {
    TGFlQueue<TOSCPaketToSend>* q = NetworkPolicy.OSCOutQueue;
    if (!q || !NetworkPolicy.NetworkActive.IsOn() || OscServersOpen().load(std::memory_order_acquire) <= 0 ||
        KioskPolicy.ModeNoOSC.IsOn())
        return false;
    // Built in a local record before push takes the queue's lock, so the lock is not held while
    // the message is encoded.
    TOSCPaketToSend p;
    p.bytes = OscEncode(AAddress, AValues, ACount, AIntegers);
    if (p.bytes.empty()) return false;
    p.broadcast = ABroadcast;
    p.DestHost = AHost;
    p.DestPort = APort;
    return q->push(p);
}

std::atomic<int32_t>& OscServersOpen() {
    // Starts at 0, so OscQueueValues refuses everything until a server is counted here.
    static std::atomic<int32_t> n{0};
    return n;
}

bool OscDecode(const uint8_t* AData, size_t ASize, std::vector<TTarvoOscMessage>& AOut) {
    return AData && Decode(AData, ASize, AOut, 0);
}

void TOscWriter::String(const char* S, size_t ALen) {
    const size_t padded = OscPadString(ALen);
    // FAt stays at or below FCap, so the subtraction cannot wrap. A failure is lasting: a later,
    // shorter string is not written either, which would leave a gap in the message.
    if (!FOk || padded > FCap - FAt) {
        FOk = false;
        return;
    }
    std::memcpy(FBuf + FAt, S, ALen);
    std::memset(FBuf + FAt + ALen, 0, padded - ALen);
    FAt += padded;
}

void TOscWriter::U32(uint32_t V) {
    if (!FOk || FCap - FAt < 4) {
        FOk = false;
        return;
    }
    for (int s = 24; s >= 0; s -= 8)
        FBuf[FAt++] = uint8_t(V >> s);
}

void TOscInRing::PushPacket(const uint8_t* AData, size_t ASize, const std::string& ASenderIP,
                            uint16_t ASenderPort, uint16_t ALocalPort) {
    std::vector<TTarvoOscMessage> msgs;
    // The result is ignored on purpose of the decoder's contract: messages read before a fault are
    // still queued. Decoding happens before the ring's lock is taken.
    OscDecode(AData, ASize, msgs);
    for (TTarvoOscMessage& m : msgs) {
        m.senderIP = ASenderIP;
        m.senderPort = ASenderPort;
        m.localPort = ALocalPort;
        Push(std::move(m));
    }
}

void TOscInRing::Push(TTarvoOscMessage AMessage) {
    // The lock is taken per message, so messages of datagrams arriving on different threads can
    // interleave.
    std::lock_guard<std::mutex> g(FLock);
    AMessage.handledTime = std::numeric_limits<double>::max();
    const int32_t w = FWrite.load(std::memory_order_relaxed);
    FRing[size_t(w)] = std::move(AMessage);
    // Published once the entry is whole.
    FWrite.store((w + 1) % OscRingSize, std::memory_order_release);
    // Raised after the write position, so a reader that sees the new count with acquire also sees
    // a position that covers the entry.
    FCounter.fetch_add(1, std::memory_order_release);
}

void TOscInRing::Walk(int32_t& APosition, const std::function<void(TTarvoOscMessage&)>& F) {
    // Held while F runs, and the mutex is not recursive: F must not call Push, Walk or Clear on
    // this ring, and a slow F holds up the listeners.
    std::lock_guard<std::mutex> g(FLock);
    if (APosition < 0 || APosition >= OscRingSize) APosition = 0;
    const int32_t w = FWrite.load(std::memory_order_relaxed);
    // Equal positions mean nothing new. From 8190 with w = 2 the walk visits 8190, 8191, 0 and 1.
    while (APosition != w) {
        F(FRing[size_t(APosition)]);
        APosition = (APosition + 1) % OscRingSize;
    }
}

void TOscInRing::Clear() {
    std::lock_guard<std::mutex> g(FLock);
    for (TTarvoOscMessage& m : FRing)
        m = TTarvoOscMessage{};
    FWrite.store(0, std::memory_order_release);
    FCounter.store(0, std::memory_order_release);
}

TOscInRing& OscInRing() {
    static TOscInRing r;
    return r;
}

void TRawPacketRing::Push(const uint8_t* AData, size_t ASize, const std::string& ASenderIP,
                          uint16_t ALocalPort) {
    std::lock_guard<std::mutex> g(FLock);
    // One lock covers the whole loop, so the pieces of a datagram lie next to each other: 5000
    // bytes become entries of 4096 and 904. An empty datagram adds none.
    for (size_t at = 0; at < ASize; at += OscRawPieceSize) {
        const int32_t w = FWrite.load(std::memory_order_relaxed);
        TPacketMessage& e = FRing[size_t(w)];
        e.packet.assign(AData + at, AData + std::min(ASize, at + OscRawPieceSize));
        e.IPSrc = ASenderIP;
        e.PortDest = ALocalPort;
        FWrite.store((w + 1) % OscRingSize, std::memory_order_release);
    }
}

bool TRawPacketRing::TakeOne(int32_t& APosition, const std::function<bool(const TPacketMessage&)>& Accept,
                             std::vector<uint8_t>& AOut) {
    std::lock_guard<std::mutex> g(FLock);
    if (APosition < 0 || APosition >= OscRingSize) APosition = 0;
    const int32_t w = FWrite.load(std::memory_order_relaxed);
    while (APosition != w) {
        TPacketMessage& e = FRing[size_t(APosition)];
        // Moved on before Accept is asked, so this reader does not see a refused entry again,
        // while it stays in the ring for other readers.
        APosition = (APosition + 1) % OscRingSize;
        if (!e.packet.empty() && Accept(e)) {
            // The swap hands the bytes over without copying and leaves AOut's old storage in the
            // entry; clearing it marks the entry as taken.
            AOut.swap(e.packet);
            e.packet.clear();
            return true;
        }
    }
    return false;
}

void TRawPacketRing::Clear() {
    std::lock_guard<std::mutex> g(FLock);
    for (TPacketMessage& e : FRing)
        e = TPacketMessage{};
    FWrite.store(0, std::memory_order_release);
}

TRawPacketRing& OscRawRing() {
    // Built on the first call, which allocates all the entries; later calls return the same ring.
    static TRawPacketRing r;
    return r;
}

} // namespace tarvo
