// The keyboard modules: Keyboard gives the last key, its pressed and released
// pulses, the held keys and the modifiers, and can force modifiers on for the
// whole application; Hidden String fires when the user has typed its word.
// Neither receives key events: both poll the application's key state once
// per block, so several events between two blocks give only the last one.
#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/model/uColors.h"
#include "core/model/uFlowTypes.h"
#include "core/model/uKeyState.h"
#include "modules/utility/pgUtility.h"
#include "modules/utility/uTriggerButtons.h"

namespace tarvo {

namespace {

// Turns the application's shared key state into patch signals. Each module keeps the time of the
// last key event it saw, and Process takes a different time as a new event; CreateControls notes
// the first time, so a key struck before the module existed gives no pulse. Control changes arrive
// in CallBack: in the first module they write back to the shared state, in the second they replace
// the word that Process looks for. That word passes between two threads, so a spin flag guards it.
class TpgExternal_Device_Keyboard : public TuModule {
  public:
    using TuModule::TuModule;
    static constexpr intptr_t idPanic = 44801, idForce = 44802;
    void CreateControls() override {
        SetBackColor(Palette(clInterfaceCtrlModuleColor));
        OldKeyTime = KeyState().LastKeyEventTime;
        Keyin = Outlet(TuFader::CreateIntValue<TuOpFader>(this, "key", 0, 0, ""), 0);
        Shift = Outlet(TuSwitch::CreateActivityLed<TuSwitch>(this, "shift", 0, 0), 1);
        Ctrl = Outlet(TuSwitch::CreateActivityLed<TuSwitch>(this, "ctrl", 0, 0), 2);
        Alt = Outlet(TuSwitch::CreateActivityLed<TuSwitch>(this, "alt", 0, 0), 3);
        pressed = Outlet(TuSwitch::CreateTriggerLed<TuSwitch>(this, "pressed", 0, 0), 4);
        keyIsUp = Outlet(TuSwitch::CreateTriggerLed<TuSwitch>(this, "key up", 0, 0), 5);
        KeyList = Outlet(TuFader::CreateArrayValue<TuOpFader>(this, "key list", 0, 0, "", "%.0f"), 6);
        KeyList->EVT->setMaxLen(MaxHeldKeys);
        KeyList->EVT->setLen(0);
        Panic = AddTriggerButton(*this, "panic", idPanic);
        forceShift = Force("force shift");
        forceCtrl = Force("force ctrl");
        forceAlt = Force("force alt");
    }
    // Real-time safe.
    void Process() override {
        // Both pulses drop at the start of every block, so a 1 set below lasts for one block.
        pressed->SetValue(0, false);
        keyIsUp->SetValue(0, false);
        const TKeyState& k = KeyState();
        const double t = k.LastKeyEventTime;
        if (t != OldKeyTime) {
            OldKeyTime = t;
            Keyin->SetValue(float(k.LastKeyCode.load()), false);
            TuSwitch* pulse = k.LastKeyWasUp ? keyIsUp : pressed;
            pulse->SetValue(1, false);
            pulse->Flash();
            uint16_t held[MaxHeldKeys];
            const int32_t n = CopyHeldKeys(held, MaxHeldKeys);
            // The list is refilled on a key event and keeps its contents between events, unlike
            // key, which falls back to 0 in the next block without one.
            KeyList->EVT->setLen(n);
            for (int32_t i = 0; i < n; ++i)
                KeyList->EVT->Pvalue[i] = float(held[i]);
        } else {
            Keyin->SetValue(0, false);
        }
        // The modifiers are read in every block, outside the event test, so their outlets don't
        // wait for a key event.
        Ctrl->SetValue(IsCtrlDown() ? 1 : 0, false);
        Alt->SetValue(IsAltDown() ? 1 : 0, false);
        Shift->SetValue(IsShiftDown() ? 1 : 0, false);
    }
    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override {
        TuModule::CallBack(Sender, Msg, WParam, LParam);
        if (WParam == idPanic) {
            // The casts give the braced list one element type, as Keyin is a TuFader and the
            // others are switches.
            for (TuFader* f :
                 {static_cast<TuFader*>(Ctrl), static_cast<TuFader*>(Alt), static_cast<TuFader*>(Shift),
                  static_cast<TuFader*>(pressed), static_cast<TuFader*>(keyIsUp), Keyin})
                f->SetValue(0, false);
            KeyList->EVT->setLen(0);
            ClearHeldKeys();
        } else if (WParam == idForce) {
            // The three force switches share idForce, so a change of one rewrites all three flags
            // from this module's switches. With two such modules the one changed last decides: its
            // shift switch at 0 clears a ForceShift set by the other.
            TKeyState& k = KeyState();
            k.ForceCtrl = forceCtrl->EVT->GetValue() != 0;
            k.ForceAlt = forceAlt->EVT->GetValue() != 0;
            k.ForceShift = forceShift->EVT->GetValue() != 0;
        }
    }
    TuFader *KeyList = nullptr, *Keyin = nullptr;
    TuSwitch *Shift = nullptr, *Ctrl = nullptr, *Alt = nullptr, *keyIsUp = nullptr;
    TuSwitch *forceShift = nullptr, *forceCtrl = nullptr, *forceAlt = nullptr, *pressed = nullptr;
    TuButton* Panic = nullptr;
    double OldKeyTime = 0;

