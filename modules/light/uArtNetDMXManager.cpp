#include "modules/light/uArtNetDMXManager.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>

#include "core/base/uPolicies.h"
#include "core/base/uPrefetch.h"
#include "core/base/uStringsUtils.h"
#include "core/log/uTrace.h"
#include "core/model/uGlobals.h"
#include "core/services/uNetworkListeners.h"
#include "platform/net/uNetworkAdapters.h"
#include "platform/net/uUdpServer.h"

namespace tarvo {

const std::string& TuArtNetSettings::GetUniverseIP(int32_t AUniverse) const {
    if (AUniverse >= 0 && size_t(AUniverse) < ArtNetIPAddressPerUniverseArray.size() &&
        !ArtNetIPAddressPerUniverseArray[size_t(AUniverse)].empty())
        return ArtNetIPAddressPerUniverseArray[size_t(AUniverse)];
    return ArtNetIPAddress;
}

void TuArtNetSettings::IPAddressesOverrideChanged() {
    ArtNetIPAddressPerUniverseArray.clear();
    ArtNetIPAddressListArray.assign(1, ArtNetIPAddress);
    for (const std::string& entry : SplitCommaText(ArtNetIPAddressOverrideCommaText, true)) {
        const size_t eq = entry.find('=');
        if (eq == std::string::npos) continue;
        const std::string u = TrimControls(entry.substr(0, eq));
        const std::string address = TrimControls(entry.substr(eq + 1));
        if (address.empty()) continue; // "4=" names no destination
        // Universes Art-Net can carry; a longer text is no universe number.
        if (u.empty() || u.size() > 5 || u.find_first_not_of("0123456789") != std::string::npos) continue;
        const size_t universe = size_t(std::stoi(u));
        if (universe > size_t(ArtNetUniverseMax)) continue;
        if (ArtNetIPAddressPerUniverseArray.size() <= universe)
            ArtNetIPAddressPerUniverseArray.resize(universe + 1);
        ArtNetIPAddressPerUniverseArray[universe] = address;
        if (std::find(ArtNetIPAddressListArray.begin(), ArtNetIPAddressListArray.end(), address) ==
            ArtNetIPAddressListArray.end())
            ArtNetIPAddressListArray.push_back(address);
    }
}

namespace {

struct TDirectToken {
    TuArtNetDMXPacket data;
    int32_t numID = 0;
    int32_t universe = 0;
    PTuArtNetSettings Settings;
    TTokenType TokenType = TTARTNETDMX;
};

// A direct token's routing, without its frame.
struct TDirectRoute {
    int32_t numID = 0;
    int32_t universe = 0;
    PTuArtNetSettings Settings;
    TTokenType TokenType = TTARTNETDMX;
};

// A plot's output: only the newest frame of a period is ever sent, so one
// slot holds it with the routing of its enqueue. One guard serves every slot
// (Internal::PlotsGuard): a block hands all its plots' frames over at once.
struct TPlotSlot {
    // The frame the slot took last (zeroes at first), whole words apart.
    alignas(64) TuArtNetDMXPacket Frame;
    bool Pending = false;
    int32_t numID = 0;
    int32_t universe = 0;
    PTuArtNetSettings Settings;
    TPlotSlot() { Frame.Create(); }
};

// A datagram whose destination is a host name: sent on its own after the batch.
struct TNamedSend {
    std::string Host;
    uint16_t Port = 0;
    const uint8_t* Data = nullptr;
    size_t Size = 0;
};

// Datagrams of one socket gathered during a flush, then sent in one batch.
struct TSendBatch {
    std::vector<TUdpDatagram> Items;
    std::vector<TNamedSend> Named;
    void Clear() {
        Items.clear();
        Named.clear();
    }
    void Add(const std::string& AHost, uint16_t APort, const uint8_t* AData, size_t ASize) {
        uint32_t a = 0;
        if (ParseIPv4(AHost, a))
            Items.push_back(TUdpDatagram{a, APort, AData, ASize});
        else if (!AHost.empty())
            Named.push_back(TNamedSend{AHost, APort, AData, ASize});
    }
    void Send(TUdpServer& AServer) {
        if (!Items.empty()) AServer.SendBatch(Items.data(), Items.size());
        for (const TNamedSend& n : Named)
            AServer.SendTo(n.Host, n.Port, n.Data, n.Size);
    }
};

uint16_t PortSetting(int32_t AValue) {
    return uint16_t(std::clamp(AValue, 0, 65535));
}

// A listening port below 1024 needs privileges: the first free port from 1024 on serves.
uint16_t ListenPort(int32_t AValue, const char* AName) {
    const uint16_t p = PortSetting(AValue);
    if (p >= 1024 || p == 0) return p;
    for (uint32_t q = 1024; q <= 65535; ++q)
        if (TUdpServer::IsPortAvailable(uint16_t(q))) {
            TraceLog(std::string(AName) + " " + std::to_string(p) + " is privileged: listening on " +
                         std::to_string(q),
                     false);
            return uint16_t(q);
        }
    return p;
}

bool NoLight() {
    return KioskPolicy.ModeNoLight.IsOn();
}

} // namespace

// A flush's send buffer: every packet is written whole before it is sent, so
// the storage is not zeroed and its pages are only touched once a frame goes
// out (zeroing the megabytes of both buffers cost the start about a millisecond).
struct TSendBytes {
    std::unique_ptr<uint8_t[]> P;
    size_t N = 0;
    explicit TSendBytes(size_t ASize) : P(std::make_unique_for_overwrite<uint8_t[]>(ASize)), N(ASize) {}
    uint8_t* data() { return P.get(); }
    size_t size() const { return N; }
};

struct TuArtNetDMXManager::Internal {
    TLightEngineHost Host;
    std::mutex ArtNetGuard, SACNGuard; // the sockets (LockArtNetServer, LockSACNServer)
    std::unique_ptr<TUdpServer> ArtNet, SACN;
    int32_t ArtNetOpenPort = -1; // the "ArtNet port in" the Art-Net listener was opened on
    std::string BindAddress = "0.0.0.0";
    // Where a broadcast goes: the bound interface's own broadcast address, so that
    // nothing leaves by another interface; empty when no interface holds the address.
    // Set on the main thread, read by the flush and the listener: -1 for none.
    std::atomic<int64_t> BroadcastAddress{0xFFFFFFFFll};
    void AddBroadcast(TSendBatch& ABatch, const std::string& AMask, uint16_t APort, const uint8_t* AData,
                      size_t ASize) const {
        if (!AMask.empty()) {
            ABatch.Add(AMask, APort, AData, ASize);
            return;
        }
        const int64_t a = BroadcastAddress.load(std::memory_order_relaxed);
        if (a >= 0) ABatch.Items.push_back(TUdpDatagram{uint32_t(a), APort, AData, ASize});
    }
    std::string MulticastInterface;
    std::vector<int32_t> SACNInUniverses;
    mutable std::mutex LocalGuard;
    std::vector<uint32_t> LocalAddresses;
    std::string HostName;
    std::atomic<uint32_t> BindValue{0};

