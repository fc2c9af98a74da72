// TuFader: construction defaults and the value model (setters, positions,
// text reading, symbol, pairing).
#include "controls/standard/uFader.h"
#include "controls/values/uParameterEdit.h"

#include <algorithm>
#include <cstring>

#include "controls/base/uControlMessages.h"
#include "controls/standard/uFaderValues.h"
#include "core/base/uBasicUtils.h"
#include "core/base/uStringsUtils.h"
#include "core/log/uTrace.h"
#include "core/model/uColors.h"
#include "core/model/uFlowTypes.h"
#include "core/model/uGlobals.h"
#include "core/model/uSharedCell.h"
#include "core/services/uIDList.h"

namespace tarvo {

// Keeps the fader's value model: numbers, variants, events, texts, colours and slider positions
// all end up in EVT. The guarded setters open a TParameterEditScope and give up when it refuses; a
// typical set then compares, stores the rounded and clipped value, reports, repaints and lets the
// paired fader follow, while the Force and NoCallBack forms leave out some of these steps. A
// direct callback may free the fader, so code that goes on after a report first checks that the
// fader survived. Links to other subsystems go through one shared table of services, whose entries
// stay empty until somebody fills them.
TStandardControlServices& StandardControlServices() {
    static TStandardControlServices services;
    return services;
}

TuFader::TuFader(TuComponent* AOwner, float L, float T, float W, float H, const std::string& Capt)
    : TuParameter(AOwner, L, T, W, H, Capt) {
    SetFaderDefaults();
}

TuFader::TuFader(TBare, TuComponent* AOwner, float L, float T, float W, float H, const std::string& Capt)
    : TuParameter(AOwner, L, T, W, H, Capt) {}

TuFader::~TuFader() {
    Listvalue.reset();
}

void TuFader::SetFaderDefaults() {
    CursorWidth = 4.0f;
    CursorInnerLineColor = Palette(cl5);
    faderWidthFactor = 0.6f;
    ShowFader = LongBoolTrue;
    CanBeSymmetric = LongBoolTrue;
    DisplayArrayValues = LongBoolTrue;
    FaderColor = ColorAlpha40(Palette(clFontColored));
    ValueFontColor = Palette(clFontColored);
    ValueFontSizeFactor = 0.82f;
    ShowBrackets = LongBoolTrue;
    ValueHAlignment = 2;
    ValueFontName = TarvoSettings.DefaultFontName;
    // An index of -1 lies outside the range SetValueFontIndex accepts, so the default font stays
    // in use.
    ValueFontIndex = -1;
    ShowSymbol = LongBoolTrue;
    ShowValueOnClick = LongBoolTrue;
    FaderLineThickness = 6.0f;
    ColorZoneProportion = 0.32f;
    MouseHiPrecisionFactor = 8;
    HasValueSettings = LongBoolTrue;
    HasFaderSettings = LongBoolTrue;
    MouseWheelEnabled = LongBoolTrue;
    FaderEnabled = LongBoolTrue;
    SmallPaletteSaturation = 1.0f;
    CanChangeMousePos = LongBoolTrue;
    ParamOrder = -1;
    FNeedUpdateMinimizedText = true;
    // The inherited part.
    SetFlowType(DATA_FLOAT);
    DefaultValue = 0;
    // With -1 no report leaves the fader: NotifyAndSurvive skips its survival checks, and
    // SetValueFadeStep may take its short path.
    CallBackID = -1;
    FEditEnabled = CanOSCLearn = CanMapValue = CanRotate = CanAnimate = LongBoolTrue;
    HasEditEnabledSettings = HasBackgroundFramesSettings = LongBoolTrue;
    DefaultWidth = 160;
    DefaultHeight = 14;
    FCaptionFontColor = Palette(clFontLight);
    FBackColor = Palette(clg1);
    NeedUpdate = LongBoolTrue;
    NeedFullRepaint = LongBoolTrue;
}

// ---- helpers ----

void TuFader::RepaintIfVisible() {
    if (GetVisible()) uFullPaint();
}

bool TuFader::NotifyAndSurvive() {
    // Only a direct callback runs here and now, and it may free the fader.
    // When no component began its destruction meanwhile, the fader's memory is
    // still its own and its flags tell; otherwise ask the registry, never the
    // object's own memory. Queued callbacks run later, so a fader without a
    // direct one (every audio inlet) asks nothing; neither does a recompute
    // along the wires that destroys nothing (the block path).
    const bool direct = CallBackID != -1 && static_cast<bool>(DirectCallBackProc);
    if (!direct) {
        doCallBack1(0);
        return true;
    }
    const uint64_t destroyed = ComponentDestructionCount();
    doCallBack1(0);
    if (ComponentDestructionCount() == destroyed) return !IsDestroyed();
    return IsLive(this);
}

// PendingParam is a plain pointer that may outlive its target, so fetch the pair through here for
// each use instead of keeping the result across a report.
TuFader* TuFader::LivePair() const {
    return PendingParam && IsLive(PendingParam) ? PendingParam : nullptr;
}

namespace {

float Rounded(const TuFader& f, float v) {
    return f.IsInteger ? RoundFloatHalfEven(v) : v;
}

// Numbers compare by value across kinds. As soon as one side is text, kind and text must both
// match, so the text "1" differs from the number 1 and counts as a change.
bool VariantsEqual(const TVariant& a, const TVariant& b) {
    double x, y;
    if (a.Kind() != TVariant::vkText && b.Kind() != TVariant::vkText && a.AsFloat(x) && b.AsFloat(y))
        return x == y;
    return a.Kind() == b.Kind() && a.AsText() == b.AsText();
}

} // namespace

// ---- value setters ----

float TuFader::KeptValue(float Avalue) const {
    // Rounding comes before clipping, so a fractional limit wins: for an integer fader with FMax
    // 2.5, 2.7 rounds to 3 and is kept as 2.5.
    const float v = Rounded(*this, Avalue);
    return EVT->MinMaxNoLimit ? v : ClipMaxFirst(v, EVT->FMin, EVT->FMax);
}

bool TuFader::StoreValue(float Avalue) {
    EVT->setLen(1);
    StoreSharedCell(*EVT, KeptValue(Avalue));
    // NotifyAndSurvive answers true without looking when there is no direct callback, so the
    // destroyed flag is read as well. After false, callers must not touch the fader.
    if (!NotifyAndSurvive() || IsDestroyed()) return false;
    RepaintIfVisible();
    return true;
}

void TuFader::AfterSet(float Avalue, bool doRecord) {
    // The pair receives the value as it was passed in and applies its own rounding and limits.
    // Comparing the first cells stops the echo between two faders that name each other once both
    // agree.
    if (TuFader* pair = LivePair(); pair && pair->EVT->Pvalue[0] != EVT->Pvalue[0]) {
        pair->SetValue(Avalue, doRecord);
        pair->uPaintIfChanged();
    }
    if (doRecord) {
        CheckFaderPosition();
        // Records what was stored, not what was asked for: a set to 12 with FMax 10 records 10.
        ProcessRecord(EVT->Pvalue[0], 0, 0);
    }
}

void TuFader::SetValue(float Avalue, bool doRecord) {
    TParameterEditScope edit(this);
    if (edit.Refused()) return;
    // An equal value skips the store and the report but still reaches AfterSet, so a pair that
    // differs is brought into line and doRecord still records. The raw value is compared: a fader
    // resting at its FMax of 10 stores and reports 10 again when set to 12.
    if (Avalue != EVT->Pvalue[0] && !StoreValue(Avalue)) return;
    AfterSet(Avalue, doRecord);
}

void TuFader::SetValueFadeStep(float Avalue) {
    TParameterEditScope edit(this);
    if (edit.Refused()) return;
    TEVT& e = *EVT;
    if (Avalue == e.Pvalue[0]) return;
    const float kept = KeptValue(Avalue);
    // An integer fader at 3 that is given 3.2 keeps 3 and stays silent. A longer list goes on,
    // because it still has to shrink to one element.
    if (e.Flen == 1 && kept == e.Pvalue[0]) return;
    // Nobody to tell (no report id), not shown and no pair: storing the value
    // is all that StoreValue and AfterSet would do, so the report, the
    // survival checks and the pair lookup are skipped.
    if (CallBackID == -1 && !PendingParam && !GetVisible()) {
        e.setLen(1);
        StoreSharedCell(e, kept);
        return;
    }
    if (StoreValue(Avalue)) AfterSet(Avalue, false);
}

void TuFader::ForceFloatValue(float Avalue) {
    EVT->setLen(1);
    StoreSharedCell(*EVT, KeptValue(Avalue));
    // Nothing follows the report, so no survival check is needed; a statement added after it would
    // need one.
    doCallBack1(0);
}

void TuFader::SetValueNoLimit(float Avalue) {
    TParameterEditScope edit(this);
    if (edit.Refused()) return;
    if (Avalue != EVT->Pvalue[0]) ForceFloatValueNoLimit(Avalue);
}

void TuFader::ForceFloatValueNoLimit(float Avalue) {
    EVT->setLen(1);
    StoreSharedCell(*EVT, Rounded(*this, Avalue));
    // The repaint flags are raised before the report, while the fader is certain to exist.
    NeedUpdate = LongBoolTrue;
    NeedFullRepaint = LongBoolTrue;
    doCallBack1(0);
}

void TuFader::SetValueNoCallBack(float Avalue) {
    TParameterEditScope edit(this);
    if (edit.Refused()) return;
    float v = Rounded(*this, Avalue);
    // The length is cut before the comparison, so a list collapses to one element even when its
    // first value already matches.
    EVT->setLen(1);
    if (v == EVT->Pvalue[0]) return;
    if (!EVT->MinMaxNoLimit) v = ClipMinFirst(v, EVT->FMin, EVT->FMax);
    StoreSharedCell(*EVT, v);
    NeedUpdate = LongBoolTrue;
    NeedFullRepaint = LongBoolTrue;
}

void TuFader::SetValueVariant(const TVariant& Avalue) {
    TParameterEditScope edit(this);
    if (edit.Refused()) return;
    if (!VariantsEqual(EVTToVariant(*EVT), Avalue)) {
        ForceFloatValueVariant(Avalue);
        // ForceFloatValueVariant reports without checking survival, so that is done here before
        // the repaint and the pair.
        if (!IsLive(this)) return;
        RepaintIfVisible();
    }
    double d;
    // The pair follows only a value that converts to a number; other variants stay with this
    // fader.
    if (TuFader* pair = LivePair(); pair && pair->EVT->Pvalue[0] != EVT->Pvalue[0] && Avalue.AsFloat(d)) {
        pair->SetValue(static_cast<float>(d), false);
        pair->uPaintIfChanged();
    }
}

void TuFader::ForceFloatValueVariant(const TVariant& Avalue) {
    VariantToEVT(*EVT, Avalue);
    doCallBack1(0);
}

void TuFader::SetColorValue(TAlphaColor Avalue, int32_t AIndex) {
    TParameterEditScope edit(this);
    if (edit.Refused()) return;
    if (AIndex < 0) {
        EVT->setLen(1);
        AIndex = 0;
    }
    const int32_t len = EVT->Flen;
    // The length test must come first: a null (-1) or empty (0) event has no cell to compare, and
    // a remainder by zero is undefined.
    if (len > 0 && EVT->RawCell(AIndex % len) == Avalue) return;
    NeedUpdate = LongBoolTrue;
    NeedFullRepaint = LongBoolTrue;
    // With two elements and AIndex 4 the event grows to five, so 4 % 5 addresses the new last
    // element.
    if (AIndex >= len) EVT->setLen(AIndex + 1);
    EVT->SetRawCell(AIndex % EVT->Flen, Avalue);
    if (!NotifyAndSurvive()) return;
    RepaintIfVisible();
}

// The cases are tried in order: change-only mode, MIDI, one element, null or empty, then longer
// lists. Each one compares first and returns by itself, and a fader freed by its report is not
// touched again.
void TuFader::SetEVTValue(TEVT* PEV) {
    TParameterEditScope edit(this);
    if (edit.Refused()) return;
    if (!PEV || !EVT) return;
    TEVT& own = *EVT;
    const int32_t n = PEV->Flen;
    // Lists with elements are accepted; an empty (0) or null (-1) event needs its own permission
    // flag.
    const bool lenAccepted = n > 0 || (n == 0 && AllowZeroLenAsInput) || (n == -1 && AllowNullEvtAsInput);
    const auto copyClipped = [&] {
        if (own.MinMaxNoLimit || n <= 0)
            PEV->copyto(own);
        else
            PEV->ClipEVTTo(own, own.FMin, own.FMax);
    };
    if (SetValueOnlyIfChanged) {
        // The input is compared with the last input, not with the stored event, which may be
        // clipped. With FMax 1, a repeated input of 2 is stored as 1 the first time and ignored
        // after that.
        if (!lenAccepted || PEV->Compare(*OldEVT)) return;
        copyClipped();
        if (!NotifyAndSurvive()) return;
        PEV->copyto(*OldEVT);
        NeedUpdate = LongBoolTrue;
        RepaintIfVisible();
        return;
    }
    if (own.FlowType.isType(MIDI)) {
        if (PEV->Compare(own)) return;
        // MIDI events are copied as they are; FMin and FMax do not apply to them.
        PEV->copyto(own);
        NeedUpdate = LongBoolTrue;
        if (!NotifyAndSurvive()) return;
        RepaintIfVisible();
        return;
    }
    if (n == 1) {
        // Cells are compared as bits, so a repeated NaN counts as unchanged, which a float
        // comparison would deny.
        if (own.Flen == 1 && own.RawCell(0) == PEV->RawCell(0)) return;
        if (own.MinMaxNoLimit) {
            own.setLen(1);
            own.SetRawCell(0, PEV->RawCell(0));
        } else {
            // std::clamp requires its lower bound not to exceed the upper one, so reversed limits
            // are put in order: FMin 10 and FMax 0 turn 12 into 10.
            const float lo = std::min(own.FMin, own.FMax), hi = std::max(own.FMin, own.FMax);
            const float v = std::clamp(PEV->Pvalue[0], lo, hi);
            // Compared again after clipping: with an upper limit of 10, an input of 12 followed by
            // 15 reports once.
            if (own.Flen == 1 && own.Pvalue[0] == v) return;
            own.setLen(1);
            own.Pvalue[0] = v;
        }
        NeedUpdate = LongBoolTrue;
        if (!NotifyAndSurvive()) return;
        RepaintIfVisible();
        return;
    }
    if (n < 1) {
        // Only the length can differ here, so a null event sent to a null fader changes nothing.
        if (!lenAccepted || own.Flen == n) return;
        own.setLen(n);
        if (!NotifyAndSurvive()) return;
        NeedUpdate = LongBoolTrue;
        NeedFullRepaint = LongBoolTrue;
        return;
    }
    if (PEV->Compare(own)) return;
    copyClipped();
    NeedUpdate = LongBoolTrue;
    if (!NotifyAndSurvive()) return;
    RepaintIfVisible();
}

void TuFader::SetTextValue(const std::string& Avalue) {
    TParameterEditScope edit(this);
    if (edit.Refused()) return;
    // Taken before any branch writes to EVT, because the report at the end depends on whether the
    // accepted text differs from it.
    OldValueText = EVT->GetText();
    const TFlowType ft = EVT->FlowType;
    if (ft == TIMECODE) {
        const double ms = ReadTimecodeText(Avalue);
        EVT->setLen(1);
        EVT->Pvalue[0] = static_cast<float>(ms);
        ValueText = EVT->ToText(1, "");
    } else if (ft.isType(ALL_DATA) || ft.isType(ALL_NUMBER) || ft.isType(GENERIC) || ft == ARRAY) {
        std::string accepted;
        ReadNumberListText(*EVT, Avalue, ValueNegativeByDefault != 0, accepted);
        ValueText = accepted;
        if (TuFader* pair = LivePair(); pair && pair->EVT->Pvalue[0] != EVT->Pvalue[0]) {
            pair->SetEVTValue(EVT);
            pair->uPaintIfChanged();
        }
    } else if (ft.isType(ALL_CARDINAL)) {
        uint32_t bits = 0;
        if (!ReadCardinalText(Avalue, bits)) {
            // Typed or received text never raises: the value stays as it was.
            TraceWarning("SetTextValue: \"" + Avalue + "\" is not a hexadecimal number (" + GetCaption() +
                         ")");
            return;
        }
        EVT->setLen(1);
        EVT->SetRawCell(0, bits);
        ValueText = Avalue;
    } else if (ft.isType(ALL_TEXT)) {
        // Line breaks become spaces, so the stored text and the displayed text are the same single
        // line.
        const std::string text = LineBreaksToSpaces(Avalue);
        EVT->SetText(text);
        ValueText = text;
    } else {
        ValueText = Avalue;
    }
    if (ValueText != OldValueText && !NotifyAndSurvive()) return;
    NeedUpdate = LongBoolTrue;
    if (IsLive(this)) RepaintIfVisible();
}

// ---- positions ----

float TuFader::EvtToFaderPosition(float Avalue) const {
    return ValueToFaderPosition(Avalue, EVT->FMin, EVT->FMax, LogScale);
}

float TuFader::FaderPositionToEvt(float Avalue) {
    const float v =
        FaderPositionToValue(Avalue, EVT->FMin, EVT->FMax, LogScale, IsInteger != 0, EVT->Pvalue[0]);
    EVT->Own();
    EVT->Pvalue[0] = v;
    return v;
}

// The pair follows the position, not the value. With linear ranges of 0..100 and 0..1, position
// 0.5 gives 50 here and 0.5 there.
void TuFader::SetFaderPosition(float Avalue, bool doRecord) {
    if (Avalue != FFaderPosition) ForceFaderPosition(Avalue);
    // ForceFaderPosition ends with a report that may have freed the fader.
    if (!IsLive(this)) return;
    if (TuFader* pair = LivePair(); pair && pair->FFaderPosition != FFaderPosition) {
        pair->SetFaderPosition(Avalue, doRecord);
        pair->uPaintIfChanged();
    }
    if (doRecord && EVT) ProcessRecord(EVT->Pvalue[0], 0, 0);
}

void TuFader::ForceFaderPosition(float Avalue) {
    // Dragged or placed by a hand: the store and the recompute it starts land
    // between two blocks of the module's patch, as every value setter's do.
    TParameterEditScope edit(this);
    if (edit.Refused()) return;
    ForceFaderPositionNoCallBack(Avalue);
    // The repaint is requested before the report, after which the fader may be gone.
    RepaintIfVisible();
    doCallBack1(0);
}

void TuFader::SetFaderPositionNoCallBack(float Avalue) {
    if (Avalue != FFaderPosition) ForceFaderPositionNoCallBack(Avalue);
}

void TuFader::ForceFaderPositionNoCallBack(float Avalue) {
    TParameterEditScope edit(this);
    if (edit.Refused()) return;
    const float p = std::clamp(Avalue, 0.0f, 1.0f);
    FFaderPosition = p;
    // A null or empty event must get its one element before FaderPositionToEvt writes to the first
    // cell. A longer list is cut to that element.
    EVT->setLen(1);
    FaderPositionToEvt(p);
    NeedUpdate = LongBoolTrue;
    NeedFullRepaint = LongBoolTrue;
}

// ---- symbol, cluster, recording, fonts ----

std::string TuFader::GetSymbol() const {
    // The function gets the current first element, so the symbol can change with the value;
    // FSymbol is then ignored.
    if (DefferedGetSymbol) return DefferedGetSymbol(EVT->Pvalue[0]);
    return FSymbol;
}

void TuFader::SetSymbol(const std::string& S) {
    FSymbol = S;
    // The symbol's text takes part in the layout, so the sizes are worked out again.
    NeedCalcSizes = true;
}

void TuFader::updateCluster() {
    if (HasRemoteLine()) {
        TRemoteLine& r = EditRemoteLine();
        // Names are put into one form before they are registered, so "mix" and "MIX" lead to the
        // same cluster.
        r.ClusterName = TrimControls(UpperCaseASCII(r.ClusterName));
    }
    // Called with or without a remote line, because the service also removes the control's old
    // entries.
    if (auto& update = StandardControlServices().UpdateClusters) update(RemoteLine().ClusterName, this);
}

// With a floating-panel coordinate set, the three numbers go to the inherited handler. Otherwise X
// is the value, set without recording so that playback does not record itself.
void TuFader::SetRecordedValue(float X, float Y, float Z) {
    if (FloatingPanelX || FloatingPanelY)
        TuParameter::SetRecordedValue(X, Y, Z);
    else
        SetValue(X, false);
}

void TuFader::EditColor() {
    if (!ColorDialogEnabled) return;
    if (auto& edit = StandardControlServices().EditColor)
        edit(this, useSmallPalette != 0, SmallPaletteSaturation);
    RepaintIfVisible();
}

void TuFader::SetValueFontIndex() {
    const TStringList* fonts = TarvoFontList();
    const int32_t count = fonts ? static_cast<int32_t>(fonts->size()) : 0;
    // The list's last entry is never chosen.
    if (ValueFontIndex >= 1 && ValueFontIndex <= count - 2)
        ValueFontName = (*fonts)[ValueFontIndex];
    else
        ValueFontName = TarvoSettings.DefaultFontName;
}

TFontStyles TuFader::GetValueFontStyle() const {
    // Bold with underline gives 1 | 4 = 5.
    return (ValueFontBold ? 1u : 0u) | (ValueFontItalic ? 2u : 0u) | (ValueFontUnderline ? 4u : 0u);
}

void TuFader::CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) {
    TuParameter::CallBack(Sender, Msg, WParam, LParam);
    if (WParam == idFaderProcessClick) {
        // A click is dropped when the fader has no visual or the service entry is empty.
        if (ControlVisual())
            if (auto& click = StandardControlServices().ProcessClick) click(this);
    } else if (WParam == idValueFontChanged) {
        SetValueFontIndex();
    }
}

void TuFader::EditSettingsCallBackProc() {
    // Raised first, so that the inherited step already finds the fader marked for an update.
    NeedUpdate = LongBoolTrue;
    TuParameter::EditSettingsCallBackProc();
}

} // namespace tarvo
