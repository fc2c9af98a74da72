// The drawing modules that set pixels of the frame directly: pixels, lines,
// polylines, rectangles. The output starts as a copy of the input; item i of
// a drawing takes element i (modulo the length) of each array inlet.
//
// Threads: the inlets are written by the blocks while the worker draws, so a
// job copies the arrays it reads under the patch lock first. Callbacks of
// "X1"/"Y1" (Draw Line To) and of "reset" only raise atomics.
#include <algorithm>
#include <atomic>
#include <cmath>

#include "controls/standard/uSwitch.h"
#include "core/model/uColors.h"
#include "core/model/uFlowTypes.h"
#include "engine/modules/uModuleIds.h"
#include "modules/video/pgVideoDraw.h"
#include "primitives/uPixelOps.h"

namespace tarvo {

namespace {

// Callback id of "X1" and "Y1" in Draw Line To: noted, not processed at once.
constexpr intptr_t LineToInputId = 764930;

// Draws one pixel per item, either replacing what is there or adding to it.
class TpgVideo_Draw_Pixel : public TpgVideo_Draw_Base {
  public:
    using TpgVideo_Draw_Base::TpgVideo_Draw_Base;
    // The jobs are stopped here and again in each subclass below, because the worker runs
    // doProcess and reads members that end with the derived object.
    ~TpgVideo_Draw_Pixel() override { StopVideoJobs(); }
    void AfterCreateControls() override {
        NBParams = 3;
        CreateParams();
        ArrayParam(0, "X", 0);
        ArrayParam(1, "Y", 0);
        SetParam(2, "color", 0, 1, 0);
        SetFaderAsColor(2, PixelOpaqueWhite);
        AdditionMode = AddLed("mode addition");
    }
    void doProcess(TuFrame*& S, TuFrame*& D) override {
        if (!SameShape(S, D)) return;
        S->CopyTo(D);
        TakeParams();
        const bool add = IsOn(AdditionMode);
        const double W = S->Width(), H = S->Height();
        // The longer array sets the count and the shorter one repeats: 6 values in X and 2 in Y
        // give 6 pixels. If just one array is empty its coordinate is 0 for all items; if both
        // are, nothing is drawn.
        const size_t n = std::max(Arrays[0].Len(), Arrays[1].Len());
        for (size_t i = 0; i < n; ++i) {
            TuPixel p;
            p.I = AlphaColorToPixel(ItemColor(2, i));
            // Positions scale by the full width and height, so 1 lands just past the edge: 1 * 640
            // = 640, where the last column is 639. That is why the bounded pixel calls are used.
            const int32_t x = VideoRound(Arrays[0].Value(i) * W), y = VideoRound(Arrays[1].Value(i) * H);
            if (add)
                D->AddPixelBounded(x, y, p);
            else
                D->SetPixelBounded(x, y, p);
        }
    }
    TuSwitch* AdditionMode = nullptr;
};

// Two points and a colour per item.
class TpgVideo_Draw_4xCoords : public TpgVideo_Draw_Base {
  public:
    using TpgVideo_Draw_Base::TpgVideo_Draw_Base;
    ~TpgVideo_Draw_4xCoords() override { StopVideoJobs(); }
    enum { pX1, pY1, pX2, pY2, pColor };
    void AfterCreateControls() override {
        CornerParams(5);
        AdditionMode = AddLed("mode addition");
    }
    // Called by doProcess once per item, with positions already in pixels and the colour already
    // flattened. This default draws nothing.
    virtual void CallProc(TuFrame* /*Dest*/, int32_t /*X1*/, int32_t /*Y1*/, int32_t /*X2*/, int32_t /*Y2*/,
                          TAlphaColor /*Value*/) {}
    void doProcess(TuFrame*& S, TuFrame*& D) override {
        if (!SameShape(S, D)) return;
        // Read once per job, so that all items of a frame are drawn in the same mode even if the
        // switch changes meanwhile.
        AddMode = IsOn(AdditionMode);
        // Copied before the test for empty arrays, so that a missing corner array still leaves the
        // input picture in the output.
        S->CopyTo(D);
        TakeParams();
        if (Arrays[pX1].Empty() || Arrays[pY1].Empty() || Arrays[pX2].Empty() || Arrays[pY2].Empty()) return;
        const size_t n =
            std::max({Arrays[pX1].Len(), Arrays[pY1].Len(), Arrays[pX2].Len(), Arrays[pY2].Len()});
        const double W = S->Width(), H = S->Height();
        // With W = 640, X1 = 0.5 gives column 320 and X2 = 1 gives column 639. Each array repeats
        // over its own length.
        for (size_t i = 0; i < n; ++i)
            // The second point scales by W - 1 and H - 1: 1 is the last column and row.
            CallProc(D, VideoRound(Arrays[pX1].Value(i) * W), VideoRound(Arrays[pY1].Value(i) * H),
                     VideoRound(Arrays[pX2].Value(i) * (W - 1)), VideoRound(Arrays[pY2].Value(i) * (H - 1)),
                     ItemColor(pColor, i));
    }