    TuArtNetSendPollPacket Poll{};
    TArtNetSyncPacket Sync{};
    TSACNCid Cid{};

    // The ordered ring of direct tokens: the routing of each slot, and its frame apart, never zeroed
    // (a slot's frame is read only once written; zeroing the megabyte of frames cost every start its
    // page faults).
    std::mutex DirectGuard;
    std::vector<TDirectRoute> Direct{LightQueueSlots};
    std::unique_ptr<TuArtNetDMXPacket[]> DirectFrames =
        std::make_unique_for_overwrite<TuArtNetDMXPacket[]>(LightQueueSlots);
    size_t DirectHead = 0, DirectCount = 0;
    std::mutex PlotsGuard;
    std::array<TPlotSlot, LightPlotSlots> Plots;

    // Into slot ASlot (PlotsGuard held): the newest frame and its routing.
    void PutPlotFrame(int32_t ASlot, const PTuArtNetSettings& ASettings, int32_t ANumID, int32_t AUniverse,
                      const TuArtNetDMXPacket& AFrame) {
        TPlotSlot& p = Plots[size_t(ASlot)];
        p.Frame = AFrame;
        p.numID = ANumID;
        p.universe = AUniverse;
        // The same settings block after block: no count to touch.
        if (p.Settings != ASettings) p.Settings = ASettings;
        p.Pending = true;
    }

    // Received frames; a full ring drops its oldest. A slot is read only
    // once written, so the ring is not zeroed either.
    mutable std::mutex InGuard;
    std::unique_ptr<TuArtNetDMXPacket[]> In =
        std::make_unique_for_overwrite<TuArtNetDMXPacket[]>(LightQueueSlots);
    size_t InHead = 0, InCount = 0;

    mutable std::mutex NodesGuard;
    std::vector<TMArtPollReplyPacket> Nodes;

    // The flush's own: the token taken, the send buffers, the batches and
    // the sACN sequence of each universe sent.
    TDirectToken Token;
    TSendBytes ArtDmxBytes{(LightQueueSlots + LightPlotSlots) * sizeof(TuArtNetDMXPacket)};
    TSendBytes SACNBytes{(LightQueueSlots + LightPlotSlots) * SACNPacketSize};
    size_t ArtDmxUsed = 0, SACNUsed = 0;
    TSendBatch ArtBatch, SACNBatch;
    std::vector<PTuArtNetSettings> Syncs; // the ArtSyncs asked for, sent last
    std::array<uint8_t, SACNUniverseMax + 1> Sequence{};
    std::array<uint8_t, ArtNetUniverseMax + 1> ArtSequence{};
    std::chrono::steady_clock::time_point LastRefusalTrace{};
    uint64_t RefusedTraced = 0;

