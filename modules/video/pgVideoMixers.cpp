// The video mixers: two streams combined, placed side by side, masked, inset
// or cross-faded; one of many selected; one stream dimmed, split into parts or
// faded in when its patch starts.
#include <algorithm>
#include <cmath>

#include "controls/standard/uListbox.h"
#include "controls/standard/uSwitch.h"
#include "core/model/uGlobals.h"
#include "modules/video/pgVideo.h"
#include "primitives/uFramePool.h"
#include "primitives/uFrameScale.h"
#include "primitives/uPixelOps.h"

namespace tarvo {

namespace {

// ASrc's rows into ADest with its top-left corner at (AX, AY); both frames hold the place.
void PlaceRows(const TuFrame* ASrc, TuFrame* ADest, int32_t AX, int32_t AY) {
    // Rows are copied one by one because the two frames may differ in width. The offsets are
    // widened to 64 bits before the multiplication, so a large frame can't overflow them.
    for (int32_t y = 0; y < ASrc->Height(); ++y)
        MovePixels(ASrc->GetData() + int64_t(y) * ASrc->Width(),
                   ADest->GetData() + int64_t(y + AY) * ADest->Width() + AX, ASrc->Width());
}

// An empty ASeparator means that no separator is set. The starting value 0 goes in without a
// callback, so building the control doesn't count as a change by the user.
TuListBox* AddCombo(TpgVideo_Base& M, const std::string& ACaption, const std::string& AItems,
                    const std::string& ASeparator) {
    TuListBox* l = TuListBox::CreateComboBox(&M, ACaption, 0, 0, AItems);
    M.registerControl(l, true, false, true);
    if (!ASeparator.empty()) M.SetSeparator(l, true, ASeparator);
    l->SetValueNoCallBack(0);
    return l;
}

// AValue is used twice, as the current value and as the default, so a new slider starts at its own
// default. The range is set before the value.
TuFader* AddSlider(TpgVideo_Base& M, const std::string& ACaption, const std::string& AFormat, float AMin,
                   float AMax, float AValue) {
    TuFader* f = TuFader::CreateFloatSlider(&M, ACaption, 0, 0, "", AFormat);
    M.registerControl(f, true, false, true);
    f->SetMinMax(AMin, AMax);
    f->SetValueNoCallBack(AValue);
    f->DefaultValue = AValue;
    return f;
}

// A control that wasn't created reads as 0, so the processing code can call this without testing
// its pointers.
float Value(const TuFader* F) {
    return F ? F->EVT->GetValue() : 0.0f;
}

// A missing list gives -1, which no test for item 1 matches, so such a list falls to the first
// choice. CombineMode turns it into plain addition.
int32_t ItemValue(const TuListBox* L) {
    return L ? L->getItemIndex() : -1;
}

// ---- Combine ----------------------------------------------------------------------

// The list's saved values are the rule numbers with "replace if transparent"
// left out: from "MAX" (10) on they are one below the rule.
TProcessPixels3 CombineMode(int32_t AValue) {
    // Anything outside 0..16, including the -1 of a missing list, falls back to addition. Inside
    // the range, 9 stays rule 9, 10 becomes rule 11 and 14 becomes rule 15.
    if (AValue < 0 || AValue > 16) return ppAddPixels3;
    return TProcessPixels3(AValue < 10 ? AValue : AValue + 1);
}

// Names the rules that are given the slider's tolerance; doProcess passes 0 for the others,
// whatever the slider shows. A new rule that needs a tolerance must be added here or the slider
// will have no effect on it.
bool CombineUsesTolerance(TProcessPixels3 AMode) {
    switch (AMode) {
    case ppReplaceIfBlack:
    case ppReplaceIfWhite:
    case ppReplaceIfRed:
    case ppReplaceIfGreen:
    case ppReplaceIfBlue:
    case ppDistanceGrayContrasted:
    case ppDifference:
        return true;
    default:
        return false;
    }
}

class TpgVideo_Mix_Combine : public TpgVideo_Filter_Simple_21 {
  public:
    using TpgVideo_Filter_Simple_21::TpgVideo_Filter_Simple_21;
    void CreateControls() override {
        TpgVideo_Filter_Simple_21::CreateControls();
        FilterType =
            AddCombo(*this, "combine type",
                     "ADD=0,ADD 50/50=14,AND=1,SUB=2,OR=3,XOR=4,DIFF=15,replace black=5,replace white=6,"
                     "replace red=7,replace green=8,replace blue=9,MAX=10,MIN=16,apply luminance=11,"
                     "distance gray=12,distance gray contrasted=13",
                     "type");
        MakeReprocessing(FilterType);
        tolerance = AddSlider(*this, "tolerance", "%.2f", 0, 1, 0);
        MakeReprocessing(tolerance);
    }
    // Both sources have their transparency applied before the rule combines them. This is done on
    // the source frames themselves, not on copies.
    void doProcess(TuFrame* src1, TuFrame* src2, TuFrame*& ADest) override {
        src1->ApplyTransparencyIfHasAlpha();
        src2->ApplyTransparencyIfHasAlpha();
        const TProcessPixels3 mode = CombineMode(ItemValue(FilterType));
        ProcessPixels3(src1, src2, ADest, mode, CombineUsesTolerance(mode) ? Value(tolerance) : 0.0f, true);
    }

