/*
 * Feeds incoming values to display panels that the modules create and then find again through
 * Panel(), which may return null. In the two trace scopes, controls change settings through
 * CallBack, UpdateQueueSize turns the duration into a ring size, and Process picks that size up,
 * queues values and asks for a repaint. The audio scope reuses the data scope's controls and
 * sizing but replaces its Process, adding a triggered capture. The XY scope stands apart: it
 * converts value pairs to pixel positions in a list it shares with its panel under the panel's
 * lock.
 */
#include "modules/audio/pgDrawOscilloscope.h"

#include <algorithm>
#include <cmath>

#include "controls/standard/uListbox.h"
#include "controls/standard/uSwitch.h"
#include "core/model/uColors.h"
#include "core/model/uFlowTypes.h"
#include "core/model/uGlobals.h"
#include "core/model/uLockers.h"
#include "engine/modules/uModuleOwner.h"

namespace tarvo {

namespace {
constexpr int32_t PanelWidth = 160, PanelHeight = 77;
// The longest "duration", in seconds: the audio scope's capture holds as much.
constexpr double LongestDurationS = 10;

// Where a new panel goes on the patch's control panel.
void BestPosition(TuModule& M, float& L, float& T) {
    // These values stand only when the module has no patch to ask for a free place.
    L = 2;
    T = 0;
    if (TuModuleOwner* p = M.Patch()) {
        L = p->GetControlPanelBestXPos();
        T = p->GetControlPanelBestYPos();
    }
}
} // namespace

// ---- TpgPanel_Oscilloscope_Data ----

void TpgPanel_Oscilloscope_Data::onQuery() {
    SetCaption("Oscilloscope");
    QueryLabel1 = "number of inputs";
    QueryMinValue1 = 1;
    QueryMaxValue1 = OscilloscopeMaxBuffers;
    QueryDefaultValue1 = 2;
}

void TpgPanel_Oscilloscope_Data::CreateControls() {
    SetBackColor(Palette(clInterfaceDesignModuleColor));
    SavedInPreset = HasSaveInPresetOptions = 0;
    // A negative QueryIdx1 counts as no answer and gives 2 inputs; other values are forced into
    // the range the arrays can hold, so 0 gives 1. The count must be settled before
    // CreateDataControls, which sizes the inlets, the colours and the panel by it.
    nbInputs = std::clamp(QueryIdx1 < 0 ? 2 : QueryIdx1, 1, OscilloscopeMaxBuffers);
    CreateDataControls();
}

// Looks the panel up afresh on every call, so a panel that is no longer live comes back as null
// instead of a stale pointer. Callers test the result before using it.
TuOscilloscopePanel* TpgPanel_Oscilloscope_Data::Panel() const {
    return IsLive(panCtrl) ? dynamic_cast<TuOscilloscopePanel*>(panCtrl) : nullptr;
}

// Shared by the data and audio scopes; nbInputs must be set first. UpdateQueueSize is virtual, so
// for the audio scope its override already runs from here, before ScaleY and DisplayMode exist.
// That override must therefore not touch them.
void TpgPanel_Oscilloscope_Data::CreateDataControls() {
    CreateControlLocation();
    for (int32_t i = 0; i < nbInputs; ++i) {
        TuFader* f = TuFader::CreateFloatValue(this, "value " + std::to_string(i + 1), 0, 0, "", "%g");
        registerControlNoCallBack(f, true, false, true);
        f->EVT->MinMaxNoLimit = LongBoolTrue;
        f->DontNeedSave = LongBoolTrue;
        f->AllowZeroLenAsInput = LongBoolTrue;
        // With a length of -1, the loop in Process runs zero times for this inlet, so an input
        // that has received nothing adds nothing to its trace.
        f->EVT->setLen(-1);
        Input[size_t(i)] = f;
    }
    auto value = [this](const char* Capt, float V, intptr_t Id) {
        TuFader* f = TuFader::CreateFloatValue(this, Capt, 0, 0, "", "%g");
        registerControl(f, true, true, false);
        f->EVT->MinMaxNoLimit = LongBoolTrue;
        f->SetValue(V, false);
        f->CallBackID = Id;
        return f;
    };
    MinVal = value("min", -1, idMin);
    SetSeparator(MinVal, true, "");
    MaxVal = value("max", 1, idMax);
    Duration = TuFader::CreateIntSlider(this, "duration", 0, 0, "ms");
    registerControl(Duration, true, false, false);
    Duration->SetMinMax(300, 10000);
    Duration->LogScale = lsLog;
    Duration->SetValue(1000, false);
    Duration->DefaultValue = 1000;
    Duration->CallBackID = idDuration;
    CreatePanCtrlCaption("Oscilloscope");
    Couleur = TuFader::CreateColorFader(this, "color", 0, 0);
    registerControl(Couleur, true, false, false);
    Couleur->EVT->SetColorValue(TFlowType(AUDIO).getFlowColor());
    // One colour per trace: element i belongs to input i and is copied to the panel's
    // PixelColor[i] by the idColor case.
    Couleur->EVT->setLen(nbInputs);
    Couleur->CallBackID = idColor;
    AutoScale = TuSwitch::CreateRightLed(this, "auto scale", 0, 0);
    registerControlNoCallBack(AutoScale, true, false, false);
    AutoScale->SetValue(0, false);
    AutoScale->DefaultValue = 0;
    CreateEndListControls(false, true);

    float L, T;
    BestPosition(*this, L, T);
    auto* p = new TuOscilloscopePanel(this, L, T, PanelWidth, PanelHeight, nbInputs);
    p->FModuleParent = this;
    p->ShowCursor = 0;
    p->SetToolBarSet(TToolBarSet{});
    p->ShowGrid = LongBoolTrue;
    p->SetQuickColor(Palette(clDataFlow));
    p->CanRecord = 0;
    p->SetVisible(true);
    // Must be assigned before UpdateQueueSize, which reaches the panel through Panel() and would
    // otherwise leave its rings unsized.
    panCtrl = p;
    UpdateQueueSize();
}

// Converts the duration in milliseconds to a number of blocks: 1000 ms at 48000 Hz with blocks of
// 64 gives 48000 / 64 = 750 entries. The block size is raised to at least 1 so that the division
// is always defined.
void TpgPanel_Oscilloscope_Data::UpdateQueueSize() {
    const double bloc = std::max(1, int32_t(TarvoSettings.BLOC));
    const double q =
        std::nearbyint(double(Duration->EVT->GetValue()) * double(TarvoSettings.SampleRate) / 1000.0 / bloc);
    // Clamped while still a double, because converting a value beyond the int32_t range is
    // undefined. Relaxed order is enough, as no other data is published through this number.
    QueueSize.store(int32_t(std::clamp(q, 0.0, 1e9)), std::memory_order_relaxed);
    // The panel numbers its buffers from 1, while Input and PixelColor count from 0. A duration
    // that rounds to 0 blocks still asks for a ring of one entry.
    if (TuOscilloscopePanel* p = Panel())
        for (int32_t i = 1; i <= nbInputs; ++i)
            p->SetBuffersSize(i, std::max(1, GetQueueSize()), BufferRoom());
}

void TpgPanel_Oscilloscope_Data::SetBlocSize(int32_t ASize) {
    TuModuleWithCtrl::SetBlocSize(ASize);
    // Duration is null until CreateDataControls has made it, so a block size arriving earlier is
    // ignored here; creation ends with its own UpdateQueueSize.
    if (Duration) UpdateQueueSize();
}

void TpgPanel_Oscilloscope_Data::SetSamplerate(double ASampleRate) {
    TuModuleWithCtrl::SetSamplerate(ASampleRate);
    if (Duration) UpdateQueueSize();
}

void TpgPanel_Oscilloscope_Data::CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam,
                                          intptr_t LParam) {
    TuOscilloscopePanel* p = Panel();
    switch (WParam) {
    case idMin:
        // The edited bound gives way, not the other one: with max at 1, typing 3 as min leaves min
        // at 1. Equal bounds are allowed. The value is stored without a callback so that the
        // correction does not re-enter this case.
        MinVal->SetValueNoCallBack(std::min(MinVal->EVT->GetValue(), MaxVal->EVT->GetValue()));
        if (p) p->uFullPaint();
        return;
    case idMax:
        MaxVal->SetValueNoCallBack(std::max(MinVal->EVT->GetValue(), MaxVal->EVT->GetValue()));
        if (p) p->uFullPaint();
        return;
    case idDuration:
        UpdateQueueSize();
        return;
    case idColor:
        // Colours are not pushed to the panel while a patch is being loaded or saved.
        if (TarvoSettings.LoadingOrSaving.IsOn() || !p) return;
        for (int32_t i = 0; i < nbInputs; ++i)
            p->PixelColor[size_t(i)] = Couleur->EVT->GetColorArrayValue(i);
        p->uFullPaint();
        return;
    default:
        TuModuleWithCtrl::CallBack(Sender, Msg, WParam, LParam);
    }
}

