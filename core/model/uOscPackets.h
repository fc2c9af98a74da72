#pragma once
// OSC datagrams: the encoder of messages of float or integer arguments, the
// bounded decoder (messages and bundles, nested at most OscMaxBundleDepth),
// and the ring of received messages that OSC modules read once per block.
//
// Threads: the ring is filled by the UDP listener threads and read by patch
// threads. The write position and the counter are published with release
// after an entry is complete, so the per-block "anything new?" test reads
// them with acquire and no lock; walking the entries takes the lock briefly.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <mutex>
#include <string>
#include <vector>

namespace tarvo {

inline constexpr int32_t OscRingSize = 8192;
inline constexpr int32_t OscMaxBundleDepth = 8;
// Arguments kept of one message.
inline constexpr int32_t OscMaxValues = 16384;

// The longest datagram the send modules build (bytes).
inline constexpr size_t OscPacketSize = 4096;
// Characters kept of a string argument, and elements of an array ('b') argument.
inline constexpr size_t OscMaxString = 255;
inline constexpr uint32_t OscMaxBlobValues = 4096;

// One argument as a module outputs it: 's'/'S' in text, every other tag in
// values ('b' its elements, 'r' the colour bits, 'm' the four MIDI bytes in
// one raw cell; 'N' none).
struct TOscArg {
    char tag = 0;
    std::vector<float> values;
    std::string text;
};

// One received message.
struct TTarvoOscMessage {
    std::string address;
    std::vector<float> values; // numeric arguments (f, i, d, h, T, F) as floats
    std::string tags;          // the type characters, without the ","
    std::vector<TOscArg> args; // every argument, in order
    std::string senderIP;
    uint32_t senderIPValue = 0; // the same, host-order IPv4
    uint16_t senderPort = 0;
    uint16_t localPort = 0;  // the port it arrived on
    int32_t bundleOrder = 0; // position in its bundle from 1; 0 outside a bundle
    // False for a bare address (the datagram ended before any type tags):
    // the OSC modules see it, controls and devices are not moved by it.
    bool hasTypeTags = false;
    // Engine time (ms) at which a module first took it; the largest double while untaken.
    double handledTime = std::numeric_limits<double>::max();
};

// Characters of an address and type tags of one message.
inline constexpr size_t OscMaxTags = 255;

// The OSC message of address with one "f" (or "i", values rounded half to
// even) argument per value; empty when it would not fit OscPacketSize bytes,
// its address is longer than OscMaxString or it has more than
// OscMaxTags - 1 values (never cut short: a cut message reads as another one).
std::vector<uint8_t> OscEncode(const std::string& AAddress, const float* AValues, int32_t ACount,
                               bool AIntegers);
// Builds that message and queues it for the OSC send thread (any thread; each
// call builds into storage of its own). False, with nothing queued, while the
// network is off, no OSC server is open, OSC is off in kiosk mode or the
// message does not fit.
bool OscQueueValues(const float* AValues, int32_t ACount, const std::string& AAddress,
                    const std::string& AHost, uint16_t APort, bool ABroadcast, bool AIntegers);
// OSC servers the main form has open; written by its rebuild of the servers.
std::atomic<int32_t>& OscServersOpen();
// The messages of a datagram, in order; false when it is malformed (the
// messages read before the fault are kept).
bool OscDecode(const uint8_t* AData, size_t ASize, std::vector<TTarvoOscMessage>& AOut);

// Bytes a string takes padded: its length plus one to four zero bytes.
inline size_t OscPadString(size_t ALen) {
    return ALen + 4 - ALen % 4;
}

// Builds one message into a caller's buffer and never writes past its end:
// once something does not fit, Ok() is false and nothing more is written.
class TOscWriter {
  public:
    TOscWriter(uint8_t* ABuf, size_t ACapacity) : FBuf(ABuf), FCap(ACapacity) {}
    void String(const char* S, size_t ALen);
    void String(const std::string& S) { String(S.data(), S.size()); }
    void U32(uint32_t V);
    bool Ok() const { return FOk; }
    size_t Size() const { return FAt; }

  private:
    uint8_t* FBuf;
    size_t FCap, FAt = 0;
    bool FOk = true;
};

class TOscInRing {
  public:
    // Decodes a datagram and appends its messages.
    void PushPacket(const uint8_t* AData, size_t ASize, const std::string& ASenderIP, uint16_t ASenderPort,
                    uint16_t ALocalPort = 0);
    void Push(TTarvoOscMessage AMessage);
    // Messages appended so far (never wraps). Real-time safe.
    int64_t Counter() const { return FCounter.load(std::memory_order_acquire); }
    int32_t WritePosition() const { return FWrite.load(std::memory_order_acquire); }
    // Walks the entries from APosition (advanced, modulo the ring) up to the
    // write position; F may stamp an entry's handledTime.
    void Walk(int32_t& APosition, const std::function<void(TTarvoOscMessage&)>& F);
    void Clear();

  private:
    mutable std::mutex FLock;
    std::vector<TTarvoOscMessage> FRing = std::vector<TTarvoOscMessage>(OscRingSize);
    std::atomic<int32_t> FWrite{0};
    std::atomic<int64_t> FCounter{0};
};

TOscInRing& OscInRing();

// Bytes kept of one received datagram per entry; a longer one takes several.
inline constexpr size_t OscRawPieceSize = 4096;

// One raw datagram (or piece of one) as it arrived.
struct TPacketMessage {
    std::vector<uint8_t> packet; // empty: free or taken
    std::string IPSrc;
    uint16_t PortDest = 0;
};

// The ring of raw datagrams of the OSC ports. An entry goes to exactly one
// reader: taking it empties it under the ring's lock.
class TRawPacketRing {
  public:
    void Push(const uint8_t* AData, size_t ASize, const std::string& ASenderIP, uint16_t ALocalPort);
    int32_t WritePosition() const { return FWrite.load(std::memory_order_acquire); }
    // Walks from APosition (advanced past every entry looked at) to the first
    // non-empty entry that Accept takes; moves its bytes into AOut. False when none.
    bool TakeOne(int32_t& APosition, const std::function<bool(const TPacketMessage&)>& Accept,
                 std::vector<uint8_t>& AOut);
    void Clear();

  private:
    mutable std::mutex FLock;
    std::vector<TPacketMessage> FRing = std::vector<TPacketMessage>(OscRingSize);
    std::atomic<int32_t> FWrite{0};
};

TRawPacketRing& OscRawRing();

} // namespace tarvo
