// Frames to colour and data arrays and back, and several column and row
// ranges cut out of one frame. Scan orders: "horizontal" line by line, left
// to right and top to bottom; "vertical" column by column; never serpentine.
//
// Threads: ProcessVideo on the module's worker under its job lock; the
// outlet arrays are written under the patch lock (the block copies them on).
// "Color Arr to Video" draws a copy of its inlets taken under the patch lock,
// and swaps and publishes its kept frame only under FLock, from the worker,
// the engine block and the control callbacks alike;
// "Video Mapper Multi" parses and maps its ranges only under FLock.
#include <algorithm>
#include <cmath>
#include <mutex>

#include "controls/standard/uListbox.h"
#include "controls/standard/uSwitch.h"
#include "core/log/uTrace.h"
#include "core/model/uFlowTypes.h"
#include "core/model/uGlobals.h"
#include "modules/video/pgVideo.h"
#include "primitives/uFramePool.h"
#include "primitives/uPixelOps.h"

namespace tarvo {

namespace {

// The index is set without a callback, so creating the inlet reaches no handler; a new module
// starts on "horizontal".
TuListBox* ScanDirection(TuVideoJobModule& M, bool AVisible) {
    TuListBox* b = TuListBox::CreateComboBox(&M, "scan direction", 0, 0, "\"horizontal\",\"vertical\"");
    M.registerControl(b, true, false, AVisible);
    b->ForceItemIndexNoCallBack(0);
    return b;
}

// A missing list box, or any index other than 1, counts as horizontal.
bool Vertical(const TuListBox* B) {
    return B && B->getItemIndex() == 1;
}

// The range is set before the value. The value is written without a callback, so a module can
// create several inlets before any handler reads them, and it also becomes the control's default.
TuFader* IntInlet(TuVideoJobModule& M, const std::string& ACaption, float AMin, float AMax, float AValue,
                  const std::string& ASymbol = "") {
    TuFader* f = TuFader::CreateIntValue(&M, ACaption, 0, 0, ASymbol);
    M.registerControl(f, true, false, true);
    f->SetMinMax(AMin, AMax);
    f->SetValueNoCallBack(AValue);
    f->DefaultValue = AValue;
    return f;
}

// Sends the control's changes straight to the module's CallBack, where AId arrives as WParam. The
// CallBack overrides below tell their inlets apart by that id.
void DirectTo(TuVideoJobModule& M, TuControlBase* C, intptr_t AId) {
    C->CallBackID = AId;
    C->DirectCallBackProc = MakeCallBack<&TuComponent::CallBack>(static_cast<TuComponent*>(&M));
}

// ---- frames to arrays ----

class TpgVideo_To_Color_Array : public TpgVideo_Base {
  public:
    using TpgVideo_Base::TpgVideo_Base;
    // The worker runs ProcessVideo on this object's fields, so it has to stop before they are
    // destroyed.
    ~TpgVideo_To_Color_Array() override { StopVideoJobs(); }
    void CreateControls() override {
        CreateOnOff();
        doCreateVideoControls(1, 0);
        StartIndexX = IntInlet(*this, "start idx X", 0, 16384, 0);
        // The default lies beyond usual frame sizes on purpose: ProcessVideo cuts it to the last
        // column, so an untouched inlet means "to the edge".
        EndIndexX = IntInlet(*this, "end idx X", 0, 16384, 16384);
        StartIndexY = IntInlet(*this, "start idx Y", 0, 16384, 0);
        EndIndexY = IntInlet(*this, "end idx Y", 0, 16384, 16384);
        ScanDir = ScanDirection(*this, false);
        OutputArray = TuFader::CreateColorFader(this, "color array", 0, 0);
        registerControl(OutputArray, false, true, true);
        OutputArray->DontNeedSave = LongBoolTrue;
        OutputArray->EVT->setLen(0);
        // Called last because an override changes OutputArray, which must exist by then.
        Named();
    }
    void ProcessVideo() override {
        TuFrame* src = Jobs() ? Jobs()->FramesToProcess[1] : nullptr;
        TEVT& out = *OutputArray->EVT;
        // Taken before the input test, since emptying the outlet is a write too. The result is
        // kept so that only a lock really obtained is given back.
        const bool locked = LockPatchForJob();
        if (!src || (OnOff && !OnOff->IsOn()) || src->Width() < 1 || src->Height() < 1) {
            out.setLen(0);
        } else {
            const int32_t W = src->Width(), H = src->Height();
            auto at = [](TuFader* F) { return F->EVT->GetIntegerValue(); };
            // Frame indices run from 0 to W - 1 and both ends count. With a frame 640 wide, start
            // 100 and end 16384 give x0 = 100 and x1 = 639, so 540 columns.
            const int32_t x0 = std::clamp(at(StartIndexX), 0, W - 1),
                          y0 = std::clamp(at(StartIndexY), 0, H - 1);
            // An end before the start yields one column, not none: start 300 and end 100 give x1 =
            // 300. Together with the size test above, this keeps the array at one cell or more.
            const int32_t x1 = std::max(std::min(at(EndIndexX), W - 1), x0);
            const int32_t y1 = std::max(std::min(at(EndIndexY), H - 1), y0);
            // The full length is set before the loops because Write stores by index and does not
            // extend the array.
            out.setLen((x1 - x0 + 1) * (y1 - y0 + 1));
            int32_t k = 0;
            auto put = [&](int32_t x, int32_t y) {
                // The unbounded read depends on the clamps above, which keep x and y inside the
                // frame. Loosen them and this reads outside the image.
                pixtmp = src->GetPixelNotBounded(x, y);
                Write(out, k++, pixtmp);
            };
            // For a 2 x 2 frame the vertical order is (0,0), (0,1), (1,0), (1,1); the horizontal
            // order is (0,0), (1,0), (0,1), (1,1).
            if (Vertical(ScanDir)) {
                for (int32_t x = x0; x <= x1; ++x)
                    for (int32_t y = y0; y <= y1; ++y)
                        put(x, y);
            } else {
                for (int32_t y = y0; y <= y1; ++y)
                    for (int32_t x = x0; x <= x1; ++x)
                        put(x, y);
            }
        }
        if (locked) UnLockPatchForJob();
    }

