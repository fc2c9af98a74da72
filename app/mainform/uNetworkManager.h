#pragma once
// The network manager of the main form.
// OSC: every OSC datagram the UDP servers accepted is decoded once here and
// handed on (objects named under "/uobject/", the remote panel, the devices,
// the OSC ring of the modules); OSC messages of float or integer values leave
// through the OSC send queue.
// Sharing (uNetworkShare.cpp): datagrams of the share port are unwrapped,
// named and applied (MIDI, buses, synchro, sections, playlist, objects);
// other computers running the program are found by discovery, kept while they
// answer, and served from a bounded send queue.
//
// Threads: ParseOSCPacket and ParseCommand run on a UDP listener thread under
// LockOSCSendThread (one datagram at a time); the send functions may be
// called from any thread and build each message in storage of their own; the
// send queue is drained by the network update thread.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/mainform/uMainFormPanels.h"
#include "app/mainform/uShareProtocol.h"
#include "core/model/uOscPackets.h"
#include "core/model/uRingQueue.h"
#include "modules/midi/uOscTranslator.h"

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

    // Sharing. This instance's announced name and share port (the network
    // settings when empty).
    std::function<std::string()> HostName;
    std::function<uint16_t()> SharePort;
    // One MIDI message from another computer or an OSC "m" argument (MIDI
    // input of device 0 when empty).
    std::function<void(const TMIDI&)> MidiIn;
    // One datagram through the share server; false when there is none.
    std::function<bool(const std::string& AHost, uint16_t APort, const uint8_t* AData, size_t ASize)>
        SendShare;
    std::function<bool(const std::string& AAddress, uint16_t APort, const uint8_t* AData, size_t ASize)>
        BroadcastShare;
    // The UDP servers' allow-list: the only computers kept as peers.
    std::function<bool(uint32_t AAddress)> PeerAllowed;
    // Master synchro: the action ("USTART", "USTOP", "URESTART", "UTEMPO"), tempo and bar list.
    std::function<void(const std::string& AAction, float ATempo, const std::string& ABarList)> ApplySynchro;
    // Grid and playlist; each runs later on the main thread.
    std::function<void(const std::string& AList)> SectionsList;
    std::function<void(int32_t AIndex)> GotoSection, GotoPlaylistItem;
    // Global arrays from other computers; each false when no array has that
    // name and hash. A series packet ("UARRAY"), a digest to compare, a
    // mismatch report, and a request to send every array.
    std::function<bool(const std::string& AName, uint64_t AHash, const TEVT& AValues, uint32_t AIndex,
                       uint32_t ATotal, bool ALast)>
        ArrayFromNetwork;
    std::function<bool(const std::string& AName, uint64_t AHash, const std::string& ADigest)> ArrayCheck;
    std::function<bool(const std::string& AName, uint64_t AHash)> ArrayInconsistency;
    std::function<void()> SendAllArrays;
    // The connected computers' text changed (for the "computers" setting).
    std::function<void(const std::string& AText)> ComputersChanged;
};

// Why received share datagrams were refused.
struct TShareRefusals {
    std::atomic<uint64_t> TooShort{0}, BadChecksum{0}, TooLarge{0}, BadHex{0}, BadCompression{0},
        QueueFull{0};
    uint64_t Total() const { return TooShort + BadChecksum + TooLarge + BadHex + BadCompression; }
};

class TuNetworkManager : public TuNetworkManagerIntf {
  public:
    // Loads both translators from the setup's translator files.
    explicit TuNetworkManager(TNetworkManagerHost AHost);
    ~TuNetworkManager() override;
    // The main form's manager, which MIDI output reaches; null when none.
    static TuNetworkManager* Shared();
    static void SetShared(TuNetworkManager* AManager);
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