    TuSwitch* AdditionMode = nullptr;
    bool AddMode = false;
};

class TpgVideo_Draw_Line : public TpgVideo_Draw_4xCoords {
  public:
    using TpgVideo_Draw_4xCoords::TpgVideo_Draw_4xCoords;
    ~TpgVideo_Draw_Line() override { StopVideoJobs(); }
    void AfterCreateControls() override {
        TpgVideo_Draw_4xCoords::AfterCreateControls();
        AntiAliased = AddLed("antialiased");
        limiteSize = TuFader::CreateFloatSlider(this, "limit size", 0, 0, "", "%.2f");
        registerControl(limiteSize, true, false, true);
        limiteSize->SetMinMax(0, 1);
        limiteSize->SetValueNoCallBack(1);
        limiteSize->DefaultValue = 1;
        MakeReprocessing(limiteSize);
    }
    void CallProc(TuFrame* Dest, int32_t X1, int32_t Y1, int32_t X2, int32_t Y2, TAlphaColor Value) override {
        DrawSegment(Dest, X1, Y1, X2, Y2, Value);
    }

  protected:
    // The segment unless it is longer than the limit allows on either axis.
    void DrawSegment(TuFrame* Dest, int32_t X1, int32_t Y1, int32_t X2, int32_t Y2, TAlphaColor Value) {
        // The limit is a share of the frame size, tested on each axis: at a width of 640 and 0.25,
        // a segment 160 wide is drawn and one 161 wide is dropped whole, not shortened. The
        // differences are taken in double, where distant coordinates cannot overflow an integer.
        const double limit = limiteSize ? limiteSize->EVT->GetValue() : 1;
        if (std::fabs(double(X2) - X1) > Dest->Width() * limit ||
            std::fabs(double(Y2) - Y1) > Dest->Height() * limit)
            return;
        if (IsOn(AntiAliased))
            Dest->AntialisedLine(X1, Y1, X2, Y2, Value, AddMode);
        else
            Dest->Line(X1, Y1, X2, Y2, Value, true, AddMode);
    }
    // "X2" and "Y2" as outlets only, out of the module panel; a "reset" inlet.
    void MakeSecondPointOutlets() {
        for (int32_t k : {int32_t(pX2), int32_t(pY2)})
            if (TuFaderFilter* f = FParams[size_t(k)]) {
                SetTerm(f, false, true, true);
                SetLocation(f, IsInvisible);
                f->DirectCallBackProc = {};
            }
        // The reset inlet reports idResetButton, which both classes that use this method catch in
        // their CallBack.
        CreateResetInlet();
    }

  public:
    TuSwitch* AntiAliased = nullptr;
    TuFader* limiteSize = nullptr;
};

// Draws from the position before last to the last one. The X2 and Y2 outlets also store the older
// end, which TakeParams reads back, while oldX and oldY hold the newer. When three jobs take
// positions A, B and C, the outlets end with B and oldX and oldY with C, so the next job draws B
// to C. Until another position comes, later jobs draw that same segment again.
class TpgVideo_Draw_Line_To : public TpgVideo_Draw_Line {
  public:
    using TpgVideo_Draw_Line::TpgVideo_Draw_Line;
    ~TpgVideo_Draw_Line_To() override { StopVideoJobs(); }
    void AfterCreateControls() override {
        TpgVideo_Draw_Line::AfterCreateControls();
        for (int32_t k : {int32_t(pX1), int32_t(pY1)})
            if (FParams[size_t(k)]) FParams[size_t(k)]->CallBackID = LineToInputId;
        MakeSecondPointOutlets();
    }
    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override {
        // A new position returns without the base call and only raises the count and the flag; the
        // next job picks them up.
        if (LParam == 0 && WParam == LineToInputId) {
            ++inputCount;
            inputChanged = true;
            return;
        }
        if (LParam == 0 && WParam == idResetButton) {
            needReset = true;
            return;
        }
        TpgVideo_Draw_Line::CallBack(Sender, Msg, WParam, LParam);
    }
    void doProcess(TuFrame*& S, TuFrame*& D) override {
        if (!SameShape(S, D)) return;
        S->CopyTo(D);
        AddMode = IsOn(AdditionMode);
        // exchange reads and clears in one step, so a reset that arrives later in this job is kept
        // for the next one.
        if (needReset.exchange(false)) {
            inputChanged = false;
            inputCount = 0;
            // The positions before the reset are no end of a segment after it.
            oldX.Cells.clear();
            oldY.Cells.clear();
        }
        TakeParams();
        const TArraySnapshot &x1 = Arrays[pX1], &y1 = Arrays[pY1], &x2 = Arrays[pX2], &y2 = Arrays[pY2];
        // Both ends must be recorded positions: an end not yet recorded would
        // draw from the frame's corner.
        if (inputCount > 1 && !x1.Empty() && !y1.Empty() && !x2.Empty() && !y2.Empty() && !oldX.Empty() &&
            !oldY.Empty()) {
            const double W = S->Width(), H = S->Height();
            const size_t n = std::max(x1.Len(), y1.Len());
            // Both ends were recorded from X1 and Y1, so both scale by W and H, unlike the second
            // point in TpgVideo_Draw_4xCoords. The colour keeps its alpha here.
            for (size_t i = 0; i < n; ++i)
                DrawSegment(D, VideoRound(x2.Value(i) * W), VideoRound(y2.Value(i) * H),
                            VideoRound(oldX.Value(i) * W), VideoRound(oldY.Value(i) * H),
                            ItemColor(pColor, i, false));
        }
        // The outlets must take the old position before oldX and oldY take the new one; the other
        // way round both ends would be equal. This runs after the drawing, so a new position shows
        // from the next job on.
        if (inputChanged.exchange(false)) {
            const bool locked = LockPatchForJob();
            SetOutlet(pX2, oldX);
            SetOutlet(pY2, oldY);
            if (locked) UnLockPatchForJob();
            oldX = x1;
            oldY = y1;
        }
    }

