// The step sequencer and its variants: a row of values drawn in a step panel,
// played one after the other to "out" (and as note-ons), over "duration",
// once per "play", or stretched over the cycle or the bar of the patch's
// synchro. The line and point variants read the row as a curve through its
// values; the switch and trigger variants play on/off patterns and pulse at
// each step that is on.
//
// The values live in the panel (TuStepPanel): the main thread edits them and
// the block reads them, cell by cell, from tables that never move under a
// reader. The val controls and "values" mirror the panel for wires. The
// fields that direct callbacks hand to the block (the requested step, the
// next-step request, the play state) are atomics.
#include <algorithm>
#include <atomic>
#include <cmath>

#include "controls/standard/uButton.h"
#include "controls/standard/uListbox.h"
#include "core/base/uMaths.h"
#include "core/base/uStringsUtils.h"
#include "core/ini/uMemIniFile.h"
#include "core/ini/uTranslate.h"
#include "core/model/uColors.h"
#include "core/model/uFlowTypes.h"
#include "core/model/uGlobals.h"
#include "engine/modules/uModuleIds.h"
#include "engine/modules/uModuleWithCtrl.h"
#include "engine/synchro/TuSynchroPanel.h"
#include "modules/generators/pgSyncedGenerators.h"
#include "modules/panels/papgDrawStep.h"

namespace tarvo {

namespace {

// The panel never holds more steps than this.
constexpr int32_t MaxSteps = 16384;
// Also the width of each id range for the val controls: CallBack takes 128 ids from idStepValFirst
// (2730 to 2857) and 128 from idStepValXFirst (3003 to 3130), so a higher limit needs those ranges
// moved apart first.
constexpr int32_t MaxValControls = 128;

// The values are the item indexes of the "synchro" list, so their order must match the string
// given to CreateComboBox.
enum TStepSync { ssPlayButton = 0, ssDuration = 1, ssCycle = 2, ssBar = 3 };

// Callback ids of the sequencer's controls.
enum : intptr_t {
    idStepTriggerOut = 307,
    idStepStop = 7,
    // First id of a range: val control i sends idStepValFirst + i, and CallBack subtracts the base
    // to get the index back. No other id may fall inside the range.
    idStepValFirst = 2730,
    idStepValuesX = 3002,
    idStepValXFirst = 3003,
    idStepDuration = 41232,
    idStepLock = 41235,
    idStepValues = 41265,
    idStepPos = 41266,
    idStepMin = 41267,
    idStepPrecision = 41270,
    idStepNoResetValue = 41273,
    idStepMax = 41284,
    idStepSynchro = 41301,
    idStepNext = 41352,
    idStepNum = 41369,
    idStepRestart = 43144,
    idStepResetValue = 0xFABD0BA
};

// What sets a variant apart from the step sequencer.
struct TStepVariant {
    const char* ClassName;
    int32_t Num;
    const char* Caption;
    const char* Family; // the module browser's folder
    // The field the shared code branches on; the others only describe the module for registration
    // and captions.
    TStepPanelType Type;
};

// Modules keep a pointer to their row in this table, so it must live as long as the program. The
// order is free: nothing indexes the table by Num or by Type.
constexpr TStepVariant StepVariants[] = {
    {"TpgData_Generator_Sequenced_Steps", 269, "Seq Step", "Generators", sptSteps},
    {"TpgData_Generator_Sequenced_Lines", 270, "Seq Lines", "Generators", sptLines},
    {"TpgData_Generator_Sequenced_Switches", 272, "Seq Switch", "Generators", sptSwitches},
    {"TpgData_Generator_Sequenced_Points_Curve", 271, "Seq Points", "Generators", sptPoints},
    {"TpgData_Generator_Sequenced_Triggers", 339, "Seq Triggers", "Generators", sptTriggers},
};

// These types read the row as a curve, so N values span N - 1 intervals; ProcessSteps takes its
// length correction from this test.
bool IsContinuous(TStepPanelType T) {
    return T == sptLines || T == sptPoints;
}
bool IsSwitchLike(TStepPanelType T) {
    return T == sptSwitches || T == sptTriggers;
}

// An event's element count within the panel's range.
int32_t ClampedSteps(int32_t n) {
    // For example 20000 becomes 16384 and -3 becomes 0.
    return std::clamp(n, 0, MaxSteps);
}

// Callbacks edit the panel first and then refresh the val controls and "values" without firing
// callbacks, so an edit doesn't loop back. Process works out a fractional position, reads the
// panel there and writes the outputs. Requests from callbacks reach it through the atomics, which
// it takes with exchange so that each is served once. The variants share this class and differ by
// Row->Type.
class TpgData_Generator_Sequenced_Steps : public TuModuleWithCtrl {
  public:
    // ARow is kept as a pointer and not copied, so it must outlive the module.
    TpgData_Generator_Sequenced_Steps(TuComponent* AOwner, float L, float T, int32_t Q1, int32_t Q2, bool AAbstract,
                                      const TStepVariant* ARow)
        : TuModuleWithCtrl(AOwner, L, T, Q1, Q2, AAbstract), Row(ARow) {}

    // The answer comes back in QueryIdx1, which CalcNumInlets turns into the number of val
    // controls. It doesn't limit the number of steps.
    void onQuery() override {
        SetCaption("Step/Lines/Seq Switches");
        QueryLabel1 = "Number of separated outputs";
        QueryDefaultValue1 = 0;
        QueryMinValue1 = 0;
        QueryMaxValue1 = MaxValControls;
    }

    void CreateControls() override {
        SetBackColor(Palette(clDataModuleColor));
        // The order matters: the val controls are counted before they are made, the point controls
        // need the panel that CreateTheControls makes last, and AdaptToVariant changes controls
        // that must already exist.
        CalcNumInlets();
        CreateTheControls();
        if (Row->Type == sptPoints) CreatePointControls();
        CreateEndListControls(true, false);
        AdaptToVariant();
    }