  private:
    TuListBox* FilterType = nullptr;
    TuFader* tolerance = nullptr;
};

// ---- Concat -----------------------------------------------------------------------

class TpgVideo_Mix_Concat : public TpgVideo_Filter_Simple_21 {
  public:
    using TpgVideo_Filter_Simple_21::TpgVideo_Filter_Simple_21;
    void CreateControls() override {
        TpgVideo_Filter_Simple_21::CreateControls();
        AppendType = AddCombo(*this, "position", "horizontal,vertical", "type");
        MakeReprocessing(AppendType);
    }
    // Replaces the whole processing step, because the result has its own size, worked out from
    // both inputs. With a single input present, that frame itself is published after its lease is
    // extended, with no copy. With none, the module is cleared. Bypass matters only when both
    // frames are there, and then the first one passes through.
    void ProcessVideo() override {
        TuFrame* f1 = JobFrame(1);
        TuFrame* f2 = JobFrame(2);
        if (!f1) {
            if (!f2) {
                ClearInOut();
                return;
            }
            ExtendLease(f2);
            Publish(1, f2);
            return;
        }
        if (!f2 || BypassOn()) {
            ExtendLease(f1);
            Publish(1, f1);
            return;
        }
        const bool vertical = ItemValue(AppendType) == 1;
        const int32_t w1 = f1->Width(), h1 = f1->Height(), w2 = f2->Width(), h2 = f2->Height();
        // Along the joining direction the sizes add up; across it the larger one wins. For 640x480
        // and 320x240, horizontal gives 960x480 with the second frame at (640, 120), and vertical
        // gives 640x720 with it at (160, 480).
        const int32_t w = vertical ? std::max(w1, w2) : w1 + w2, h = vertical ? h1 + h2 : std::max(h1, h2);
        TuFrame* out = LeaseFrame(w, h);
        if (!out) return;
        // The smaller frame leaves bands at its sides that PlaceRows never writes, so the whole
        // output has to be blanked first.
        out->Erase();
        if (vertical) {
            PlaceRows(f1, out, (w - w1) / 2, 0);
            PlaceRows(f2, out, (w - w2) / 2, h1);
        } else {
            PlaceRows(f1, out, 0, (h - h1) / 2);
            PlaceRows(f2, out, w1, (h - h2) / 2);
        }
        ImageW = w;
        ImageH = h;
        dest = out;
        Publish(1, out);
    }

