// The synchro modules. The master synchro module shows the application's
// master synchro as a module: its inlets and outlets are the master panel's
// own controls, so it holds nothing and runs no block. The local synchro
// module owns a private synchro and, while active, installs it as its
// patch's synchro, so the LFOs, clocks and sequencers of the patch (and of
// the inner patches without one of their own) follow it; its outlets copy the
// private synchro's values each block and its inlets drive it.
//
// The private synchro is counted: the patch's slot and every block that
// fetched it hold a reference, so it is freed only when none is left. The
// module clears the slot under the patch lock before it lets its own
// reference go.
#include <algorithm>
#include <cmath>

#include "controls/standard/uButton.h"
#include "controls/standard/uListbox.h"
#include "core/model/uColors.h"
#include "core/model/uFlowTypes.h"
#include "core/model/uGlobals.h"
#include "core/ini/uMemIniFile.h"
#include "engine/modules/uModuleOwner.h"
#include "engine/synchro/TuSynchroPanel.h"
#include "modules/generators/pgSyncedGenerators.h"

namespace tarvo {

namespace {

// Callback ids of the local synchro's inlets (terminal numbers, and two of their own).
enum : intptr_t {
    // The numbers count the registrations in CreateTheControls from 0: the "cycle trigger" led is
    // 0, the "16 trigger" led 13, so "start" is 14, "tempo" 19 and "bar list" 23. Adding, removing
    // or moving a control there shifts every later terminal, and these ids must move with it.
    idLocStart = 14,
    idLocResetTap = 15,
    idLocTap = 16,
    idLocMult2 = 17,
    idLocDiv2 = 18,
    idLocTempo = 19,
    idLocOnOff = 20,
    idLocBarList = 23,
    // The two ppq faders sit at terminals 21 and 22 but report these ids instead, since Ppq()
    // overwrites their CallBackID.
    idLocCyclePpq = 40961,
    idLocGlobalPpq = 40962
};

class TpgSynchro_Master : public TuModule {
  public:
    using TuModule::TuModule;
    void CreateControls() override {
        SetBackColor(Palette(clInterfaceCtrlModuleColor));
        SavedInPreset = 0;
        DontNeedProcess = true;
        // The list is emptied first, so the terminals registered below start from a clean order.
        unregisterAllControls();
        if (TuSynchroPanel* s = MasterSynchro()) {
            // Row order is terminal order. It matches the local module's numbering (RestartBtn 14,
            // TempoFader 19, onOff 20, Timecode 24), except that 22 is an outlet alone here and 23
            // is the total bar position rather than the bar list inlet.
            const struct {
                TuFader* C;
                bool In, Out;
            } rows[] = {
                {s->StartCycleLed, false, true},       {s->CycleLengthFader, false, true},
                {s->nbBeatPerCycleFader, false, true}, {s->CyclePositionFader, false, true},
                {s->CycleLed, false, true},            {s->CycleDurationFader, false, true},
                {s->BarLengthFader, false, true},      {s->BarPositionfader, false, true},
                {s->BarLed, false, true},              {s->BarDurationFader, false, true},
                {s->EightPositionFader, false, true},  {s->EightLed, false, true},
                {s->SixteenPosition, false, true},     {s->SixteenLed, false, true},
                {s->RestartBtn, true, false},          {s->ResetTapBtn, true, false},
                {s->TapBtn, true, false},              {s->mult2Btn, true, false},
                {s->Div2Btn, true, false},             {s->TempoFader, true, true},
                {s->onOff, true, true},                {s->CyclePPQposFader, true, true},
                {s->TotPPQposFader, false, true},      {s->TotalBarPositionFader, false, true},
                {s->Timecode, false, true},
            };
            for (const auto& r : rows) {
                // A control the panel did not create is skipped, and the terminals after it then
                // move up by one.
                if (!r.C) continue;
                // These controls belong to the panel and are registered without a callback to this
                // module, so a value arriving at one is dealt with by the panel.
                registerControlNoCallBack(r.C, r.In, r.Out, true);
                SetVirtualParam(r.C, true);
            }
        } else {
            TraceWarningModule("no master synchro", "");
        }
    }
    void CreateSettings() override {
        TuModule::CreateSettings();
        AddSettingsTab("tab_properties");
        if (TuSynchroPanel* s = MasterSynchro()) {
            // The panel's settings must exist before they can be merged into this module's own
            // tab.
            s->CreateSettingsIfNeeded();
            MergeSettings(s, true, false, false);
        }
    }
    // The synchro saves itself: only the name and the collapse state here.
    void SaveData(TuMemIniFile& AIniFile, const std::string& nam) override { SaveBasicData(AIniFile, nam); }
    void LoadData(TuMemIniFile& AIniFile, const std::string& nam) override { LoadBasicData(AIniFile, nam); }
};

// The controls, the inlet handling and the outlet copying of a synchro module, all written against
// FSync. The class does not own that panel: a derived class points FSync at the one it drives, and
// must do so before CopyToOutlets, which dereferences it unchecked.
class TpgSynchro : public TuModule {
  public:
    using TuModule::TuModule;
    ~TpgSynchro() override = default;

    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override {
        TuSynchroPanel* s = FSync;
        // Without a panel, or for a message other than a control change, the base class does the
        // work, so the cases below can use s freely.
        if (!s || Msg != MsgControl) return TuModule::CallBack(Sender, Msg, WParam, LParam);
        switch (WParam) {
        case idLocStart:
            s->RestartClick();
            // The displayed timecode and the position it is counted from go back to zero together;
            // resetting one alone would let them disagree.
            s->Timecode->SetValueNoCallBack(0);
            s->GlobTimecodePos = 0;
            break;
        case idLocResetTap:
            s->ResetClick();
            break;
        case idLocTap:
            s->TapClick();
            break;
        case idLocMult2:
            s->mult2Click();
            break;
        case idLocDiv2:
            s->div2Click();
            break;
        case idLocTempo:
            // The private panel takes over the master's sync mode before the new tempo is set, so
            // the tempo change already runs under that mode. Without a master it keeps its own
            // mode.
            if (TuSynchroPanel* m = MasterSynchro()) s->PerfectSync = m->PerfectSync;
            s->TempoFader->SetValue(tempoFader->EVT->GetValue(), false);
            break;
        case idLocOnOff:
            s->onOff->SetValue(SynchroOnOff->EVT->GetValue(), false);
            break;
        case idLocBarList:
            // The text is kept on the panel as well as parsed, so StrBarList and the parsed bars
            // describe the same list.
            s->StrBarList = CommaTextBarList->EVT->GetText();
            s->ParseBarList(s->StrBarList);
            break;
        case idLocCyclePpq:
            s->SetPpqPos(CycleppqPosFader->EVT->GetValue());
            break;
        case idLocGlobalPpq:
            s->SetPpqPos(GlobalppqPosFader->EVT->GetValue());
            break;
        // Ids with no case above go to the base class.
        default:
            TuModule::CallBack(Sender, Msg, WParam, LParam);
        }
    }