    // A negative QueryIdx1 counts as no val controls, and 500 would give 128.
    void CalcNumInlets() { numInlets = std::clamp(QueryIdx1 < 0 ? 0 : QueryIdx1, 0, MaxValControls); }

    void CreateTheControls() {
        CreateControlLocation();
        CreateOnOff();
        DataOut = TuFader::CreateFloatSlider<TuOpFader>(this, "out", 0, 0, "", "%g");
        registerControlNoCallBack(DataOut, false, true, true);
        DataOut->SetEditEnabled(false);
        DataOut->EVT->MinMaxNoLimit = LongBoolTrue;
        // -1 matches no case in CallBack; Process writes this output itself.
        DataOut->CallBackID = -1;
        SetSeparator(DataOut, true, "");
        MIDIOut = TuFader::CreateMIDIFader<TuOpFader>(this, "midi out", 0, 0);
        registerControlNoCallBack(MIDIOut, false, true, true);
        MIDIOut->CallBackID = -1;
        // Registered without terminals and hidden; AdaptToVariant brings it out for the switch and
        // trigger variants, the ones whose Process pulses it.
        trigger = TuSwitch::CreateTriggerLed<TuOpSwitch>(this, "trigger out", 0, 0);
        registerControlNoCallBack(trigger, false, false, false);
        trigger->DontNeedSave = LongBoolTrue;
        trigger->CallBackID = idStepTriggerOut;
        minVal = Value("min", 0, idStepMin);
        maxVal = Value("max", 1, idStepMax);
        Synchro = TuListBox::CreateComboBox(this, "synchro", 0, 0, "play button,duration,cycle,bar");
        Direct(Synchro, true, false, true, idStepSynchro);
        Synchro->SavedName = "sync";
        Synchro->ForceItemIndexNoCallBack(ssCycle);
        Play = TuButton::CreateButton<TuOpButton>(this, "play", 0, 0, false);
        registerControl(Play, true, false, true);
        Stop = TuButton::CreateButton<TuOpButton>(this, "stop", 0, 0, false);
        Direct(Stop, true, false, true, idStepStop);
        StepPosition = TuFader::CreateFloatValue<TuOpFader>(this, "step pos", 0, 0, "", "%.4f");
        Direct(StepPosition, true, true, true, idStepPos);
        // -1 stands for no position yet; the last step of a full row is MaxSteps - 1 because steps
        // count from 0.
        StepPosition->SetMinMax(-1, MaxSteps - 1);
        StepPosition->SetEditEnabled(false);
        StepPosition->SetValueNoCallBack(-1);
        StepPosition->DontNeedSave = LongBoolTrue;
        NextStep = TuButton::CreateButton<TuOpButton>(this, "next step", 0, 0, false);
        Direct(NextStep, true, true, true, idStepNext);
        restart = TuButton::CreateButton<TuOpButton>(this, "restart", 0, 0, false);
        Direct(restart, true, false, true, idStepRestart);
        NbSteps = TuFader::CreateIntValue<TuOpFader>(this, "num of steps", 0, 0, "");
        Direct(NbSteps, true, true, true, idStepNum);
        NbSteps->SavedName = "num";
        // The control starts at 2, but a list of one element sent to "values" writes 1 straight
        // into this event, which is why ProcessSteps has a branch for N == 1.
        NbSteps->SetMinMax(2, MaxSteps);
        NbSteps->LogScale = lsLog;
        NbSteps->SetValueNoCallBack(16);
        NbSteps->DefaultValue = 16;
        lengthms = TuFader::CreateIntSlider<TuOpFader>(this, "duration", 0, 0, "ms");
        Direct(lengthms, true, true, true, idStepDuration);
        lengthms->SavedName = "len";
        lengthms->SetMinMax(1, 10000000);
        lengthms->LogScale = lsLog;
        lengthms->SetValueNoCallBack(2000);
        lengthms->DefaultValue = 2000;
        CreateRandomizeInlet();
        CreateResetInlet();
        ResetValue = TuFader::CreateFloatValue<TuOpFader>(this, "reset value", 0, 0, "", "%g");
        // In the point variant an edit of this control arrives under an id that CallBack
        // deliberately leaves without action; elsewhere it goes to TestDefaultValue.
        Direct(ResetValue, true, false, true, Row->Type == sptPoints ? idStepNoResetValue : idStepResetValue);
        ResetValue->SavedName = "reset val";
        ResetValue->EVT->MinMaxNoLimit = LongBoolTrue;
        NoRepeat = TuSwitch::CreateRightLed<TuOpSwitch>(this, "no repeat", 0, 0);
        registerControlNoCallBack(NoRepeat, false, false, true);
        NoRepeat->CallBackID = -1;
        LockSwitch = TuSwitch::CreateRightLed<TuOpSwitch>(this, "lock", 0, 0);
        Direct(LockSwitch, false, false, true, idStepLock);
        CreatePanCtrlCaption(Row->Caption);
        precision = TuListBox::CreateComboBox(this, "precision", 0, 0,
                                              "integer,x.x,x.xx,x.xxx,x.xxxx,x.xxxxx,optimal");
        Direct(precision, true, false, false, idStepPrecision);
        precision->SavedName = "prec";
        precision->ForceItemIndexNoCallBack(2);
        // Sized by numInlets, which stays fixed after creation; the loops over the val controls
        // rely on the two agreeing.
        Values.assign(size_t(numInlets), nullptr);
        for (int32_t i = 0; i < numInlets; ++i) {
            // The point variant names its controls from 1 ("val y 1") and the others from 0 ("val
            // 0"), while the ids and the vector index start at 0 in both.
            TuFader* v = TuFader::CreateFloatSlider<TuOpFader>(
                this, (Row->Type == sptPoints ? "val y " : "val ") + std::to_string(Row->Type == sptPoints ? i + 1 : i),
                0, 0, "", "%.4f");
            Direct(v, true, true, true, idStepValFirst + i);
            // The panel saves the values, and LoadData copies them back into these controls.
            v->DontNeedSave = LongBoolTrue;
            if (i == 0) SetSeparator(v, true, "values");
            Values[size_t(i)] = v;
        }
        ValArray = TuFader::CreateArrayValue<TuOpFader>(this, Row->Type == sptPoints ? "values y" : "values", 0, 0, "",
                                                        "%g");
        Direct(ValArray, true, true, true, idStepValues);
        ValArray->DontNeedSave = LongBoolTrue;
        ValArray->EVT->MinMaxNoLimit = LongBoolTrue;
        CanRandomize = LongBoolTrue;
        CanReset = LongBoolTrue;
        HasRandomizeOption = LongBoolTrue;
        HasResetOption = LongBoolTrue;
        HasFadePresetOptions = LongBoolTrue;
        FadePresets = LongBoolTrue;

        // Nothing plays until "play" is pressed or the duration mode starts by itself.
        tagSynchro.store(stNone);
        TuComponent* owner = nullptr;
        // Where the patch puts a new control: a second sequencer's panel
        // lands below the first, not on it.
        float x = 0, y = 0;
        // Without a patch the owner stays null and the panel is placed at 0, 0.
        if (TuModuleOwner* p = Patch()) {
            owner = p->GetControlPanel();
            x = p->GetControlPanelBestXPos();
            y = p->GetControlPanelBestYPos();
        }
        Panel = new TuStepPanel(owner, x, y, 160, 77, !IsSwitchLike(Row->Type));
        Panel->FModuleParent = this;
        Panel->SetStepType(Row->Type);
        Panel->SetQuickColor(Palette(clDataFlow));
        panCtrl = Panel;
        ChangeBoundsY();
        // Needs the panel and the step count set above. It mirrors only the y values, since the x
        // controls of the point variant don't exist yet.
        dorandomize();
        // -1 differs from every real step, so the first block with a position of 0 sees a change
        // and plays step 0.
        OldNumStep = -1;
    }