    Internal() {
        Poll.Create();
        Sync.Create();
        const size_t frames = LightQueueSlots + LightPlotSlots;
        ArtBatch.Items.reserve(frames + 64);
        SACNBatch.Items.reserve(frames);
        Syncs.reserve(LightQueueSlots);
    }

    bool IsSelf(uint32_t AAddress) {
        if (AAddress == BindValue.load()) return true;
        std::lock_guard<std::mutex> g(LocalGuard);
        return std::find(LocalAddresses.begin(), LocalAddresses.end(), AAddress) != LocalAddresses.end();
    }
    // Our own datagram: from one of this computer's addresses, or from
    // loopback with the very bytes of one we sent there in the last
    // SentFlushes flushes. Frames sent to 127.0.0.1 with equal in and out ports come
    // straight back to our socket, and there the sender's address and port
    // are those of any other light program on this computer (Art-Net sends
    // from its one port), so only the bytes tell them apart.
    bool IsOwn(const TUdpPeer& APeer, const uint8_t* AData, size_t ASize) {
        if (IsSelf(APeer.AddressValue)) return true;
        if ((APeer.AddressValue >> 24) != 127) return false;
        const uint64_t h = DatagramHash(AData, ASize);
        std::lock_guard<std::mutex> g(SentGuard);
        for (const std::vector<uint64_t>& v : Sent)
            if (std::binary_search(v.begin(), v.end(), h)) return true;
        return false;
    }
    static uint64_t DatagramHash(const uint8_t* AData, size_t ASize) {
        uint64_t h = 0xcbf29ce484222325ull; // FNV-1a
        for (size_t i = 0; i < ASize; ++i)
            h = (h ^ AData[i]) * 0x100000001b3ull;
        return h;
    }
    // Before a flush sends: the hashes of its datagrams that may come back
    // through loopback (named hosts included: they may name this computer).
    void PublishSent() {
        FlushSent.clear();
        for (const TSendBatch* b : {&ArtBatch, &SACNBatch}) {
            for (const TUdpDatagram& d : b->Items)
                if ((d.Address >> 24) == 127) FlushSent.push_back(DatagramHash(d.Data, d.Size));
            for (const TNamedSend& n : b->Named)
                FlushSent.push_back(DatagramHash(n.Data, n.Size));
        }
        std::sort(FlushSent.begin(), FlushSent.end());
        std::lock_guard<std::mutex> g(SentGuard);
        SentNext = (SentNext + 1) % Sent.size();
        Sent[SentNext].swap(FlushSent);
    }
    // Flushes remembered: a listener that lags by a few flushes (they come
    // every 40 ms at the default rate) still knows its own.
    static constexpr size_t SentFlushes = 16;
    std::mutex SentGuard; // Sent and SentNext: the flush writes, the listeners read
    std::array<std::vector<uint64_t>, SentFlushes> Sent;
    size_t SentNext = 0;
    std::vector<uint64_t> FlushSent; // the flush's own

    void PushIn(const TuArtNetDMXPacket& AFrame, uint32_t ASender) {
        {
            std::lock_guard<std::mutex> g(InGuard);
            if (InCount == LightQueueSlots) {
                InHead = (InHead + 1) % LightQueueSlots;
                --InCount;
            }
            In[(InHead + InCount) % LightQueueSlots] = AFrame;
            ++InCount;
        }
        if (Host.DMXIn) Host.DMXIn(AFrame, ASender);
    }