  protected:
    // Builds the terminals in the fixed order the callback ids rely on. It must run before FSync
    // is moved to a private panel, because the tempo fader takes its scale, value and default from
    // the master here.
    void CreateTheControls() {
        // A temporary setting: until the derived class replaces it, a callback from one of these
        // controls would act on the master synchro.
        FSync = MasterSynchro();
        StartCycleLed = Led("cycle trigger", "cycle start", false);
        StartCycleLed->SetEditEnabled(false);
        CycleLengthFader = Int("cycle length", 0, 1024, true);
        nbBeatPerCycle = Float("nb beat per cycle", "%.2f", 0, 1024, false);
        nbBeatPerCycle->DontNeedSave = LongBoolTrue;
        // Equal bounds mean that Int() sets no range, so the position can count as far as the
        // cycle is long.
        CyclePositionFader = Int("cycle position", 0, 0, false);
        NotSavedNotEditable(CyclePositionFader);
        CycleTrigger = Led("bar trigger", "cycle led", true);
        CycleDurationFader = Int("cycle duration", 0, 2147483648.0f, false);
        CycleDurationFader->SetSymbol("ms");
        NotSavedNotEditable(CycleDurationFader);
        BarLengthFader = Float("bar length", "%.2f", 0, 1024, true);
        BarPositionFader = Int("bar position", 0, 0, false);
        NotSavedNotEditable(BarPositionFader);
        BarTrigger = Led("beat trigger", "bar led", true);
        BarDurationFader = Int("bar duration", 0, 2147483648.0f, false);
        BarDurationFader->SetSymbol("ms");
        NotSavedNotEditable(BarDurationFader);
        EightPositionFader = Int("8 position", 0, 0, false);
        NotSavedNotEditable(EightPositionFader);
        EightTrigger = Led("8 trigger", "8 led", true);
        SixteenPositionFader = Int("16 position", 0, 0, false);
        NotSavedNotEditable(SixteenPositionFader);
        SixteenTrigger = Led("16 trigger", "16 led", false);
        SixteenTrigger->SetEditEnabled(false);
        RestartBtn = Button("start", "restart", true);
        SetSeparator(RestartBtn, true, "");
        ResetTapBtn = Button("reset tap", "", false);
        TapBtn = Button("tap", "", true);
        mult2Btn = Button("x2", "mult2", true);
        Div2Btn = Button("/2", "div2", true);
        tempoFader = TuFader::CreateFloatValue<TuOpFader>(this, "tempo", 0, 0, "", "%5.2f");
        registerControlDirectCallBack(tempoFader, true, true, true);
        tempoFader->EVT->MinMaxNoLimit = LongBoolTrue;
        tempoFader->DontNeedSave = LongBoolTrue;
        // With no master synchro the tempo fader keeps the range and value it was created with.
        if (FSync && FSync->TempoFader) {
            FSync->SetTempoScale(tempoFader, FSync->HugeTempoScale != 0);
            // Set without a callback, as the tempo callback would write the value back into the
            // master through FSync.
            tempoFader->SetValueNoCallBack(FSync->TempoFader->EVT->GetValue());
            tempoFader->DefaultValue = FSync->TempoFader->DefaultValue;
        }
        SynchroOnOff = TuSwitch::CreateRightLed<TuOpSwitch>(this, "on-off", 0, 0);
        registerControlDirectCallBack(SynchroOnOff, true, true, true);
        CycleppqPosFader = Ppq("cycle ppq", idLocCyclePpq);
        GlobalppqPosFader = Ppq("global ppq", idLocGlobalPpq);
        CommaTextBarList = TuFader::CreateTextField<TuOpFader>(this, "bar list", DefaultBarList, 0, 0);
        registerControl(CommaTextBarList, true, false, true);
        CommaTextBarList->EVT->SetText("4/4,4/4");
        Timecode = TuFader::CreateTimecode<TuOpFader>(this, "timecode", 0, 0);
        registerControlNoCallBack(Timecode, false, true, true);
        Timecode->SetMinMax(0, 2147483648.0f);
        Timecode->SetEditEnabled(false);
        OldTempoEVT.create(this, 1);
        OldTempoEVT.SetNULL();
    }