    // The point variant's x controls.
    void CreatePointControls() {
        ValuesX.assign(size_t(numInlets), nullptr);
        for (int32_t i = 0; i < numInlets; ++i) {
            TuFader* v = TuFader::CreateFloatSlider<TuOpFader>(this, "val x " + std::to_string(i + 1), 0, 0, "", "%.4f");
            Direct(v, true, true, true, idStepValXFirst + i);
            v->DontNeedSave = LongBoolTrue;
            ValuesX[size_t(i)] = v;
        }
        ValArrayX = TuFader::CreateArrayValue<TuOpFader>(this, "values x", 0, 0, "", "%g");
        Direct(ValArrayX, true, true, true, idStepValuesX);
        ValArrayX->EVT->MinMaxNoLimit = LongBoolTrue;
        ValArrayX->DontNeedSave = LongBoolTrue;
        notUsed2 = TuSwitch::CreateRightLed<TuOpSwitch>(this, "not used", 0, 0);
        registerControlNoCallBack(notUsed2, false, false, false);
        notUsed2->DontNeedSave = LongBoolTrue;
        // A new curve: its points spread evenly over the row.
        const int32_t n = Panel->Size();
        // With 5 points x becomes 0, 0.25, 0.5, 0.75 and 1. A single point gets 0, which avoids
        // dividing by zero.
        for (int32_t i = 0; i < n; ++i)
            Panel->TabX.Set(i, n > 1 ? float(i) / float(n - 1) : 0.0f);
        RecupereValuesX();
    }

    // The changes of the variants to the controls they share.
    void AdaptToVariant() {
        const TStepPanelType t = Row->Type;
        if (t == sptSteps) return;
        SetTerm(MIDIOut, false, false, false);
        SetTerm(NoRepeat, false, false, false);
        // The curve branch of ProcessSteps has no step changes to announce, so this control would
        // stay at 0.
        if (IsContinuous(t)) SetTerm(NextStep, false, false, false);
        if (IsSwitchLike(t)) {
            SetTerm(trigger, false, true, true);
            // The casts give the braced list a single element type; without them the loop couldn't
            // deduce one from faders and list boxes mixed.
            for (TuFader* f : {static_cast<TuFader*>(minVal), maxVal, static_cast<TuFader*>(precision), ResetValue})
                SetTerm(f, false, false, false);
            for (TuFader* v : Values) {
                // The range goes to 0..1 here once and stays, because ChangeBoundsY leaves these
                // variants alone.
                v->SetMinMax(0, 1);
                v->SetFlowType(INTEGER);
                v->FormatString = "%.0f";
            }
            DataOut->SetFlowType(t == sptSwitches ? SWITCH : TRIGGER);
            // LoadPreset hands this flag to the panel, so on/off patterns are loaded with fading
            // off.
            FadePresets = 0;
            HasFadePresetOptions = 0;
            Panel->ShowGrid = 0;
            Panel->SetHeight(20);
            Panel->SetShowHeader(false);
            Panel->SetToolBarSet(TToolBarSet{tbsLock, tbsRandomize, tbsReset});
        }
        tagSynchro.store(stNone);
        // Fills the row again now that the ranges and flow types of the variant are in place, and
        // refreshes the mirrors with it.
        dorandomize();
        OldNumStep = -1;
    }