    void SendFrame(const PTuArtNetSettings& S, int32_t ANumID, int32_t AUniverse,
                   const TuArtNetDMXPacket& AFrame);
    void SendSyncTo(const TuArtNetSettings& S);
};

void TuArtNetDMXManager::Internal::SendFrame(const PTuArtNetSettings& S, int32_t ANumID, int32_t AUniverse,
                                             const TuArtNetDMXPacket& AFrame) {
    if (!S) return;
    const TLightPolicy& L = LightPolicy;
    // Art-Net carries 15 bits of universe.
    if (L.ArtNetActive.IsOn() && S->ArtNetsend && AUniverse >= 0 && AUniverse <= ArtNetUniverseMax &&
        ArtDmxUsed < ArtDmxBytes.size()) {
        auto* p = reinterpret_cast<TuArtNetDMXPacket*>(ArtDmxBytes.data() + ArtDmxUsed);
        std::memcpy(p, &AFrame, sizeof AFrame);
        p->SetUniverseNum(AUniverse);
        // Counted per universe as frames leave: frames replaced in their slot before a flush
        // took a number each and left gaps a receiver reads as loss.
        p->Sequence = ++ArtSequence[size_t(AUniverse)];
        ArtDmxUsed += sizeof AFrame;
        const uint16_t port = PortSetting(L.ArtNetPortOut);
        if (S->ArtNetBroadcast)
            AddBroadcast(ArtBatch, S->ArtNetBroadcastMask, port,
                         reinterpret_cast<uint8_t*>(p), sizeof AFrame);
        else
            ArtBatch.Add(S->GetUniverseIP(AUniverse), port, reinterpret_cast<uint8_t*>(p), sizeof AFrame);
    }
    if (L.SACNActive.IsOn() && S->sACNsend && AUniverse >= 0 && AUniverse < SACNUniverseMax &&
        SACNUsed < SACNBytes.size()) {
        const uint16_t u = uint16_t(AUniverse + 1);
        // Counted per universe sent, whoever queued the frame.
        const uint8_t seq = ++Sequence[u];
        auto* packet = reinterpret_cast<TSACNPacket*>(SACNBytes.data() + SACNUsed);
        if (BuildSACNPacket(*packet, Cid, u, AFrame.Payload.data(), seq, S->sACNPriority, DMXSlots) == 0) {
            SACNUsed += SACNPacketSize;
            const uint16_t port = PortSetting(L.SACNPortOut);
            const uint8_t* b = packet->Bytes.data();
            switch (S->sACNNetworkMode) {
            case 2:
                AddBroadcast(SACNBatch, S->sACNBroadcastMask, port,
                              b, SACNPacketSize);
                break;
            case 1:
                SACNBatch.Add(FormatSACNMultiCastIP(uint16_t(AUniverse)), port, b, SACNPacketSize);
                break;
            default:
                SACNBatch.Add(S->sACNUnicastIPAddress, port, b, SACNPacketSize);
            }
        }
    }
    if (L.LightDMXActive.IsOn() && Host.SendDMXOut) {
        try {
            Host.SendDMXOut(ANumID, std::max(AUniverse, 1), AFrame.Payload.data(), int32_t(DMXSlots));
        } catch (const std::exception& E) {
            TraceExceptionProc("SendDMX", E);
        }
    }
}

void TuArtNetDMXManager::Internal::SendSyncTo(const TuArtNetSettings& S) {
    if (!LightPolicy.ArtNetActive.IsOn()) return;
    const uint16_t port = PortSetting(LightPolicy.ArtNetPortOut);
    const auto* b = reinterpret_cast<const uint8_t*>(&Sync);
    if (S.ArtNetBroadcast) {
        AddBroadcast(ArtBatch, S.ArtNetBroadcastMask, port, b,
                     sizeof Sync);
        return;
    }
    if (S.ArtNetIPAddressListArray.empty()) ArtBatch.Add(S.ArtNetIPAddress, port, b, sizeof Sync);
    for (const std::string& a : S.ArtNetIPAddressListArray)
        ArtBatch.Add(a, port, b, sizeof Sync);
}

TuArtNetDMXManager::TuArtNetDMXManager(TLightEngineHost AHost) : I(std::make_unique<Internal>()) {
    I->Host = std::move(AHost);
    if (!I->Host.PeerAllowed) I->Host.PeerAllowed = ListenerPeerAllowed;
}

TuArtNetDMXManager::~TuArtNetDMXManager() {
    DestroyUDPServers();
}

void TuArtNetDMXManager::SetBindAddress(const std::string& AAddress) {
    I->BindAddress = AAddress.empty() ? "0.0.0.0" : AAddress;
    uint32_t v = 0;
    I->BindValue = ParseIPv4(I->BindAddress, v) ? v : 0;
    const std::string broadcast = BroadcastAddressFor(I->BindAddress);
    uint32_t b = 0;
    I->BroadcastAddress = ParseIPv4(broadcast, b) ? int64_t(b) : -1;
    if (broadcast.empty())
        TraceError("light bind address " + I->BindAddress + " is on no interface: nothing is broadcast", false);
}

void TuArtNetDMXManager::SetMulticastInterface(const std::string& AInterface) {
    I->MulticastInterface = AInterface;
}

void TuArtNetDMXManager::SetSACNCid(const TSACNCid& ACid) {
    I->Cid = ACid;
}

void TuArtNetDMXManager::SetSACNInUniverses(const std::vector<int32_t>& AUniverses) {
    I->SACNInUniverses = AUniverses;
}

void TuArtNetDMXManager::SetHostName(const std::string& AName) {
    std::lock_guard<std::mutex> g(I->LocalGuard);
    I->HostName = AName;
}

void TuArtNetDMXManager::SetLocalAddresses(const std::vector<uint32_t>& AAddresses) {
    std::lock_guard<std::mutex> g(I->LocalGuard);
    I->LocalAddresses = AAddresses;
}

namespace {

std::unique_ptr<TUdpServer> OpenLightServer(const std::string& ABind, const std::string& AMulticast,
                                            uint16_t APort, TUdpServer::TReadProc ARead, const char* AName) {
    auto s = std::make_unique<TUdpServer>(8192);
    // Another light program on this computer may share the port.
    s->SetReuseAddress(true);
    std::string error;
    if (!AMulticast.empty() && !s->SetMulticastInterface(AMulticast, error))
        TraceError(std::string(AName) + ": " + error, true);
    s->OnRead = std::move(ARead);
    s->OnError = [AName](const std::string& m, const TUdpPeer& p) {
        TraceError(std::string(AName) + ": " + m + " " + p.Address, false);
    };
    if (!s->Open(ABind, APort, error)) {
        TraceError(std::string(AName) + " port " + std::to_string(APort) + ": " + error, true);
        return nullptr;
    }
    return s;
}

} // namespace

bool TuArtNetDMXManager::ActivateArtNet() {
    const bool on = LightPolicy.ArtNetActive.IsOn() && !NoLight();
    const int32_t port = LightPolicy.ArtNetPortIn;
    std::unique_ptr<TUdpServer> old;
    {
        // Off, or listening on another port than the one now set: the listener closes (and
        // opens again below on the new port).
        std::lock_guard<std::mutex> g(I->ArtNetGuard);
        if (!on || (I->ArtNet && I->ArtNetOpenPort != port)) old = std::move(I->ArtNet);
    }
    // Closed outside the lock: its listener may be waiting for it.
    if (old) old->Close();
    if (!on) return true;
    std::lock_guard<std::mutex> g(I->ArtNetGuard);
    if (!I->ArtNet) {
        I->ArtNet = OpenLightServer(
            I->BindAddress, I->MulticastInterface, ListenPort(port, "ArtNet port in"),
            [this](const uint8_t* d, size_t n, const TUdpPeer& from, uint16_t) { ReadArtNet(d, n, from); },
            "ActivateArtNet1");
        I->ArtNetOpenPort = port;
    }
    return I->ArtNet != nullptr;
}

bool TuArtNetDMXManager::ActivateSACN() {
    std::unique_ptr<TUdpServer> old;
    bool ok = true;
    {
        std::lock_guard<std::mutex> g(I->SACNGuard);
        // The listener reads only while "sACN in active" is on: a change reopens it.
        old = std::move(I->SACN);
        if (LightPolicy.SACNActive.IsOn() && !NoLight()) {
            TUdpServer::TReadProc read;
            if (LightPolicy.SACNInActive.IsOn())
                read = [this](const uint8_t* d, size_t n, const TUdpPeer& from, uint16_t) {
                    ReadSACN(d, n, from);
                };
            if (old) old->Close();
            old.reset();
            I->SACN = OpenLightServer(I->BindAddress, I->MulticastInterface,
                                      ListenPort(LightPolicy.SACNPortIn, "sACN port in"), std::move(read),
                                      "ActivateSACN1");
            ok = I->SACN != nullptr;
            if (I->SACN && LightPolicy.SACNInActive.IsOn()) {
                std::vector<int32_t> universes = I->SACNInUniverses;
                if (universes.empty())
                    for (int32_t p = 0; p < std::clamp<int32_t>(LightPolicy.LightnbPlots, 1, LightPlotsMax);
                         ++p)
                        universes.push_back(p);
                for (int32_t u : universes) {
                    if (u < 0 || u >= SACNUniverseMax) continue;
                    std::string error;
                    if (!I->SACN->JoinMulticastGroup(FormatSACNMultiCastIP(uint16_t(u)),
                                                     I->MulticastInterface, error))
                        TraceError("sACN in universe " + std::to_string(u) + ": " + error, false);
                }
            }
        }
    }
    if (old) old->Close();
    return ok;
}

void TuArtNetDMXManager::DestroyUDPServers() {
    std::unique_ptr<TUdpServer> a, s;
    {
        std::lock_guard<std::mutex> g(I->ArtNetGuard);
        a = std::move(I->ArtNet);
    }
    {
        std::lock_guard<std::mutex> g(I->SACNGuard);
        s = std::move(I->SACN);
    }
    if (a) a->Close();
    if (s) s->Close();
}

void TuArtNetDMXManager::SendArtNetPoll() {
    if (!LightPolicy.ArtNetActive.IsOn() || NoLight()) return;
    EnqueueDMX(nullptr, 0, 0, 0, nullptr, true, TTARTNETPOLL);
    if (I->Host.FlashOut) I->Host.FlashOut();
    if (LightPolicy.LightDMXTraceOut.IsOn()) TraceToPanel("Art-Net POLL OUT", false, tmTraceOnly);
}

bool TuArtNetDMXManager::LightisActive() const {
    if (NoLight()) return false;
    const TLightPolicy& L = LightPolicy;
    return L.LightDMXActive.IsOn() || L.ArtNetActive.IsOn() || L.SACNActive.IsOn();
}

bool TuArtNetDMXManager::VerifyLightActive() {
    TLightPolicy& L = LightPolicy;
    if (NoLight() || L.LightDMXActive.IsOn() || L.ArtNetActive.IsOn() || L.SACNActive.IsOn()) return false;
    L.LightDMXActive = -1;
    if (I->Host.ActivateLight) I->Host.ActivateLight();
    return true;
}

int32_t TuArtNetDMXManager::LightFramePeriodMs() {
    const int32_t fps = std::clamp<int32_t>(LightPolicy.LightSpeedFPS, 1, 200);
    return int32_t(std::nearbyint(1000.0 / fps));
}

bool TuArtNetDMXManager::EnqueueDMX(const PTuArtNetSettings& ASettings, int32_t AplotNum, int32_t ANumID,
                                    int32_t AUniverse, const TuArtNetDMXPacket* ABytes, bool ADirectMode,
                                    TTokenType ATokenType) {
    if (ADirectMode) {
        std::lock_guard<std::mutex> g(I->DirectGuard);
        if (I->DirectCount == I->Direct.size()) {
            ++FRefused;
            return false;
        }
        const size_t slot = (I->DirectHead + I->DirectCount) % LightQueueSlots;
        if (ABytes)
            I->DirectFrames[slot] = *ABytes;
        else
            I->DirectFrames[slot].Create();
        TDirectRoute& t = I->Direct[slot];
        t.numID = ANumID;
        t.universe = AUniverse;
        t.Settings = ASettings;
        t.TokenType = ATokenType;
        ++I->DirectCount;
        return true;
    }
    if (AplotNum < 0 || AplotNum >= LightPlotSlots || !ABytes) return false;
    std::lock_guard<std::mutex> g(I->PlotsGuard);
    I->PutPlotFrame(AplotNum, ASettings, ANumID, AUniverse, *ABytes);
    return true;
}

size_t TuArtNetDMXManager::EnqueuePlotFrames(const TPlotFrameOut* AFrames, size_t ACount) {
    size_t gone = 0;
    std::lock_guard<std::mutex> g(I->PlotsGuard);
    for (size_t k = 0; k < ACount; ++k) {
        const TPlotFrameOut& f = AFrames[k];
        if (f.Slot < 0 || f.Slot >= LightPlotSlots || !f.Frame || !f.Settings || !f.Sequence) continue;
        // The slot still holds the last frame it took, sent or not: the same
        // bytes again are not a change.
        if (!f.Force && std::memcmp(f.Frame->Payload.data(), I->Plots[size_t(f.Slot)].Frame.Payload.data(),
                                    DMXSlots) == 0)
            continue;
        f.Frame->Sequence = ++*f.Sequence;
        I->PutPlotFrame(f.Slot, *f.Settings, f.NumID, f.Universe, *f.Frame);
        ++gone;
    }
    return gone;
}

void TuArtNetDMXManager::PrefetchPlotSlot(int32_t ASlot) const {
    if (ASlot < 0 || ASlot >= LightPlotSlots) return;
    PrefetchForWrite(&I->Plots[size_t(ASlot)].Frame, sizeof(TuArtNetDMXPacket));
}

bool TuArtNetDMXManager::PopDMXIn(TuArtNetDMXPacket& AFrame) {
    std::lock_guard<std::mutex> g(I->InGuard);
    if (I->InCount == 0) return false;
    AFrame = I->In[I->InHead];
    I->InHead = (I->InHead + 1) % LightQueueSlots;
    --I->InCount;
    return true;
}

size_t TuArtNetDMXManager::DMXInCount() const {
    std::lock_guard<std::mutex> g(I->InGuard);
    return I->InCount;
}

std::string TuArtNetDMXManager::ArtNetDevicesListToCommaText() const {
    std::lock_guard<std::mutex> g(I->NodesGuard);
    std::string s;
    for (size_t k = 0; k < I->Nodes.size(); ++k) {
        const TMArtPollReplyPacket& n = I->Nodes[k];
        uint32_t ip = 0;
        for (int b = 0; b < 4; ++b)
            ip |= uint32_t(n.IPAddress[b]) << (8 * b);
        if (k) s += ',';
        s += "\"[" + BytesToIPAddress(ip) + "] " + n.GetShortName() + "\"";
    }
    // The settings editors read ":" and "=" as separators.
    std::replace(s.begin(), s.end(), ':', '-');
    std::replace(s.begin(), s.end(), '=', '-');
    return s;
}

bool TuArtNetDMXManager::ArtNetDevicesListIPExists(uint32_t AIPBytes) const {
    std::lock_guard<std::mutex> g(I->NodesGuard);
    return std::any_of(I->Nodes.begin(), I->Nodes.end(), [&](const TMArtPollReplyPacket& n) {
        return std::memcmp(n.IPAddress, &AIPBytes, 4) == 0;
    });
}

std::string TuArtNetDMXManager::ArtNetDevicesListGetIP(int32_t AIndex) const {
    std::lock_guard<std::mutex> g(I->NodesGuard);
    if (AIndex < 0 || size_t(AIndex) >= I->Nodes.size()) return "";
    uint32_t ip = 0;
    std::memcpy(&ip, I->Nodes[size_t(AIndex)].IPAddress, 4);
    return BytesToIPAddress(ip);
}

size_t TuArtNetDMXManager::ArtNetDevicesCount() const {
    std::lock_guard<std::mutex> g(I->NodesGuard);
    return I->Nodes.size();
}

uint16_t TuArtNetDMXManager::ArtNetLocalPort() const {
    std::lock_guard<std::mutex> g(I->ArtNetGuard);
    return I->ArtNet ? I->ArtNet->LocalPort() : 0;
}

uint16_t TuArtNetDMXManager::SACNLocalPort() const {
    std::lock_guard<std::mutex> g(I->SACNGuard);
    return I->SACN ? I->SACN->LocalPort() : 0;
}

void TuArtNetDMXManager::FlushDMXQueue() {
    Internal& X = *I;
    X.ArtBatch.Clear();
    X.SACNBatch.Clear();
    X.ArtDmxUsed = X.SACNUsed = 0;
    try {
        bool polled = false;
        // 1. Direct tokens, in the order they were queued.
        for (;;) {
            {
                std::lock_guard<std::mutex> g(X.DirectGuard);
                if (X.DirectCount == 0) break;
                TDirectRoute& r = X.Direct[X.DirectHead];
                X.Token.data = X.DirectFrames[X.DirectHead];
                X.Token.numID = r.numID;
                X.Token.universe = r.universe;
                X.Token.Settings = std::move(r.Settings); // the slot lets go of its settings
                X.Token.TokenType = r.TokenType;
                X.DirectHead = (X.DirectHead + 1) % LightQueueSlots;
                --X.DirectCount;
            }
            switch (X.Token.TokenType) {
            case TTARTNETDMX:
                X.SendFrame(X.Token.Settings, X.Token.numID, X.Token.universe, X.Token.data);
                break;
            case TTARTNETSYNC:
                // Latches frames: it goes out after every frame of this flush.
                if (X.Token.Settings &&
                    std::find(X.Syncs.begin(), X.Syncs.end(), X.Token.Settings) == X.Syncs.end() &&
                    X.Syncs.size() < X.Syncs.capacity())
                    X.Syncs.push_back(X.Token.Settings);
                break;
            case TTARTNETPOLL:
                if (LightPolicy.ArtNetActive.IsOn() && !polled) {
                    X.AddBroadcast(X.ArtBatch, "", PortSetting(LightPolicy.ArtNetPortOut),
                                   reinterpret_cast<const uint8_t*>(&X.Poll), sizeof X.Poll);
                    polled = true;
                }
                break;
            }
        }
        // 2. The newest frame of each plot in use.
        const int32_t n = std::clamp<int32_t>(LightPolicy.LightnbPlots, 0, LightPlotsMax);
        for (int32_t k = 0; k < 2 * n; ++k) {
            // The main workspace's plots, then the additional one's.
            const int32_t i = k < n ? k : LightPlotsMax + k - n;
            TPlotSlot& p = X.Plots[size_t(i)];
            {
                std::lock_guard<std::mutex> g(X.PlotsGuard);
                if (!p.Pending) continue;
                p.Pending = false;
                X.Token.data = p.Frame;
                X.Token.numID = p.numID;
                X.Token.universe = p.universe;
                X.Token.Settings = p.Settings;
            }
            X.SendFrame(X.Token.Settings, X.Token.numID, X.Token.universe, X.Token.data);
        }
        // 3. The ArtSyncs, once per destination settings.
        for (const PTuArtNetSettings& s : X.Syncs)
            X.SendSyncTo(*s);
        X.Syncs.clear();
        X.Token.Settings.reset();
        X.PublishSent();
        if (!X.ArtBatch.Items.empty() || !X.ArtBatch.Named.empty()) {
            std::lock_guard<std::mutex> g(X.ArtNetGuard);
            if (X.ArtNet) X.ArtBatch.Send(*X.ArtNet);
        }
        if (!X.SACNBatch.Items.empty() || !X.SACNBatch.Named.empty()) {
            std::lock_guard<std::mutex> g(X.SACNGuard);
            if (X.SACN) X.SACNBatch.Send(*X.SACN);
        }
    } catch (const std::exception& E) {
        TraceExceptionProc("FlushDMXQueue", E);
    }
    // Refused tokens are traced at most once a second.
    const uint64_t refused = FRefused.load();
    const auto now = std::chrono::steady_clock::now();
    if (refused != X.RefusedTraced && now - X.LastRefusalTrace >= std::chrono::seconds(1)) {
        TraceError("DMX output queue full: " + std::to_string(refused - X.RefusedTraced) + " frames refused",
                   false);
        X.RefusedTraced = refused;
        X.LastRefusalTrace = now;
    }
}

void TuArtNetDMXManager::ReadArtNet(const uint8_t* AData, size_t ASize, const TUdpPeer& ASender) {
    Internal& X = *I;
    // The allow-list before anything of the datagram is read.
    if (NoLight() || ASize == 0 || !X.Host.PeerAllowed(ASender.AddressValue) || X.IsOwn(ASender, AData, ASize))
        return;
    const uint16_t op = ArtNetOpCode(AData, ASize);
    if (op == 0) return;
    if (X.Host.FlashIn) X.Host.FlashIn();
    if (LightPolicy.LightDMXTraceIn.IsOn()) {
        switch (op) {
        case ArtOpPoll:
            TraceToPanel("ArtNet POLL IN", false, tmTraceOnly);
            break;
        case ArtOpDmx:
            TraceToPanel("ArtNet DMX IN", false, tmTraceOnly);
            break;
        case ArtOpSync:
            TraceToPanel("ArtNet SYNC IN", false, tmTraceOnly);
            break;
        default: {
            TMArtPollReplyPacket r;
            if (ReadArtPollReply(AData, ASize, r))
                TraceToPanel("ArtNet POLL REPLY IN " + r.GetShortName() + "/" + r.GetLongName(), false,
                             tmTraceOnly);
        }
        }
    }
    if (TarvoSettings.Quiting.IsOn()) return;
    switch (op) {
    case ArtOpPoll: {
        uint32_t self = X.BindValue.load();
        std::string host;
        {
            std::lock_guard<std::mutex> g(X.LocalGuard);
            if (!self) self = X.LocalAddresses.empty() ? 0x7F000001u : X.LocalAddresses.front();
            host = X.HostName;
        }
        // Host order to the field's first-number-first bytes.
        const uint32_t bytes =
            (self >> 24) | ((self >> 8) & 0xFF00) | ((self << 8) & 0xFF0000) | (self << 24);
        TMArtPollReplyPacket reply;
        BuildArtPollReply(reply, bytes, PortSetting(LightPolicy.ArtNetPortOut), X.Host.ShortName, host);
        std::lock_guard<std::mutex> g(X.ArtNetGuard);
        const int64_t to = X.BroadcastAddress.load(std::memory_order_relaxed);
        if (X.ArtNet && LightPolicy.ArtNetActive.IsOn() && to >= 0) {
            const TUdpDatagram d{uint32_t(to), PortSetting(LightPolicy.ArtNetPortOut),
                                 reinterpret_cast<const uint8_t*>(&reply), sizeof reply};
            X.ArtNet->SendBatch(&d, 1);
        }
        break;
    }
    case ArtOpPollReply: {
        TMArtPollReplyPacket r;
        if (!ReadArtPollReply(AData, ASize, r)) return;
        {
            std::lock_guard<std::mutex> g(X.NodesGuard);
            const bool known =
                std::any_of(X.Nodes.begin(), X.Nodes.end(), [&](const TMArtPollReplyPacket& n) {
                    return std::memcmp(n.IPAddress, r.IPAddress, 4) == 0;
                });
            if (!known && X.Nodes.size() < ArtNetNodesMax) X.Nodes.push_back(r);
        }
        if (X.Host.NodesChanged) X.Host.NodesChanged();
        break;
    }
    case ArtOpDmx: {
        TuArtNetDMXPacket frame;
        if (ReadArtDmx(AData, ASize, frame)) X.PushIn(frame, ASender.AddressValue);
        break;
    }
    default:
        break;
    }
}

void TuArtNetDMXManager::ReadSACN(const uint8_t* AData, size_t ASize, const TUdpPeer& ASender) {
    Internal& X = *I;
    if (NoLight() || ASize == 0 || !X.Host.PeerAllowed(ASender.AddressValue) || X.IsOwn(ASender, AData, ASize))
        return;
    if (X.Host.FlashIn) X.Host.FlashIn();
    if (TarvoSettings.Quiting.IsOn()) return;
    TSACNData d;
    if (CheckSACNPacket(AData, ASize, d) != E131_ERR_NONE || d.Universe == 0) return;
    TuArtNetDMXPacket frame;
    frame.Create();
    SACNPacketToArtNetPacket(d, frame);
    X.PushIn(frame, ASender.AddressValue);
}

} // namespace tarvo
