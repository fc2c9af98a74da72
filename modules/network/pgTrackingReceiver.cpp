// The tracking receivers' listener: one UDP server per module while it is on.
#include "modules/network/pgTrackingReceiver.h"

#include <cmath>

#include "controls/standard/uSwitch.h"
#include "core/base/uPolicies.h"
#include "core/base/uStringsUtils.h"
#include "core/log/uTrace.h"
#include "core/model/uColors.h"
#include "core/services/uNetworkListeners.h"
#include "engine/modules/uModuleIds.h"
#include "platform/net/uUdpServer.h"

namespace tarvo {

// The names come out in upper case, so whatever is compared with them has to be upper case too.
std::vector<std::string> ParseTrackingNames(const std::string& AText) {
    return SplitCommaText(UpperCaseASCII(AText), true);
}

// The server goes first because its handlers use this object. Members of a derived class are
// already gone here, so one whose packet handling needs them has to call StopServer in its own
// destructor; the second call then finds Server null.
TpgTrackingReceiver::~TpgTrackingReceiver() {
    StopServer();
    FreeLocker(Locker);
}

void TpgTrackingReceiver::StopServer() {
    // CreateServer takes the same guard and returns early once destroying is set, so a late
    // callback cannot open the listener again.
    std::lock_guard<std::mutex> g(FServerGuard);
    destroying = true;
    if (Server) {
        Server->Close();
        Server.reset();
    }
}

void TpgTrackingReceiver::CreateCommonControls(int32_t ADefaultPort, TuFader* AExtra) {
    Begin(true);
    SetBackColor(Palette(clNetworkModuleColor));
    CreateLocker(Locker, this, "tracking receiver");
    CreateOnOff();
    // The module starts switched off, and setting the value this way does not run CreateServer.
    OnOff->SetValueNoCallBack(0);
    // The extra control shares its id with "port", so a change of either runs CreateServer. The
    // listener reopens for it only if ServerKey reflects its value.
    if (AExtra) TArrTerm(*this, AExtra, true, false).Id(idTrackingServer);
    Port = TArrTerm(*this, IntSlider(*this, "port"), true, false)
               .Range(1, 65535)
               .ValueDefault(float(ADefaultPort))
               .Id(idTrackingServer)
               .Direct();
    received = TuSwitch::CreateActivityLed(this, "data received", 0, 0);
    registerControlNoCallBack(received, false, true, true);
    received->DontNeedSave = LongBoolTrue;
    namesToReceive =
        TArrTerm(*this, TuFader::CreateTextField(this, "names to receive", "*", 0, 0), true, false)
            .Id(idTrackingNames)
            .Sep();
    allnamesOut = TArrTerm(*this, TuFader::CreateTextField(this, "all names", "", 0, 0), false, true)
                      .NoSave()
                      .NoCallBack()
                      .Sep("all names received");
    namesOut = TArrTerm(*this, TuFader::CreateTextField(this, "names", "", 0, 0), false, true)
                   .NoSave()
                   .NoCallBack()
                   .Sep("data received");
}

void TpgTrackingReceiver::CreateOptionControls() {
    trace = RightLed(*this, "trace");
    registerControl(trace, true, false, false);
    trace->CallBackID = -1;
    SetSeparator(trace, true, "options");
    // Empty: every interface; a local address narrows the listener to it.
    ListenOn = TArrTerm(*this, TuFader::CreateTextField(this, "listen on", "", 0, 0), true, false, false)
                   .Id(idTrackingServer);
    // Makes the first Process that has a packet read the names before the outlets are filled.
    NeedParseNamesToReceive = true;
}

void TpgTrackingReceiver::CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) {
    if (LParam == 0 && (WParam == idTrackingServer || WParam == idOnOffChanged)) {
        CreateServer();
    } else if (LParam == 0 && WParam == idTrackingNames) {
        // Only a flag is set here; Process does the parsing, so SLNamesToReceive is replaced by
        // the thread that runs Process.
        NeedParseNamesToReceive = true;
    } else {
        TpgArrayModule::CallBack(Sender, Msg, WParam, LParam);
    }
}

std::string TpgTrackingReceiver::ListenAddress() const {
    // ListenOn stays null until CreateOptionControls has made it; a null control and a blank text
    // both mean all interfaces.
    const std::string a = ListenOn ? TrimControls(ListenOn->EVT->GetText()) : std::string();
    return a.empty() ? "0.0.0.0" : a;
}

bool TpgTrackingReceiver::OpenServer(TUdpServer& AServer, uint16_t APort, std::string& AError) {
    return AServer.Open(ListenAddress(), APort, AError);
}