    // Messages that arrive while the controls are still being created find no panel and go to the
    // base class, as do those that aren't control messages.
    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override {
        if (!Panel || Msg != MsgControl) return TuModuleWithCtrl::CallBack(Sender, Msg, WParam, LParam);
        // The whole id range is accepted here; AffectValueY drops the indexes that have no control
        // or no step.
        if (WParam >= idStepValFirst && WParam < idStepValFirst + MaxValControls) {
            AffectValueY(int32_t(WParam - idStepValFirst));
            return;
        }
        if (Row->Type == sptPoints && WParam >= idStepValXFirst && WParam < idStepValXFirst + MaxValControls) {
            AffectValueX(int32_t(WParam - idStepValXFirst));
            return;
        }
        switch (WParam) {
        // Nothing to do at the time of the edit: the block reads the duration and the stop button
        // itself, and it also drives the trigger.
        case idStepDuration:
        case idStepTriggerOut:
        case idStepStop:
        case idStepNoResetValue:
            break;
        case idStepLock:
            // Lock at 0 means editable; the panel's flag and its edit state are kept equal.
            Panel->canEdit = LockSwitch->EVT->GetValue() == 0;
            Panel->SetEditEnabled(Panel->canEdit);
            break;
        case idStepValues:
            AffectArrayValuesY();
            break;
        case idStepValuesX:
            if (Row->Type == sptPoints) AffectArrayValuesX();
            break;
        case idStepPos: {
            const float p = StepPosition->EVT->GetValue();
            // Only the play button mode takes a position as a request, since the other modes
            // derive theirs from a clock. A value of -1 equals the mark for no request and so asks
            // for nothing.
            if (Synchro->getItemIndex() == ssPlayButton) NumStepAsked.store(p);
            const float n = NbSteps->EVT->GetValue();
            // The cursor takes a fraction of the row: step 4 of 16 gives 0.25.
            if (n != 0) Panel->SetCursorPosition(p / n);
            break;
        }
        case idStepMin:
        case idStepMax: {
            const float a = minVal->EVT->GetValue(), b = maxVal->EVT->GetValue();
            // The bound just edited is the one that gives way, so min never passes max: with max
            // at 1, a min of 5 is pulled back to 1.
            if (WParam == idStepMin && a > b) minVal->SetValueNoCallBack(b);
            if (WParam == idStepMax && b < a) maxVal->SetValueNoCallBack(a);
            // The reset value is fitted to the new bounds first, then the panel and the val
            // controls get them, and only then are the values mirrored, so the controls receive
            // them under their new range.
            TestDefaultValue();
            Panel->minValue = minVal->EVT->GetValue();
            Panel->MaxValue = maxVal->EVT->GetValue();
            ChangeBoundsY();
            RecupereValuesFromPanel();
            Panel->uFullPaint();
            break;
        }
        case idStepPrecision: {
            static const char* formats[] = {"%.0f", "%.1f", "%.2f", "%.3f", "%.4f", "%.5f", "%g"};
            const int32_t i = precision->getItemIndex();
            // Keeps the index inside the seven formats, which follow the order of the list's
            // items; no selection changes nothing.
            if (i < 0 || i > 6) break;
            Panel->formatString = formats[i];
            for (TuFader* v : Values)
                v->FormatString = formats[i];
            Panel->SetIsInteger(i == 0);
            break;
        }
        case idStepSynchro:
            // Choosing "duration" starts a new pass from step 0 at once; the block turns stPlay
            // into stPlaying.
            if (Synchro->getItemIndex() == ssDuration) {
                CurrentStep.store(0);
                tagSynchro.store(stPlay);
            }
            break;
        case idStepNext:
            // The block adds 1 to the last step played and wraps at the row's end: from step 15 of
            // 16, 16 modulo 16 gives step 0.
            if (Synchro->getItemIndex() == ssPlayButton) NextStepAsked.store(true);
            break;
        case idStepNum:
            // The panel must be resized before the mirrors are filled, because their lengths come
            // from its size.
            Panel->SetSize(ClampedSteps(int32_t(std::trunc(NbSteps->EVT->GetValue()))));
            RecupereValuesFromPanel();
            if (Row->Type == sptPoints) RecupereValuesX();
            Panel->uFullPaint();
            break;
        case idStepRestart:
            // Accepted in all modes. In the cycle and bar modes with the synchro on, the following
            // block computes the position from the synchro again, so the jump lasts one block.
            NumStepAsked.store(0);
            Panel->SetCursorPosition(0);
            break;
        case idRandomizeButton:
            dorandomize();
            break;
        case idResetButton:
            doReset();
            break;
        case idStepPanelChanged:
            // The panel already holds the edit, so the values only travel outwards to the
            // controls.
            RecupereValuesFromPanel();
            if (Row->Type == sptPoints) RecupereValuesX();
            break;
        case idStepResetValue:
            TestDefaultValue();
            break;
        default:
            TuModuleWithCtrl::CallBack(Sender, Msg, WParam, LParam);
        }
    }

    void Randomize() override { dorandomize(); }

    void dorandomize() {
        // The panel follows the step control before it is filled, so 16.7 gives 16 steps. The
        // mirrors are copied afterwards because the panel is the source of the values.
        Panel->SetSize(ClampedSteps(int32_t(std::trunc(NbSteps->EVT->GetValue()))));
        Panel->Randomize();
        RecupereValuesFromPanel();
    }
    void doReset() override {
        Panel->SetSize(ClampedSteps(int32_t(std::trunc(NbSteps->EVT->GetValue()))));
        Panel->reset();
        RecupereValuesFromPanel();
    }

    // Copies the panel's size and y values to the controls. With 4 steps and 8 val controls, the
    // last four show 0. An empty panel gives an empty "values".
    void RecupereValuesFromPanel() {
        const int32_t n = Panel->Size();
        // Own() comes before the direct writes through Pvalue, here and in the other methods that
        // fill events; keep that order.
        NbSteps->EVT->Own();
        NbSteps->EVT->setLen(1);
        NbSteps->EVT->Pvalue[0] = static_cast<float>(n);
        // Set without callback, since AffectValueY would otherwise write each value back into the
        // panel.
        for (int32_t i = 0; i < numInlets; ++i)
            Values[size_t(i)]->SetValueNoCallBack(i < n ? Panel->TabY[i] : 0.0f);
        TEVT& a = *ValArray->EVT;
        a.Own();
        a.setLen(n);
        for (int32_t i = 0; i < n; ++i)
            a.Pvalue[i] = Panel->TabY[i];
    }

