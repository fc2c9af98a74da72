// TuRemotePanel: incoming MIDI, SysEx, keys, OSC and DMX, learned by the
// control waiting for them or applied to the controls that carry them.
#include <algorithm>
#include <cmath>

#include "app/remote/panRemote.h"
#include "app/remote/uRemoteLock.h"
#include "controls/base/uControlServices.h"
#include "controls/panels/uPanel.h"
#include "controls/standard/uButton.h"
#include "controls/standard/uFader.h"
#include "controls/standard/uListbox.h"
#include "controls/standard/uSwitch.h"
#include "core/base/uPolicies.h"
#include "core/ini/uTranslate.h"
#include "core/log/uTrace.h"
#include "core/model/uFlowTypes.h"
#include "core/model/uGlobals.h"
#include "core/services/uMessages.h"
#include "platform/ui/uUiKeyCodes.h"

namespace tarvo {

namespace {

constexpr int32_t MidiClock = 248;
constexpr int32_t KeyEscape = 27;
constexpr int32_t KeyLearnSwitch = 0x104D;

// The learn switch's own key: its shortcut code, or its key whose code came without the
// Ctrl that the text names.
bool IsLearnSwitchKey(int32_t AKey, const std::string& AText) {
    // The low byte of 0x104D is 0x4D, the letter M. That bare code counts only when the text reads
    // "Ctrl+M", so a plain M can still be learned by a control.
    return AKey == KeyLearnSwitch || (AKey == (KeyLearnSwitch & 0xFF) && AText == "Ctrl+M");
}

// Also answers for null, so a pointer loaded from a learn field can be passed straight in.
bool Alive(const TuControlBase* C) {
    return C && !C->IsDestroyed();
}

// The device name filters only while the option is on and the line has a name. A line learned
// without one answers to every device.
bool DeviceMatches(const TRemoteLine& r, const std::string& ADevice) {
    return !TarvoSettings.MIDIMemorizeDeviceNameInlearn.IsOn() || r.MIDIDeviceName.empty() ||
           r.MIDIDeviceName == ADevice;
}

// A caption control: not a list, switch or button, and of a text flow type.
bool IsTextCaption(TuControlBase* C) {
    auto* f = dynamic_cast<TuFader*>(C);
    // The flow type first: the class name is only asked of text controls.
    return f && (f->EVT->FlowType & ALL_TEXT) != 0 && f->ClassName() == "TuCaption";
}

// The item after (AStep 1) or before (-1) the shown one, wrapping round.
int32_t StepItem(TuListBox* L, int32_t AStep) {
    const int32_t n = L->Count();
    // An empty list yields 0, because wrapping below zero would otherwise give item -1.
    if (n <= 0) return 0;
    int32_t i = L->getItemIndex() + AStep;
    // With five items, 4 + 1 wraps to 0 and 0 - 1 wraps to 4.
    if (i >= n) i = 0;
    if (i < 0) i = n - 1;
    return i;
}

// 0 none, 1 the increase key, 2 the decrease key of an "a-b" key text.
int32_t GetKeyDirection(const std::string& AKeys, const std::string& ATyped) {
    // Only the first dash splits the text: for "q-w", a typed "w" gives 2 and a typed "q" gives 1.
    // If both occur in the typed text, the increase key wins. A text that is just "-" has two
    // empty halves and gives 0, so it can still match as an ordinary key.
    const size_t dash = AKeys.find('-');
    if (dash == std::string::npos) return 0;
    const std::string up = AKeys.substr(0, dash), down = AKeys.substr(dash + 1);
    if (!up.empty() && ATyped.find(up) != std::string::npos) return 1;
    if (!down.empty() && ATyped.find(down) != std::string::npos) return 2;
    return 0;
}

} // namespace

// Runs AProc on every entry of a list, in order; an exception of one control
// is traced and the pass goes on. By index: a reaction may add to the list
// (the lock, held by the caller, is re-entrant). AProc matches on the remote
// line first, which stays readable while the control is listed (it leaves
// the lists before its base part goes), and asks Alive only of a match: the
// walk touches one line of each control.
template <class F> void TuRemotePanel::ForEachEntry(TRemoteTypes AKind, const char* ALabel, F&& AProc) {
    std::vector<TRemoteListEntry>& list = FList[AKind];
    for (size_t i = 0; i < list.size(); ++i) {
        // The pointer is copied out before AProc runs, because an append during the reaction may
        // reallocate the vector.
        TuControlBase* C = list[i].control;
        if (!C) continue;
        try {
            AProc(C);
        } catch (const std::exception& E) {
            TraceExceptionObjProc(this, ALabel, E);
        } catch (...) {
        }
    }
}

// ---- what each reaction does ----

void TuRemotePanel::SetMaximum(TuControlBase* C) {
    // The event is null, so the control is set from the plain value FMax. A control that is no
    // TuParameter has no range and is left alone.
    if (auto* p = dynamic_cast<TuParameter*>(C)) AddQuantizeLine(C, nullptr, false, 1, p->EVT->FMax);
}

// Sends FMin, the counterpart of SetMaximum. Only a switch with OffValueIsNull passes length 0
// instead of 1.
void TuRemotePanel::SetOff(TuControlBase* C) {
    auto* p = dynamic_cast<TuParameter*>(C);
    if (!p) return;
    auto* s = dynamic_cast<TuSwitch*>(C);
    AddQuantizeLine(C, nullptr, false, s && s->OffValueIsNull ? 0 : 1, p->EVT->FMin);
}

// The button goes to its off value first, so that a trigger arriving while it still holds its
// maximum starts from off again.
void TuRemotePanel::Fire(TuControlBase* C) {
    if (auto* b = dynamic_cast<TuButton*>(C)) b->SetOFFValue();
    SetMaximum(C);
}

// The lambda captures only the flag and uses the control that OnMain hands it, because the call
// may run later on the main thread, when the control could be gone.
void TuRemotePanel::SetPanelEnabled(TuControlBase* C, bool AEnabled) {
    OnMain(C, [AEnabled](TuControlBase* c) { c->SetEnabled(AEnabled); });
}

void TuRemotePanel::CaptionCallBack(TuControlBase* C) {
    C->doCallBack1(1);
}

// Closes a MIDI or SysEx reaction. Storing the present value as the last one sent marks it as
// already known to the device, so feedback has no change to echo. Mackie mode stores the marker
// instead, which forces one more send.
void TuRemotePanel::AfterMIDIInput(TuControlBase* C) {
    if (!dynamic_cast<TuButton*>(C) && C->GetVisible()) C->Hilite(true);
    auto* p = dynamic_cast<TuParameter*>(C);
    C->EditRemoteLine().OldControlValueMIDI =
        C->RemoteLine().MackieMode ? RemoteSendAgainMarker : (p ? p->EVT->GetValue() : 0);
}

// ---- MIDI ----

void TuRemotePanel::TryMIDILearn(const TMIDI& M, const std::string& ADeviceName) {
    // Clock messages come many times per beat. Dropping them before the lock spares the list walk
    // and keeps them from completing a learn.
    if (M.Msg == MidiClock) return;
    TRemotePassLock lock(this);
    // A learn whose control is being destroyed is passed over, and the message then goes to the
    // listed controls as usual.
    if (TuControlBase* C = FMIDIToLearn.load(); C && Alive(C)) {
        TraceToPanel(tarvo::Translate("midi learn") + " : " + std::to_string(M.Msg) + " " +
                         std::to_string(M.Data1),
                     false, tmTraceAndLog);
        TRemoteLine& r = C->EditRemoteLine();
        r.MIDIChan = M.Channel;
        r.MIDICtrl = M.Msg;
        // Message 192 (program change) carries its program in Data1, which is the value here and
        // no controller number, so 0 is stored and the pass below does not compare it.
        r.MIDICtrlNum = M.Msg == 192 ? 0 : M.Data1;
        r.NeedSave = true;
        if (TarvoSettings.MIDIMemorizeDeviceNameInlearn.IsOn()) r.MIDIDeviceName = ADeviceName;
        if (!KioskPolicy.ModeNoDevice.IsOn())
            r.Motorized = ToLongBool(Services.HasMotorizedDevice && Services.HasMotorizedDevice());
        // AddRemote does not append twice, so learning a control again only changes its line.
        AddRemote(C, trtMidi);
        LearnDone(C, true);
        // The message that teaches a control does not move it; the next one does.
        return;
    }
    ForEachEntry(trtMidi, "TryMIDILearn", [&](TuControlBase* C) {
        const TRemoteLine& r = C->RemoteLine();
        // Many keyboards send note off (128) for a key learned as note on (144), so the release
        // must reach the control too. Mode 2 toggles, and a release would flip it straight back,
        // so there it is left out.
        const bool noteOffForOn = M.Msg == 128 && r.MIDICtrl == 144 && r.MIDILearnMode != 2;
        if (M.Msg != r.MIDICtrl && !noteOffForOn) return;
        // For 224, 208 and 192 the first data byte is part of the value, so comparing it with the
        // learned number would reject nearly every message.
        if (M.Data1 != r.MIDICtrlNum && r.MIDICtrl != 224 && r.MIDICtrl != 208 && r.MIDICtrl != 192) return;
        if (M.Channel != r.MIDIChan || !Alive(C) || !DeviceMatches(r, ADeviceName) || !IsRemoteActive(C))
            return;
        ApplyMIDI(C, M);
    });
}

void TuRemotePanel::ApplyMIDI(TuControlBase* C, const TMIDI& M) {
    const TRemoteLine& r = C->RemoteLine();
    const int32_t mode = r.MIDILearnMode;
    int32_t v = M.Data2, full = 127;
    if (M.Msg == 224) {
        v = M.Data2 * 127 + M.Data1;
        full = PitchBendFullScale;
    } else if (M.Msg == 208 || M.Msg == 192) {
        // Channel pressure and program change have a single data byte, so the value is in Data1.
        v = M.Data1;
    }
    // Inverting happens before the control type is chosen: 100 becomes 27, and an inverted switch
    // turns on at 0.
    if (r.inverse) v = full - v;
    // Kept apart from v, because a release can leave v above 0, through inversion or a release
    // velocity, and must still switch off.
    const bool noteOffForOn = r.MIDICtrl == 144 && M.Msg == 128;
    // In toggle mode a zero second byte is the release of a button and must not toggle again.
    // Messages 192 and 208 have no second byte, so they toggle whenever they match.
    const bool toggles = M.Data2 != 0 || M.Msg == 192 || M.Msg == 208;
    if (auto* l = dynamic_cast<TuListBox*>(C)) {
        const int32_t n = l->Count();
        int32_t item;
        // In mode 0 the value picks the item: with 4 items, 64 gives 4 × 64 / 127 = 2.01, item 2,
        // while 127 gives 4 and is capped to 3. The other modes step through the list with
        // wrapping.
        if (mode == 0)
            item = int32_t(std::min(float(n - 1), float(n) * float(v) / float(full)));
        else
            item = StepItem(l, M.Data2 == 127 || M.Data2 == 65 || mode == 2 ? 1 : -1);
        // An empty list makes the cap -1 in mode 0; max turns that into 0.
        AddQuantizeLine(C, nullptr, false, 1, float(std::max(item, 0)));
    } else if (auto* s = dynamic_cast<TuSwitch*>(C)) {
        if (mode == 2) {
            if (toggles) s->IsOn() ? SetOff(C) : SetMaximum(C);
        } else if (noteOffForOn) {
            SetOff(C);
        } else {
            v > 0 ? SetMaximum(C) : SetOff(C);
        }
    } else if (dynamic_cast<TuButton*>(C)) {
        // Modes 0 and 2 need a non-zero second byte, so letting go of a pad that sends 0 does not
        // fire again. Mode 1 fires on every matching message, zeros included.
        if ((mode == 2 && M.Data2 != 0) || mode == 1 || (mode == 0 && r.MIDICtrl != 128 && M.Data2 != 0))
            Fire(C);
    } else if (dynamic_cast<TuPanel*>(C)) {
        if (mode == 2) {
            if (toggles) SetPanelEnabled(C, !C->GetEnabled());
        } else {
            SetPanelEnabled(C, !noteOffForOn && v > 0);
        }
    } else if (IsTextCaption(C)) {
        CaptionCallBack(C);
    } else if (auto* f = dynamic_cast<TuFader*>(C)) {
        if (mode == 0) {
            // Absolute control: the position from 0 to 1 runs through the control's mapping and
            // then through soft take-over, so the fader need not jump to a distant hardware
            // position.
            float p = float(v) / float(full);
            C->MappSingleValue(p);
            SetRemoteValueWithTakeOver(C, nullptr, p);
        } else if (!f->IsInteger) {
            // Relative control around 64: a byte of 65 moves the fader by +1/127, 63 by -1/127,
            // and 64 not at all. It reads Data2 rather than v, because v is already inverted;
            // inversion here is the sign of the divisor.
            const float p = f->FFaderPosition + float(M.Data2 - 64) / (r.inverse ? -127.0f : 127.0f);
            SetRemoteValueWithTakeOver(C, nullptr, p);
        } else if (mode == 2) {
            float n = std::trunc(f->EVT->GetValue()) + 1;
            // Counts up and wraps: in a range of 0 to 3, a value of 3 becomes 4 and then 0.
            if (n > f->EVT->FMax) n = std::trunc(f->EVT->FMin);
            AddQuantizeLine(C, nullptr, false, 1, n);
        } else {
            const float value = f->EVT->GetValue();
            AddQuantizeLine(C, nullptr, false, 1, M.Data2 >= 65 ? value - 1 : value + 1);
        }
    }
    AfterMIDIInput(C);
}

// ---- SysEx ----

void TuRemotePanel::TrySysExLearn(const std::string& AText, const std::string& ADeviceName) {
    // An empty text would equal the MIDISysEx of every listed control that has none, and set them
    // all off.
    if (AText.empty()) return;
    TRemotePassLock lock(this);
    // SysEx shares the learn field with MIDI, so whichever kind of message arrives first completes
    // the learn. Both kinds also share the list trtMidi.
    if (TuControlBase* C = FMIDIToLearn.load(); C && Alive(C)) {
        TraceToPanel(tarvo::Translate("sysex learn") + " : " + AText, false, tmTraceAndLog);
        TRemoteLine& r = C->EditRemoteLine();
        r.MIDISysEx = AText;
        r.NeedSave = true;
        r.MIDIDeviceName = TarvoSettings.MIDIMemorizeDeviceNameInlearn.IsOn() ? ADeviceName : std::string();
        AddRemote(C, trtMidi);
        LearnDone(C, true);
        return;
    }
    ForEachEntry(trtMidi, "TrySysExLearn", [&](TuControlBase* C) {
        if (C->RemoteLine().MIDISysEx == AText && Alive(C) && DeviceMatches(C->RemoteLine(), ADeviceName) &&
            IsRemoteActive(C))
            ApplySysEx(C);
    });
}

void TuRemotePanel::ApplySysEx(TuControlBase* C) {
    const TRemoteLine& r = C->RemoteLine();
    const int32_t mode = r.MIDILearnMode;
    // A SysEx text carries no value, so it counts as a full press: 127, or 0 when inverted.
    const float full = 127, v = r.inverse ? 0 : 127;
    if (auto* l = dynamic_cast<TuListBox*>(C)) {
        AddQuantizeLine(C, nullptr, false, 1, float(StepItem(l, 1)));
    } else if (auto* s = dynamic_cast<TuSwitch*>(C)) {
        // There is no release message to switch off with: mode 2 toggles, while the other modes
        // only switch on.
        mode == 2 && s->IsOn() ? SetOff(C) : SetMaximum(C);
    } else if (dynamic_cast<TuButton*>(C)) {
        Fire(C);
    } else if (dynamic_cast<TuPanel*>(C)) {
        // Returning here also skips AfterMIDIInput, so the panel is neither highlighted nor given
        // a new last-sent value.
        return; // panels have no SysEx reaction
    } else if (IsTextCaption(C)) {
        CaptionCallBack(C);
    } else if (auto* f = dynamic_cast<TuFader*>(C)) {
        const float value = f->EVT->GetValue(), mn = f->EVT->FMin, mx = f->EVT->FMax;
        if (mode == 0) {
            float p = f->IsInteger ? v / full : 1;
            C->MappSingleValue(p);
            SetRemoteValueWithTakeOver(C, nullptr, p);
        } else if (f->IsInteger) {
            // Mode 2 jumps between the ends: in a range of 0 to 5, a value of 3 goes to 5, and 5
            // goes to 0. The other mode climbs by one and restarts at the minimum once the maximum
            // is reached.
            if (mode == 2)
                AddQuantizeLine(C, nullptr, false, 1,
                                std::trunc(value) < std::trunc(mx) ? std::trunc(mx) : std::trunc(mn));
            else
                AddQuantizeLine(C, nullptr, false, 1, value >= mx ? mn : value + 1);
        } else if (mode == 2) {
            SetRemoteValueWithTakeOver(C, nullptr, f->FFaderPosition >= 1 ? 0 : 1);
        } else {
            // Each message adds 1/127 of the travel. A step that would reach 1 restarts at 0:
            // 0.995 + 0.008 gives 0.
            const float p = f->FFaderPosition + 1.0f / 127.0f;
            SetRemoteValueWithTakeOver(C, nullptr, p >= 1 ? 0 : p);
        }
    }
    AfterMIDIInput(C);
}

// ---- keys ----

void TuRemotePanel::TryKeyLearn(bool ALearnOnly) {
    TTarvoSettings& S = TarvoSettings;
    // Read once, so that the learn and the pass below judge the same key even if another is stored
    // meanwhile.
    const int32_t key = S.KeyShortCut.load();
    TRemotePassLock lock(this);
    // A modifier alone is no key to learn: the learn waits for the key it is held with.
    if (TuControlBase* C = FKeyToLearn.load();
        C && Alive(C) && key != KeyEscape && !IsLearnSwitchKey(key, S.KeyShortCutText) &&
        !IsModifierKey(uint32_t(key))) {
        try {
            TRemoteLine& r = C->EditRemoteLine();
            r.keyString = S.KeyShortCutText;
            r.ShortCut = key;
            r.NeedSave = true;
            TraceToPanel("key learn : " + S.KeyShortCutText, false, tmTraceAndLog);
            AddRemote(C, trtKey);
            LearnDone(C, false);
        } catch (...) {
        }
        // Returns even when the learn threw, so a key pressed to teach a control never triggers
        // the controls already listed.
        return;
    }
    if (ALearnOnly) return;
    ForEachEntry(trtKey, "TryKeyLearn", [&](TuControlBase* C) {
        const TRemoteLine& r = C->RemoteLine();
        // Read again for each control, because a match clears the typed text. Two controls waiting
        // for the same typed text therefore do not both react to it, while those matching by
        // shortcut code still do.
        const std::string typed = S.CurrentKeyString.Str();
        const int32_t direction = GetKeyDirection(r.keyString, typed);
        // A stored shortcut code takes precedence: the key text is compared only when that code is
        // 0. An increase/decrease pair matches in either case, through its direction.
        const bool match = (r.ShortCut != 0 && r.ShortCut == key) ||
                           (r.ShortCut == 0 && !r.keyString.empty() &&
                            (typed.find(r.keyString) != std::string::npos ||
                             r.keyString == S.KeyShortCutText || r.keyString == S.KeyShortCutChar)) ||
                           direction != 0;
        if (!match || !Alive(C) || !IsRemoteActive(C)) return;
        S.CurrentKeyString.Assign("");
        ApplyKey(C, direction);
    });
}

void TuRemotePanel::ApplyKey(TuControlBase* C, int32_t ADirection) {
    const bool release = TarvoSettings.KeyUp.IsOn();
    const int32_t mode = C->RemoteLine().KeyLearnMode;
    if (auto* s = dynamic_cast<TuSwitch*>(C)) {
        if (release) {
            // In mode 0 a switch is on only while the key is held. In mode 1 the release is
            // ignored and the next press switches it off.
            if (s->IsOn() && mode == 0) SetOff(C);
        } else if (s->IsOn() && mode == 1) {
            SetOff(C);
        } else {
            SetMaximum(C);
        }
        return;
    }
    // Everything below reacts to the press alone; without this, a panel would toggle twice per
    // keystroke.
    if (release) return;
    if (dynamic_cast<TuPanel*>(C)) {
        SetPanelEnabled(C, !C->GetEnabled());
    } else if (dynamic_cast<TuButton*>(C)) {
        Fire(C);
    } else if (dynamic_cast<TuFader*>(C) && C->ClassName() == "TuCaption") {
        // The callback is posted to the asynchronous queue instead of being run here under the
        // list lock. Without a handler or a callback, nothing happens.
        if (TuMessagesHandler* h = MessagesHandler(qtAsync); h && C->CallBackProc)
            h->uPostMessage(C, C, C->CallBackProc, MsgControl, C->CallBackID, 1, 0);
    } else if (auto* l = dynamic_cast<TuListBox*>(C)) {
        // Only the decrease key steps back. A plain key has direction 0 and steps forward.
        AddQuantizeLine(C, nullptr, false, 1, float(StepItem(l, ADirection == 2 ? -1 : 1)));
    } else if (auto* f = dynamic_cast<TuFader*>(C)) {
        const double t = Now(), d = t - lastKeyStrokeTime;
        // The faster the strokes, the larger the step: 50 ms apart moves a tenth of the range, 500
        // ms a hundredth. A gap of 0 would divide by zero and takes a hundredth instead. The time
        // is shared by all faders, so strokes on different ones count together.
        const float speed = d == 0 ? 0.01f : float(5.0 / d);
        lastKeyStrokeTime = t;
        const float mn = f->EVT->FMin, mx = f->EVT->FMax;
        const float step = f->IsInteger ? 1 : (mx - mn) * speed;
        const float value = f->EVT->GetValue() + (ADirection == 2 ? -step : step);
        // Strokes under 5 ms apart give a step larger than the range, which the clamp catches. Its
        // bounds are sorted because std::clamp is undefined when the lower one exceeds the upper,
        // as with a control whose FMin is above FMax.
        AddQuantizeLine(C, nullptr, false, 1, std::clamp(value, std::min(mn, mx), std::max(mn, mx)));
    }
}

// ---- OSC ----

void TuRemotePanel::ProcessOSC(const TTarvoOscMessage& AMessage) {
    // Only senders the UDP allow-list accepts move controls or teach them.
    if (!Allowed(AMessage.senderIPValue)) return;
    // Taken after the sender check, so refused messages never hold up the other passes.
    TRemotePassLock lock(this);
    if (TuControlBase* C = FOscToLearn.load(); C && Alive(C)) {
        TraceToPanel(tarvo::Translate("osc learn") + " : " + AMessage.address, false, tmTraceAndLog);
        TRemoteLine& r = C->EditRemoteLine();
        r.OSCMessage = AMessage.address;
        // Argument positions count from 1, so a new assignment follows the first argument.
        r.OscTagOrder = 1;
        r.NeedSave = true;
        AddRemote(C, trtOsc);
        LearnDone(C, true);
        // The message that teaches the address moves the control too: the
        // sender sees at once that it reached it.
        if (IsRemoteActive(C)) ApplyOSC(C, AMessage);
        return;
    }
    ForEachEntry(trtOsc, "ProcessOSC", [&](TuControlBase* C) {
        if (C->RemoteLine().OSCMessage == AMessage.address && Alive(C) && IsRemoteActive(C))
            ApplyOSC(C, AMessage);
    });
}

void TuRemotePanel::ApplyOSC(TuControlBase* C, const TTarvoOscMessage& AMessage) {
    const TRemoteLine& r = C->RemoteLine();
    const int32_t k = r.OscTagOrder;
    auto* p = dynamic_cast<TuParameter*>(C);
    // With OscTagOrder 2 and a message of one argument nothing is set, yet the control is still
    // highlighted below, which shows that the address matched.
    if (k >= 1 && size_t(k) <= AMessage.args.size() && !AMessage.args[size_t(k - 1)].values.empty() && p) {
        const std::vector<float>& v = AMessage.args[size_t(k - 1)].values;
        // The event is a member reused for each message, which works because the callers hold the
        // lock. Its length must be set before the values are copied in.
        EVTTmpOsc.setLen(int32_t(v.size()));
        std::copy(v.begin(), v.end(), EVTTmpOsc.Pvalue);
        // Tested before inversion, so it is the zero as sent that is ignored, such as the release
        // of a push button. The highlight is skipped too.
        if (C->IgnoreOscLearnZeroValue && EVTTmpOsc.GetValue() == 0) return;
        // Inversion assumes a first value from 0 to 1: 0.25 becomes 0.75.
        if (r.inverse) EVTTmpOsc.Pvalue[0] = 1 - EVTTmpOsc.Pvalue[0];
        if (dynamic_cast<TuPanel*>(C)) {
            SetPanelEnabled(C, EVTTmpOsc.GetValue() > 0.5f);
        } else {
            // Mode 1 treats the values as 0 to 1 and maps them into the range; otherwise they are
            // taken as the control's own units.
            if (r.OscMode == 1) MapIntoRange(EVTTmpOsc, *p);
            if (auto* b = dynamic_cast<TuButton*>(C)) b->SetOFFValue();
            AddQuantizeLine(C, nullptr, false, 1, EVTTmpOsc.GetValue());
        }
    }
    C->Hilite(true);
    // The value now held counts as already sent, so feedback has no reason to return it to the
    // sender.
    C->EditRemoteLine().OldControlValueOSC = p ? p->EVT->GetValue() : 0;
}

// ---- DMX ----

void TuRemotePanel::ProcessDMX(const TuArtNetDMXPacket& APacket, uint32_t ASender) {
    if (!Allowed(ASender)) return;
    TRemotePassLock lock(this);
    // While a DMX learn waits, its frames are used up here and move no listed control.
    if (TryDMXLearn(APacket)) return;
    ForEachEntry(trtDMX, "ProcessDMX", [&](TuControlBase* C) {
        if (C->RemoteLine().DMXUniverse != APacket.GetUniverseNum() || !Alive(C)) return;
        // Channels beyond the frame's 512 bytes do nothing.
        const int32_t ch = C->RemoteLine().DMXChannel;
        // Channels count from 1, so channel 1 is byte 0 of the payload, and a channel of 0 is
        // skipped. A byte of 255 becomes 1.0.
        if (ch >= 1 && ch <= int32_t(APacket.Payload.size()))
            ApplyDMX(C, float(APacket.Payload[size_t(ch - 1)]) / 255.0f);
    });
}

// A frame is a snapshot of 512 channels: the channel learned is the first that differs
// from the first frame its universe sent after the learn was armed (a desk sends its
// whole universe over and over, the moved fader among the rest).
bool TuRemotePanel::TryDMXLearn(const TuArtNetDMXPacket& APacket) {
    TuControlBase* C = FDMXToLearn.load();
    if (!C) return false;
    // The control went away while waiting. The learn ends and false lets this same frame reach the
    // listed controls.
    if (!Alive(C)) {
        CancelLearnLocked();
        return false;
    }
    const int32_t universe = APacket.GetUniverseNum();
    // Bounded by the frame's own size, the 512 bytes of the stored base and the payload, so
    // neither the copy nor the comparison runs past an end.
    const size_t n = std::min<size_t>(std::min<size_t>(APacket.GetSize(), 512), APacket.Payload.size());
    auto base = std::find_if(FDMXLearnBase.begin(), FDMXLearnBase.end(),
                             [&](const auto& b) { return b.first == universe; });
    if (base == FDMXLearnBase.end()) {
        if (FDMXLearnBase.size() >= 64) return true; // a flood of universes learns nothing
        FDMXLearnBase.emplace_back(universe, std::array<uint8_t, 512>{});
        // Channels beyond a short first frame stay 0 in the base, so a longer frame later is
        // compared with zeros there.
        std::copy_n(APacket.Payload.begin(), n, FDMXLearnBase.back().second.begin());
        return true;
    }
    // The base is never refreshed while the learn waits, so a slow fader is noticed once it has
    // moved one step. If several channels differ, the lowest wins.
    for (size_t k = 0; k < n; ++k) {
        if (APacket.Payload[k] == base->second[k]) continue;
        TRemoteLine& r = C->EditRemoteLine();
        r.DMXUniverse = universe;
        r.DMXChannel = int32_t(k + 1);
        r.NeedSave = true;
        TraceToPanel("dmx learn : universe " + std::to_string(universe) + " channel " + std::to_string(k + 1),
                     false, tmTraceAndLog);
        AddRemote(C, trtDMX);
        ApplyDMX(C, float(APacket.Payload[k]) / 255.0f);
        LearnDone(C, true);
        return true;
    }
    // Nothing has moved yet: the learn stays armed and the frame counts as used.
    return true;
}

void TuRemotePanel::ApplyDMX(TuControlBase* C, float V) {
    if (auto* l = dynamic_cast<TuListBox*>(C)) {
        const int32_t n = l->Count();
        // With 4 items, 0.5 gives item 2, and 1.0 gives 4, capped to 3. An empty list gives -1,
        // raised to 0.
        AddQuantizeLine(C, nullptr, false, 1,
                        float(std::max(0, int32_t(std::min(float(n - 1), float(n) * V)))));
    } else if (dynamic_cast<TuSwitch*>(C)) {
        // The threshold lies between two bytes: 127 gives 0.498 and is off, 128 gives 0.502 and is
        // on.
        V >= 0.5f ? SetMaximum(C) : SetOff(C);
    } else if (dynamic_cast<TuButton*>(C)) {
        // Each button keeps its own last value: a rising edge of its own channel fires it.
        auto it = std::find_if(FOldDmx.begin(), FOldDmx.end(), [&](const auto& p) { return p.first == C; });
        // A button not seen before starts from 0, so a first frame already at half or more fires
        // it. After that, 0.2 to 0.8 fires, while 0.8 to 0.9 does not, which keeps a desk's
        // repeated frames from firing again.
        if (it == FOldDmx.end()) it = FOldDmx.insert(FOldDmx.end(), {C, 0.0f});
        if (V >= 0.5f && it->second < 0.5f) Fire(C);
        it->second = V;
    } else if (dynamic_cast<TuPanel*>(C)) {
        SetPanelEnabled(C, V >= 0.5f);
    } else if (IsTextCaption(C)) {
        if (V >= 0.5f) CaptionCallBack(C);
    } else if (dynamic_cast<TuFader*>(C)) {
        C->MappSingleValue(V);
        SetRemoteValueWithTakeOver(C, nullptr, V);
    }
    if (!dynamic_cast<TuButton*>(C) && C->GetVisible()) C->Hilite(true);
}

} // namespace tarvo