    TuFader *StartIndexX = nullptr, *EndIndexX = nullptr, *StartIndexY = nullptr, *EndIndexY = nullptr;
    TuListBox* ScanDir = nullptr;
    TuFader* OutputArray = nullptr;
    TuPixel pixtmp{};

  protected:
    // Hook for a derived class to change the outlet after CreateControls has made it.
    virtual void Named() {}
    // Called once per pixel with AIndex rising from 0 without gaps, so an override must fill
    // exactly that one cell.
    virtual void Write(TEVT& AOut, int32_t AIndex, TuPixel APixel) {
        AOut.SetRawCell(AIndex, PixelToAlphaColor(APixel.I));
    }
};

class TpgVideo_To_Data_Array : public TpgVideo_To_Color_Array {
  public:
    using TpgVideo_To_Color_Array::TpgVideo_To_Color_Array;

  protected:
    // The outlet was created as a colour array; here it becomes a plain number array whose 0 to 1
    // range matches what Write stores.
    void Named() override {
        OutputArray->SetCaption("data array");
        OutputArray->SetFlowType(ARRAY);
        OutputArray->SetMinMax(0, 1);
    }
    void Write(TEVT& AOut, int32_t AIndex, TuPixel APixel) override {
        // Scales luminance to the outlet's range: 255 becomes 1.0 and 51 becomes 0.2.
        AOut.Pvalue[AIndex] = float(PixelLuminance(APixel)) / 255.0f;
    }
};

// ---- an array to a frame ----

class TpgColor_Array_To_Video : public TpgVideo_Base {
  public:
    using TpgVideo_Base::TpgVideo_Base;
    // Jobs stop first, so no worker can swap in a new frame after the current one has been
    // released.
    ~TpgColor_Array_To_Video() override {
        StopVideoJobs();
        if (TuFramePoolNew* pool = MainFramePool()) {
            std::lock_guard<std::recursive_mutex> g(FLock);
            if (frameOut && pool->Contains(frameOut)) pool->ReleaseFrame(frameOut, this);
            frameOut = nullptr;
            pool->GarbageCollector(this);
        }
    }
    void CreateControls() override {
        CreateOnOff();
        doCreateVideoControls(0, 1);
        ColorArray = TuFader::CreateColorFader(this, "color array", 0, 0);
        registerControl(ColorArray, true, false, true);
        ColorArray->DontNeedSave = LongBoolTrue;
        // An empty array is valid input: ProcessVideo then fills the frame with zero pixels.
        ColorArray->AllowZeroLenAsInput = LongBoolTrue;
        ColorArray->EVT->MinMaxNoLimit = LongBoolTrue;
        DirectTo(*this, ColorArray, VideoJobInletId);
        widthFader = IntInlet(*this, "width", 1, 16384, 100, "pix");
        heightFader = IntInlet(*this, "height", 1, 16384, 100, "pix");
        // The size inlets have an id of their own because they also need a new frame; colours and
        // scan direction only need a repaint.
        DirectTo(*this, widthFader, ColorArraySizeId);
        DirectTo(*this, heightFader, ColorArraySizeId);
        ScanDir = ScanDirection(*this, false);
        DirectTo(*this, ScanDir, VideoJobInletId);
        const double block = TarvoSettings.BlocDurationMs;
        // Blocks between two repeats of the output, about 40 ms apart: with 2.5 ms blocks this is
        // 16. A block length of zero or less falls back to 1, which repeats in every block.
        frameTimerMax = block > 0 ? int32_t(std::nearbyint(40.0 / block)) : 1;
        // Needs both size inlets, so it comes after them. It gives Process a frame to publish
        // before the first job has painted one.
        RemakeFrame();
    }
    // A size message with a non-zero LParam is dropped entirely, before the base class sees it.
    // With LParam 0 the frame is replaced first and the message then passed on.
    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override {
        if (WParam == ColorArraySizeId) {
            if (LParam != 0) return;
            RemakeFrame();
        }
        TpgVideo_Base::CallBack(Sender, Msg, WParam, LParam);
        // The switch also decides what ProcessVideo does, so the jobs are told when it changes.
        if (OnOff && Sender == OnOff && Jobs()) Jobs()->InletChanged();
    }
    // Repeats the current frame at a steady pace even when no job runs. The counter advances while
    // the module is off too, so after switching on the frame usually goes out at the next block.
    void Process() override {
        TpgVideo_Base::Process();
        ++frameTimer;
        if (OnOff && !OnOff->IsOn()) return;
        std::lock_guard<std::recursive_mutex> g(FLock);
        // Swap resets the same counter when the worker publishes, so a repeat comes only after a
        // full interval without new output.
        if (frameTimer >= frameTimerMax) {
            if (frameOut) Publish(1, frameOut);
            frameTimer = 0;
        }
    }
    void ProcessVideo() override {
        if (OnOff && !OnOff->IsOn()) {
            // Only the published state is cleared here; frameOut stays and is used again after
            // switching on.
            ClearInOut();
            return;
        }
        // The inlets as the block last wrote them (under the patch lock).
        int32_t W = 0, H = 0;
        {
            const bool locked = LockPatchForJob();
            // Copying lets the painting below, up to about 33 million pixels, run without holding
            // the patch lock and stalling the block.
            ColorArray->EVT->copyto(FColors);
            ReadSize(W, H);
            if (locked) UnLockPatchForJob();
        }
        // The new frame is painted while only this call knows it. It becomes frameOut in Swap,
        // after the last pixel.
        TuFrame* f = FrameOfSize(W, H);
        // With no pool or a refused size, the previous output stays current.
        if (!f) return;
        const TEVT& a = FColors;
        int64_t k = 0;
        auto put = [&](int32_t x, int32_t y) {
            // The array repeats when it is shorter than the frame: three colours on 2 x 2 pixels
            // use cells 0, 1, 2, 0. The length test also prevents a modulo by zero.
            pixtmp.I = a.Flen > 0 ? AlphaColorToPixel(a.RawCell(int32_t(k % a.Flen))) : 0;
            f->SetPixelBounded(x, y, pixtmp);
            ++k;
        };
        if (Vertical(ScanDir)) {
            for (int32_t x = 0; x < W; ++x)
                for (int32_t y = 0; y < H; ++y)
                    put(x, y);
        } else {
            for (int32_t y = 0; y < H; ++y)
                for (int32_t x = 0; x < W; ++x)
                    put(x, y);
        }
        f->HasAlpha = true;
        // The patch lock before FLock, in the order of the block's Process.
        const bool locked = LockPatchForJob();
        // Swap takes FLock itself. Were the two locks taken in the opposite order here, the worker
        // and the block could each hold the one the other waits for.
        Swap(f, true);
        if (locked) UnLockPatchForJob();
    }