// The reverse of the idColor case: after a settings edit the panel's colours are the current ones,
// so they are copied back to keep the "color" control in step.
void TpgPanel_Oscilloscope_Data::EditSettingsCallBackProcModule() {
    TuModuleWithCtrl::EditSettingsCallBackProcModule();
    if (TuOscilloscopePanel* p = Panel())
        for (int32_t i = 0; i < nbInputs; ++i)
            Couleur->EVT->SetColorArrayValue(i, p->PixelColor[size_t(i)]);
}

void TpgPanel_Oscilloscope_Data::Process() {
    TuOscilloscopePanel* p = Panel();
    if (!p) return;
    // Done before the visibility test, so that a hidden panel still takes over a ring built for a
    // new size.
    p->ApplyBuffersSize();
    if (!p->GetVisible()) return;
    const int32_t v = audiorate ? int32_t(TarvoSettings.BLOC) : 1;
    const bool autoScale = AutoScale->IsOn();
    const int32_t qs = GetQueueSize();
    bool queued = false;
    for (int32_t i = 0; i < nbInputs; ++i) {
        const TEVT& e = *Input[size_t(i)]->EVT;
        const int32_t m = std::min(e.Flen, v);
        for (int32_t j = 0; j < m; ++j) {
            CurVal = e.Pvalue[j];
            // References, not copies: a bound widened by one sample applies at once to the
            // following samples and inputs, since all traces share one range. With bounds -1 and
            // 1, a value of 3 moves max to 3 before it is queued. Nothing here narrows the range
            // again.
            float& lo = MinVal->EVT->Pvalue[0];
            float& hi = MaxVal->EVT->Pvalue[0];
            if (autoScale) {
                // Written straight into the values: the outlets show the widened range.
                if (lo > CurVal) lo = CurVal, MinVal->NeedUpdate = LongBoolTrue;
                if (CurVal > hi) hi = CurVal, MaxVal->NeedUpdate = LongBoolTrue;
            }
            p->QueueBuffer(i + 1, CurVal, lo, hi);
            p->CapQueueCount(i + 1, qs);
            queued = true;
        }
    }
    if (queued && needCptRefresh()) p->uFullPaint();
}

