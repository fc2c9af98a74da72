#pragma once
// The laser device library's parts: the feed of one laser output (the last
// frame, with every safety rule applied when it is read) and the stream to a
// network DAC with a published protocol (discovery broadcasts on UDP 7654,
// commands on TCP 7765, 18-byte little-endian points), which repeats the
// feed's frame on a thread of its own.
//
// Safety, decided in one place (TLaserFeed::Current): the output is blank
// while the emergency stop is latched, when no keep-alive came for
// KeepAliveTimeoutMs, or when the frame's lit points span less than 1 % of the
// field on both axes (a static beam) unless that guard is off; the point rate
// never exceeds the "laser speed" of the frame, the DAC's maximum or the
// output's own limit.
//
// Threads: SetFrame, KeepAlive and the settings from any thread (the laser
// output's worker, the engine thread); EmergencyStop from any thread, waiting
// for nothing but the feed's own short lock; Current from the stream thread.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tarvo::devices {

// One point as the host hands it (the layout of the engine's laser point).
struct TLaserPoint {
    float X, Y, Z;
    uint32_t Color; // ARGB; alpha 0 is blanked
};

// One point as the DAC takes it.
struct TDACPoint {
    uint16_t Control = 0;
    int16_t X = 0, Y = 0;
    uint16_t R = 0, G = 0, B = 0, I = 0, U1 = 0, U2 = 0;
};
inline constexpr size_t DACPointBytes = 18;
inline constexpr uint16_t DACDiscoveryPort = 7654;
inline constexpr uint16_t DACCommandPort = 7765;
inline constexpr int64_t KeepAliveTimeoutMs = 500;
// Half the field is 1.0; 1 % of the field.
inline constexpr float StaticBeamSpan = 0.01f;

// y grows downward in our frames and upward at the DAC; colours to 16 bits.
TDACPoint ToDACPoint(const TLaserPoint& APoint);
// True when the lit points of the frame span less than StaticBeamSpan on both axes.
bool IsStaticBeam(const std::vector<TLaserPoint>& APoints);

int64_t NowMs();

class TLaserFeed {
  public:
    void SetFrame(const TLaserPoint* APoints, int32_t ACount, int32_t ASpeedPPS);
    // At AMs of NowMs (one clock read serves every feed).
    void KeepAlive(int64_t AMs = NowMs()) { FKeepAlive.store(AMs, std::memory_order_relaxed); }
    // Latches (or releases) the emergency stop; returns at once.
    void EmergencyStop(bool ALatched);
    bool Stopped() const { return FStopped.load(); }
    void SetStaticBeamGuard(bool AOn) { FGuard = AOn; }
    void SetMaxRate(uint32_t APPS) { FMaxRate = APPS; }
    // What goes out now: the frame, or one blank point in the centre; its rate
    // within every limit (ADACMax 0: the DAC said none).
    void Current(std::vector<TDACPoint>& APoints, uint32_t& ARate, uint32_t ADACMax) const;
    // The last frame handed in, as it was (the null back end's).
    std::vector<TLaserPoint> LastFrame() const;
    // Bumped by EmergencyStop, so a stream can wake for it.
    std::atomic<uint32_t> StopGeneration{0};

  private:
    mutable std::mutex FLock;
    std::vector<TLaserPoint> FFrame;
    int32_t FSpeed = 30000;
    std::atomic<int64_t> FKeepAlive{0};
    std::atomic<bool> FStopped{false}, FGuard{true};
    std::atomic<uint32_t> FMaxRate{0};
};

// The DACs that announced themselves on UDP 7654, as "address" texts.
struct TDACAnnounce {
    std::string Address;
    uint32_t MaxRate = 0;
    uint16_t Capacity = 0;
};

class TLaserDACStream {
  public:
    // Streams AFeed to the DAC at AHost:APort (capacity and maximum rate as it
    // announced them; 0: unknown) until destroyed.
    TLaserDACStream(TLaserFeed& AFeed, std::string AHost, uint16_t APort, uint32_t AMaxRate = 0,
                    uint16_t ACapacity = 1799);
    // Sends the DAC a blank frame and its stop, then closes.
    ~TLaserDACStream();
    TLaserDACStream(const TLaserDACStream&) = delete;
    TLaserDACStream& operator=(const TLaserDACStream&) = delete;
    // Wakes the stream at once (the feed's emergency stop calls it).
    void Wake();
    std::atomic<int64_t> PointsSent{0};
    std::atomic<bool> Connected{false};

  private:
    struct TStatus {
        uint8_t LightEngine = 0, Playback = 0;
        uint16_t Fullness = 0;
        uint32_t Rate = 0;
    };
    void Run();
    bool Session(int AFd);
    bool Send(int AFd, const std::vector<uint8_t>& ABytes);
    bool Reply(int AFd, TStatus& AStatus);
    bool WaitWake(int64_t AMs);
    TLaserFeed& FFeed;
    std::string FHost;
    uint16_t FPort;
    uint32_t FMaxRate;
    uint16_t FCapacity;
    int FWakeFd = -1;
    std::atomic<bool> FStop{false};
    std::thread FThread;
};

} // namespace tarvo::devices