    std::atomic<uint32_t> inputCount{0};
    std::atomic<bool> inputChanged{false};
    std::atomic<bool> needReset{false};
    TArraySnapshot oldX, oldY; // worker only

  private:
    void SetOutlet(int32_t n, const TArraySnapshot& A) {
        TuFaderFilter* f = FParams[size_t(n)];
        if (!f) return;
        TEVT& e = *f->EVT;
        // The length is set before the cells are written, and the cells are copied as raw 32-bit
        // values, so the numbers arrive bit for bit.
        e.setLen(int32_t(A.Len()));
        for (size_t i = 0; i < A.Len(); ++i)
            e.SetRawCell(int32_t(i), A.Cells[i]);
    }
};

// Joins the X1/Y1 points in order. OldX and OldY outlast the job, so the first item of a frame is
// joined to the last item of the frame before. With the points P0, P1, P2 in two frames, the
// second draws P2 to P0, P0 to P1 and P1 to P2.
class TpgVideo_Draw_Line_To_Path : public TpgVideo_Draw_Line {
  public:
    using TpgVideo_Draw_Line::TpgVideo_Draw_Line;
    ~TpgVideo_Draw_Line_To_Path() override { StopVideoJobs(); }
    void AfterCreateControls() override {
        TpgVideo_Draw_Line::AfterCreateControls();
        MakeSecondPointOutlets();
        OldX = OldY = -1;
    }
    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override {
        if (LParam == 0 && WParam == idResetButton) {
            needReset = true;
            return;
        }
        TpgVideo_Draw_Line::CallBack(Sender, Msg, WParam, LParam);
    }
    // The second point is ignored. After a reset the first item draws nothing and only becomes the
    // start of the next segment, since -1 stands for no previous point.
    void CallProc(TuFrame* Dest, int32_t X1, int32_t Y1, int32_t, int32_t, TAlphaColor Value) override {
        if (needReset.exchange(false)) OldX = OldY = -1;
        if (OldX != -1 && OldY != -1) DrawSegment(Dest, OldX, OldY, X1, Y1, Value);
        OldX = X1;
        OldY = Y1;
    }

    int32_t OldX = -1, OldY = -1; // worker only
    std::atomic<bool> needReset{false};
};

class TpgVideo_Draw_Rect_Kind : public TpgVideo_Draw_4xCoords {
  public:
    ~TpgVideo_Draw_Rect_Kind() override { StopVideoJobs(); }
    TpgVideo_Draw_Rect_Kind(TuComponent* O, float L, float T, int32_t Q1, int32_t Q2, bool A, bool AFilled)
        : TpgVideo_Draw_4xCoords(O, L, T, Q1, Q2, A), Filled(AFilled) {}
    void CallProc(TuFrame* Dest, int32_t X1, int32_t Y1, int32_t X2, int32_t Y2, TAlphaColor Value) override {
        if (Filled)
            Dest->FillRect(X1, Y1, X2, Y2, Value);
        else
            Dest->DrawRect(X1, Y1, X2, Y2, Value, AddMode);
    }
    // Set by the constructor and fixed for the module; it picks between FillRect and DrawRect.
    bool Filled;
};

} // namespace

// The filled and the outlined rectangle share one class, told apart by the last argument, which
// reaches the constructor as AFilled.
void VideoDrawPixelKinds(std::vector<TModuleKind>& Out) {
    AddKind<TpgVideo_Draw_Pixel>(Out, {647, "TpgVideo_Draw_Pixel", "Draw Pixel", "Video"});
    AddKind<TpgVideo_Draw_Line>(Out, {644, "TpgVideo_Draw_Line", "Draw Line", "Video"});
    AddKind<TpgVideo_Draw_Line_To>(Out, {847, "TpgVideo_Draw_Line_To", "Draw Line To", "Video"});
    AddKind<TpgVideo_Draw_Line_To_Path>(Out, {848, "TpgVideo_Draw_Line_To_Path", "Draw Line To Path", "Video"});
    AddKind<TpgVideo_Draw_Rect_Kind>(Out, {645, "TpgVideo_Draw_Fill_Rect", "Draw Fill Rect", "Video"}, true);
    AddKind<TpgVideo_Draw_Rect_Kind>(Out, {646, "TpgVideo_Draw_Rect", "Draw Rect", "Video"}, false);
}

} // namespace tarvo