    // A size change with LParam 0: a new, unpainted frame of the new size.
    static constexpr intptr_t ColorArraySizeId = 716802;
    // Frames above this many pixels are refused (8K UHD); a long strip still fits.
    static constexpr int64_t MaxPixels = int64_t(7680) * 4320;

    TuFader* ColorArray = nullptr;
    TuFader *widthFader = nullptr, *heightFader = nullptr;
    TuListBox* ScanDir = nullptr;
    TuPixel pixtmp{};
    TuFrame* frameOut = nullptr; // permanent while current; under FLock
    // Atomic because Process increments it before taking FLock, while Swap may be resetting it on
    // the worker.
    std::atomic<int32_t> frameTimer{0};
    int32_t frameTimerMax = 1;

  private:
    std::recursive_mutex FLock;

    // Used by ProcessVideo alone, so painting from it needs no lock.
    TEVT FColors{nullptr, 0}; // the worker's copy of the colour array

    // Clamps again whatever the inlet holds, so a frame is never asked for with a side of zero or
    // less.
    void ReadSize(int32_t& W, int32_t& H) const {
        W = std::clamp(widthFader->EVT->GetIntegerValue(), 1, 16384);
        H = std::clamp(heightFader->EVT->GetIntegerValue(), 1, 16384);
    }
    // A new permanent frame of the inlets' size, or none (no pool, or too large: traced).
    TuFrame* NewFrame(int32_t& W, int32_t& H) {
        ReadSize(W, H);
        return FrameOfSize(W, H);
    }
    // The limit is on area, not on each side: 16384 x 2025 is exactly MaxPixels and passes, 16384
    // x 2026 is refused. The caller must hand the result to Swap, which is what later leads to its
    // release.
    TuFrame* FrameOfSize(int32_t W, int32_t H) {
        TuFramePoolNew* pool = LeasingFramePool();
        if (!pool) return nullptr;
        if (int64_t(W) * H > MaxPixels) {
            TraceError("Color Arr to Video: " + std::to_string(W) + " x " + std::to_string(H) +
                           " is above 7680 x 4320 pixels, refused",
                       false);
            return nullptr;
        }
        return pool->getNewFramePermanent(this, W, H);
    }
    // Does not publish: the new frame goes out with the next timed repeat, or is replaced first by
    // a painted one. If none can be had, the old frame stays.
    void RemakeFrame() {
        int32_t W = 0, H = 0;
        if (TuFrame* f = NewFrame(W, H)) Swap(f, false);
    }
    // AFrame becomes the output; the previous one keeps a lease of its own so
    // that references read before the swap stay valid.
    void Swap(TuFrame* AFrame, bool APublish) {
        TuFrame* old = nullptr;
        {
            std::lock_guard<std::recursive_mutex> g(FLock);
            // Process reads and publishes frameOut under the same lock, so it sees either the old
            // or the new frame, and the old one is released only after the exchange.
            old = std::exchange(frameOut, AFrame);
            if (APublish) {
                frameTimer = 0;
                Publish(1, AFrame);
            }
        }
        // There is no old frame on the first call, and one the pool no longer holds must not be
        // released.
        if (TuFramePoolNew* pool = LeasingFramePool(); old && pool && pool->Contains(old))
            pool->ReleaseFrame(old, this);
    }
};

// ---- column and row ranges ----

class TpgVideo_Mapping_Multi : public TpgVideo_Base {
  public:
    using TpgVideo_Base::TpgVideo_Base;
    ~TpgVideo_Mapping_Multi() override { StopVideoJobs(); }
    void CreateControls() override {
        CreateOnOff();
        doCreateVideoControls(1, 1);
        MapIndexX = MapInlet("map index x");
        MapIndexY = MapInlet("map index y");
        // Parses both inlets, so both must exist. Without it the default ranges would have no
        // effect until an inlet changed.
        ReadMaps();
    }
    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override {
        TpgVideo_Base::CallBack(Sender, Msg, WParam, LParam);
        if (WParam == MapIndexId) ReadMaps();
    }
    void ProcessVideo() override {
        TuFrame* src = Jobs() ? Jobs()->FramesToProcess[1] : nullptr;
        // Without input, or off, the outlet names no frame: an old output's lease may have run out.
        dest1 = nullptr;
        if (src && (!OnOff || OnOff->IsOn())) {
            // Held through the whole mapping, because ReadMaps refills the same vectors; a change
            // of ranges waits until this frame is done.
            std::lock_guard<std::recursive_mutex> g(FLock);
            // With no range on either axis the whole input is passed on, as a copy in a leased
            // frame.
            if (!mappingEnabledx && !mappingEnabledy) {
                if ((dest1 = LeaseFrame(src))) dest1->CopyFrom(src);
            } else {
                // The column result becomes the source for the rows, so both cuts combine. The
                // default ranges turn 640 x 480 into 63 x 480 and then 63 x 63. If no frame could
                // be leased, src is null and the rows are skipped.
                if (mappingEnabledx) src = dest1 = Columns(src, xMapStart, xMapEnd);
                if (src && mappingEnabledy) dest1 = Rows(src, yMapStart, yMapEnd);
            }
        }
        Publish(1, dest1);
    }