    // One val control changed: the panel cell and the matching element of "values" follow. With 16
    // steps, control 20 is ignored because it has no cell.
    void AffectValueY(int32_t i) {
        if (i < 0 || i >= Panel->Size() || i >= numInlets) return;
        const float v = Values[size_t(i)]->EVT->GetValue();
        Panel->SetTabYValue(i, v);
        TEVT& a = *ValArray->EVT;
        // The list may be shorter than the row, so its length is tested before the write.
        if (i < a.Flen) {
            a.Own();
            a.Pvalue[i] = v;
        }
        Panel->uFullPaint();
    }

    // A list received on "values" replaces the row and sets its length: three elements give three
    // steps. An empty list is ignored, so it can't clear the row.
    void AffectArrayValuesY() {
        TEVT& a = *ValArray->EVT;
        if (a.Flen < 1) return;
        // The panel holds at most MaxSteps values.
        const int32_t n = ClampedSteps(a.Flen);
        NbSteps->EVT->Own();
        NbSteps->EVT->Pvalue[0] = static_cast<float>(n);
        Panel->SetSize(n);
        // The size is read back from the panel, and the copies stay within both it and the list.
        const int32_t size = Panel->Size();
        for (int32_t i = 0; i < std::min(n, size); ++i)
            Panel->SetTabYValue(i, a.Pvalue[i]);
        for (int32_t i = 0; i < std::min(size, numInlets) && i < n; ++i)
            Values[size_t(i)]->SetValueNoCallBack(a.Pvalue[i]);
        Panel->uFullPaint();
    }

    // Besides the tests AffectValueY makes, the length of "values x" is checked before the element
    // is written.
    void AffectValueX(int32_t i) {
        if (i < 0 || i >= Panel->Size() || i >= numInlets || i >= ValArrayX->EVT->Flen) return;
        const float v = ValuesX[size_t(i)]->EVT->GetValue();
        Panel->SetTabXValue(i, v);
        ValArrayX->EVT->Own();
        ValArrayX->EVT->Pvalue[i] = v;
        // An edited x may pass its neighbours, so the points are put in order again before the
        // repaint.
        Panel->ReorderXPos();
        Panel->uFullPaint();
    }

    // For the point variant only: the others have no ValArrayX, so callers test the type first.
    // Controls past the row's end keep their value, where the y mirror sets 0.
    void RecupereValuesX() {
        const int32_t n = Panel->Size();
        for (int32_t i = 0; i < numInlets; ++i)
            if (i < n) ValuesX[size_t(i)]->SetValueNoCallBack(Panel->TabX[i]);
        TEVT& a = *ValArrayX->EVT;
        a.Own();
        a.setLen(n);
        for (int32_t i = 0; i < n; ++i)
            a.Pvalue[i] = Panel->TabX[i];
    }

    void AffectArrayValuesX() {
        TEVT& a = *ValArrayX->EVT;
        if (a.Flen < 1) return;
        const int32_t n = ClampedSteps(a.Flen);
        NbSteps->EVT->Own();
        NbSteps->EVT->Pvalue[0] = static_cast<float>(n);
        Panel->SetSize(n);
        const int32_t size = Panel->Size();
        for (int32_t i = 0; i < std::min(n, size); ++i)
            Panel->SetTabXValue(i, a.Pvalue[i]);
        for (int32_t i = 0; i < std::min({size, numInlets, n}); ++i)
            ValuesX[size_t(i)]->SetValueNoCallBack(a.Pvalue[i]);
        // Sorting can move points away from their place in the received list, so the controls and
        // "values x" are then read back from the panel instead of keeping the list's order.
        Panel->ReorderXPos();
        RecupereValuesX();
        Panel->uFullPaint();
    }

    void TestDefaultValue() {
        const float lo = minVal->EVT->GetValue(), hi = maxVal->EVT->GetValue();
        const float v = ResetValue->EVT->GetValue();
        // std::clamp needs its low bound not above the high one, so the bounds are ordered first.
        // With bounds 0 and 1 a reset value of 3 becomes 1; the control is written only when the
        // value changes.
        const float c = std::clamp(v, std::min(lo, hi), std::max(lo, hi));
        if (c != v) ResetValue->SetValueNoCallBack(c);
        Panel->resetValue = c;
    }

    void ChangeBoundsY() {
        if (IsSwitchLike(Row->Type)) return; // their val controls stay 0..1
        for (TuFader* v : Values)
            v->SetMinMax(minVal->EVT->GetValue(), maxVal->EVT->GetValue());
    }

    // ---- the block ----

    void Process() override {
        // Runs first because the pulse below is built from the "next step" and "out" values it
        // leaves.
        ProcessSteps();
        if (Row->Type == sptSwitches || Row->Type == sptTriggers) {
            const bool on = !OnOff || OnOff->EVT->GetValue() == 1.0f;
            // "on" must be tested too: when the module is off, ProcessSteps returns before it
            // clears "next step", which could still hold 1.
            const bool pulse = on && NextStep->EVT->GetValue() == 1.0f && DataOut->EVT->GetValue() == 1.0f &&
                               DataOut->EVT->Flen > 0;
            // Written every block, so a pulse lasts a single block and two adjacent steps that are
            // on give two separate pulses.
            Write1(*trigger->EVT, pulse ? 1.0f : 0.0f);
            if (pulse) trigger->Flash();
            // The trigger variant replaces the held step value with the pulse, while the switch
            // variant keeps its output at the step's value for the whole step.
            if (Row->Type == sptTriggers && DataOut->EVT->Flen >= 0) Write1(*DataOut->EVT, pulse ? 1.0f : 0.0f);
        }
    }