  private:
    TuListBox* AppendType = nullptr;
};

// ---- Alpha Mask ---------------------------------------------------------------------

class TpgVideo_Mix_Alpha_Mask : public TpgVideo_Filter_Simple_21 {
  public:
    using TpgVideo_Filter_Simple_21::TpgVideo_Filter_Simple_21;
    void CreateControls() override {
        TpgVideo_Filter_Simple_21::CreateControls();
        NeedAtLeast2Inputs = true;
        // The inlet array counts from 0, so this is the second inlet, whose frame reaches
        // doProcess as src2.
        if (VideoIn[1]) VideoIn[1]->SetCaption("mask");
    }
    // Only the mask has its transparency applied beforehand; src1 goes into the rule with its
    // alpha untouched.
    void doProcess(TuFrame* src1, TuFrame* src2, TuFrame*& ADest) override {
        src2->ApplyTransparencyIfHasAlpha();
        ProcessPixels3(src1, src2, ADest, ppReplaceIfTransparent, 0);
    }
};

// ---- Incrust ------------------------------------------------------------------------

class TpgVideo_Mix_Incrustation : public TpgVideo_Filter_Simple_21 {
  public:
    using TpgVideo_Filter_Simple_21::TpgVideo_Filter_Simple_21;
    void CreateControls() override {
        TpgVideo_Filter_Simple_21::CreateControls();
        dontKeepProportions = true;
        scale = AddSlider(*this, "scale", "%.2f", 0, 5, 0.5f);
        scale->LogScale = lsLog;
        SetSeparator(scale, true, "");
        // The centre is a fraction of the first frame's size. The range from -1 to 2 lets the
        // inset slide beyond every edge.
        centerX = AddSlider(*this, "center point x", "%.6f", -1, 2, 0.5f);
        centerY = AddSlider(*this, "center point y", "%.6f", -1, 2, 0.5f);
        mergeMode = AddCombo(*this, "merge mode", "replace,add", "mode");
        // The cast gives the braced list a single element type, which the loop needs to deduce it.
        for (TuFader* f : {scale, centerX, centerY, static_cast<TuFader*>(mergeMode)})
            MakeReprocessing(f);
    }
    void doProcess(TuFrame* src1, TuFrame* src2, TuFrame*& ADest) override {
        // The inset is placed by its centre and half sizes. With a 1920x1080 background, centre
        // 0.5/0.5, a 640x480 inset and scale 0.5, the centre is (960, 540) and the halves are 160
        // and 120, so the rectangle runs from (800, 420) to (1120, 660). Since halves are rounded,
        // the inset's width and height are always even.
        const int32_t cx = VideoRound(double(Value(centerX)) * src1->Width()),
                      cy = VideoRound(double(Value(centerY)) * src1->Height());
        const int32_t dx = VideoRound(double(src2->Width()) * Value(scale) / 2),
                      dy = VideoRound(double(src2->Height()) * Value(scale) / 2);
        FDestrect = TRect{cx - dx, cy - dy, cx + dx, cy + dy};
        // The background is copied before any early exit, so a scale of 0 or a failed rescale
        // still outputs the first frame whole.
        ADest->CopyFrom(src1);
        if (FDestrect.Width() <= 0 || FDestrect.Height() <= 0) return;
        TuFrame* scaled = src2->Rescale(this, FDestrect.Width(), FDestrect.Height(), false, false);
        if (scaled) CopyFrameRect(scaled, ADest, FDestrect, ItemValue(mergeMode) == 1);
    }

  private:
    TuFader *scale = nullptr, *centerX = nullptr, *centerY = nullptr;
    TuListBox* mergeMode = nullptr;
    TRect FDestrect;
};

// ---- CrossFade ----------------------------------------------------------------------

TARVO_PIXEL_LOOPS
void CrossFadeBytes(const uint8_t* a, const uint8_t* b, uint8_t* o, int64_t n, uint32_t c) {
    // The weights sum to 256, so the shift by 8 divides exactly by their total and the result
    // can't exceed 255. For a = 200, b = 100 and c = 128 the result is (25600 + 12800) >> 8 = 150.
    // Fractions are cut off, not rounded.
    const uint32_t ca = 256 - c;
    for (int64_t i = 0; i < n; ++i)
        o[i] = uint8_t((a[i] * ca + b[i] * c) >> 8);
}

class TpgVideo_Mix_Crossfade : public TpgVideo_Filter_Simple_21 {
  public:
    using TpgVideo_Filter_Simple_21::TpgVideo_Filter_Simple_21;
    void CreateControls() override {
        TpgVideo_Filter_Simple_21::CreateControls();
        cross = AddSlider(*this, "cross", "%.2f", 0, 1, 0);
        SetSeparator(cross, true, "cross fade");
        MakeReprocessing(cross);
    }
    // Blends byte by byte over src1's pixel count, four bytes each, so src2 and ADest must hold at
    // least as many pixels as src1.
    void doProcess(TuFrame* src1, TuFrame* src2, TuFrame*& ADest) override {
        const uint32_t c = uint32_t(LevelToByte(Value(cross))) & 0xFFu;
        if (c == 0) {
            ADest->CopyFrom(src1);
        } else if (c == 255) {
            // The upper end needs its own copy: with c = 255 the blend would still give the first
            // frame a weight of 1/256, and a byte of 255 over 0 would come out as 254.
            ADest->CopyFrom(src2);
        } else {
            CrossFadeBytes(reinterpret_cast<const uint8_t*>(src1->GetData()),
                           reinterpret_cast<const uint8_t*>(src2->GetData()),
                           reinterpret_cast<uint8_t*>(ADest->GetData()), int64_t(src1->NbPixels()) * 4, c);
        }
    }