    // The synchro's values to the outlets (values without a callback go straight into the events).
    void CopyToOutlets() {
        TuSynchroPanel& s = *FSync;
        const float onoff = SynchroValue(s.onOff);
        // The old values start at -1, which no on/off state or length from 0 to 1024 equals, so
        // the first block copies them in any case.
        if (onoff != oldOnOff) {
            SynchroOnOff->SetValue(onoff, false);
            oldOnOff = onoff;
        }
        const float cycleLen = SynchroValue(s.CycleLengthFader);
        if (cycleLen != oldCycleLen) {
            CycleLengthFader->SetValue(cycleLen, false);
            oldCycleLen = cycleLen;
        }
        Put(CyclePositionFader, SynchroValue(s.CyclePositionFader));
        Put(CycleTrigger, SynchroValue(s.CycleLed));
        Put(CycleDurationFader, SynchroValue(s.CycleDurationFader));
        Put(nbBeatPerCycle, SynchroValue(s.nbBeatPerCycleFader));
        // Reads the outlets just written above, so this must stay below those two Puts. Both must
        // be 1: a trigger at position 1 starts a cycle, while a trigger at position 2 gives 0 here
        // and still shows on the cycle trigger outlet.
        const bool cycleStart =
            CycleTrigger->EVT->GetValue() == 1.0f && CyclePositionFader->EVT->GetValue() == 1.0f;
        Put(StartCycleLed, cycleStart ? 1.0f : 0.0f);
        if (cycleStart) StartCycleLed->Flash();
        const float barLen = SynchroValue(s.BarLengthFader);
        if (barLen != oldBarLen) {
            BarLengthFader->SetValue(barLen, false);
            oldBarLen = barLen;
        }
        Put(BarPositionFader, SynchroValue(s.BarPositionfader));
        Put(BarTrigger, SynchroValue(s.BarLed));
        Put(BarDurationFader, SynchroValue(s.BarDurationFader));
        Put(EightPositionFader, SynchroValue(s.EightPositionFader));
        Put(SixteenPositionFader, SynchroValue(s.SixteenPosition));
        Put(EightTrigger, SynchroValue(s.EightLed));
        Put(SixteenTrigger, SynchroValue(s.SixteenLed));
        // Taken once, so both ppq outlets describe the same instant. The events hold floats: near
        // 100000 neighbouring floats are 1/128 apart, so finer steps are rounded away.
        const VstTimeInfo t = s.GetTimeInfo();
        Put(CycleppqPosFader, static_cast<float>(t.cyclePpqPos));
        Put(GlobalppqPosFader, static_cast<float>(t.PpqPos));
        if (RestartBtn->EVT->GetValue() != oldRestart) {
            oldRestart = SynchroValue(s.RestartBtn);
            Put(RestartBtn, oldRestart);
        }
        const TEVT& tempo = *s.TempoFader->EVT;
        // The event is compared as it stands, sign included, while the fader shows the absolute
        // value: -120 in the panel is shown as 120. Setting it without a callback keeps the copy
        // from coming back as a tempo change through CallBack.
        if (!tempo.Compare(OldTempoEVT)) {
            tempoFader->SetValueNoCallBack(std::fabs(tempo.GetValue()));
            tempo.copyto(OldTempoEVT);
        }
        Put(Timecode, SynchroValue(s.Timecode));
        // The start led is not in this list because it has already flashed above.
        for (TuSwitch* led : {CycleTrigger, BarTrigger, EightTrigger, SixteenTrigger})
            if (led->EVT->GetValue() == 1.0f) led->Flash();
    }