    // Works in a fixed order: the mode sets the position or the play state, a running pass moves
    // forward by one block, a requested step overrides the result, and the position is stored
    // before anything is output.
    void ProcessSteps() {
        TEVT& out = *DataOut->EVT;
        // The position and play state stay untouched while off, so a running pass goes on from
        // where it was when the module is switched on again.
        if (OnOff && OnOff->EVT->GetValue() == 0.0f) {
            out.SetNULL();
            return;
        }
        out.setLen(1);
        const float N = NbSteps->EVT->GetValue();
        // A step lasts until the next one begins, so 16 steps cover 0 to 16. A curve ends on its
        // last point, so 16 points cover 0 to 15; c takes off that one interval.
        const float c = IsContinuous(Row->Type) ? 1.0f : 0.0f;
        if (N == 1) {
            out.Pvalue[0] = Panel->GetTabValue(0);
            return;
        }
        const TSynchroRef sync = GetSynchro(*this);
        // Cleared here and set again only when a step is played, which makes "next step" a pulse
        // of one block.
        Write1(*NextStep->EVT, 0);
        const int32_t mode = Synchro->getItemIndex();
        const int32_t size = Panel->Size();
        bool force = false;
        // Work goes on in local copies, stored back together once the new position and state are
        // known.
        float cur = CurrentStep.load();
        TPlayState tag = tagSynchro.load();
        switch (mode) {
        case ssPlayButton:
            if (Play->EVT->GetValue() == 1.0f) {
                tag = stPlay;
                // The button is put back to 0 so that one press starts one pass. "force" makes
                // step 0 sound even if it was already the current step.
                Write1(*Play->EVT, 0);
                cur = 0;
                force = true;
            }
            // Tested after "play": if both are down in the same block, step 0 is output but the
            // pass doesn't advance.
            if (Stop->EVT->GetValue() == 1.0f) {
                tag = stNone;
                Write1(*Stop->EVT, 0);
            }
            // A row that ran out holds past its last step: the next step is the first.
            if (NextStepAsked.exchange(false) && size > 0)
                cur = static_cast<float>(std::fmod(std::trunc(std::min(OldNumStep, float(size - 1)) + 1), float(size)));
            break;
        case ssDuration:
            // This mode never rests: an idle state becomes a new pass.
            if (tag == stNone) tag = stPlay;
            break;
        case ssCycle:
            // With no synchro, or with it switched off, the last position is kept.
            if (sync && SynchroValue(sync->onOff) == 1.0f) {
                // Position in beats over cycle length, scaled to the row: beat 1 of a 4-beat cycle
                // gives 1 / 4 * 16 = 4 with 16 steps, or 3.75 with 16 points of a curve. A length
                // of 0 is skipped to avoid the division.
                const double perCycle = SynchroValue(sync->nbBeatPerCycleFader);
                if (perCycle > 0)
                    cur = static_cast<float>(sync->GetTimeInfo().cyclePpqPos / perCycle * (N - c));
            }
            break;
        case ssBar:
            if (sync && SynchroValue(sync->onOff) == 1.0f) {
                const double barLen = SynchroValue(sync->BarLengthFader);
                if (barLen > 0) cur = static_cast<float>(sync->ppQposBar / barLen * (N - c));
            }
            break;
        default:
            break;
        }
        // Lasts only for this test: the state becomes stPlaying and the next test already moves
        // the position in the same block.
        if (tag == stPlay) {
            cur = 0;
            tag = stPlaying;
        }
        if (tag == stPlaying) {
            // Steps per block: 16 steps over 2000 ms with blocks of 128 samples at 44100 Hz
            // advance about 0.0232 a block, so a step lasts about 43 blocks.
            const double dur = lengthms->EVT->GetValue();
            if (dur > 0)
                cur += static_cast<float>((N - c) * 1000.0 * TarvoSettings.BLOC / TarvoSettings.SampleRate / dur);
            // Past the end, the duration mode starts over from 0. Otherwise the pass stops and
            // holds N - c: 16 for 16 steps, which is beyond the last step, or 15 for a curve,
            // which is its last point.
            if (cur > N - c) {
                if (mode == ssDuration) {
                    tag = stPlay;
                    cur = 0;
                } else {
                    tag = stNone;
                    cur = N - c;
                }
            }
        }
        // Comes after the clock so that a request wins over it. The exchange puts -1 back, so the
        // request is used once.
        if (const float asked = NumStepAsked.exchange(-1); asked != -1) cur = asked;
        // Must precede the output code, which can return early when the row has run out.
        CurrentStep.store(cur);
        tagSynchro.store(tag);
        if (c == 0) {
            TEVT& midi = *MIDIOut->EVT;
            // Only the whole part counts: going from 4.2 to 4.9 plays nothing, reaching 5.0 plays
            // step 5.
            if (std::trunc(cur) != std::trunc(OldNumStep) || force) {
                // No step lies at N or beyond. A finished pass leaves "out" on its last value with
                // the cursor at the end; the duration mode goes back to step 0, which also covers
                // a position landing exactly on N.
                if (cur >= N) {
                    if (mode != ssDuration) {
                        OldNumStep = cur;
                        Panel->SetCursorPosition(1);
                        return;
                    }
                    cur = 0;
                    CurrentStep.store(0);
                }
                // "out" must be written before MakeMIDI, which reads the step's value from it.
                out.Pvalue[0] = Panel->GetTabValue(cur);
                Panel->SetCursorPosition(N != 0 ? cur / N : 0);
                OldNumStep = cur;
                MakeMIDI();
                Write1(*NextStep->EVT, 1);
            } else {
                // Empties the list on blocks without a step change, so a note-on isn't sent again
                // while the step lasts.
                midi.setLen(0);
            }
        } else {
            // A curve is read at its fractional position in each block. The cursor divides by N -
            // 1, so position 15 of 16 points gives 1.
            out.Pvalue[0] = Panel->GetTabValue(cur);
            if (N > 1) Panel->SetCursorPosition(cur / (N - 1));
            OldNumStep = cur;
        }
        Write1(*StepPosition->EVT, cur);
    }