// The guard is held through closing and opening, so StopServer and ListeningPort see either the
// old state or the finished new one. Errors are traced and go no further; the switch stays on, and
// the next call tries again.
void TpgTrackingReceiver::CreateServer() {
    std::lock_guard<std::mutex> g(FServerGuard);
    try {
        if (destroying) return;
        if (OnOff && OnOff->IsOn()) {
            // Clamped before the cast to 16 bits: 70000 becomes 65535, where a plain cast would
            // give 4464.
            const int32_t port = std::clamp(Port->EVT->GetIntegerValue(), 1, 65535);
            // A wired "port" reports every block: an unchanged listener stays.
            const std::string where = ServerKey() + ":" + std::to_string(port);
            if (Server && Server->Active() && where == FServerKey) return;
            if (Server) Server->Close();
            PacketReceived = false;
            // Cleared before opening, so a failed attempt leaves no key that could match later.
            FServerKey.clear();
            Server = std::make_unique<TUdpServer>(BufferSize());
            // Both handlers are set before the port opens, so the first datagram already finds
            // them. They hold a bare this, which is why the server must be closed before the
            // module goes.
            Server->OnRead = [this](const uint8_t* d, size_t n, const TUdpPeer& from, uint16_t) {
                ReadDatagram(d, n, from);
            };
            Server->OnError = [this](const std::string& m, const TUdpPeer& p) {
                TraceObjectMsg(this, m + "/n" + p.Address);
            };
            std::string error;
            if (!OpenServer(*Server, uint16_t(port), error)) {
                // Dropping the server makes ListeningPort report 0 after a failure; the throw is
                // caught at the end of this method.
                Server.reset();
                throw std::runtime_error("port " + std::to_string(port) + ": " + error);
            }
            FServerKey = where;
        } else if (Server) {
            PacketReceived = false;
            Server->Close();
            Server.reset();
            FServerKey.clear();
        }
    } catch (const std::exception& E) {
        TraceExceptionObjProc(this, std::string(ProcName()) + ".CreateServer", E);
    }
}

// The port is added by the caller. Any further setting that opening depends on has to be part of
// this key, or changing it leaves the old listener running.
std::string TpgTrackingReceiver::ServerKey() const {
    return ListenAddress();
}

uint16_t TpgTrackingReceiver::ListeningPort() {
    std::lock_guard<std::mutex> g(FServerGuard);
    return Server && Server->Active() ? Server->LocalPort() : 0;
}

void TpgTrackingReceiver::ReadDatagram(const uint8_t* AData, size_t ASize, const TUdpPeer& ASender) {
    if (destroying) return;
    if (!ListenerPeerAllowed(ASender.AddressValue)) {
        // Counted whether or not tracing is on; an empty text below means there is nothing to
        // trace this time.
        ++Strangers;
        if (NetworkPolicy.TraceNetworkErrors.IsOn())
            if (const std::string t = FStrangerTraces.Text("UDP datagram dropped: sender " + ASender.Address +
                                                           " is not an allowed peer");
                !t.empty())
                TraceWarning(t);
        return;
    }
    try {
        FlashListenerNetworkIn();
        // TraceAllowed comes last because a successful call uses up the time slot, which must not
        // happen while "trace" is off.
        const bool t = trace && trace->IsOn() && TraceAllowed();
        // A datagram for which Parse returns false leaves the flag as it was, so an earlier packet
        // still waiting for Process is kept.
        if (Parse(AData, ASize, t)) PacketReceived = true;
    } catch (const std::exception& E) {
        TraceExceptionObjProc(this, std::string(ProcName()) + ".IdUDPServerUDPRead", E);
    }
}

bool TpgTrackingReceiver::TraceAllowed() {
    const auto now = std::chrono::steady_clock::now();
    // After a trace at 0 ms, a call at 60 ms is refused and one at 100 ms passes. Refused calls do
    // not move FLastDump, so a steady stream still gets traced.
    if (now - FLastDump < std::chrono::milliseconds(100)) return false;
    FLastDump = now;
    return true;
}

void TpgTrackingReceiver::Process() {
    if (!PacketReceived) return;
    received->Flash();
    // The flag is cleared before the text is read, so an edit arriving during the parse sets it
    // again and is picked up with the next packet.
    if (NeedParseNamesToReceive.exchange(false))
        SLNamesToReceive = ParseTrackingNames(namesToReceive->EVT->GetText());
    CallLocked(Locker, this, [this] { FillOutlets(); });
    PacketReceived = false;
    // Called outside CallLocked, after the outlets have been filled.
    AfterFill();
}

} // namespace tarvo
