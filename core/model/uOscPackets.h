#pragma once
// OSC datagrams: the encoder of messages of float or integer arguments, the
// bounded decoder (messages and bundles, nested at most OscMaxBundleDepth),
// and the ring of received messages that OSC modules read once per block.
//
// Threads: the ring is filled by the UDP listener threads and read by patch
// threads; every access takes its lock briefly (entries are copied out).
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

// One received message.
struct TTarvoOscMessage {
    std::string address;
    std::vector<float> values; // numeric arguments (f, i, d, h, T, F) as floats
    std::string senderIP;
    uint16_t senderPort = 0;
    // Engine time (ms) at which a module first took it; the largest double while untaken.
    double handledTime = std::numeric_limits<double>::max();
};

// The OSC message of address with one "f" (or "i", values rounded half to
// even) argument per value.
std::vector<uint8_t> OscEncode(const std::string& AAddress, const float* AValues, int32_t ACount,
                               bool AIntegers);
// The messages of a datagram, in order; false when it is malformed (the
// messages read before the fault are kept).
bool OscDecode(const uint8_t* AData, size_t ASize, std::vector<TTarvoOscMessage>& AOut);

class TOscInRing {
  public:
    // Decodes a datagram and appends its messages.
    void PushPacket(const uint8_t* AData, size_t ASize, const std::string& ASenderIP, uint16_t ASenderPort);
    void Push(TTarvoOscMessage AMessage);
    // Messages appended so far (never wraps).
    int64_t Counter() const;
    int32_t WritePosition() const;
    // Walks the entries from APosition (advanced, modulo the ring) up to the
    // write position; F may stamp an entry's handledTime.
    void Walk(int32_t& APosition, const std::function<void(TTarvoOscMessage&)>& F);
    void Clear();

  private:
    mutable std::mutex FLock;
    std::vector<TTarvoOscMessage> FRing = std::vector<TTarvoOscMessage>(OscRingSize);
    int32_t FWrite = 0;
    int64_t FCounter = 0;
};

TOscInRing& OscInRing();

} // namespace tarvo