    // One note-on for the step just played: its place between "min" and "max"
    // when a bound lies outside 0..1, else the value itself, times 127.
    virtual void MakeMIDI() {
        // Called by ProcessSteps once per step change, after "out" is set; the note sequencer
        // overrides it.
        TEVT& m = *MIDIOut->EVT;
        if (Row->Type != sptSteps) {
            if (IsSwitchLike(Row->Type)) m.setLen(0);
            return;
        }
        const float lo = minVal->EVT->GetValue(), hi = maxVal->EVT->GetValue();
        const float o = DataOut->EVT->GetValue();
        // With bounds 0 and 10 a value of 5 becomes 0.5, then 63.5, so note 63. With bounds 0.2
        // and 0.8 a value of 0.2 is used as it is and gives note 25. Equal bounds are never
        // scaled, which avoids dividing by zero.
        const bool scale = hi != lo && (lo < 0 || lo > 1 || hi < 0 || hi > 1);
        const double v = scale ? (double(o) - lo) / (double(hi) - lo) : o;
        const double t = std::trunc(v * 127.0);
        // NaN is tested first because std::clamp would pass it through, and converting NaN or an
        // out-of-range number to an integer is undefined.
        const uint8_t note = static_cast<uint8_t>(std::isnan(t) ? 0 : std::clamp(t, 0.0, 127.0));
        const bool repeat = NoRepeat->EVT->GetValue() == 1.0f && note == OldMIDINote;
        // Remembered even when nothing is sent or "no repeat" is off, so the comparison is with
        // the step just before.
        OldMIDINote = note;
        if (repeat) {
            m.setLen(0);
            return;
        }
        m.setLen(1);
        m.SetMIDIArrayValue(0, TMIDI{1, 144, note, 100});
    }

    // ---- saving ----

    // The key of the panel's values: the save prefix and the caption in capitals, safe for file names.
    std::string PanelKey(const std::string& nam) const {
        // A caption "a/b" gives A_B. The cast to unsigned char below keeps bytes above 127 from
        // counting as control characters where char is signed. Saving and loading both build the
        // key here, so they must see the same caption.
        std::string s = UpperCaseASCII(GetCaption());
        for (char& ch : s)
            if (std::string_view("\\/:*?\"<>|").find(ch) != std::string_view::npos ||
                static_cast<unsigned char>(ch) < 32)
                ch = '_';
        return nam + s;
    }

    void SaveData(TuMemIniFile& AIniFile, const std::string& nam) override {
        TuModuleWithCtrl::SaveData(AIniFile, nam);
        // Brings the panel to the step count of the control before its values are written.
        Panel->SetSize(ClampedSteps(int32_t(std::trunc(NbSteps->EVT->GetValue()))));
        Panel->SaveDataV2(AIniFile, PanelKey(nam));
    }
    void LoadData(TuMemIniFile& AIniFile, const std::string& nam) override {
        // The base class goes first because the bounds handed to the panel are read from the
        // controls after it. The mirrors come last, since the val controls aren't saved
        // themselves.
        TuModuleWithCtrl::LoadData(AIniFile, nam);
        Panel->LoadDataV2(AIniFile, PanelKey(nam), minVal->EVT->GetValue(), maxVal->EVT->GetValue(), true);
        RecupereValuesFromPanel();
        if (Row->Type == sptPoints) RecupereValuesX();
    }
    void SavePreset(TuMemIniFile& AIniFile, const std::string& context, int32_t AScope) override {
        TuModuleWithCtrl::SavePreset(AIniFile, context, AScope);
        // Presets use the panel's PresetUIDStr in their key, not the caption as SaveData does.
        Panel->SaveDataV2(AIniFile, context + Panel->PresetUIDStr);
    }
    void LoadPreset(TuMemIniFile& AIniFile, const std::string& context, float AFadeTime, int32_t AScope,
                    int32_t AShape) override {
        TuModuleWithCtrl::LoadPreset(AIniFile, context, AFadeTime, AScope, AShape);
        Panel->doLoadDataPreset(AIniFile, context + Panel->PresetUIDStr, minVal->EVT->GetValue(),
                                maxVal->EVT->GetValue(), AFadeTime, FadePresets != 0);
        RecupereValuesFromPanel();
        if (Row->Type == sptPoints) RecupereValuesX();
    }

    // Not owned; points into StepVariants or to MIDIStepVariant.
    const TStepVariant* Row;
    // Number of val controls, 0 to 128, and the size of Values. Independent of the number of
    // steps, so loops must respect both.
    int32_t numInlets = 0;
    // ValArrayX, like notUsed2 and the contents of ValuesX, exists only in the point variant.
    TuFader *MIDIOut = nullptr, *ValArray = nullptr, *DataOut = nullptr, *minVal = nullptr, *maxVal = nullptr,
            *NbSteps = nullptr, *StepPosition = nullptr, *lengthms = nullptr, *ValArrayX = nullptr;
    TuSwitch *LockSwitch = nullptr, *NoRepeat = nullptr, *trigger = nullptr, *notUsed2 = nullptr;
    TuListBox *precision = nullptr, *Synchro = nullptr;
    TuButton *restart = nullptr, *Play = nullptr, *Stop = nullptr, *NextStep = nullptr;
    std::atomic<bool> NextStepAsked{false};
    std::atomic<TPlayState> tagSynchro{stNone};
    // -1 in NumStepAsked means no request. CurrentStep is the fractional position carried from one
    // block to the next.
    std::atomic<float> NumStepAsked{-1}, CurrentStep{0};
    // Position last output, or -1 before the first. Touched only at creation and by the block, so
    // it isn't atomic.
    float OldNumStep = -1;
    // 255 lies outside the note range 0 to 127, so the first note never counts as a repeat.
    uint8_t OldMIDINote = 255;
    std::vector<TuFader*> Values, ValuesX;
    // Null until the end of CreateTheControls; CallBack tests it for that reason.
    TuStepPanel* Panel = nullptr;

