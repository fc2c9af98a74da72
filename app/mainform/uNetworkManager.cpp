/*
 * Decodes OSC datagrams and routes each message either to one workspace object or to the remote
 * and device panels, then moves it into the OSC ring. In the other direction it translates
 * outgoing values and puts them on the OSC send queue. It also builds the table of callbacks
 * through which the manager reaches the main form. Callbacks that change the synchro, grid,
 * playlist or settings copy their arguments and run later on the main thread, while those that use
 * the share server take the servers' lock on the calling thread.
 */
#include "app/mainform/uNetworkManager.h"

#include <algorithm>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <thread>
#include <utility>

#include "app/grid/uGridPanel.h"
#include "app/mainform/fMain.h"
#include "app/panels/uPlayListPanel.h"
#include "controls/standard/uFader.h"
#include "controls/standard/uSwitch.h"
#include "core/base/uBasicUtils.h"
#include "core/base/uPolicies.h"
#include "core/log/uTrace.h"
#include "core/model/uEvtText.h"
#include "core/model/uFlowTypes.h"
#include "core/model/uLockers.h"
#include "core/model/uMIDIText.h"
#include "engine/modules/uTarvoObject.h"
#include "engine/structure/uWorkspace.h"
#include "engine/synchro/TuSynchroPanel.h"
#include "platform/ui/uUiApplication.h"

