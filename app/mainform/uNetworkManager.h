#pragma once
// The network manager of the main form: every OSC datagram the UDP servers
// accepted is decoded once here and handed on (objects named under
// "/uobject/", the remote panel, the devices, the OSC ring of the modules);
// OSC messages of float or integer values leave through the OSC send queue.
//
// Threads: ParseOSCPacket runs on a UDP listener thread under
// LockOSCSendThread (one datagram at a time); the send functions may be
// called from any thread and build each message in storage of their own.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/mainform/uMainFormPanels.h"
#include "core/model/uOscPackets.h"

namespace tarvo {

class TMainForm;
class TuTarvoObject;

// What the manager reaches of the program; an empty entry is skipped.
struct TNetworkManagerHost {
    // The object dictionary of the current workspace (any thread).
    std::function<std::shared_ptr<TuTarvoObject>()> CurrentObjects;
    // A decoded message that names no object, for the remote panel and the devices.
    std::function<void(const TTarvoOscMessage&)> ToRemote, ToDevices;
    std::function<void()> FlashNetworkOut;
};

class TuNetworkManager : public TuNetworkManagerIntf {
  public:
    explicit TuNetworkManager(TNetworkManagerHost AHost) : FHost(std::move(AHost)) {}
    // The host of the main form's panels.
    static TNetworkManagerHost HostOf(TMainForm& AForm);

    void ParseOSCPacket(const uint8_t* AData, size_t ASize, const TUdpPeer& ASender,
                        uint16_t ALocalPort) override;
    // Sets the object of the current workspace that the address after
    // "/uobject/" names, from the message's first argument.
    void SetObjectValueFromOSC(const TTarvoOscMessage& AMessage);
    // One message of a "f" (or "i", rounded half to even) argument per value;
    // false when nothing was queued (network or OSC off, no OSC server, too
    // many values for one message).
    bool SendOscFloatValues(const std::vector<float>& AValues, const std::string& AOscAddress,
                            const std::string& AHost, uint16_t APort, bool ABroadcast);
    bool SendOscIntValues(const std::vector<float>& AValues, const std::string& AOscAddress,
                          const std::string& AHost, uint16_t APort, bool ABroadcast);

    // Messages handed to the remote panel and the devices.
    uint64_t PacketCounter() const { return FPacketCounter.load(std::memory_order_relaxed); }
    // Datagrams not decoded: malformed, empty or longer than OscPacketSize.
    uint64_t RefusedPackets() const { return FRefused.load(std::memory_order_relaxed); }

  private:
    bool SendValues(const std::vector<float>& AValues, const std::string& AOscAddress,
                    const std::string& AHost, uint16_t APort, bool ABroadcast, bool AIntegers);
    void HandOn(TTarvoOscMessage& AMessage);

    TNetworkManagerHost FHost;
    std::vector<TTarvoOscMessage> FDecoded; // the listener's, reused datagram after datagram
    std::atomic<uint64_t> FPacketCounter{0};
    std::atomic<uint64_t> FRefused{0};
};

} // namespace tarvo