// ---- TpgPanel_Oscilloscope_Audio ----

void TpgPanel_Oscilloscope_Audio::CreateControls() {
    SetBackColor(Palette(clAudioModuleColor));
    SavedInPreset = HasSaveInPresetOptions = 0;
    audiorate = true;
    // Set directly, because onQuery is empty in this class and no input count is asked for. The
    // base CreateControls is bypassed, as it would derive the count from QueryIdx1.
    nbInputs = 1;
    CreateDataControls();
    TuFader* in = Input[0];
    in->EVT->FlowType = AUDIO;
    in->SetSymbol("dB");
    in->FormatString = "%.1f";
    in->SetCaption("in");
    // The cast gives the braced list a single element type. These three controls are hidden
    // because this scope always queues against -1 and 1 and uses "scale" as its gain.
    for (TuFader* f : {MinVal, MaxVal, static_cast<TuFader*>(AutoScale)}) {
        SetTerm(f, false, false, false);
        SetLocation(f, IsInvisible);
    }
    MinVal->SetValueNoCallBack(-1);
    MaxVal->SetValueNoCallBack(1);
    ScaleY = TuFader::CreateFloatSlider(this, "scale", 0, 0, "", "%.2f");
    registerControlNoCallBack(ScaleY, true, true, false);
    ScaleY->SetMinMax(0.1f, 20);
    ScaleY->LogScale = lsLog;
    ScaleY->SetValue(1, false);
    ScaleY->DefaultValue = 1;
    DisplayMode = TuListBox::CreateComboBox(this, "display", 0, 0, "fixed duration,fixed wave form");
    registerControlNoCallBack(DisplayMode, true, false, false);
    DisplayMode->CallBackID = -1;
    DisplayMode->ForceItemIndexNoCallBack(0);
    if (TuOscilloscopePanel* p = Panel()) {
        p->SetQuickColor(Palette(clAudioFlow));
        p->PixelColor[0] = Couleur->EVT->GetColorArrayValue(0);
        p->CanRecord = 0;
    }
}

