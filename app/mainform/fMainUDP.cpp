// TMainForm: the UDP servers and the routing of every received datagram.
#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

#include "app/grid/uGridPanel.h"
#include "app/mainform/fMain.h"
#include "app/mainform/uRemoteSocket.h"
#include "app/settings/uLocateFile.h"
#include "core/base/uBasicUtils.h"
#include "core/base/uStringsUtils.h"
#include "core/ini/uTranslate.h"
#include "core/log/uTrace.h"
#include "core/model/uGlobals.h"
#include "core/model/uLockers.h"
#include "core/model/uOscPackets.h"
#include "core/services/uNetworkListeners.h"
#include "core/services/uRealTimeThread.h"
#include "engine/devices/uNetworkIdentity.h"
#include "engine/structure/uWorkspace.h"
#include "platform/net/uUdpServer.h"

namespace tarvo {

namespace {

constexpr const char* AnnounceText = "TARVO NETWORK";

// The setting "network buffer size" within its range (128 to 65536); unset, its default.
int32_t OSCBufferSize(int32_t ASetting) {
    return ASetting <= 0 ? 32768 : std::clamp(ASetting, 128, 65536);
}

// Runs AProc under LockOSCSendThread, releasing it whatever happens.
template <class F> void UnderOSCLock(TMainForm* AOwner, F&& AProc) {
    Lock(Lockers.LockOSCSendThread, AOwner);
    try {
        AProc();
    } catch (...) {
        UnLock(Lockers.LockOSCSendThread);
        throw;
    }
    UnLock(Lockers.LockOSCSendThread);
}

} // namespace

std::vector<uint16_t> TMainForm::ParseOSCPorts(const std::string& APorts) {
    std::string text = APorts;
    std::replace(text.begin(), text.end(), ';', ',');
    std::vector<uint16_t> ports;
    for (const std::string& entry : SplitCommaText(text, true)) {
        const std::string t = TrimControls(entry);
        const size_t i = !t.empty() && (t[0] == '-' || t[0] == '+') ? 1 : 0;
        if (i == t.size() || t.find_first_not_of("0123456789", i) != std::string::npos) continue;
        // Clamped to the port range; long digit runs count as past its end.
        const long long v = t.size() - i > 10 ? (t[0] == '-' ? -1 : 65536) : std::stoll(t);
        ports.push_back(uint16_t(std::clamp<long long>(v, 0, 65535)));
    }
    return ports;
}

void TMainForm::DestroyUDPServer(std::unique_ptr<TUdpServer>& AServer) {
    try {
        std::unique_ptr<TUdpServer> s = std::move(AServer);
        if (s) s->Close();
    } catch (const std::exception& E) {
        TraceExceptionObjProc(this, "DestroyUDPServer", E);
    }
}

std::unique_ptr<TUdpServer> TMainForm::NewUDPServer(int32_t ABuffSize) {
    auto server = std::make_unique<TUdpServer>(size_t(std::max<int32_t>(ABuffSize, 1)));
    server->OnRead = [this](const uint8_t* d, size_t n, const TUdpPeer& from, uint16_t local) {
        IdUDPServerUDPRead(d, n, from, local);
    };
    server->OnError = [this](const std::string& m, const TUdpPeer& p) { ServerExceptionHandler(m, p); };
    return server;
}

void TMainForm::AnnounceUDPServer(TUdpServer& AServer) {
    // Port 0 opened a port of the system's choosing: the announcement goes to that one.
    AServer.Broadcast(AServer.LocalPort(), reinterpret_cast<const uint8_t*>(AnnounceText),
                      std::strlen(AnnounceText));
}

void TMainForm::ReCreateUDP(std::unique_ptr<TUdpServer>& AServer, uint16_t APort, int32_t ABuffSize) {
    try {
        DestroyUDPServer(AServer);
        AServer = NewUDPServer(ABuffSize);
        std::string error;
        if (!AServer->Open("0.0.0.0", APort, error))
            throw std::runtime_error("port " + std::to_string(APort) + ": " + error);
        AnnounceUDPServer(*AServer);
    } catch (const std::exception& E) {
        TraceExceptionObjProc(this, "RecreateUDP", E);
    }
}

void TMainForm::RecreateSharedServer() {
    DestroyUDPServer(SharedServer);
    if (!NetworkPolicy.SHAREActive.IsOn()) return;
    const int32_t from = std::clamp<int32_t>(NetworkPolicy.SHAREPort, 0, 65535);
    // A second copy on this computer takes the next free port; the search ends at 65535.
    // Each port is tried by opening it: a port merely seen free could be taken by a
    // copy starting at the same moment before this one opened it.
    // Room for the largest datagram UDP carries: a longer share message is never cut.
    std::unique_ptr<TUdpServer> server;
    int32_t port = from;
    try {
        server = NewUDPServer(65536);
        std::string error;
        while (port <= 65535 && !server->Open("0.0.0.0", uint16_t(port), error))
            ++port;
    } catch (const std::exception& E) {
        TraceExceptionObjProc(this, "RecreateSharedServer", E);
        return;
    }
    if (port > 65535) {
        TraceError("no free UDP port for sharing from " + std::to_string(from) +
                       " to 65535: sharing stays off",
                   true);
        return;
    }
    NetworkPolicy.SHAREPort = port;
    SharedServer = std::move(server);
    AnnounceUDPServer(*SharedServer);
}

void TMainForm::DestroyAllUDPServers() {
    OscServersOpen().store(0, std::memory_order_release);
    try {
        // Taken out under the lock the sending threads read them under, and
        // closed outside it: a close waits for the server's own thread.
        std::unique_ptr<TUdpServer> shared;
        std::vector<std::unique_ptr<TUdpServer>> osc;
        UnderOSCLock(this, [&] {
            shared = std::move(SharedServer);
            for (auto& s : OSCServers)
                osc.push_back(std::move(s));
        });
        DestroyUDPServer(shared);
        for (auto& s : osc)
            DestroyUDPServer(s);
    } catch (const std::exception& E) {
        TraceExceptionObjProc(this, "DestroyAllUDPServers", E);
    }
}

void TMainForm::UpdateUDPServers() {
    FRecreatingOSCServers = true;
    // Late datagrams of the old servers finish before they go (there are none
    // to wait for when no server runs yet).
    if (SharedServer || !OSCServers.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const char* stage = "UpdateUDPServers 1";
    try {
        UnderOSCLock(this, [&] {
            GetLocalIPandSubNetMasks();
            std::string error;
            // A bad entry is traced and skipped; the user's valid networks
            // stay. Only a setting with none falls back to the default.
            if (!AllowedPeersSetting.empty() && !AllowedPeers.Parse(AllowedPeersSetting, error))
                TraceError("udp allowed peers: not a network: " + error, true);
            if (AllowedPeersSetting.empty() || AllowedPeers.Rules().empty()) {
                std::vector<std::string> addresses, masks;
                CallLocked(Lockers.LockLocalIPAddressesList, this, [&] {
                    if (NetworkPolicy.LocalIPAddressesList) addresses = *NetworkPolicy.LocalIPAddressesList;
                    if (NetworkPolicy.LocalSubNetList) masks = *NetworkPolicy.LocalSubNetList;
                });
                AllowedPeers.SetDefault(addresses, masks);
            }
            // The listeners of modules (trackers) read the same senders.
            std::vector<TListenerPeerNetwork> networks;
            for (const TUdpPeerFilter::TRule& r : AllowedPeers.Rules())
                networks.push_back({r.Network, r.Mask});
            SetListenerPeerNetworks(networks);
            SetNetworkInFlashHook([] {
                if (TMainForm* f = TheMainForm(); f && f->MasterPanel) f->MasterPanel->FlashNetworkIn();
            });
            if (NetworkPolicy.NetworkActive.IsOn()) {
                RecreateSharedServer();
                stage = "UpdateUDPServers 2";
                OscServersOpen().store(0, std::memory_order_release);
                for (auto& s : OSCServers)
                    DestroyUDPServer(s);
                OSCServers.clear();
                for (uint16_t port : ParseOSCPorts(NetworkPolicy.OSCPorts)) {
                    OSCServers.emplace_back();
                    ReCreateUDP(OSCServers.back(), port, OSCBufferSize(NetworkPolicy.NetworkInputBufferSize));
                }
                OscServersOpen().store(int32_t(std::count_if(OSCServers.begin(), OSCServers.end(),
                                                             [](const std::unique_ptr<TUdpServer>& S) {
                                                                 return S && S->Active();
                                                             })),
                                       std::memory_order_release);
                if (NetworkUpdateThread) {
                    NetworkUpdateThread->TimeOut =
                        uint32_t(std::max<int32_t>(1, NetworkPolicy.NetworkThreadSpeed));
                    NetworkUpdateThread->Restart();
                }
            } else {
                if (NetworkUpdateThread) NetworkUpdateThread->TimeOut = 10000;
                DestroyAllUDPServers();
            }
        });
    } catch (const std::exception& E) {
        TraceExceptionObjProc(this, stage, E);
    }
    FRecreatingOSCServers = false;
}

void TMainForm::ReCreateRemoteSocket() {
    if (KioskPolicy.ModeNoInternet.IsOn()) return;
    try {
        RemoteSocket.reset();
        if (!NetworkPolicy.InternetRemoteActive.IsOn()) return;
        TRemoteSocketHost h;
        h.PeerAllowed = [this](uint32_t AAddress) {
            bool ok = false;
            CallLocked(Lockers.LockOSCSendThread, nullptr, [&] { ok = AllowedPeers.Allows(AAddress); });
            return ok;
        };
        h.Status = [this] {
            TuWorkspace_panel* w = currentWorkspace();
            return w ? w->GetJsonWorkspaceInfo() : std::string();
        };
        // A jump is a request that the grid's next block takes (forced).
        h.GotoSection = [this](int32_t ASection) {
            TuWorkspace_panel* w = currentWorkspace();
            if (auto* g = w ? dynamic_cast<TuGridPanel*>(w->GridPanel) : nullptr)
                g->RequestGotoSection(ASection, true);
        };
        h.ToggleMainOnOff = [this] { ToggleMainOnOff(); };
        // Resolved here, on the main thread, without the missing-file prompt.
        std::string page = NetworkPolicy.InternetRemoteFile;
        if (!page.empty()) LocateFile(page, nullptr, true);
        const int32_t port = std::clamp<int32_t>(NetworkPolicy.InternetRemotePort, 0, 65535);
        auto socket = std::make_unique<TuRemote_Socket>(std::move(h), uint16_t(port), page,
                                                        NetworkPolicy.InternetRemoteID);
        if (!socket->Active()) {
            const std::string text =
                "remote control: port " + std::to_string(port) + " cannot be opened: " + socket->OpenError();
            TraceError(text, true);
            if (QuantizePanel) QuantizePanel->ShowMessage(text, true, 3000, 104);
            return;
        }
        RemoteSocket = std::move(socket);
    } catch (const std::exception& E) {
        TraceExceptionObjProc(this, "ReCreateRemoteSocket", E);
    }
}

void TMainForm::IdUDPServerUDPRead(const uint8_t* AData, size_t ASize, const TUdpPeer& ASender,
                                   uint16_t ALocalPort) {
    if (FRecreatingOSCServers) return;
    // A rebuild holds the lock while it closes the servers and waits for their
    // listener threads: this thread must not wait for that lock, or both wait
    // for ever. It gives up once a rebuild has begun.
    while (!TryLock(Lockers.LockOSCSendThread, this)) {
        if (FRecreatingOSCServers) return;
        std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
    // Only the senders the settings allow reach the parsers.
    bool allowed = false;
    auto route = [&] {
        allowed = AllowedPeers.Allows(ASender.AddressValue);
        if (!allowed) return;
        if (MasterPanel) MasterPanel->FlashNetworkIn();
        if (ALocalPort >= SharePortFirst && ALocalPort <= SharePortLast) {
            if (NetworkManager) NetworkManager->ParseCommand(AData, ASize, ASender, ALocalPort);
        } else if (!KioskPolicy.ModeNoOSC.IsOn()) {
            // The OSC modules read the raw datagrams and the decoded messages
            // from the rings, once per block.
            OscRawRing().Push(AData, ASize, ASender.Address, ALocalPort);
            if (NetworkManager) NetworkManager->ParseOSCPacket(AData, ASize, ASender, ALocalPort);
        }
        if (NetworkPolicy.OSCTraceAllUDP.IsOn()) {
            bool own = false;
            CallLocked(Lockers.LockLocalIPAddressesList, this, [&] {
                if (const TStringList* l = NetworkPolicy.LocalIPAddressesList)
                    own = std::find(l->begin(), l->end(), ASender.Address) != l->end();
            });
            TraceToPanel(std::string(own ? "UDP (out)" : "UDP (in)") + " " + ASender.Address + ":" +
                             std::to_string(ASender.Port) + " -> " + std::to_string(ALocalPort) + " (" +
                             std::to_string(ASize) + " bytes)",
                         false, tmTraceOnly);
            if (ExpertPolicy.GodMode.IsOn() && ASize > 0)
                TraceToPanel(BytesToHexDump(AData, int32_t(ASize)), false, tmTraceOnly);
        }
    };
    try {
        route();
    } catch (const std::exception& E) {
        TraceExceptionObjProc(this, "IdUDPServerUDPRead", E);
    }
    UnLock(Lockers.LockOSCSendThread);
    if (!allowed) {
        ++DroppedDatagrams;
        if (NetworkPolicy.TraceNetworkErrors.IsOn())
            TraceWarning("UDP datagram dropped: sender " + ASender.Address + " is not an allowed peer");
    }
}

void TuNetworkManagerIntf::ParseOSCPacket(const uint8_t* AData, size_t ASize, const TUdpPeer& ASender,
                                          uint16_t ALocalPort) {
    OscInRing().PushPacket(AData, ASize, ASender.Address, ASender.Port, ALocalPort);
}

void TMainForm::ServerExceptionHandler(const std::string& AMessage, const TUdpPeer& APeer) {
    TraceError(Translate("error_network") + "/n" + AMessage + "/n" + APeer.Address, true);
    OSCSendThreadError = true;
}

} // namespace tarvo
