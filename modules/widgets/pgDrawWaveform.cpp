// The waveform display modules.
#include "modules/widgets/pgDrawWaveform.h"

#include <algorithm>
#include <cmath>

#include "controls/standard/uButton.h"
#include "controls/standard/uFader.h"
#include "core/base/uMaths.h"
#include "core/ini/uMemIniFile.h"
#include "core/model/uColors.h"
#include "core/model/uEVT.h"
#include "core/model/uGlobals.h"
#include "core/model/uMix.h"
#include "engine/modules/uModuleEditGuard.h"
#include "modules/controls/pgControlInlets.h"
#include "modules/panels/papgDrawOscilloscope.h"
#include "modules/widgets/pgWidgetThreads.h"

namespace tarvo {

namespace {

// Tags of the inlets and outlets, which are also their callback ids.
enum : intptr_t {
    tagWaveform = 1,
    tagWaveform2 = 2,
    tagPos = 3,
    tagStartPos = 4,
    tagEndPos = 5,
    tagNumMarkers = 9,
    tagMarkers = 10,
    tagInsertMarker = 11,
    tagGotoMarker = 12
};

// The box starts empty and has no value limits. AOut chooses the direction: false makes a pure
// inlet such as "waveform", true also gives it an outlet, as "markers" needs.
TuFader* ArrayInlet(TuModule& M, const char* Capt, bool AOut, intptr_t AId, TInletReport AReport) {
    TuFader* f = TuFader::CreateArrayValue(&M, Capt, 2.0f, 0, "", "%g");
    f->EVT->MinMaxNoLimit = LongBoolTrue;
    f->AllowZeroLenAsInput = LongBoolTrue;
    f->EVT->setLen(0);
    RegisterSettingInlet(M, f, AOut, AId, AReport);
    M.SetTerm(f, true, AOut, true);
    return f;
}

// The start value is set without a callback and also becomes the default. AIn false makes an
// outlet that reports nothing back, which is how "pos request" is built.
TuFader* PositionBox(TuModule& M, const char* Capt, float ARange, float AValue, bool AIn, intptr_t AId) {
    TuFader* f = TuFader::CreateFloatValue(&M, Capt, 2.0f, 0, "", "%.4f");
    f->SetMinMax(0, ARange);
    f->SetValueNoCallBack(AValue);
    f->DefaultValue = AValue;
    RegisterSettingInlet(M, f, true, AId, AIn ? TInletReport::Direct : TInletReport::None);
    M.SetTerm(f, AIn, true, true);
    return f;
}

// The upper limit is MaxMarkers for both users. AMin is 0 for the marker count and -1 for "goto
// markers", where -1 stands for no marker because index 0 is the first one.
TuFader* CountBox(TuModule& M, const char* Capt, float AMin, float AValue, bool AOut, intptr_t AId,
                  TInletReport AReport) {
    TuFader* f = TuFader::CreateIntValue(&M, Capt, 2.0f, 0, "");
    f->SetMinMax(AMin, float(TpgPanel_Wave_Display_Legacy::MaxMarkers));
    f->LogScale = lsLog;
    f->SetValueNoCallBack(AValue);
    f->DefaultValue = AValue;
    RegisterSettingInlet(M, f, AOut, AId, AReport);
    M.SetTerm(f, true, AOut, true);
    return f;
}

} // namespace

TpgPanel_Wave_Display_Legacy::TpgPanel_Wave_Display_Legacy(TuComponent* AOwner, float L, float T,
                                                           int32_t QIdx1, int32_t QIdx2,
                                                           bool AIsAbstractModule)
    : TuModuleWithCtrl(AOwner, L, T, QIdx1, QIdx2, AIsAbstractModule) {}

// Defined here, where uEVT.h is included: the header only forward-declares TEVT, and the
// unique_ptr members need the complete type to delete their buffers.
TpgPanel_Wave_Display_Legacy::~TpgPanel_Wave_Display_Legacy() = default;

// Null while panCtrl is unset or holds another kind of panel, so callers test the result before
// using it.
TuOscilloscopePanel* TpgPanel_Wave_Display_Legacy::Display() const {
    return dynamic_cast<TuOscilloscopePanel*>(panCtrl);
}

// ---- Construction ----

void TpgPanel_Wave_Display_Legacy::CreateControls() {
    // Must be set before the shared construction, which takes the limits and default values of the
    // position boxes from rangeValue.
    rangeValue = 100;
    CreateWaveDisplayControls();
}

void TpgPanel_Wave_Display::CreateControls() {
    rangeValue = 1;
    CreateWaveDisplayControls();
}

// Shared by both modules; the one difference between them is the rangeValue set beforehand. The
// panel is made after the inlets, so a callback that arrives earlier finds Display() null and goes
// to the base class.
void TpgPanel_Wave_Display_Legacy::CreateWaveDisplayControls() {
    FModuleBackColor = Palette(clInterfaceDesignModuleColor);
    HasRandomizeOption = LongBoolTrue;
    CanRandomize = 0;
    HasResetOption = LongBoolTrue;
    CanReset = 0;
    HasFadePresetOptions = FadePresets = LongBoolTrue;

    CreateControlLocation();
    waveform1 = ArrayInlet(*this, "waveform", false, tagWaveform, TInletReport::Direct);
    waveform2 = ArrayInlet(*this, "waveform2", false, tagWaveform2, TInletReport::Direct);
    Pos = PositionBox(*this, "pos", rangeValue, 0, true, tagPos);
    Pos->SetSymbol("%");
    StartPos = PositionBox(*this, "start pos", rangeValue, 0, true, tagStartPos);
    EndPos = PositionBox(*this, "end pos", rangeValue, rangeValue, true, tagEndPos);
    // The id is not one of the tags because this box is registered without a report; CallBack has
    // no case for it.
    PosRequest = PositionBox(*this, "pos request", rangeValue, 0, false, 6);
    // Empty means no request. Process keeps to the same convention: length 0 for nothing, length 1
    // for a position.
    PosRequest->EVT->setLen(0);
    PosRequest->AllowZeroLenAsInput = LongBoolTrue;
    Couleur = AddColorInlet(*this, "color", idColor);
    CreatePanCtrlCaption("");
    nbMarkers = CountBox(*this, "num of markers", 0, 0, true, tagNumMarkers, TInletReport::Posted);
    MarkersArray = ArrayInlet(*this, "markers", true, tagMarkers, TInletReport::Posted);
    MarkersArray->DontNeedSave = LongBoolTrue;
    InsertMarker = AddButtonInlet(*this, "insert marker", tagInsertMarker, TInletReport::Direct);
    SetTerm(InsertMarker, true, false, true);
    gotoMarker = CountBox(*this, "goto markers", -1, -1, false, tagGotoMarker, TInletReport::Direct);
    gotoMarker->SetValueOnlyIfChanged = LongBoolTrue;
    CreateEndListControls(false, true);

    TuModuleOwner* owner = Patch();
    const float L = owner ? owner->GetControlPanelBestXPos() : 2.0f;
    const float T = owner ? owner->GetControlPanelBestYPos() : 2.0f;
    auto* p = new TuOscilloscopePanel(this, L, T, 160, 77, 2);
    p->FModuleParent = this;
    panCtrl = p;
    p->IsWaveDisplay = p->AllowMarkers = LongBoolTrue;
    p->ShowLoop = p->CanShowLoop = LongBoolTrue;
    p->SetQuickColor(Palette(clAudioFlow));
    // -1: no request; a click at the very left edge requests 0.
    p->RequestCursorPos = -1;
    p->SetVisible(true);

    // Work buffers for the reduced copies made by FillChannel, one per channel. FillWaveforms
    // dereferences both, so they have to exist before a fill runs.
    WaveFormResized1 = std::make_unique<TEVT>(this, 1);
    WaveFormResized2 = std::make_unique<TEVT>(this, 1);
}

// Clears the member that points to a control being dropped, so that the null tests in the
// callbacks see it as absent instead of using a stale pointer.
void TpgPanel_Wave_Display_Legacy::ForgetControl(const TuFader* AControl) {
    TuModuleWithCtrl::ForgetControl(AControl);
    for (TuFader** f : {&waveform1, &Pos, &PosRequest, &StartPos, &EndPos, &nbMarkers, &MarkersArray,
                        &gotoMarker, &Couleur, &waveform2})
        if (*f == AControl) *f = nullptr;
    if (InsertMarker == AControl) InsertMarker = nullptr;
}

// ---- Callbacks ----

void TpgPanel_Wave_Display_Legacy::CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam,
                                            intptr_t LParam) {
    TuOscilloscopePanel* p = Display();
    // A non-zero LParam is left to the base class, as is everything that arrives while there is no
    // display or the module is being destroyed.
    if (IsDestroyed() || !p || LParam != 0) {
        TuModuleWithCtrl::CallBack(Sender, Msg, WParam, LParam);
        return;
    }
    switch (WParam) {
    case tagWaveform:
    case tagWaveform2:
    case idOscilloscopeFill:
        // The display's rings have one writer: the main thread.
        if (HandOverToMainThread(this, Msg, tagWaveform)) return;
        FillWaveforms();
        break;
    case tagPos:
        // Module units become display units here: 25 in the legacy module and 0.25 in its
        // successor both put the cursor at 0.25.
        if (Pos) p->setCursorPos(Pos->EVT->GetValue() / rangeValue, false);
        break;
    case tagStartPos:
    case tagEndPos:
        ApplySelection();
        break;
    case tagNumMarkers:
        // Fractions are cut, not rounded: 7.9 sets 7 markers.
        if (nbMarkers) p->SetNumMarkers(int32_t(std::trunc(nbMarkers->EVT->GetValue())));
        break;
    case tagMarkers:
        ApplyMarkersArray();
        // The count the display holds: an array past 512 sets 512 markers,
        // an empty one leaves the markers as they were.
        if (nbMarkers) nbMarkers->SetValueNoCallBack(float(p->LengthMarkers));
        break;
    case tagInsertMarker:
        p->InsertNewMarkerAtCursorPos();
        break;
    case tagGotoMarker:
        GotoMarker();
        break;
    case idColor:
        if (HandOverToMainThread(this, Msg, WParam)) return;
        // Colour changes are skipped while settings are being loaded or saved.
        if (!TarvoSettings.LoadingOrSaving && Couleur) {
            p->SetQuickColor(Couleur->EVT->GetColorValue());
            p->uFullPaint();
        }
        break;
    case idModulePanelChanged:
        ReadPanelState();
        break;
    default:
        TuModuleWithCtrl::CallBack(Sender, Msg, WParam, LParam);
        break;
    }
}