  private:
    // Id is the value CallBack later receives as WParam.
    void Direct(TuFader* F, bool In, bool Out, bool Visible, intptr_t Id) {
        registerControlDirectCallBack(F, In, Out, Visible);
        F->CallBackID = Id;
    }
    TuFader* Value(const std::string& Capt, float V, intptr_t Id) {
        TuFader* f = TuFader::CreateFloatValue<TuOpFader>(this, Capt, 0, 0, "", "%g");
        Direct(f, true, true, true, Id);
        // The limits are lifted so that the bounds themselves can take any value, outside 0..1
        // too.
        f->EVT->MinMaxNoLimit = LongBoolTrue;
        f->SetValueNoCallBack(V);
        f->DefaultValue = V;
        return f;
    }
};

constexpr uint8_t DefaultNoteVelocity = 100;
// Kept out of StepVariants because it is registered with the derived class. Its type sptSteps
// keeps the shared code on the plain step path.
constexpr TStepVariant MIDIStepVariant{"TpgMIDI_Generator_Sequenced_Steps", 274, "Seq Step MIDI",
                                       "Generators", sptSteps};

// The note sequencer: every step holds a MIDI note number, sent as a note-on
// (and nothing else: what plays it ends it) each time the step changes.
class TpgMIDI_Generator_Sequenced_Steps : public TpgData_Generator_Sequenced_Steps {
  public:
    using TpgData_Generator_Sequenced_Steps::TpgData_Generator_Sequenced_Steps;
    void CreateControls() override {
        // Must run first: it makes the controls and the panel that the rest changes.
        TpgData_Generator_Sequenced_Steps::CreateControls();
        SetBackColor(Palette(clMIDIModuleColor));
        for (TuFader* f : {minVal, maxVal, ResetValue}) {
            NoteRange(f);
            f->ShowFader = LongBoolTrue;
            f->FaderEnabled = LongBoolTrue;
        }
        // Set after NoteRange has given these controls their limits of 0 to 127.
        minVal->SetValueNoCallBack(48);
        maxVal->SetValueNoCallBack(72);
        ResetValue->SetValueNoCallBack(60);
        ResetValue->DefaultValue = 60;
        for (TuFader* v : Values)
            NoteRange(v);
        Panel->MidiNoteMode = true;
        Panel->SetIsInteger(true);
        Panel->SetQuickColor(Palette(clMIDIFlow));
        // Replaces the row the base class drew with random note numbers; the mirrors are then
        // filled from it.
        for (int32_t i = 0; i < Panel->Size(); ++i)
            Panel->SetTabYValue(i, float(Random(128)));
        RecupereValuesFromPanel();
        // "out" is taken from view but must stay: ProcessSteps still writes each step's value
        // there and MakeMIDI reads it.
        for (TuFader* f : {DataOut, static_cast<TuFader*>(precision)}) {
            SetTerm(f, false, false, false);
            SetLocation(f, IsInvisible);
        }
        DataOut->SetMinMax(0, 127);
        DataOut->SetFlowType(MIDINOTE);
        MouseOverHint = tarvo::Translate("hint_note_on_only");
    }
    // The step's note, truncated into 0..127, on channel 1; a step of 0 is a
    // rest; with "no repeat" on, a note equal to the last one is not sent.
    void MakeMIDI() override {
        TEVT& m = *MIDIOut->EVT;
        // Emptied first so that the early returns below leave no note behind.
        m.setLen(0);
        const float o = DataOut->EVT->GetValue();
        // A rest leaves OldMIDINote as it was, so with "no repeat" on, 60, rest, 60 sends only the
        // first 60.
        if (o == 0 || std::isnan(o)) return;
        const uint8_t note = uint8_t(std::clamp(std::trunc(o), 0.0f, 127.0f));
        if (NoRepeat->EVT->GetValue() == 1.0f) {
            const bool same = note == OldMIDINote;
            OldMIDINote = note;
            if (same) return;
        }
        m.setLen(1);
        m.SetMIDIArrayValue(0, TMIDI{1, 0x90, note, DefaultNoteVelocity});
    }

  private:
    static void NoteRange(TuFader* f) {
        // Puts back the limits that Value() lifted for min and max, so that the range below
        // applies.
        f->EVT->MinMaxNoLimit = 0;
        f->SetMinMax(0, 127);
        f->IsInteger = LongBoolTrue;
        f->SetFlowType(MIDINOTE);
    }
};

} // namespace

// The loop must run by reference: &v is kept by the modules, and the address of a loop copy would
// soon be invalid.
void StepSequencerKinds(std::vector<TModuleKind>& Out) {
    for (const TStepVariant& v : StepVariants)
        AddKind<TpgData_Generator_Sequenced_Steps>(Out, {v.Num, v.ClassName, v.Caption, v.Family}, &v);
    AddKind<TpgMIDI_Generator_Sequenced_Steps>(Out, {MIDIStepVariant.Num, MIDIStepVariant.ClassName, MIDIStepVariant.Caption, MIDIStepVariant.Family},
        &MIDIStepVariant);
}

} // namespace tarvo