  private:
    // Registers an outlet that isn't saved. The ids given in CreateControls, 0 to 6, stay clear of
    // idPanic and idForce, so an outlet's report sets off neither.
    template <class C> C* Outlet(C* c, intptr_t AId) {
        c->DontNeedSave = LongBoolTrue;
        registerControl(c, false, true, true);
        c->CallBackID = AId;
        return c;
    }
    TuSwitch* Force(const char* ACaption) {
        TuSwitch* s = TuSwitch::CreateLeftLed<TuSwitch>(this, ACaption, 0, 0);
        s->DontNeedSave = LongBoolTrue;
        registerControl(s, true, false, true);
        s->CallBackID = idForce;
        return s;
    }
};

class TpgTarvo_Hidden_String : public TuModule {
  public:
    using TuModule::TuModule;
    static constexpr size_t MaxWord = 30;
    void CreateControls() override {
        SetBackColor(Palette(clInterfaceCtrlModuleColor));
        OldKeyTime = KeyState().LastKeyEventTime;
        HiddenString = TuFader::CreateTextField<TuOpFader>(this, "hidden string", "", 0, 0);
        HiddenString->AllowZeroLenAsInput = LongBoolTrue;
        registerControl(HiddenString, true, false, true);
        HiddenString->CallBackID = 0;
        trigger = TuSwitch::CreateTriggerLed<TuSwitch>(this, "trigger", 0, 0);
        trigger->SetFlowType(TRIGGER);
        trigger->DontNeedSave = LongBoolTrue;
        registerControl(trigger, false, true, true);
        trigger->CallBackID = 1;
    }
    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override {
        // The text field has id 0; reports from the trigger (id 1) and messages with a nonzero
        // LParam go to the base.
        if (WParam != 0 || LParam != 0) {
            TuModule::CallBack(Sender, Msg, WParam, LParam);
            return;
        }
        // Cut to 30 bytes so that the copy below fits with its closing zero; a longer text is
        // matched by its first 30 bytes. ASCII letters become capitals, so "abc1" is kept as
        // "ABC1".
        std::string w = HiddenString->EVT->GetText().substr(0, MaxWord);
        for (char& c : w)
            if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
        // Spins while the other thread holds the flag. Each side holds it for one short copy, and
        // the acquire and release pair lets the reader see a whole word, never a mix of old and
        // new.
        while (WordBusy.test_and_set(std::memory_order_acquire)) {
        }
        std::snprintf(HiddenRawString, sizeof HiddenRawString, "%s", w.c_str());
        WordBusy.clear(std::memory_order_release);
    }
    // Real-time safe.
    void Process() override {
        trigger->SetValue(0, false);
        const double t = KeyState().LastKeyEventTime;
        if (t == OldKeyTime) return;
        char word[MaxWord + 1];
        while (WordBusy.test_and_set(std::memory_order_acquire)) {
        }
        std::memcpy(word, HiddenRawString, sizeof word);
        WordBusy.clear(std::memory_order_release);
        // Works on the local copy after the flag is released, so the main thread doesn't wait for
        // this call. An empty word, as before any text is set, never fires.
        if (word[0] && TakeTypedWord(word)) {
            trigger->SetValue(1, false);
            trigger->Flash();
        }
        OldKeyTime = t;
    }
    TuFader* HiddenString = nullptr;
    TuSwitch* trigger = nullptr;
    // The word looked for: the main thread writes it, the patch's thread copies it.
    char HiddenRawString[MaxWord + 1] = {};
    std::atomic_flag WordBusy = ATOMIC_FLAG_INIT;
    double OldKeyTime = 0;
};

} // namespace

void KeyboardKinds(std::vector<TModuleKind>& Out) {
    Out.push_back(
        MakeKind<TpgExternal_Device_Keyboard>({34, "TpgExternal_Device_Keyboard", "Keyboard", "System"}));
    Out.push_back(
        MakeKind<TpgTarvo_Hidden_String>({858, "TpgTarvo_Hidden_String", "Hidden String", "Texts"}));
}

} // namespace tarvo