    // A plain pointer that owns nothing. In the local module it points into FPrivate, so it has to
    // be cleared or replaced whenever FPrivate is.
    TuSynchroPanel* FSync = nullptr;
    TuFader *CommaTextBarList = nullptr, *tempoFader = nullptr, *CycleDurationFader = nullptr,
            *CyclePositionFader = nullptr, *BarPositionFader = nullptr, *BarDurationFader = nullptr,
            *nbBeatPerCycle = nullptr, *CycleppqPosFader = nullptr, *GlobalppqPosFader = nullptr,
            *Timecode = nullptr, *EightPositionFader = nullptr, *SixteenPositionFader = nullptr,
            *CycleLengthFader = nullptr, *BarLengthFader = nullptr;
    TuSwitch *StartCycleLed = nullptr, *SynchroOnOff = nullptr, *CycleTrigger = nullptr, *BarTrigger = nullptr,
             *SixteenTrigger = nullptr, *EightTrigger = nullptr;
    TuButton *RestartBtn = nullptr, *TapBtn = nullptr, *mult2Btn = nullptr, *Div2Btn = nullptr,
             *ResetTapBtn = nullptr;
    // What was last copied to the outlets, so unchanged values are not sent again.
    float oldRestart = 0, oldBarLen = -1, oldCycleLen = -1, oldOnOff = -1;
    TEVT OldTempoEVT;