// Queues one waveform into its ring, first reduced when it has more than two samples per pixel. A
// null inlet or an empty array queues nothing, which leaves the channel blank because
// FillWaveforms has already reset its count.
void TpgPanel_Wave_Display_Legacy::FillChannel(int32_t ACh, TuFader* AWave, TEVT& AResized) {
    TuOscilloscopePanel* p = Display();
    if (!p || !AWave) return;
    TModuleEditGuard g(this);
    const TEVT& e = *AWave->EVT;
    const int32_t n = std::max(0, e.Flen);
    const int32_t w = int32_t(p->GetWidth());
    const TEVT* src = &e;
    // With a panel 160 wide the limit is 320 samples: a waveform of 48000 is resampled by 320 /
    // 48000, about 0.0067, while one of 300 is drawn as it is. The test for width 0 prevents a
    // ratio of 0.
    if (w != 0 && n > 2 * w) {
        ResampleEVT(e, AResized, 2, float(2 * w) / float(n));
        src = &AResized;
    }
    const int32_t count = std::max(0, src->Flen);
    // A ring too small for the waveform grows first (this thread is its only writer).
    if (TScopeBuffer* b = p->Buffer(ACh); b && count > b->Size()) {
        p->SetBuffersSize(ACh, count);
        p->ApplyBuffersSize();
        p->FreeRetiredBuffers();
    }
    for (int32_t i = 0; i < count; ++i)
        p->QueueBuffer(ACh, src->Pvalue[i], -1, 1);
}

