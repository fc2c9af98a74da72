#pragma once
// TuArtNetDMXManager: the light-network engine. It owns the Art-Net and sACN
// sockets, queues the DMX frames producers hand it, and sends them once per
// light frame period from the "DMXUpdateThread" (FlushDMXQueue): direct
// tokens first in the order they came, then the newest frame of each plot,
// over Art-Net, sACN and the DMX device. It answers ArtPolls, keeps the nodes
// that answer its own polls and puts every DMX frame received into its input
// queue.
//
// Threads:
// - main thread: the activations and the setters;
// - any thread: EnqueueDMX, SendArtNetPoll, PopDMXIn, the node list,
//   LightisActive;
// - the "DMXUpdateThread": FlushDMXQueue;
// - the listener threads of the two sockets: the read callbacks. A listener
//   never waits for the main thread: the node-list refresh is only posted
//   (TLightEngineHost::NodesChanged).
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/model/uLightPackets.h"

namespace tarvo {

class TUdpServer;
struct TUdpPeer;
struct TUdpDatagram;

// The network settings of one plot. A producer hands the engine a shared,
// unchanging copy: the plot publishes a new one when its lines change, so the
// flush never reads text the main thread is writing.
struct TuArtNetSettings {
    bool ArtNetsend = true;
    std::vector<std::string> ArtNetIPAddressPerUniverseArray;
    std::vector<std::string> ArtNetIPAddressListArray;
    std::string ArtNetIPAddressOverrideCommaText;
    std::string ArtNetIPAddress = "127.0.0.1";
    bool ArtNetBroadcast = false;
    std::string ArtNetBroadcastMask;
    bool ArtNetSendArtNetSync = false;
    bool sACNsend = false;
    int32_t sACNNetworkMode = 0; // 0 unicast, 1 multicast, 2 broadcast
    std::string sACNUnicastIPAddress = "127.0.0.1";
    uint8_t sACNPriority = 100;
    std::string sACNBroadcastMask;
    bool AlwaysSend = false;

    // Element u of the per-universe array when set, else ArtNetIPAddress.
    const std::string& GetUniverseIP(int32_t AUniverse) const;
    // Rebuilds the two arrays from ArtNetIPAddressOverrideCommaText
    // (universe=address entries; the list starts with ArtNetIPAddress).
    void IPAddressesOverrideChanged();
};
using PTuArtNetSettings = std::shared_ptr<const TuArtNetSettings>;

enum TTokenType : int32_t { TTARTNETDMX = 0, TTARTNETSYNC = 1, TTARTNETPOLL = 2 };

// One plot's frame in a block's hand-over (EnqueuePlotFrames).
struct TPlotFrameOut {
    const PTuArtNetSettings* Settings = nullptr;
    TuArtNetDMXPacket* Frame = nullptr; // its Sequence is set when it goes
    uint8_t* Sequence = nullptr;        // the plot's counter
    int32_t Slot = 0, NumID = 0, Universe = 0;
    bool Force = false; // goes even with the bytes its slot took last
};

inline constexpr int32_t LightPlotsMax = 20;
// Plot i of the additional workspace has slot LightPlotsMax + i.
inline constexpr int32_t LightPlotSlots = 2 * LightPlotsMax;
inline constexpr size_t LightQueueSlots = 2048;
inline constexpr size_t ArtNetNodesMax = 1024;

// What the engine reads of and tells its surroundings. Every member may be
// empty.
struct TLightEngineHost {
    // A sender (host byte order) allowed to reach the parsers (default: the
    // listeners' allow-list).
    std::function<bool(uint32_t)> PeerAllowed;
    std::string ShortName = "Tarvo";
    // Listener thread: the node list changed (post, never wait).
    std::function<void()> NodesChanged;
    // Listener thread: a received frame and its sender (host byte order),
    // for the remote panel's DMX learn.
    std::function<void(const TuArtNetDMXPacket&, uint32_t ASender)> DMXIn;
    // "DMXUpdateThread": the DMX device library's output (ALen slots).
    std::function<void(int32_t ANumID, int32_t AUniverse, const uint8_t* ASlots, int32_t ALen)> SendDMXOut;
    std::function<void()> FlashIn, FlashOut;
    // The caller's thread: "DMX active" was switched on by VerifyLightActive;
    // the program opens its light output (shows the light master, wakes the
    // DMX update thread).
    std::function<void()> ActivateLight;
};

class TuArtNetDMXManager {
  public:
    explicit TuArtNetDMXManager(TLightEngineHost AHost = {});
    ~TuArtNetDMXManager();
    TuArtNetDMXManager(const TuArtNetDMXManager&) = delete;
    TuArtNetDMXManager& operator=(const TuArtNetDMXManager&) = delete;