  private:
    // Writes the event directly, bypassing the fader's SetValue and with it any callback. F must
    // not be null.
    static void Put(TuFader* F, float V) { Write1(*F->EVT, V); }
    static void NotSavedNotEditable(TuFader* F) {
        F->DontNeedSave = LongBoolTrue;
        F->SetEditEnabled(false);
    }
    // SavedName is the key for presets and is kept apart from the caption: the led captioned "bar
    // trigger" is saved as "cycle led". Changing either of them separately is possible, but a new
    // saved name no longer matches stored patches.
    TuSwitch* Led(const std::string& Capt, const std::string& Saved, bool Saves) {
        TuSwitch* l = TuSwitch::CreateTriggerLed<TuOpSwitch>(this, Capt, 0, 0);
        registerControl(l, false, true, true);
        l->SavedName = Saved;
        if (!Saves) l->DontNeedSave = LongBoolTrue;
        return l;
    }
    // Makes an integer outlet. The range is set only when Hi is above Lo, so 0 and 0 mean no
    // range, and MinMaxNoLimit is set in both cases. Direct selects the direct callback
    // registration.
    TuFader* Int(const std::string& Capt, float Lo, float Hi, bool Direct) {
        TuFader* f = TuFader::CreateIntValue<TuOpFader>(this, Capt, 0, 0, "");
        if (Direct)
            registerControlDirectCallBack(f, false, true, true);
        else
            registerControl(f, false, true, true);
        if (Hi > Lo) f->SetMinMax(Lo, Hi);
        f->EVT->MinMaxNoLimit = LongBoolTrue;
        return f;
    }
    TuFader* Float(const std::string& Capt, const std::string& Fmt, float Lo, float Hi, bool Direct) {
        TuFader* f = TuFader::CreateFloatValue<TuOpFader>(this, Capt, 0, 0, "", Fmt);
        if (Direct)
            registerControlDirectCallBack(f, false, true, true);
        else
            registerControl(f, false, true, true);
        f->SetMinMax(Lo, Hi);
        return f;
    }
    // Makes an inlet button, with an outlet too if Out is set. An empty Saved leaves the name the
    // button was created with.
    TuButton* Button(const std::string& Capt, const std::string& Saved, bool Out) {
        TuButton* b = TuButton::CreateButton<TuOpButton>(this, Capt, 0, 0, false);
        registerControlDirectCallBack(b, true, Out, true);
        if (!Saved.empty()) b->SavedName = Saved;
        return b;
    }
    TuFader* Ppq(const std::string& Capt, intptr_t Id) {
        TuFader* f = TuFader::CreateFloatValue<TuOpFader>(this, Capt, 0, 0, "", "%g");
        registerControlDirectCallBack(f, true, true, true);
        // Must follow the registration, so that this id is the one left in place and CallBack
        // receives idLocCyclePpq or idLocGlobalPpq.
        f->CallBackID = Id;
        f->SetMinMax(0, 2147483648.0f);
        f->SetEditEnabled(false);
        return f;
    }
};

// Adds the private panel and its place in the patch to the base class. FPrivate is the module's
// own reference, the patch's slot holds a second one, and FSync is the plain pointer the inherited
// code works through.
class TpgSynchro_Local : public TpgSynchro {
  public:
    using TpgSynchro::TpgSynchro;

    ~TpgSynchro_Local() override {
        // The patch lets the private synchro go before the module does.
        if (FPrivate) {
            LockPatch();
            if (TuModuleOwner* p = Patch()) p->SynchroPanel.ClearIf(FPrivate);
            unLockPatch();
        }
        // Cleared before the reference is dropped, so FSync never points at a freed panel. The
        // reset frees the panel unless a block that fetched it still holds it.
        FSync = nullptr;
        FPrivate.reset();
    }

