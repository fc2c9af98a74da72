// TuNetworkManager: the instance network. Received datagrams of the share
// port (named, unwrapped, bounded, applied) and the sharing side: discovery,
// the connected computers and the send queue.
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "app/mainform/uNetworkManager.h"
#include "core/base/uBasicUtils.h"
#include "core/base/uPolicies.h"
#include "core/ini/uTranslate.h"
#include "core/log/uTrace.h"
#include "core/model/uEvtText.h"
#include "core/model/uFlowTypes.h"
#include "core/model/uGlobals.h"
#include "core/model/uLockers.h"
#include "engine/devices/uMIDIDeviceIO.h"
#include "engine/modules/uTarvoObject.h"
#include "engine/structure/uBusRegistry.h"
#include "platform/net/uUdpServer.h"

namespace tarvo {

namespace {

// A computer is forgotten when its last UPING is more than 15 seconds old.
constexpr double PeerTimeoutMs = 15000;
// Discovery calls each of these five ports. An instance sharing on another port is not reached by
// that sweep, though its own calls can still be answered.
constexpr uint16_t SharePortsFirst = 2004, SharePortsLast = 2008;
// Payload bytes that may leave the send queue before the drain pauses for a millisecond.
constexpr size_t DrainPauseBytes = 32768;

// Changes A to Z alone, whatever the locale, so the bytes of UTF-8 letters pass through unaltered.
std::string LowerAscii(std::string S) {
    for (char& c : S)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return S;
}

std::string UpperAscii(std::string S) {
    for (char& c : S)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    return S;
}

bool ToInt(const std::string& S, int64_t& V) {
    return TextToInt64(S, V);
}

// An unsigned 64-bit decimal hash.
bool ToHash(const std::string& S, uint64_t& V) {
    // Digits are checked first because strtoull would also take leading spaces and a sign, turning
    // "-1" into a huge number. Twenty digits is the length of 18446744073709551615, the largest
    // value.
    if (S.empty() || S.size() > 20 || S.find_first_not_of("0123456789") != std::string::npos) return false;
    // strtoull sets errno on overflow but does not clear it on success. 99999999999999999999
    // passes the length test and is refused through ERANGE.
    errno = 0;
    V = std::strtoull(S.c_str(), nullptr, 10);
    return errno == 0;
}

// Decimal text with the regional separator, or "." (either is read).
bool ToFloat(std::string S, double& V) {
    // "120,5" and "120.5" both give 120.5. A thousands separator is not understood: "1,200.5"
    // becomes "1.200.5", where parsing stops at the second point, and the text is refused.
    std::replace(S.begin(), S.end(), ',', '.');
    if (S.empty()) return false;
    char* end = nullptr;
    V = std::strtod(S.c_str(), &end);
    return end && *end == 0 && std::isfinite(V);
}

std::atomic<TuNetworkManager*> gShared{nullptr};

size_t MaxDecompressed() {
    // The setting is in units of 1048576 bytes, so 64 allows 67108864. Zero or a negative number
    // selects the default.
    const int32_t mb = NetworkPolicy.SHAREMaxDecompressedMB;
    return mb > 0 ? size_t(mb) << 20 : ShareDefaultMaxDecompressed;
}

// The bus of that exact name, created as a shared one-channel bus when missing.
int32_t SharedBus(const std::string& AName, TBusType AType) {
    // AType matters only when the bus is created; an existing bus is returned whatever its type.
    // The callers write nothing when the index is negative.
    const int32_t i = FindBusIndex(AName);
    return i >= 0 ? i : AddSharedBus(AName, AType);
}

} // namespace

TuNetworkManager::~TuNetworkManager() {
    // Clears the shared pointer only if it still names this manager, so destroying another
    // instance leaves the current one in place. The expected value is a copy because a failed
    // exchange overwrites it.
    TuNetworkManager* self = this;
    gShared.compare_exchange_strong(self, nullptr);
    // OSCOutTranslator is a member and dies after this body, so it has to be given up here.
    ReleaseOscOutTranslator(&OSCOutTranslator);
}

TuNetworkManager* TuNetworkManager::Shared() {
    return gShared.load();
}

void TuNetworkManager::SetShared(TuNetworkManager* AManager) {
    // Stores a plain pointer without taking ownership. The outgoing translator is switched along
    // with it, and null withdraws both.
    gShared = AManager;
    SetOscOutTranslator(AManager ? &AManager->OSCOutTranslator : nullptr);
}

std::string TuNetworkManager::AnnouncedName() const {
    // The setting already holds the host's name, "-" and the share port.
    return FHost.HostName ? FHost.HostName() : NetworkPolicy.HostName;
}

uint16_t TuNetworkManager::SharePort() const {
    // Clamped before narrowing: 70000 becomes 65535, where a bare cast would wrap to 4464.
    return FHost.SharePort ? FHost.SharePort()
                           : uint16_t(std::clamp<int32_t>(NetworkPolicy.SHAREPort, 0, 65535));
}

void TuNetworkManager::MidiIn(const TMIDI& AMidi) {
    if (FHost.MidiIn)
        FHost.MidiIn(AMidi);
    else
        MidiDeviceCallback(0, 0, AMidi);
}

// ---- Receiving ----

void TuNetworkManager::ParseCommand(const uint8_t* AData, size_t ASize, const TUdpPeer& ASender,
                                    uint16_t /*ALocalPort*/) {
    // Nothing is taken while loading, saving or quitting; nothing is queued for later.
    if (!TarvoSettings.StartupLoadingDone.IsOn() || TarvoSettings.LoadingOrSaving.IsOn() ||
        TarvoSettings.Quiting.IsOn())
        return;
    try {
        // Held for the whole command, because the handlers share FEVTtemp and the unpacked data
        // lives in FDecompressed.
        std::lock_guard<std::mutex> g(FInLock);
        std::string command = ReadNetworkCommandName(AData, ASize);
        if (command == "UCOMPRESS") {
            // The limit bounds the memory that one datagram can claim when it expands.
            if (!ShareDecompress(AData, ASize, MaxDecompressed(), FDecompressed)) {
                ++FRefusals.BadCompression;
                return;
            }
            command = ReadNetworkCommandName(FDecompressed.data(), FDecompressed.size());
            // A wrapper inside a wrapper is not followed.
            if (command != "UCOMPRESS") doParse(command, FDecompressed.data(), FDecompressed.size(), ASender);
            // Comes after doParse, which reads straight from this buffer. A modest capacity is
            // kept for the next datagram, while a large one is returned to the system.
            FDecompressed.clear();
            if (FDecompressed.capacity() > ShareMinExpansion) FDecompressed.shrink_to_fit();
        } else {
            doParse(command, AData, ASize, ASender);
        }
        // Traced after the command was applied. For a compressed datagram the name is that of the
        // inner command, but the size and the text, at most 128 bytes, are those of the datagram
        // as received.
        if (NetworkPolicy.OSCTraceAllCommands.IsOn()) {
            std::string text(reinterpret_cast<const char*>(AData), std::min<size_t>(ASize, 128));
            for (char& c : text)
                if (uint8_t(c) < 32 || uint8_t(c) > 126) c = ' ';
            TraceToPanel(command + ":" + ASender.Address + "/n" + std::to_string(ASender.Port) +
                             "/nsize=" + std::to_string(ASize) + " :" + text,
                         false, tmTraceOnly);
        }
    } catch (const std::exception& E) {
        if (NetworkPolicy.TraceNetworkErrors.IsOn())
            TraceExceptionObjProc(nullptr, "TuNetworkManager.ParseCommand", E);
    }
}

void TuNetworkManager::ReportCRCError(const std::string& AName) {
    // Two settings must be on for the report to appear. The checksum counter is raised by the
    // callers regardless.
    if (ExpertPolicy.GodMode.IsOn() && NetworkPolicy.TraceNetworkErrors.IsOn())
        TraceError(Translate("error_invalid_crc") + "/n name : " + AName, false);
}

// Chooses the handler by command name; an unknown name is ignored without a report. The caller
// holds FInLock, which the bus and array handlers rely on.
void TuNetworkManager::doParse(const std::string& C, const uint8_t* AData, size_t ASize,
                               const TUdpPeer& ASender) {
    (void)ASender;
    if (C.empty()) return;
    // A text command begins with its own name, hence with 'U'; another first byte means a binary
    // packet. Commands read through TShareFields here need the text form, while the bus and array
    // handlers accept both and test this byte again.
    const bool text = AData[0] == 'U';
    if (C == "UMIDI") {
        TMIDI m{};
        const TShareRead r = ReadShareMidiPacket(AData, ASize, m);
        if (r == srOk)
            MidiIn(m);
        else if (r == srBadChecksum) {
            ++FRefusals.BadChecksum;
            ReportCRCError("UMIDI");
        } else {
            // Any result other than success or a bad checksum is counted as too short.
            ++FRefusals.TooShort;
        }
    } else if (C == "UBUS") {
        ParseBusCommand(AData, ASize, gvData);
    } else if (C == "UBUSCOLOR") {
        ParseBusCommand(AData, ASize, gvColor);
    } else if (C == "UBUSTEXT") {
        ParseBusCommand(AData, ASize, gvText);
    } else if (C == "UBUSDMX") {
        ParseBusCommand(AData, ASize, gvDMX);
    } else if (C == "UARRAY") {
        ParseGlobalArrayCommand(AData, ASize);
    } else if (C == "UCHECKARRAY" && text) {
        // The share name itself contains a "$", so it arrives as two fields:
        // "UCHECKARRAY$Levels$123$456" gives the name Levels, the hash 123 and the digest 456.
        const TShareFields f(AData, ASize);
        uint64_t hash = 0;
        if (!ToHash(f.Field(1), hash)) return;
        if (!FHost.ArrayCheck || !FHost.ArrayCheck(f.Field(0), hash, f.Field(2))) ReportCRCError(f.Field(0));
    } else if (C == "UCHECKARRAYERROR" && text) {
        const TShareFields f(AData, ASize);
        uint64_t hash = 0;
        if (!ToHash(f.Field(1), hash)) return;
        if (!FHost.ArrayInconsistency || !FHost.ArrayInconsistency(f.Field(0), hash))
            ReportCRCError(f.Field(0));
    } else if (C == "USENDALLARRAY") {
        // Not limited to the text form, since SendAllGlobalArrayCommand sends it as a simple
        // packet.
        if (FHost.SendAllArrays) FHost.SendAllArrays();
    } else if (C == "UHELLO" && text) {
        ParseExploreCommand(TShareFields(AData, ASize));
    } else if (C == "UPING" && text) {
        ParsePingCommand(TShareFields(AData, ASize));
    } else if (C == "UESYNC" && text) {
        ParseSynchroCommand(TShareFields(AData, ASize));
    } else if (C == "USECTIONS-LIST" && text) {
        const TShareFields f(AData, ASize);
        // The list is written to a text bus as well, created on first arrival. This happens even
        // when kiosk mode keeps the grid from being told.
        const int32_t bus = SharedBus("USECTIONS-LIST", gvText);
        TEVT list(nullptr, 0);
        list.SetText(f.Field(0));
        if (bus >= 0) SetBusEVT(bus, 0, list);
        if (!KioskPolicy.ModeNoGrid.IsOn() && FHost.SectionsList) FHost.SectionsList(f.Field(0));
    } else if (C == "UCURRENT-SECTION" && text) {
        int64_t n = 0;
        // A section number that does not parse changes neither the bus nor the grid.
        if (!ToInt(TShareFields(AData, ASize).Field(0), n)) return;
        const int32_t bus = SharedBus("UCURRENT-SECTION", gvData);
        TEVT index(nullptr, 1);
        index.Pvalue[0] = float(n);
        if (bus >= 0) SetBusEVT(bus, 0, index);
        if (!KioskPolicy.ModeNoGrid.IsOn() && FHost.GotoSection) FHost.GotoSection(int32_t(n));
    } else if (C == "UPLAYLIST" && text) {
        int64_t n = 0;
        if (ToInt(TShareFields(AData, ASize).Field(0), n) && FHost.GotoPlaylistItem)
            FHost.GotoPlaylistItem(int32_t(std::clamp<int64_t>(n, INT32_MIN, INT32_MAX)));
    } else if (C == "UOBJECT" && text) {
        const TShareFields f(AData, ASize);
        // The name is lower-cased for the lookup, but the value keeps its case because the object
        // may hold text.
        SetObjectValue(LowerAscii(f.Field(0)), f.Field(1));
    }
}

// Must run under FInLock, since the values land in FEVTtemp and last only until the next bus or
// array command. A refused packet returns before FEVTtemp is touched.
bool TuNetworkManager::ReadArrayPacket(const uint8_t* AData, size_t ASize, TShareArrayHeader& AHeader) {
    size_t n = 0;
    // MaxBusElements bounds the number of values before they are copied. n receives the count held
    // by this packet, which may be just a part of the array.
    switch (ReadShareArrayPacket(AData, ASize, MaxBusElements, AHeader, n)) {
    case srTooShort:
        ++FRefusals.TooShort;
        return false;
    case srTooLarge:
        ++FRefusals.TooLarge;
        return false;
    case srBadChecksum:
        ++FRefusals.BadChecksum;
        ReportCRCError(AHeader.Name);
        return false;
    case srOk:
        break;
    }
    ShareArrayValues(AData, n, FEVTtemp);
    return true;
}

void TuNetworkManager::ParseBusCommand(const uint8_t* AData, size_t ASize, TBusType ABusType) {
    std::string name;
    uint32_t index = 0, total = 0;
    bool last = true;
    if (AData[0] == 'U') {
        // Field order as SendToken writes it for a bus: name, hash of the hex text, hex text. The
        // values are therefore in field 2.
        const TShareFields f(AData, ASize);
        name = f.Field(0);
        if (!HexToEVT(f.Field(2), MaxBusElements, FEVTtemp)) {
            ++FRefusals.BadHex;
            return;
        }
        // The text form holds the whole bus in one datagram, so the index stays 0, the total is
        // the decoded count and last stays true.
        total = uint32_t(FEVTtemp.Flen);
    } else {
        TShareArrayHeader h;
        if (!ReadArrayPacket(AData, ASize, h)) return;
        name = h.Name;
        index = h.DataIndex;
        total = h.TotalSize;
        last = h.LastPacket;
    }
    const int32_t bus = SharedBus(name, ABusType);
    // A long bus arrives in pieces: index says where this one starts, total how long the whole is,
    // and last marks the closing piece.
    if (bus >= 0) SetBusEVTAt(bus, int32_t(index), int32_t(total), last, FEVTtemp);
}

void TuNetworkManager::ParseGlobalArrayCommand(const uint8_t* AData, size_t ASize) {
    TShareArrayHeader h;
    if (AData[0] == 'U') {
        // Arrays carry their own hash as an extra field after the name, which moves the hex text
        // from field 2 to field 3.
        const TShareFields f(AData, ASize);
        h.Name = f.Field(0);
        if (!ToHash(f.Field(1), h.Hash)) return;
        if (!HexToEVT(f.Field(3), MaxBusElements, FEVTtemp)) {
            ++FRefusals.BadHex;
            return;
        }
        h.TotalSize = uint32_t(FEVTtemp.Flen);
        h.LastPacket = true;
    } else {
        if (!ReadArrayPacket(AData, ASize, h)) return;
    }
    // An unknown array is left to the registry's own report.
    if (FHost.ArrayFromNetwork)
        FHost.ArrayFromNetwork(h.Name, h.Hash, FEVTtemp, h.DataIndex, h.TotalSize, h.LastPacket);
}

void TuNetworkManager::ParseSynchroCommand(const TShareFields& AFields) {
    // A computer that sends its own synchro does not follow another one; otherwise two masters
    // would keep changing each other's tempo.
    if (NetworkPolicy.SHARESendSynchro.IsOn()) {
        TraceWarning(Translate("warning_potential_tempo_conflict"));
        return;
    }
    double tempo = 0;
    // An unreadable tempo drops the whole command, including a start or stop.
    // "UESYNC$USTART$120,5$" followed by a bar list starts at 120.5.
    if (!ToFloat(AFields.Field(1), tempo)) {
        if (NetworkPolicy.TraceNetworkErrors.IsOn())
            TraceError("UESYNC: not a tempo: " + AFields.Field(1), false);
        return;
    }
    if (FHost.ApplySynchro) FHost.ApplySynchro(AFields.Field(0), float(tempo), AFields.Field(2));
}

// Text counterpart of SetObjectValueFromOSC, with the same order of type tests but stricter: a
// value that does not parse or fit is reported and the object keeps what it had.
void TuNetworkManager::SetObjectValue(const std::string& AName, const std::string& AValue) {
    try {
        const std::shared_ptr<TuTarvoObject> dic = FHost.CurrentObjects ? FHost.CurrentObjects() : nullptr;
        const PTChild c = dic ? dic->GetPointer(AName) : nullptr;
        if (!c) {
            TraceError("OBJECT command : [" + AName + "] not found in the workspace", false);
            return;
        }
        const uint32_t ft = c->LFlowType;
        const TVariant text = TVariant::Text(AValue);
        TVariant v;
        const char* expected = nullptr;
        if (ft & ALL_CARDINAL) {
            uint32_t u = 0;
            int64_t i = 0;
            // Compared as 64-bit, so that 3000000000 is accepted although it exceeds a signed
            // 32-bit integer, while -1 does not pass.
            if (ToInt(AValue, i) && i >= 0 && i <= int64_t(UINT32_MAX))
                v = TVariant::Cardinal(uint32_t(i));
            else if (text.AsCardinal(u) && IsIntegerText(AValue))
                v = TVariant::Cardinal(u);
            else
                expected = "/n uint32 expected but [";
        } else if (ft & (TEXT | FILENAME | DIRECTORY)) {
            v = text;
        } else if (ft & (DATA_FLOAT | GAIN | ARRAY)) {
            double d = 0;
            if (ToFloat(AValue, d))
                v = TVariant::Float(d);
            else
                expected = "/n FLOAT expected but [";
        } else if (ft & TRIGGER) {
            v = TVariant::Float(1.0);
        } else if (ft & (INTEGER | LISTBOX | SWITCH)) {
            int64_t i = 0;
            // The range is tested before the value is used: 3000000000 is refused here instead of
            // being clamped as an OSC number would be.
            if (ToInt(AValue, i) && i >= INT32_MIN && i <= INT32_MAX)
                v = TVariant::Integer(i);
            else
                expected = "/n INTEGER expected but [";
        }
        if (expected) {
            TraceError("OBJECT command : " + AName + expected + AValue + "] received", false);
            return;
        }
        c->SetValueVariant(v);
    } catch (const std::exception& E) {
        if (NetworkPolicy.TraceNetworkErrors.IsOn())
            TraceExceptionObjProc(nullptr, "TuNetworkManager.SetObjectValue", E);
    }
}

// ---- Peers ----

void TuNetworkManager::ParseExploreCommand(const TShareFields& AFields) {
    // Upper-cased on both sides of the comparison below, so a difference in letter case does not
    // hide this instance's own call, which its broadcast can bring back.
    const std::string host = UpperAscii(AFields.Field(1));
    int64_t port = 0;
    // The range is checked before the port is narrowed to 16 bits for the answer.
    if (!ToInt(AFields.Field(2), port) || port < 1 || port > 65535) return;
    // This instance's own call.
    if (host == UpperAscii(AnnouncedName()) && port == SharePort()) return;
    uint32_t address = 0;
    // The answer goes to the address written in the call, provided the allow-list accepts it.
    // Without a PeerAllowed callback nobody is answered.
    if (!ParseIPv4(AFields.Field(0), address) || !FHost.PeerAllowed || !FHost.PeerAllowed(address)) return;
    std::vector<std::string> locals;
    // The list is copied under its lock, so the lock is not held while the answers are sent.
    CallLocked(Lockers.LockLocalIPAddressesList, nullptr, [&] {
        if (NetworkPolicy.LocalIPAddressesList) locals = *NetworkPolicy.LocalIPAddressesList;
    });
    // With no known address the loopback one is announced, which still lets instances on the same
    // computer find each other.
    if (locals.empty()) locals.push_back("127.0.0.1");
    for (const std::string& a : locals) {
        // One answer for each local address, in the field order that ParsePingCommand reads:
        // address, name, port, protocol version. The caller itself is not recorded here; a
        // computer enters the list when its own UPING arrives.
        const std::vector<uint8_t> answer =
            ShareTextCommand("UPING", {a, AnnouncedName(), std::to_string(SharePort()), "2"});
        if (FHost.SendShare) FHost.SendShare(AFields.Field(0), uint16_t(port), answer.data(), answer.size());
    }
}

void TuNetworkManager::ParsePingCommand(const TShareFields& AFields) {
    TConnectedComputers c;
    c.HostName = AFields.Field(1);
    c.IP = AFields.Field(0);
    int64_t port = 0, version = 0;
    if (!ToInt(AFields.Field(2), port) || port < 1 || port > 65535) return;
    c.Port = int32_t(port);
    // Each answer renews this time, and that alone keeps the entry from being purged.
    c.LastVerifTime = GetElapsedMs();
    // A missing or unreadable version counts as 0, and the entry is still kept.
    c.ProtocoleVersion = ToInt(AFields.Field(3), version) ? int32_t(version) : 0;
    if (!(c.HostName == AnnouncedName() && c.Port == SharePort())) {
        uint32_t address = 0;
        // Asked before FComputersLock is taken, because the main form's callback takes the
        // servers' lock. FComputersLock is not held across a host callback anywhere here, and
        // keeping it so avoids a deadlock between the two.
        const bool allowed = ParseIPv4(c.IP, address) && FHost.PeerAllowed && FHost.PeerAllowed(address);
        std::lock_guard<std::mutex> g(FComputersLock);
        // Address and name together identify an entry, so a computer answering from two permitted
        // addresses is listed twice. A known entry is replaced whole, which lets a new port take
        // effect without a duplicate.
        auto it = std::find_if(FComputers.begin(), FComputers.end(), [&](const TConnectedComputers& e) {
            return e.IP == c.IP && e.HostName == c.HostName;
        });
        if (it != FComputers.end())
            *it = c;
        else if (allowed)
            FComputers.push_back(c);
    }
    if (NetworkPolicy.SHARETracePingTime.IsOn())
        TraceToPanel(Translate("trace_ping_from") + " " + c.HostName + " : " +
                         std::to_string(int64_t(std::nearbyint(GetElapsedMs() - FPingCurrentTime))) + " ms",
                     false, tmTraceOnly);
}

void TuNetworkManager::PurgeConnectedComputers(double ANowMs) {
    // Does not wait for the lock: if another thread has it, the purge is left to the next
    // discovery cycle.
    std::unique_lock<std::mutex> g(FComputersLock, std::try_to_lock);
    if (!g.owns_lock()) return;
    // With ANowMs at 20000, an entry last verified at 4999 goes and one verified at 5000 stays.
    std::erase_if(FComputers,
                  [&](const TConnectedComputers& c) { return c.LastVerifTime < ANowMs - PeerTimeoutMs; });
    std::string text;
    for (const TConnectedComputers& c : FComputers)
        text += c.HostName + "\n-->" + c.IP + ":" + std::to_string(c.Port) + "\n";
    // The text doubles as the change test, so the callback runs only when a name, address, port or
    // the order of entries differs.
    if (text == FComputersText) return;
    FComputersText = text;
    // Released before the callback, which could otherwise block on this lock by asking for the
    // connected computers.
    g.unlock();
    if (FHost.ComputersChanged) FHost.ComputersChanged(text);
}

std::vector<TConnectedComputers> TuNetworkManager::ConnectedComputers() const {
    // Returns a copy, so that callers can loop over it and send without holding the lock.
    std::lock_guard<std::mutex> g(FComputersLock);
    return FComputers;
}

bool TuNetworkManager::SharingActive() const {
    // Includes the test for SendShare, which SendToken relies on when it calls that entry without
    // checking it.
    if (!NetworkPolicy.SHAREActive.IsOn() || !FHost.SendShare) return false;
    std::lock_guard<std::mutex> g(FComputersLock);
    return !FComputers.empty();
}

void TuNetworkManager::SendExploreString() {
    if (!TarvoSettings.StartupLoadingDone.IsOn() || TarvoSettings.LoadingOrSaving.IsOn() || !FHost.SendShare)
        return;
    try {
        // Taken before any call goes out, as ParsePingCommand measures answer times from it.
        FPingCurrentTime = GetElapsedMs();
        PurgeConnectedComputers(FPingCurrentTime);
        std::vector<std::string> locals;
        CallLocked(Lockers.LockLocalIPAddressesList, nullptr, [&] {
            if (NetworkPolicy.LocalIPAddressesList) locals = *NetworkPolicy.LocalIPAddressesList;
        });
        if (locals.empty()) locals.push_back("127.0.0.1");
        // One call for each local address, since a receiver answers to the address named in the
        // text. The fields are address, name and port, as ParseExploreCommand reads them.
        for (const std::string& a : locals)
            SendToAllComputers(
                "UHELLO$" + a + "$" + AnnouncedName() + "$" + std::to_string(SharePort()) + "$", true);
    } catch (const std::exception& E) {
        if (NetworkPolicy.TraceNetworkErrors.IsOn())
            TraceExceptionObjProc(nullptr, "TuNetworkManager.SendExploreString", E);
    }
}

// Sends at once on the calling thread and bypasses the send queue. With AUseBroadCast the pauses
// alone take about 90 to 100 ms: five broadcasts and four or five loopback sends at 10 ms each, so
// that mode does not suit a thread that must not stall.
void TuNetworkManager::SendToAllComputers(const std::string& ACmd, bool AUseBroadCast) {
    const auto* d = reinterpret_cast<const uint8_t*>(ACmd.data());
    if (AUseBroadCast) {
        for (uint16_t p = SharePortsFirst; p <= SharePortsLast; ++p)
            if (FHost.BroadcastShare) {
                FHost.BroadcastShare(NetworkPolicy.SHAREBroadcastAddress, p, d, ACmd.size());
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        // Other instances on this computer.
        for (uint16_t p = SharePortsFirst; p <= SharePortsLast; ++p)
            if (p != SharePort() && FHost.SendShare) {
                FHost.SendShare("127.0.0.1", p, d, ACmd.size());
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
    }
    // Known computers are addressed directly even after a broadcast, so they still get the call
    // where broadcasts do not pass. They may then receive it twice.
    for (const TConnectedComputers& c : ConnectedComputers())
        if (FHost.SendShare) FHost.SendShare(c.IP, uint16_t(c.Port), d, ACmd.size());
}

// ---- Sending ----

void TuNetworkManager::Queue(std::vector<uint8_t> APayload) {
    // A full queue refuses the newest token and counts it.
    if (!FSendQueue.push(APayload)) ++FRefusals.QueueFull;
}

void TuNetworkManager::SendMIDIToSharedComputers(const TMIDI& AMidi) {
    // Tested before queueing, so that packets do not pile up while no computer is connected.
    if (SharingActive()) Queue(ShareMidiPacket(AMidi));
}

// Cuts the values into packets of at most chunk values, each with its start index and the full
// length. With 2500 values and a chunk of 1000, packets start at 0, 1000 and 2000, hold 1000, 1000
// and 500 values, and the third is marked last.
void TuNetworkManager::SendBusToSharedComputers(const std::string& ACommand, const std::string& ABusName,
                                                uint64_t AHash, const TEVT* AEvt) {
    if (!AEvt || !SharingActive()) return;
    try {
        const uint32_t n = uint32_t(std::max(AEvt->Flen, 0));
        const uint32_t chunk =
            NetworkPolicy.SHAREUseSmallMTU.IsOn() ? ShareSmallPacketValues : SharePacketValues;
        uint32_t at = 0;
        // The body runs once even for an empty bus: one packet without values, marked last, tells
        // the others that the bus is empty.
        do {
            const uint32_t k = std::min(n - at, chunk);
            TShareArrayHeader h;
            h.Command = ACommand;
            h.Name = ABusName;
            h.Hash = AHash;
            h.TotalSize = n;
            h.DataIndex = n > chunk ? at : 0;
            h.LastPacket = at + k >= n;
            // The values are packed now, so AEvt is no longer needed once this function returns.
            Queue(ShareArrayPacket(h, AEvt->Pvalue ? AEvt->Pvalue + at : nullptr, k));
            at += chunk;
        } while (at < n);
    } catch (const std::exception& E) {
        if (NetworkPolicy.TraceNetworkErrors.IsOn())
            TraceExceptionObjProc(nullptr, "TuNetworkManager.SendBusToSharedComputers", E);
    }
}

void TuNetworkManager::SendSynchroInfo(const std::string& AText) {
    // SHARESendSynchro works both ways: it permits sending here and makes ParseSynchroCommand
    // refuse the synchro of others.
    if (TarvoSettings.LoadingOrSaving.IsOn() || !NetworkPolicy.SHARESendSynchro.IsOn() || !SharingActive())
        return;
    SendToAllComputers(AText, false);
}

void TuNetworkManager::SendSectionsInfo(int32_t ACurrentNum, const std::string& AList) {
    if (TarvoSettings.LoadingOrSaving.IsOn() || !NetworkPolicy.SHARESendSectionsInfo.IsOn() ||
        !SharingActive())
        return;
    // Two separate datagrams, so over UDP either may be lost or overtake the other; the receiver
    // handles them independently.
    SendToAllComputers("UCURRENT-SECTION$" + std::to_string(ACurrentNum), false);
    SendToAllComputers("USECTIONS-LIST$" + AList, false);
}

void TuNetworkManager::SendPlaylistInfo(int32_t ACurrentNum) {
    if (!NetworkPolicy.SHARESendPlaylistInfo.IsOn() || !SharingActive()) return;
    SendToAllComputers("UPLAYLIST$" + std::to_string(ACurrentNum), false);
}

void TuNetworkManager::SendCheckGlobalArrayCRCToSharedComputers(const std::string& AShareName,
                                                                const TEVT& AValues) {
    if (!SharingActive()) return;
    const size_t n = size_t(std::max(AValues.Flen, 0));
    // The digest covers the raw bytes, four per value. AShareName already holds the name, "$" and
    // the hash, so the receiver finds three fields.
    SendToAllComputers(
        "UCHECKARRAY$" + AShareName + "$" + std::to_string(ShareChecksum(AValues.Pvalue, 4 * n)), false);
}

void TuNetworkManager::SendGlobalArrayCRCErrorToSharedComputers(const std::string& AShareName) {
    if (SharingActive()) SendToAllComputers("UCHECKARRAYERROR$" + AShareName + "$", false);
}

void TuNetworkManager::SendAllGlobalArrayCommand() {
    if (SharingActive()) Queue(ShareSimplePacket("USENDALLARRAY"));
}

void TuNetworkManager::ProcessSendQueueToSharedComputers() {
    size_t bytes = 0;
    std::vector<uint8_t> token;
    try {
        // An exception ends this run, but the tokens not yet popped stay queued for the next one.
        while (FSendQueue.pop(token)) {
            bytes += token.size();
            // Spreads a burst over time. With tokens of 1400 bytes, 23 make 32200 and the 24th
            // reaches 33600, so the pause comes just before the 24th is sent. Sizes are counted
            // before compression.
            if (bytes >= DrainPauseBytes) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                bytes = 0;
            }
            SendToken(token);
        }
    } catch (const std::exception& E) {
        if (NetworkPolicy.TraceNetworkErrors.IsOn())
            TraceExceptionObjProc(nullptr, "TuNetworkManager.ProcessSendQueueToSharedComputers2", E);
    }
}

void TuNetworkManager::SendToken(const std::vector<uint8_t>& APayload) {
    // Tested again because the last computer may have left since the token was queued; its tokens
    // are then discarded.
    if (!SharingActive() || APayload.empty()) return;
    const bool compress = NetworkPolicy.SHARECompressNetworkFlows.IsOn();
    const std::vector<uint8_t> wire = compress ? ShareCompress(APayload.data(), APayload.size()) : APayload;
    // Computers without a version take data buses and arrays as text, never compressed.
    std::vector<uint8_t> asText;
    const std::string command = ReadNetworkCommandName(APayload.data(), APayload.size());
    // asText stays empty with compression on and for other commands such as UMIDI; computers that
    // would need it are then passed over in the loop below.
    if (!compress && (command == "UBUS" || command == "UARRAY")) {
        TShareArrayHeader h;
        size_t n = 0;
        // The packet is read back to recover the header and the number of values, and a successful
        // read is required before the copy below uses that number.
        if (ReadShareArrayPacket(APayload.data(), APayload.size(), MaxBusElements, h, n) == srOk) {
            std::vector<float> v(n);
            // Copied out because the values follow the header at a byte offset that need not be
            // aligned for floats.
            std::memcpy(v.data(), APayload.data() + ShareArrayHeaderSize, 4 * n);
            const std::string hex = FloatsToHex(v.data(), n);
            std::vector<std::string> fields = {h.Name};
            // The extra field puts the hex text at position 3 for arrays and 2 for buses, where
            // the two parsers look for it.
            if (command == "UARRAY") fields.push_back(std::to_string(h.Hash));
            fields.push_back(HashTextToStr(hex));
            fields.push_back(hex);
            asText = ShareTextCommand(command, fields);
        }
    }
    std::string last;
    for (const TConnectedComputers& c : ConnectedComputers()) {
        // The version must match exactly: a computer announcing any other number, higher or lower,
        // gets the text form.
        const std::vector<uint8_t>& out = c.ProtocoleVersion == ShareProtocolVersion ? wire : asText;
        if (out.empty()) continue;
        // A failed send is reported, when tracing is on, and the loop goes on to the other
        // computers.
        if (!FHost.SendShare(c.IP, uint16_t(c.Port), out.data(), out.size()) &&
            NetworkPolicy.TraceNetworkErrors.IsOn())
            TraceError("TuNetworkManager.SendBuffer to " + c.IP + ":" + std::to_string(c.Port) + " failed",
                       false);
        last = c.IP;
    }
    // Written once per token with the payload before compression, and with the address of the last
    // computer it was sent to, which is empty if all were passed over.
    if (NetworkPolicy.OSCTraceAllUDP.IsOn())
        TraceToPanel("UDP (ou) " + last + "/n" + std::string(APayload.begin(), APayload.end()), false,
                     tmTraceOnly);
}

} // namespace tarvo