void TpgPanel_Wave_Display_Legacy::FillWaveforms() {
    TuOscilloscopePanel* p = Display();
    if (!p) return;
    // Both counts go back to 0 before anything is queued, so the new samples replace the old
    // drawing instead of following it.
    p->SetQueueCount(1, 0);
    p->SetQueueCount(2, 0);
    FillChannel(1, waveform1, *WaveFormResized1);
    FillChannel(2, waveform2, *WaveFormResized2);
    p->uFullPaint();
}

// Start and end may arrive in either order: 80 and 30 in the legacy module select 0.3 to 0.8.
// Values outside the range are clamped to the display's 0..1, and the inlets themselves keep what
// they were given.
void TpgPanel_Wave_Display_Legacy::ApplySelection() {
    TuOscilloscopePanel* p = Display();
    if (!p || !StartPos || !EndPos) return;
    const float a = StartPos->EVT->GetValue(), b = EndPos->EVT->GetValue();
    const float s = std::clamp(std::min(a, b) / rangeValue, 0.0f, 1.0f);
    const float e = std::clamp(std::max(a, b) / rangeValue, 0.0f, 1.0f);
    // The display keeps its start below its end: move the end first when the
    // new start passes the old end.
    if (s < p->EndPos) {
        // Going from 0.2..0.4 to 0.1..0.15, the start has to move first, since an end of 0.15
        // would lie below the old start of 0.2.
        p->setStartPos(s, false, true);
        p->setEndPos(e, false, true);
    } else {
        p->setEndPos(e, false, true);
        p->setStartPos(s, false, true);
    }
    p->uFullPaint();
}