namespace tarvo {

namespace {

constexpr const char* ObjectPrefix = "/uobject/";
// Must equal the length of ObjectPrefix: the comparisons test this many characters and substr cuts
// the same number, so "/uobject/level" gives the key "level".
constexpr size_t ObjectPrefixLen = 9;

bool IsText(const TOscArg& A) {
    return A.tag == 's' || A.tag == 'S';
}

// The trace line of one argument.
std::string ArgLine(const TOscArg& A) {
    // Numbers are held as floats, so even the 64-bit tags show about seven significant digits. An
    // argument without values is traced as 0.
    const float v = A.values.empty() ? 0 : A.values[0];
    switch (A.tag) {
    case 's':
    case 'S':
        return "  TEXT = " + A.text;
    case 'i':
    case 'c':
        return "  INTEGER = " + std::to_string(int64_t(v));
    case 'f':
        return "  FLOAT = " + FloatToStrGeneral(v, 7);
    case 'd':
        return "  DOUBLE = " + FloatToStrGeneral(v, 7);
    case 'h':
    case 't':
        return "  TIME = " + std::to_string(int64_t(v));
    case 'b': {
        std::string s = "  ARRAY (" + std::to_string(A.values.size()) + ") =";
        for (float e : A.values)
            s += " " + FloatToStrGeneral(e, 7);
        return s;
    }
    case 'r': {
        char b[16];
        // Colour and MIDI arguments carry their 32 bits inside the float, so the pattern is
        // reinterpreted, not converted: a float of 1.0 prints as $3f800000.
        std::snprintf(b, sizeof b, "$%.8x", std::bit_cast<uint32_t>(v));
        return std::string("  ARGB = ") + b;
    }
    case 'm':
        return "  MIDI = " + MidiBytesToText(std::bit_cast<TMIDI>(v), 0, nullptr);
    case 'T':
        return "  TRUE";
    case 'F':
        return "  FALSE";
    case 'N':
        return "  NIL";
    case 'I':
        return "  INFINITUM";
    }
    return "";
}

// Runs F with the servers' lock, which their rebuild holds: writes to the
// share server are serialised and never meet a server being replaced. While a
// rebuild runs, nothing is sent (the rebuild may wait for this thread).
template <class F> void UnderServersLock(TMainForm& AForm, F&& AProc) {
    // Polled instead of waited for, so that a rebuild which begins meanwhile is noticed within a
    // turn of the loop. AProc is then never run, and the caller's result keeps the value it had
    // before the call.
    while (!TryLock(Lockers.LockOSCSendThread, nullptr)) {
        if (AForm.FRecreatingOSCServers) return;
        std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
    // Gives the lock back when AProc throws as well as when it returns.
    struct TRelease {
        ~TRelease() { UnLock(Lockers.LockOSCSendThread); }
    } release;
    AProc();
}

// A padded OSC string as the out trace shows it: its zero bytes as spaces.
std::string PaddedForTrace(const std::string& S) {
    return S + std::string(OscPadString(S.size()) - S.size(), ' ');
}

} // namespace

// The callbacks keep a reference to AForm, so the form must outlive the manager and whatever is
// still queued for the main thread. HostName, SharePort and MidiIn stay empty, which selects the
// network settings and MIDI device 0; the array entries are empty on return too.
TNetworkManagerHost TuNetworkManager::HostOf(TMainForm& AForm) {
    TNetworkManagerHost h;
    h.CurrentObjects = [&AForm]() -> std::shared_ptr<TuTarvoObject> {
        // The listener receives a shared owner, so the dictionary stays alive during a lookup even
        // if the workspace changes meanwhile.
        TuWorkspace_panel* w = AForm.currentWorkspace();
        return w ? w->TarvoObject() : nullptr;
    };
    h.ToRemote = [&AForm](const TTarvoOscMessage& M) {
        if (AForm.RemotePanel) AForm.RemotePanel->ProcessOSC(M);
    };
    h.ToDevices = [&AForm](const TTarvoOscMessage& M) {
        if (AForm.DevicesPanel) AForm.DevicesPanel->ProcessOSC(M);
    };
    h.FlashNetworkOut = [&AForm] {
        if (AForm.MasterPanel) AForm.MasterPanel->FlashNetworkOut();
    };
    h.SendShare = [&AForm](const std::string& AHost, uint16_t APort, const uint8_t* AData, size_t ASize) {
        // Stays false in three cases: a rebuild is running, there is no share server, or SendTo
        // itself fails.
        bool ok = false;
        UnderServersLock(AForm, [&] {
            ok = AForm.SharedServer && AForm.SharedServer->SendTo(AHost, APort, AData, ASize);
        });
        if (ok && AForm.MasterPanel) AForm.MasterPanel->FlashNetworkOut();
        return ok;
    };
    h.BroadcastShare = [&AForm](const std::string&, uint16_t APort, const uint8_t* AData, size_t ASize) {
        bool ok = false;
        UnderServersLock(
            AForm, [&] { ok = AForm.SharedServer && AForm.SharedServer->Broadcast(APort, AData, ASize); });
        return ok;
    };
    h.PeerAllowed = [&AForm](uint32_t AAddress) {
        bool ok = false;
        CallLocked(Lockers.LockOSCSendThread, nullptr, [&] { ok = AForm.AllowedPeers.Allows(AAddress); });
        return ok;
    };
    // What other computers change on this one's panels runs on the main thread,
    // queued: the listener holds the UDP lock, which the main thread may wait for.
    h.ApplySynchro = [&AForm](const std::string& AAction, float ATempo, const std::string& ABarList) {
        // The texts are captured by value because the received packet is gone by the time the main
        // thread gets here.
        QueueOnMainThread([&AForm, AAction, ATempo, ABarList] {
            TuSynchroPanel* m = AForm.MasterSynchro;
            // The panel may have been closed between queueing and running, so it is looked up here
            // and not captured.
            if (!m || !IsLive(m)) return;
            // Tempo and bar list go in before the action, so that a start or restart finds them
            // already set. "UTEMPO" matches none of the tests below and therefore changes just
            // these two.
            if (m->TempoFader) m->TempoFader->SetValue(ATempo, false);
            m->ParseBarList(ABarList);
            if (AAction == "USTART" && m->onOff) m->onOff->SetValue(1, false);
            if (AAction == "USTOP" && m->onOff) m->onOff->SetValue(0, false);
            if (AAction == "URESTART") m->RestartClick();
        });
    };
    // Sections from other computers go to the main workspace's grid.
    h.GotoSection = [&AForm](int32_t AIndex) {
        QueueOnMainThread([&AForm, AIndex] {
            // The workspace is fetched when the queued call runs. With no workspace, or a
            // GridPanel that is not a TuGridPanel, the request is dropped.
            TuWorkspace_panel* w = AForm.mainWorkspace();
            if (auto* g = w ? dynamic_cast<TuGridPanel*>(w->GridPanel) : nullptr)
                g->GotoSectionFromNetwork(AIndex);
        });
    };
    h.SectionsList = [&AForm](const std::string& AList) {
        QueueOnMainThread([&AForm, AList] {
            TuWorkspace_panel* w = AForm.mainWorkspace();
            if (auto* g = w ? dynamic_cast<TuGridPanel*>(w->GridPanel) : nullptr)
                g->SectionsListFromNetwork(AList);
        });
    };
    h.GotoPlaylistItem = [&AForm](int32_t AIndex) {
        QueueOnMainThread([&AForm, AIndex] {
            TuPlayListPanel* l = AForm.PlayList;
            if (!l || !IsLive(l)) return;
            // A step taken from another computer is not sent back to it.
            auto send = std::exchange(l->SendPlaylistInfo, nullptr);
            l->ProcessGoto(AIndex, false);
            // Put back straight after the step, so that steps taken on this computer are still
            // announced.
            l->SendPlaylistInfo = std::move(send);
        });
    };
    h.ComputersChanged = [&AForm](const std::string& AText) {
        QueueOnMainThread([&AForm, AText] {
            // The setting is stored even while the panel is hidden; a visible panel is told to
            // read its values again.
            NetworkPolicy.ConnectedComputers = AText;
            if (AForm.MainSettingsPanel && AForm.MainSettingsPanel->GetVisible())
                AForm.MainSettingsPanel->GetAllValues();
        });
    };
    return h;
}

// Stamps each decoded message with its sender, translates it, traces it, hands it on and stores it
// in the ring, in that order. FDecoded is a member without a lock of its own, so two datagrams
// must not be parsed at the same time.
void TuNetworkManager::ParseOSCPacket(const uint8_t* AData, size_t ASize, const TUdpPeer& ASender,
                                      uint16_t ALocalPort) {
    // A datagram longer than one message buffer is kept raw but not decoded.
    if (ASize == 0 || ASize > OscPacketSize) {
        FRefused.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    const bool traceErrors = NetworkPolicy.TraceNetworkErrors.IsOn();
    const bool traceIn = NetworkPolicy.OSCTraceIn.IsOn();
    try {
        // Clearing keeps the vector's capacity, which spares an allocation for the next datagram.
        FDecoded.clear();
        if (!OscDecode(AData, ASize, FDecoded)) {
            // What was read before the fault is still handed on.
            FRefused.fetch_add(1, std::memory_order_relaxed);
            if (traceErrors)
                TraceToPanel("Invalid OSC packet from " + ASender.Address + ":" +
                                 std::to_string(ASender.Port),
                             false, tmTraceOnly);
        }
        for (TTarvoOscMessage& m : FDecoded) {
            m.senderIP = ASender.Address;
            m.senderIPValue = ASender.AddressValue;
            m.senderPort = ASender.Port;
            m.localPort = ALocalPort;
            // Object addresses bypass the rules. HandOn tests the prefix again, however, so a rule
            // that turns "/a" into "/uobject/level" does make the message set that object.
            if (m.address.compare(0, ObjectPrefixLen, ObjectPrefix) != 0)
                OSCInTranslator.TranslateInMessage(m);
            // Traced after translation, so the panel shows the address that the rest of the
            // program acts on.
            if (traceIn) {
                std::string line = "OSC in " + m.senderIP + ":" + std::to_string(ALocalPort) + " " +
                                   m.address + " " + m.tags + " ";
                if (m.bundleOrder >= 1) line += " bundle#" + std::to_string(m.bundleOrder);
                TraceToPanel(line, false, tmTraceOnly);
                for (const TOscArg& a : m.args)
                    TraceToPanel(ArgLine(a), false, tmTraceOnly);
            }
            // Must come before Push, which moves the message away. HandOn may also cut a trailing
            // slash, so the ring receives the shortened address.
            HandOn(m);
            OscInRing().Push(std::move(m));
        }
    } catch (const std::exception& E) {
        // The try block surrounds the whole loop: an exception in one message also drops those
        // after it in the same datagram, silently when error tracing is off.
        if (traceErrors) TraceExceptionObjProc(nullptr, "TuNetworkManager.ParseOSCPacket 1", E);
    }
}

// NetworkPolicy must already hold the translator file names here. A name changed later takes
// effect only when LoadOscTranslator is called again.
TuNetworkManager::TuNetworkManager(TNetworkManagerHost AHost) : FHost(std::move(AHost)) {
    LoadOscTranslator(true);
    LoadOscTranslator(false);
}

void TuNetworkManager::LoadOscTranslator(bool AIn) {
    if (AIn)
        OSCInTranslator.LoadTranslatorFile(NetworkPolicy.OSCInTranslatorFile);
    else
        OSCOutTranslator.LoadTranslatorFile(NetworkPolicy.OSCOutTranslatorFile);
}

void TuNetworkManager::HandOn(TTarvoOscMessage& AMessage) {
    // MIDI arguments are played first and whatever the address is, so a message that names an
    // object or matches no control still plays its notes.
    for (const TOscArg& a : AMessage.args)
        if (a.tag == 'm' && !a.values.empty()) MidiIn(std::bit_cast<TMIDI>(a.values[0]));
    // Messages for objects end here: they reach neither panel and do not raise the packet counter.
    if (AMessage.address.compare(0, ObjectPrefixLen, ObjectPrefix) == 0) {
        SetObjectValueFromOSC(AMessage);
        return;
    }
    // A bare address moves no control.
    if (!AMessage.hasTypeTags) return;
    // Controls are matched without the closing slash: "/fader/" becomes "/fader". The size test
    // keeps a lone "/" from becoming empty.
    if (AMessage.address.size() > 1 && AMessage.address.back() == '/') AMessage.address.pop_back();
    if (FHost.ToRemote) FHost.ToRemote(AMessage);
    if (!KioskPolicy.ModeNoDevice.IsOn() && FHost.ToDevices) FHost.ToDevices(AMessage);
    // Counts messages, not datagrams, so a bundle of three adds three. It is raised even when
    // kiosk mode keeps the devices out.
    FPacketCounter.fetch_add(1, std::memory_order_relaxed);
}

// Converts the first argument to the object's own type and ignores the others. Flow types are bit
// masks tested in turn, so the order of the branches decides for an object that carries several
// bits. Numbers out of range are clamped here, whereas SetObjectValue refuses them.
void TuNetworkManager::SetObjectValueFromOSC(const TTarvoOscMessage& AMessage) {
    try {
        const std::string key = AMessage.address.substr(ObjectPrefixLen);
        const std::shared_ptr<TuTarvoObject> dic = FHost.CurrentObjects ? FHost.CurrentObjects() : nullptr;
        const PTChild c = dic ? dic->GetPointer(key) : nullptr;
        if (!c) {
            // Not logged: any sender on the allow-list could fill the log.
            TraceError("OBJECT command : [" + key + "] not found in the workspace", false);
            return;
        }
        // A message without arguments is accepted: it sets a number to 0 and a text to empty.
        const TOscArg* a = AMessage.args.empty() ? nullptr : &AMessage.args[0];
        const float first = a && !a->values.empty() ? a->values[0] : 0;
        const uint32_t ft = c->LFlowType;
        TVariant v;
        // A plain number is rounded and clamped before the cast, because converting an
        // out-of-range double to an integer is undefined: -3 gives 0, 2.5 gives 2 and 1e12 gives
        // 4294967295.
        if (ft & ALL_CARDINAL) {
            // A colour ('r') or MIDI word ('m') keeps its bits; a number is the number.
            if (a && (a->tag == 'r' || a->tag == 'm'))
                v = TVariant::Cardinal(std::bit_cast<uint32_t>(first));
            else
                v = TVariant::Cardinal(
                    uint32_t(int64_t(std::clamp<double>(std::nearbyint(first), 0, 4294967295.0))));
        } else if (ft & (TEXT | FILENAME | DIRECTORY)) {
            v = TVariant::Text(a && IsText(*a) ? a->text : a ? FloatToStrGeneral(first) : std::string());
        } else if (ft & (DATA_FLOAT | GAIN | ARRAY)) {
            v = TVariant::Float(first);
        } else if (ft & TRIGGER) {
            // The argument does not matter: a message carrying 0 sets the trigger to 1 as well.
            v = TVariant::Float(1.0);
        } else if (ft & (INTEGER | LISTBOX | SWITCH)) {
            // NaN becomes 0 first, since clamp would let it through to the cast. 1e10 ends as
            // 2147483647.
            const double r = std::isnan(first) ? 0 : std::nearbyint(double(first));
            v = TVariant::Integer(int64_t(std::clamp(r, -2147483648.0, 2147483647.0)));
        }
        c->SetValueVariant(v);
    } catch (const std::exception& E) {
        if (NetworkPolicy.TraceNetworkErrors.IsOn())
            TraceExceptionObjProc(nullptr, "TuNetworkManager.SetObjectValueFromOSC", E);
    }
}

// Works on copies of the address and values, because the outgoing translator may rewrite both.
// True means that the message was queued, not that it was delivered.
bool TuNetworkManager::SendValues(const std::vector<float>& AValues, const std::string& AOscAddress,
                                  const std::string& AHost, uint16_t APort, bool ABroadcast, bool AIntegers) {
    try {
        std::string address = AOscAddress;
        std::vector<float> values = AValues;
        OSCOutTranslator.TranslateOutMessage(address, values);
        // The flash and the trace come after this test, so they show only messages that the queue
        // accepted.
        if (!OscQueueValues(values.data(), int32_t(values.size()), address, AHost, APort, ABroadcast,
                            AIntegers))
            return false;
        if (FHost.FlashNetworkOut) FHost.FlashNetworkOut();
        if (NetworkPolicy.OSCTraceOut.IsOn()) {
            // The type tags are rebuilt for display, one letter per value after the comma: three
            // floats show as ",fff".
            TraceToPanel("OSC out " + AHost + ":" + std::to_string(APort) + PaddedForTrace(address) + " " +
                             PaddedForTrace("," + std::string(values.size(), AIntegers ? 'i' : 'f')),
                         false, tmTraceOnly);
            for (float x : values)
                TraceToPanel(AIntegers ? "  INT = " + std::to_string(int64_t(std::nearbyint(x)))
                                       : "  FLOAT = " + FloatToStrGeneral(x, 7),
                             false, tmTraceOnly);
        }
        return true;
    } catch (const std::exception& E) {
        if (NetworkPolicy.TraceNetworkErrors.IsOn())
            TraceExceptionObjProc(nullptr,
                                  AIntegers ? "TuNetworkManager.SendOscIntValues 2"
                                            : "TuNetworkManager.SendOscFloatValues 2",
                                  E);
        return false;
    }
}

bool TuNetworkManager::SendOscFloatValues(const std::vector<float>& AValues, const std::string& AOscAddress,
                                          const std::string& AHost, uint16_t APort, bool ABroadcast) {
    return SendValues(AValues, AOscAddress, AHost, APort, ABroadcast, false);
}

bool TuNetworkManager::SendOscIntValues(const std::vector<float>& AValues, const std::string& AOscAddress,
                                        const std::string& AHost, uint16_t APort, bool ABroadcast) {
    return SendValues(AValues, AOscAddress, AHost, APort, ABroadcast, true);
}

} // namespace tarvo