    void CreateControls() override {
        // Comes first because it reads the master through FSync; the lines below then turn FSync
        // to the private panel, and from there on the inlets drive that one.
        CreateTheControls();
        FPrivate = std::shared_ptr<TuSynchroPanel>(new TuSynchroPanel(nullptr, 0, 0, 300, 65));
        TuSynchroPanel& s = *FPrivate;
        s.isLocalSynchro = true;
        s.CalcLength();
        s.DisplayMsg = false;
        s.SetVisible(false);
        FSync = &s;
        CycleLengthFader->DontNeedSave = 0;
        BarLengthFader->DontNeedSave = 0;
        CreateOnOff();
        SetTerm(OnOff, true, false, true);
        OnOff->SetCaption("active");
        SetSeparator(OnOff, true, "");
        // Installed at once, so the modules of the patch can find it before the first block. With
        // no patch yet, Process stores it later.
        if (TuModuleOwner* p = Patch()) p->SynchroPanel.Store(FPrivate);
        SetBackColor(Palette(clInterfaceCtrlModuleColor));
    }

    // The tempo fader is not saved, so after the base class has loaded the rest it is filled from
    // the panel. The panel's tempo event is remembered too, so the next block does not take it for
    // a change.
    void LoadData(TuMemIniFile& AIniFile, const std::string& nam) override {
        TuModule::LoadData(AIniFile, nam);
        if (!FSync) return;
        tempoFader->SetValueNoCallBack(FSync->Tempo());
        FSync->TempoFader->EVT->copyto(OldTempoEVT);
        // A section without this key loads as active, and one without "Von" starts with its
        // synchro switched on; a stored value, even 0, is left alone.
        if (!AIniFile.ValueExists(nam, "Vactive")) OnOff->SetValue(1, false);
        if (!AIniFile.ValueExists(nam, "Von")) FSync->onOff->SetValue(1, false);
    }

    void Process() override {
        TuModuleOwner* p = Patch();
        if (!FPrivate) return;
        // Exactly 1 counts as active. Otherwise the private panel is not processed either, so its
        // clock stands still and the outlets keep their last values.
        if (OnOff && OnOff->EVT->GetValue() != 1.0f) {
            // Inactive: the patch follows its parent's or the master synchro again.
            if (p) p->SynchroPanel.ClearIf(FPrivate);
            return;
        }
        // Checked every block, so the synchro returns to the slot after the module is switched on
        // again or when another synchro has taken its place.
        if (p && !p->SynchroPanel.Holds(FPrivate.get())) p->SynchroPanel.Store(FPrivate);
        // The panel advances before the copy, so the outlets carry this block's values and not
        // those of the block before.
        FPrivate->Process();
        CopyToOutlets();
    }

    // The private synchro (tests drive its clock).
    TuSynchroPanel* PrivateSynchro() const { return FPrivate.get(); }

  private:
    std::shared_ptr<TuSynchroPanel> FPrivate;
};

} // namespace

// Gives code outside this file a way to the private panel, as the class itself is local to it. The
// result is null for a null M, for another kind of module, or before CreateControls has run. The
// pointer is borrowed and adds no reference, so it must not be kept beyond the module's life.
TuSynchroPanel* LocalSynchroOf(TuModule* M) {
    auto* l = dynamic_cast<TpgSynchro_Local*>(M);
    return l ? l->PrivateSynchro() : nullptr;
}

void SynchroModuleKinds(std::vector<TModuleKind>& Out) {
    // Must be the last entry when the next statement runs, since that one builds number 63 from
    // Out.back(). With the local kind added in between, 63 would lead to the local module.
    AddKind<TpgSynchro_Master>(Out, {179, "TpgSynchro_Master", "Synchro Master", "Generators"});
    // Patches of older versions name the master synchro module 63; it is saved back as 179.
    Out.push_back(OlderNumberKind(Out.back(), 63));
    AddKind<TpgSynchro_Local>(Out, {180, "TpgSynchro_Local", "Local Sync", "Generators"});
}

} // namespace tarvo