  private:
    TuFader* cross = nullptr;
};

// ---- Selector -----------------------------------------------------------------------

class TpgVideo_Mix_Selector : public TpgVideo_Base {
  public:
    using TpgVideo_Base::TpgVideo_Base;
    // The jobs must be stopped while this class is still whole, because ProcessVideo reads the
    // selector field from a worker.
    ~TpgVideo_Mix_Selector() override { StopVideoJobs(); }
    void onQuery() override {
        QueryLabel1 = "Selector settings";
        QueryDefaultValue1 = 2;
        QueryMinValue1 = 2;
        QueryMaxValue1 = MaxVideoInputs;
    }
    void CreateControls() override {
        // A negative answer means two inlets; other values are held between 2 and MaxVideoInputs.
        // The same count sets the slider's upper end, so slider and inlets agree.
        const int32_t n = QueryIdx1 < 0 ? 2 : std::clamp(QueryIdx1, 2, MaxVideoInputs);
        // Created before the video inlets; it takes effect with the next frame.
        selector = AddSlider(*this, "selector", "%.2f", 1, float(n), 1);
        selector->SavedName = "select";
        SetSeparator(selector, true, "");
        selector->DirectCallBackProc = MakeCallBack<&TuComponent::CallBack>(static_cast<TuComponent*>(this));
        doCreateVideoControls(n, 1);
    }
    void ProcessVideo() override {
        // The slider is rounded to the nearest inlet, counted from 1, so 2.4 picks the second. The
        // inner max keeps the upper bound from falling below the lower one when there are no
        // inputs, which std::clamp doesn't allow.
        const int32_t k = std::clamp(VideoRound(Value(selector)), 1, std::max(1, NbVideoInputs));
        TuFrame* in = JobFrame(k);
        // An empty selected input clears the output; there is no fallback to another inlet that
        // has a frame.
        if (!in) {
            ClearInOut();
            return;
        }
        TuFrame* out = LeaseFrame(in);
        if (!out) return;
        out->CopyFrom(in);
        Publish(1, out);
    }

  private:
    TuFader* selector = nullptr;
};

// ---- Dimmer -------------------------------------------------------------------------

class TpgVideo_Mix_Dimmer : public TpgVideo_Filter_Simple_11 {
  public:
    using TpgVideo_Filter_Simple_11::TpgVideo_Filter_Simple_11;
    void AfterCreateControls() override {
        // The count must be set before CreateParams, and the parameter must exist before SetParam
        // describes it. The other modules here with parameters keep the same order.
        NBParams = 1;
        CreateParams();
        SetParam(0, "dimmer", 0, 1, 1.0f);
    }
    void doProcess(TuFrame*& ASrc, TuFrame*& ADest) override { DimFrameTo(ASrc, ADest, Param(0)); }
};

// ---- Split --------------------------------------------------------------------------

class TpgVideo_Mix_Split : public TpgVideo_Filter_Simple_1N {
  public:
    using TpgVideo_Filter_Simple_1N::TpgVideo_Filter_Simple_1N;
    void onQuery() override {
        QueryLabel1 = "number of outputs";
        QueryDefaultValue1 = 2;
        QueryMinValue1 = 2;
        QueryMaxValue1 = MaxVideoOutputs;
    }
    void CreateControls() override {
        // Set before the base creates its controls, because AfterCreateControls derives the number
        // of cut positions and their defaults from it.
        nbOut = QueryIdx1 < 2 ? 2 : std::min(QueryIdx1, MaxVideoOutputs);
        TpgVideo_Filter_Simple_1N::CreateControls();
    }
    void AfterCreateControls() override {
        // N outputs need N - 1 cuts, spread evenly by default: four outputs start with 0.25, 0.5
        // and 0.75.
        NBParams = nbOut - 1;
        CreateParams();
        for (int32_t i = 1; i < nbOut; ++i)
            SetParam(i - 1, "position " + std::to_string(i), 0, 1, float(i) / float(nbOut));
        // The first position is saved without its number, unlike its caption "position 1".
        if (!FParams.empty() && FParams[0]) FParams[0]->SavedName = "position";
        Direction = AddCombo(*this, "direction", "vertical,horizontal", "");
        MakeReprocessing(Direction);
        keepOriginalSize = TuSwitch::CreateRightLed(this, "keep original size", 0, 0);
        registerControl(keepOriginalSize, true, false, true);
        MakeReprocessing(keepOriginalSize);
    }
    // Walks the cuts from left to right, or top to bottom, each part starting where the previous
    // cut lay. A width of 1920 with cuts at 0.25 and 0.5 gives 0..480, 480..960 and 960..1920. The
    // last part has no slider and runs to the edge.
    void doProcess2(TuFrame* ASrc, TuFrameArray& ADest) override {
        const bool horizontal = ItemValue(Direction) == 1;
        const bool keep = keepOriginalSize && keepOriginalSize->IsOn();
        const int32_t W = ASrc->Width(), H = ASrc->Height(), size = horizontal ? H : W;
        int32_t lo = 0;
        for (int32_t i = 0; i < nbOut && i < int32_t(ADest.size()); ++i) {
            const int32_t hi = i < nbOut - 1 ? VideoRound(double(size) * Param(i)) : size;
            TuFrame*& out = ADest[size_t(i)];
            const int32_t from = lo;
            // The start moves on even when this part turns out empty. With a size of 1000 and cuts
            // at 0.5 then 0.25, the second part is empty and the third covers 250..1000,
            // overlapping the first.
            lo = hi;
            // Positions that are not increasing leave a part without area: nothing to show.
            if (hi <= from || !out) {
                // As out is a reference into ADest, this clears the array's own entry.
                out = nullptr;
                continue;
            }
            const TRectF part = horizontal ? TRectF(0, float(from), float(W), float(hi))
                                           : TRectF(float(from), 0, float(hi), float(H));
            if (keep) {
                CopyFrameRectRows(ASrc, out, part);
            } else {
                // Only this branch shrinks the output to the part; with "keep original size" on,
                // the frame's size isn't changed here.
                out->SetSize(VideoRound(part.Width()), VideoRound(part.Height()));
                CopyFrameRegion(ASrc, out, part);
            }
        }
    }