void TpgPanel_Oscilloscope_Audio::UpdateQueueSize() {
    // The capture storage for the longest duration at this rate, swapped in
    // under the patch lock so that Process never meets it half replaced.
    const auto room =
        size_t(std::max(1.0, std::nearbyint(LongestDurationS * double(TarvoSettings.SampleRate))));
    // At 48000 Hz the room is 480000 samples. A change of duration alone leaves it equal, so the
    // storage and a capture in progress are kept.
    if (room != FCapture.size()) {
        std::vector<float> fresh(room, 0.0f);
        LockPatch();
        // Allocation happens before the lock and the old storage is freed after it, when fresh
        // goes out of scope, so the patch is held only for the swap and the resets. The resets
        // belong under the same lock: a length or state left from the old storage would not match
        // the new one.
        FCapture.swap(fresh);
        FCaptureLen = 0;
        FCaptureDone = false;
        state = tainWaiting;
        formCount = 0;
        unLockPatch();
    }
    // Comes last because the base passes BufferRoom() to the panel, and that is the size of
    // FCapture just settled above.
    TpgPanel_Oscilloscope_Data::UpdateQueueSize();
}

void TpgPanel_Oscilloscope_Audio::Process() {
    TuOscilloscopePanel* p = Panel();
    if (!p) return;
    p->ApplyBuffersSize();
    const TEVT& in = *Input[0]->EVT;
    const float s = ScaleY->EVT->GetValue();
    // Index 1 is "fixed wave form"; anything else scrolls.
    if (DisplayMode->getItemIndex() == 1) {
        ProcessWaveForm(in, s);
        return;
    }
    const int32_t qs = GetQueueSize();
    // An inlet without data can have a negative length, which counts as an empty block here.
    const int32_t L = std::max(0, in.Flen);
    p->QueueBlock(1, in.Pvalue, L, s, -1, 1, qs);
    if (L > 0) CurVal = in.Pvalue[L - 1] * s;
    if (L > 0 && needCptRefresh()) p->uFullPaint();
}