// Copies the "markers" array to the display, converted to 0..1. An empty array changes nothing, so
// it cannot be used to delete markers; "num of markers" set to 0 does that.
void TpgPanel_Wave_Display_Legacy::ApplyMarkersArray() {
    TuOscilloscopePanel* p = Display();
    if (!p || !MarkersArray) return;
    TModuleEditGuard g(this);
    const TEVT& e = *MarkersArray->EVT;
    int32_t n = e.Flen;
    if (n <= 0) return;
    n = std::min(n, MaxMarkers);
    // Set without a callback, because the count is applied directly on the next line.
    if (nbMarkers) nbMarkers->SetValueNoCallBack(float(n));
    p->SetNumMarkers(n);
    for (int32_t i = 0; i < n; ++i)
        p->SetMarkerPos(i, e.Pvalue[i] / rangeValue, false);
    // Sorted only after the loop: until then marker i has to stay the one that belongs to array
    // element i.
    p->SortMarkers();
}

// Turns a marker index into a cursor request that the next Process sends. Indices outside the
// current markers, including the resting value -1, are ignored. With a marker at 0.25, the legacy
// module requests 25.
void TpgPanel_Wave_Display_Legacy::GotoMarker() {
    TuOscilloscopePanel* p = Display();
    if (!p || !gotoMarker) return;
    const int32_t i = int32_t(std::trunc(gotoMarker->EVT->GetValue()));
    if (i >= 0 && i < p->LengthMarkers && size_t(i) < p->Markers.size())
        RequestCursorPos.store(rangeValue * p->Markers[size_t(i)], std::memory_order_relaxed);
}

// The way back from the mouse to the data flow: selection, cursor request and markers are read
// from the panel and converted to module units for the outlets.
void TpgPanel_Wave_Display_Legacy::ReadPanelState() {
    TuOscilloscopePanel* p = Display();
    if (!p) return;
    StartPos->SetValue(rangeValue * p->StartPos, false);
    EndPos->SetValue(rangeValue * p->EndPos, false);
    if (p->RequestCursorPos >= 0)
        RequestCursorPos.store(rangeValue * p->RequestCursorPos, std::memory_order_relaxed);
    // Taken once, so a later change of the panel, such as a moved marker, does not send the old
    // click again.
    p->RequestCursorPos = -1;
    {
        TModuleEditGuard g(this);
        TEVT& m = *MarkersArray->EVT;
        // The array takes the display's exact count, so removing the last marker leaves an empty
        // array on the outlet.
        m.setLen(p->LengthMarkers);
        for (int32_t i = 0; i < p->LengthMarkers; ++i)
            m.Pvalue[i] = p->Markers[size_t(i)] * rangeValue;
        // The values were written straight into the array, so the change is flagged by hand.
        MarkersArray->NeedUpdate = LongBoolTrue;
    }
    nbMarkers->SetValueNoCallBack(float(p->LengthMarkers));
}