    // ---- main thread ----
    // Before the activations: the local address the light sockets bind
    // ("" or "0.0.0.0": every interface) and the interface multicast leaves
    // from.
    void SetBindAddress(const std::string& AAddress);
    void SetMulticastInterface(const std::string& AInterface);
    void SetSACNCid(const TSACNCid& ACid);
    // The sACN universes (system numbering) whose groups "sACN in active"
    // joins; none: the universes 0 to the plots in use - 1.
    void SetSACNInUniverses(const std::vector<int32_t>& AUniverses);
    // This computer's IPv4 addresses (host byte order), the first named in
    // poll replies: datagrams from them are our own echo.
    void SetLocalAddresses(const std::vector<uint32_t>& AAddresses);
    // The host name poll replies give after the short name.
    void SetHostName(const std::string& AName);
    // Open or close the sockets after the light policy (false when a socket
    // that should be open could not be: traced).
    bool ActivateArtNet();
    bool ActivateSACN();
    void DestroyUDPServers();

    // ---- any thread ----
    // Queues an ArtPoll for the next flush (the 20 s timer and the setup's
    // "poll ArtNet").
    void SendArtNetPoll();
    bool LightisActive() const;
    // A fixture or fixture module was made: with no light output on (and no
    // kiosk "nolight"), "DMX active" goes on and the host's ActivateLight
    // runs. True when it did.
    bool VerifyLightActive();
    // 1000 / "DMX frame rate", the rate held to 1..200.
    static int32_t LightFramePeriodMs();
    // Copies the frame (and keeps the settings). Direct: into the ordered
    // ring, refused (false, counted) when it is full. Not direct: into plot
    // AplotNum's slot (0..LightPlotSlots - 1), newest wins.
    bool EnqueueDMX(const PTuArtNetSettings& ASettings, int32_t AplotNum, int32_t ANumID, int32_t AUniverse,
                    const TuArtNetDMXPacket* ABytes, bool ADirectMode, TTokenType ATokenType);
    // The frames of a block's plots, each into its slot as EnqueueDMX puts
    // one (not direct), under one lock for all: a frame whose 512 bytes are
    // those its slot took last stays out unless forced; one that goes gets
    // the next number of its sequence first. An entry with a slot out of
    // range or a pointer missing is passed over. Returns how many went.
    size_t EnqueuePlotFrames(const TPlotFrameOut* AFrames, size_t ACount);
    // Asks for slot ASlot's frame ahead of a hand-over, into the nearer
    // caches but the nearest (nothing for a slot out of range; no lock:
    // nothing is read).
    void PrefetchPlotSlot(int32_t ASlot) const;
    // The oldest received frame; false when none waits.
    bool PopDMXIn(TuArtNetDMXPacket& AFrame);
    size_t DMXInCount() const;
    uint64_t RefusedTokens() const { return FRefused; }

    std::string ArtNetDevicesListToCommaText() const;
    bool ArtNetDevicesListIPExists(uint32_t AIPBytes) const;
    std::string ArtNetDevicesListGetIP(int32_t AIndex) const;
    size_t ArtNetDevicesCount() const;

    uint16_t ArtNetLocalPort() const;
    uint16_t SACNLocalPort() const;

    // ---- "DMXUpdateThread" ----
    void FlushDMXQueue();

    // ---- listener threads (public for the fuzzers and tests) ----
    void ReadArtNet(const uint8_t* AData, size_t ASize, const TUdpPeer& ASender);
    void ReadSACN(const uint8_t* AData, size_t ASize, const TUdpPeer& ASender);

  private:
    struct Internal;
    std::unique_ptr<Internal> I;
    std::atomic<uint64_t> FRefused{0};
};

} // namespace tarvo