    // ---- Sharing (uNetworkShare.cpp) ----
    void ParseCommand(const uint8_t* AData, size_t ASize, const TUdpPeer& ASender,
                      uint16_t ALocalPort) override;
    // The object at address AName of the current workspace from a text.
    void SetObjectValue(const std::string& AName, const std::string& AValue);
    // Discovery cycle (network update thread).
    void SendExploreString() override;
    void PurgeConnectedComputers(double ANowMs);
    // Drains the send queue (network update thread).
    void ProcessSendQueueToSharedComputers() override;
    // True when sharing is on and a computer is connected.
    bool SharingActive() const;
    void SendMIDIToSharedComputers(const TMIDI& AMidi);
    void SendBusToSharedComputers(const std::string& ACommand, const std::string& ABusName, uint64_t AHash,
                                  const TEVT* AEvt);
    // "UESYNC$action$tempo$bar list", as the master synchro writes it.
    void SendSynchroInfo(const std::string& AText);
    void SendSectionsInfo(int32_t ACurrentNum, const std::string& AList);
    void SendPlaylistInfo(int32_t ACurrentNum);
    // Global arrays: the share name is the array's name, "$" and its hash.
    void SendCheckGlobalArrayCRCToSharedComputers(const std::string& AShareName, const TEVT& AValues);
    void SendGlobalArrayCRCErrorToSharedComputers(const std::string& AShareName);
    void SendAllGlobalArrayCommand();
    void SendToAllComputers(const std::string& ACmd, bool AUseBroadCast);
    std::vector<TConnectedComputers> ConnectedComputers() const;
    const TShareRefusals& Refusals() const { return FRefusals; }
    // The name this computer announces: its host name, "-" and its share port
    // (never the remote identifier).
    std::string AnnouncedName() const;
    uint16_t SharePort() const;

    // ---- OSC translation ----
    // Every received message but "/uobject/" ones goes through the incoming
    // translator before it is handed on; the float and integer senders go
    // through the outgoing one. Loading runs on the main thread and publishes
    // a new rule set (uOscTranslator.h).
    void LoadOscTranslator(bool AIn);
    TuOscTranslator OSCInTranslator, OSCOutTranslator;

    // Messages handed to the remote panel and the devices.
    uint64_t PacketCounter() const { return FPacketCounter.load(std::memory_order_relaxed); }
    // Datagrams not decoded: malformed, empty or longer than OscPacketSize.
    uint64_t RefusedPackets() const { return FRefused.load(std::memory_order_relaxed); }

  private:
    bool SendValues(const std::vector<float>& AValues, const std::string& AOscAddress,
                    const std::string& AHost, uint16_t APort, bool ABroadcast, bool AIntegers);
    void HandOn(TTarvoOscMessage& AMessage);
    void MidiIn(const TMIDI& AMidi);
    void doParse(const std::string& ACommand, const uint8_t* AData, size_t ASize, const TUdpPeer& ASender);
    void ParseBusCommand(const uint8_t* AData, size_t ASize, TBusType ABusType);
    void ParseGlobalArrayCommand(const uint8_t* AData, size_t ASize);
    // A binary array packet's header and values (into FEVTtemp); false, counted, when refused.
    bool ReadArrayPacket(const uint8_t* AData, size_t ASize, TShareArrayHeader& AHeader);
    void ParseExploreCommand(const TShareFields& AFields);
    void ParsePingCommand(const TShareFields& AFields);
    void ParseSynchroCommand(const TShareFields& AFields);
    void ReportCRCError(const std::string& AName);
    void Queue(std::vector<uint8_t> APayload);
    void SendToken(const std::vector<uint8_t>& APayload);

    TNetworkManagerHost FHost;
    std::vector<TTarvoOscMessage> FDecoded; // the listener's, reused datagram after datagram
    std::atomic<uint64_t> FPacketCounter{0};
    std::atomic<uint64_t> FRefused{0};

    // Sharing.
    std::mutex FInLock;        // one received command at a time
    TEVT FEVTtemp{nullptr, 0}; // decoded bus values, under FInLock
    std::vector<uint8_t> FDecompressed;
    mutable std::mutex FComputersLock;
    std::vector<TConnectedComputers> FComputers;
    std::string FComputersText;
    double FPingCurrentTime = 0;
    TGFlQueue<std::vector<uint8_t>> FSendQueue{18};
    TShareRefusals FRefusals;
};

} // namespace tarvo