// Waits for a rising crossing, records raw samples until enough crossings have passed, then hands
// the capture to the ring. The state lives in members, so a capture can span many blocks. The
// caller has already checked that the panel exists.
void TpgPanel_Oscilloscope_Audio::ProcessWaveForm(const TEVT& in, float s) {
    TuOscilloscopePanel* p = Panel();
    const int32_t room = CaptureRoom();
    // A capture waits for the ring only while the ring is being replaced.
    auto show = [&]() {
        const int32_t k = FCaptureLen;
        // On refusal nothing is reset, so the capture stays intact for another try in the next
        // block. The gain is applied only when queuing, so a delayed capture uses the scale in
        // force when it is shown.
        if (!p->ResizeBufferFromQueue(1, k)) return false;
        p->QueueBlock(1, FCapture.data(), k, s, -1, 1, k);
        p->SetQueueCount(1, k);
        formCount = 0;
        FCaptureLen = 0;
        FCaptureDone = false;
        return true;
    };
    // While a finished capture waits, new input is ignored, which keeps FCapture from being
    // overwritten. Recording resumes with the block after the one that shows it.
    if (FCaptureDone) {
        if (show() && needCptRefresh()) p->uFullPaint();
        return;
    }
    const int32_t L = in.Flen;
    if (L < 1) return;
    bool completed = false;
    float prev = in.Pvalue[0];
    for (int32_t j = 1; j < L; ++j) {
        const float cur = in.Pvalue[j];
        if (state == tainWaiting && prev < 0 && cur > 0) {
            state = tainFilling;
            FCaptureLen = 0;
            formCount = 1;
        }
        if (state == tainFilling) {
            // The starting crossing is counted here as well, so the count is 2 right after the
            // trigger. Eight further crossings bring it to 10, which is four periods of a simple
            // wave that has two sign changes per period and no sample exactly at zero.
            if (prev * cur <= 0) ++formCount;
            if (FCaptureLen >= room) {
                // Longer than the longest window: dropped, the next rising crossing starts again.
                state = tainWaiting;
                FCaptureLen = 0;
                formCount = 0;
                // The continue skips the update at the loop's end, so prev has to be advanced here
                // for the next crossing test.
                prev = cur;
                continue;
            }
            FCapture[size_t(FCaptureLen++)] = cur;
        }
        if (formCount >= 10) {
            state = tainWaiting;
            // Set before show(), which clears it on success. Set afterwards, it would make the
            // next block show an already emptied capture.
            FCaptureDone = true;
            completed = show();
            break;
        }
        prev = cur;
    }
    if (completed && needCptRefresh()) p->uFullPaint();
}

// ---- TpgPanel_Oscilloscope_XY ----

TuOscilloscopeXYPanel* TpgPanel_Oscilloscope_XY::Panel() const {
    return IsLive(panCtrl) ? dynamic_cast<TuOscilloscopeXYPanel*>(panCtrl) : nullptr;
}

void TpgPanel_Oscilloscope_XY::CreateControls() {
    SetBackColor(Palette(clInterfaceDesignModuleColor));
    SavedInPreset = HasSaveInPresetOptions = 0;
    CreateControlLocation();
    auto array = [this](const char* Capt) {
        TuFader* f = TuFader::CreateArrayValue(this, Capt, 0, 0, "", "%g");
        registerControlNoCallBack(f, true, false, true);
        f->EVT->MinMaxNoLimit = LongBoolTrue;
        f->DontNeedSave = LongBoolTrue;
        return f;
    };
    Input1 = array("X");
    Input2 = array("Y");
    auto value = [this](const char* Capt, float V) {
        TuFader* f = TuFader::CreateFloatValue(this, Capt, 0, 0, "", "%g");
        registerControl(f, true, true, false);
        f->EVT->MinMaxNoLimit = LongBoolTrue;
        f->SetValue(V, false);
        f->CallBackID = idMinMax;
        return f;
    };
    MinVal = value("min", -1);
    MaxVal = value("max", 1);
    afterglow = TuFader::CreateIntSlider(this, "afterglow", 0, 0, "%");
    registerControl(afterglow, true, false, false);
    afterglow->SetMinMax(1, 100);
    afterglow->SetValue(90, false);
    afterglow->DefaultValue = 90;
    afterglow->CallBackID = idAfterglow;
    CreatePanCtrlCaption("Oscilloscope XY");
    CreateEndListControls(false, true);
    FAfterglow = 90;
    // Made here, on the main thread, with room for every point Process may append.
    Pixels.reserve(OscilloscopeXYMaxPoints);
    float L, T;
    BestPosition(*this, L, T);
    auto* p = new TuOscilloscopeXYPanel(this, L, T, PanelWidth, PanelHeight);
    p->FModuleParent = this;
    // The module owns the list and the panel only points to it, so both sides must hold the
    // panel's Locker while touching it.
    p->PPixels = &Pixels;
    p->SetToolBarSet(TToolBarSet{});
    p->SetQuickColor(Palette(clDataFlow));
    p->CanRecord = 0;
    p->SetVisible(true);
    panCtrl = p;
    // Last, since it reads the three controls and writes to the panel; before this call FMaxMin is
    // 0 and Process draws nothing.
    UpdateXYSettings();
}