  private:
    TuListBox* Direction = nullptr;
    TuSwitch* keepOriginalSize = nullptr;
};

// ---- Auto FadeIn --------------------------------------------------------------------

class TpgVideo_Mix_Auto_FadeIn : public TpgVideo_Filter_Simple_11 {
  public:
    using TpgVideo_Filter_Simple_11::TpgVideo_Filter_Simple_11;
    void AfterCreateControls() override {
        NBParams = 1;
        CreateParams();
        SetParam(0, "fade time", 0, 10000, 500, "%.6f", "ms");
    }
    // Notes the engine time when the patch has just been activated; doProcess measures the fade
    // from it. The field is atomic because the two methods can run on different threads.
    void Process() override {
        TpgVideo_Filter_Simple_11::Process();
        if (TuModuleOwner* p = Patch(); p && p->PatchJustActivated())
            StartTime = TarvoSettings.TickCountMs.load();
    }
    void doProcess(TuFrame*& ASrc, TuFrame*& ADest) override {
        ADest->CopyFrom(ASrc);
        const float fade = Param(0);
        // The picture has already been copied, so a fade time of 0 shows it at full level at once.
        // Written this way, the test also catches a NaN.
        if (!(fade > 0)) return;
        // The level is the elapsed share of the fade time: 125 ms into a 500 ms fade gives 0.25.
        // The clamp holds it at 1 once the fade is over and at 0 if the start lies ahead of the
        // time read here.
        const double k = (double(TarvoSettings.TickCountMs) - StartTime) / fade;
        ADest->Dimmer = float(std::clamp(k, 0.0, 1.0));
        ADest->ApplyDimmer();
    }

    std::atomic<double> StartTime{0}; // engine ms of the last activation (engine thread writes)
};

} // namespace

// The classes above sit in an unnamed namespace, so other source files can reach them only through
// the entries added here. Each entry pairs a class with its number, its name as text, its caption
// and its group; the numbers are all different and follow no order.
void VideoMixerKinds(std::vector<TModuleKind>& Out) {
    AddKind<TpgVideo_Mix_Combine>(Out, {511, "TpgVideo_Mix_Combine", "Combine", "Video"});
    AddKind<TpgVideo_Mix_Concat>(Out, {690, "TpgVideo_Mix_Concat", "Concat", "Video"});
    AddKind<TpgVideo_Mix_Alpha_Mask>(Out, {576, "TpgVideo_Mix_Alpha_Mask", "Alpha Mask", "Video"});
    AddKind<TpgVideo_Mix_Incrustation>(Out, {574, "TpgVideo_Mix_Incrustation", "Incrust", "Video"});
    AddKind<TpgVideo_Mix_Crossfade>(Out, {541, "TpgVideo_Mix_Crossfade", "CrossFade", "Video"});
    AddKind<TpgVideo_Mix_Selector>(Out, {590, "TpgVideo_Mix_Selector", "Selector", "Video"});
    AddKind<TpgVideo_Mix_Dimmer>(Out, {542, "TpgVideo_Mix_Dimmer", "Dimmer", "Video"});
    AddKind<TpgVideo_Mix_Split>(Out, {777, "TpgVideo_Mix_Split", "Split", "Video"});
    AddKind<TpgVideo_Mix_Auto_FadeIn>(Out, {593, "TpgVideo_Mix_Auto_FadeIn", "Auto FadeIn", "Video"});
}

} // namespace tarvo