// ---- Block step ----

void TpgPanel_Wave_Display_Legacy::Process() {
    // Reading and clearing are one atomic step, so a request stored by another thread at that
    // moment is either sent now or kept for the next block. If two arrive within one block, the
    // later one wins. Relaxed order is enough because the float is the whole message.
    const float r = RequestCursorPos.exchange(-1, std::memory_order_relaxed);
    TEVT& e = *PosRequest->EVT;
    // 0 is a real request, the left edge, so only negative values count as none. The outlet holds
    // a position for one block and is emptied in the next unless a new request came in.
    if (r >= 0) {
        e.setLen(1);
        e.Pvalue[0] = r;
    } else {
        e.setLen(0);
    }
    PosRequest->NeedUpdate = LongBoolTrue;
}

// ---- Randomize, reset, saving, presets ----

void TpgPanel_Wave_Display_Legacy::Randomize() {
    // The end is drawn from what remains to the right of the start, so it does not fall below it:
    // r1 = 0.4 and r2 = 0.5 give 0.4 + 0.5 * 0.6 = 0.7, or 40 and 70 in the legacy module.
    const float r1 = RandomFloat(), r2 = RandomFloat();
    StartPos->SetValue(r1 * rangeValue, true);
    EndPos->SetValue((r1 + r2 * (1 - r1)) * rangeValue, true);
}

// Selects the whole waveform again; markers and cursor are not touched.
void TpgPanel_Wave_Display_Legacy::doReset() {
    StartPos->SetValue(0, true);
    EndPos->SetValue(rangeValue, true);
}

void TpgPanel_Wave_Display_Legacy::LoadData(TuMemIniFile& AIniFile, const std::string& nam) {
    TuModuleWithCtrl::LoadData(AIniFile, nam);
    // The array is applied after the base class has loaded the controls; if it is empty, the
    // display's markers stay as they are.
    ApplyMarkersArray();
}

void TpgPanel_Wave_Display_Legacy::SavePreset(TuMemIniFile& AIniFile, const std::string& context,
                                              int32_t AScope) {
    TuModuleWithCtrl::SavePreset(AIniFile, context, AScope);
    TuOscilloscopePanel* p = Display();
    if (!p) return;
    // LoadPreset builds the same section name from the context and the panel's preset id; the two
    // must stay in step or stored selections and markers are no longer found.
    const std::string section = context + p->PresetUIDStr;
    {
        TModuleEditGuard g(this);
        StartPos->SaveDataPreset(AIniFile, section);
        EndPos->SaveDataPreset(AIniFile, section);
    }
    p->SaveMarkers(AIniFile, section);
}

void TpgPanel_Wave_Display_Legacy::LoadPreset(TuMemIniFile& AIniFile, const std::string& context,
                                              float AFadeTime, int32_t AScope, int32_t AShape) {
    TuModuleWithCtrl::LoadPreset(AIniFile, context, AFadeTime, AScope, AShape);
    TuOscilloscopePanel* p = Display();
    if (!p) return;
    const std::string section = context + p->PresetUIDStr;
    StartPos->LoadDataFade(AIniFile, section, AFadeTime, AShape, FadePresets);
    EndPos->LoadDataFade(AIniFile, section, AFadeTime, AShape, FadePresets);
    // Markers take no fade time: they are recalled at once, while start and end can glide to their
    // new places.
    p->LoadMarkers(AIniFile, section);
}

// After the panel's settings were edited, its header colour is copied into the "color" inlet so
// that both agree, and a new fill is requested.
void TpgPanel_Wave_Display_Legacy::EditSettingsCallBackProcModule() {
    TuModuleWithCtrl::EditSettingsCallBackProcModule();
    TuOscilloscopePanel* p = Display();
    if (!p) return;
    if (Couleur) Couleur->SetColorValue(p->GetHeaderColor(), -1);
    p->RequestFill();
}

} // namespace tarvo