void TpgPanel_Oscilloscope_XY::CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) {
    if (WParam == idAfterglow || WParam == idMinMax)
        UpdateXYSettings();
    else
        TuModuleWithCtrl::CallBack(Sender, Msg, WParam, LParam);
}

void TpgPanel_Oscilloscope_XY::UpdateXYSettings() {
    const auto g = int32_t(std::nearbyint(afterglow->EVT->GetValue()));
    // The product in integers, then a real division rounded half to even (90 % gives 26).
    const double a = std::nearbyint(std::clamp(double((100 - g) * 255) / 100, 1.0, 255.0));
    // The lower clamp matters at an afterglow of 100, where the product is 0 and the mask becomes
    // 1. At the other end, an afterglow of 1 gives 252.
    if (TuOscilloscopeXYPanel* p = Panel()) p->AlphaMask = uint8_t(a);
    const float lo = MinVal->EVT->GetValue(), hi = MaxVal->EVT->GetValue();
    FMin = lo;
    FMax = hi;
    // Equal bounds give 0, which Process takes as nothing to plot. The bounds are not reordered:
    // min 1 and max -1 give -2, which mirrors the picture.
    FMaxMin = hi - lo;
}

void TpgPanel_Oscilloscope_XY::Process() {
    TuOscilloscopeXYPanel* p = Panel();
    const float range = FMaxMin.load(std::memory_order_relaxed);
    // The zero test also protects the divisions by range below.
    if (!p || !p->GetVisible() || range == 0) return;
    // The painting holds the lock only to take the points: a busy lock skips this block.
    if (!TryLock(p->Locker, this)) return;
    const TEVT &x = *Input1->EVT, &y = *Input2->EVT;
    const int32_t n = std::max(x.Flen, y.Flen);
    const float lo = FMin.load(std::memory_order_relaxed);
    const float ww = p->GetWorkingWidth(), wh = p->GetWorkingHeight();
    // Stopping at the reserved size means push_back never reallocates on the processing thread;
    // points beyond it are dropped. The longer inlet sets the count.
    for (int32_t i = 0; i < n && int32_t(Pixels.size()) < OscilloscopeXYMaxPoints; ++i) {
        // Maps min to 0 and max to the full width: with a width of 160 and bounds -1 and 1, a
        // value of 0 lands at 80. Values outside the bounds give positions outside the panel, as
        // nothing is clipped here.
        TokTmp.X = int32_t(std::nearbyint(ww * (x.GetArrayValue(i) - lo) / range));
        TokTmp.Y = int32_t(std::nearbyint(wh * (y.GetArrayValue(i) - lo) / range));
        Pixels.push_back(TokTmp);
    }
    // Released before the repaint is requested, because painting needs the same lock to take the
    // points.
    UnLock(p->Locker);
    p->uFullPaint();
}

// ---- the factory ----

void OscilloscopeKinds(std::vector<TModuleKind>& Out) {
    // Each class has its own entry, including the audio scope, although it derives from the data
    // scope.
    AddKind<TpgPanel_Oscilloscope_Data>(Out, {672, "TpgPanel_Oscilloscope_Data", "Oscilloscope", "Audio Analysis"});
    AddKind<TpgPanel_Oscilloscope_Audio>(Out, {615, "TpgPanel_Oscilloscope_Audio", "Oscilloscope Audio", "Audio Analysis"});
    AddKind<TpgPanel_Oscilloscope_XY>(Out, {446, "TpgPanel_Oscilloscope_XY", "Oscilloscope XY", "Audio Analysis"});
}

} // namespace tarvo