    static constexpr intptr_t MapIndexId = 2561;
    // Bounds on what the inlets may ask for: ranges read, and output columns and rows.
    static constexpr int32_t MaxPairs = 4096;
    static constexpr int64_t MaxSide = 16384;

    TuFader *MapIndexX = nullptr, *MapIndexY = nullptr;
    std::vector<int32_t> xMapStart, xMapEnd, yMapStart, yMapEnd;
    bool mappingEnabledx = false, mappingEnabledy = false;
    TuFrame* dest1 = nullptr;

  private:
    std::recursive_mutex FLock;
    bool FCutTraced = false;

    TuFader* MapInlet(const std::string& ACaption) {
        TuFader* f = TuFader::CreateArrayValue(this, ACaption, 0, 0, "pix", "%.0f");
        registerControl(f, true, false, true);
        f->SetMinMax(0, 8192);
        f->AllowZeroLenAsInput = LongBoolTrue;
        // Three pairs of first and last index, both included: 0 to 20, 100 to 120 and 200 to 220,
        // 21 each and 63 in all.
        const float defaults[] = {0, 20, 100, 120, 200, 220};
        f->EVT->setLen(6);
        for (int32_t i = 0; i < 6; ++i)
            f->EVT->Pvalue[i] = defaults[i];
        DirectTo(*this, f, MapIndexId);
        return f;
    }
    // One flag serves both kinds of cut and is not reset, so a module traces only the first, not
    // one per frame. Both callers hold FLock, which guards the flag.
    void CutOnce(const std::string& AWhat) {
        if (FCutTraced) return;
        FCutTraced = true;
        TraceError("Video Mapper Multi: " + AWhat + " cut", false);
    }
    // Reads the array as pairs and ignores an odd last value: 7 values give 3 ranges. Fewer than
    // two values return false, which leaves that axis uncut.
    bool ReadMap(const TEVT& A, std::vector<int32_t>& AStart, std::vector<int32_t>& AEnd) {
        int32_t n = std::max(0, A.Flen) / 2;
        if (n > MaxPairs) {
            CutOnce("pairs beyond " + std::to_string(MaxPairs));
            n = MaxPairs;
        }
        AStart.assign(size_t(n), 0);
        AEnd.assign(size_t(n), 0);
        for (int32_t b = 0; b < n; ++b) {
            // A pair may come in either order: 120, 100 is stored as 100 to 120, so it selects the
            // same pixels and does not mirror them.
            const int32_t p = VideoRound(A.Pvalue[2 * b]), q = VideoRound(A.Pvalue[2 * b + 1]);
            AStart[size_t(b)] = std::min(p, q);
            AEnd[size_t(b)] = std::max(p, q);
        }
        return n > 0;
    }
    void ReadMaps() {
        std::lock_guard<std::recursive_mutex> g(FLock);
        // If parsing throws, the assignment it interrupts does not happen, so that axis keeps its
        // earlier enabled flag.
        try {
            mappingEnabledx = ReadMap(*MapIndexX->EVT, xMapStart, xMapEnd);
            mappingEnabledy = ReadMap(*MapIndexY->EVT, yMapStart, yMapEnd);
        } catch (...) {
            TraceError("invalid mapping in Video_Mapping_Multi", false);
        }
    }
    // The ranges' total, capped at MaxSide.
    int64_t Total(const std::vector<int32_t>& AStart, const std::vector<int32_t>& AEnd) {
        int64_t n = 0;
        for (size_t b = 0; b < AStart.size(); ++b)
            n += int64_t(AEnd[b]) - AStart[b] + 1;
        if (n > MaxSide) {
            CutOnce("output beyond " + std::to_string(MaxSide) + " columns or rows");
            n = MaxSide;
        }
        return n;
    }
    // Joins the ranges in inlet order and calls ADo with the output position and the source index.
    // Ranges 5 to 6 and 2 to 2 give (0,5), (1,6), (2,2). The 64-bit counter can step past the
    // largest 32-bit end without overflow.
    template <class F>
    static void EachIndex(const std::vector<int32_t>& AStart, const std::vector<int32_t>& AEnd, int64_t AMost,
                          F ADo) {
        int32_t i = 0;
        for (size_t b = 0; b < AStart.size(); ++b)
            for (int64_t c = AStart[b]; c <= AEnd[b]; ++c) {
                // AMost is also the size of the output frame, so this stops before an index
                // outside it and ends very long ranges early.
                if (i >= AMost) return;
                ADo(i++, int32_t(c));
            }
    }
    // The height is kept and the width becomes the ranges' total. Ranges are not checked against
    // the source, so c may lie beyond its edge; hence the bounded read.
    TuFrame* Columns(TuFrame* ASrc, const std::vector<int32_t>& AStart, const std::vector<int32_t>& AEnd) {
        const int64_t n = Total(AStart, AEnd);
        TuFrame* d = LeaseFrame(int32_t(n), ASrc->Height());
        if (!d) return nullptr;
        EachIndex(AStart, AEnd, n, [&](int32_t i, int32_t c) {
            for (int32_t r = 0; r < ASrc->Height(); ++r)
                d->SetPixelBounded(i, r, ASrc->GetPixelBounded(c, r));
        });
        return d;
    }
    // Counterpart of Columns: the width is taken from ASrc, which may already be the narrower
    // frame that Columns made.
    TuFrame* Rows(TuFrame* ASrc, const std::vector<int32_t>& AStart, const std::vector<int32_t>& AEnd) {
        const int64_t n = Total(AStart, AEnd);
        TuFrame* d = LeaseFrame(ASrc->Width(), int32_t(n));
        if (!d) return nullptr;
        EachIndex(AStart, AEnd, n, [&](int32_t i, int32_t r) {
            for (int32_t c = 0; c < ASrc->Width(); ++c)
                d->SetPixelBounded(c, i, ASrc->GetPixelBounded(c, r));
        });
        return d;
    }
};

} // namespace

// Appends to Out without clearing it, so kinds already in the list stay.
void VideoColorArrayKinds(std::vector<TModuleKind>& Out) {
    Out.push_back(
        MakeKind<TpgVideo_To_Color_Array>({584, "TpgVideo_To_Color_Array", "Video to Color Arr", "Video"}));
    Out.push_back(
        MakeKind<TpgVideo_To_Data_Array>({761, "TpgVideo_To_Data_Array", "Video to Data Arr", "Video"}));
    Out.push_back(
        MakeKind<TpgColor_Array_To_Video>({639, "TpgColor_Array_To_Video", "Color Arr to Video", "Video"}));
    Out.push_back(
        MakeKind<TpgVideo_Mapping_Multi>({604, "TpgVideo_Mapping_Multi", "Video Mapper Multi", "Video"}));
}

} // namespace tarvo
