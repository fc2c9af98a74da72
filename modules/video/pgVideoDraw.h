#pragma once
// What the drawing modules share: the arrays of their parameter inlets taken
// as one snapshot per job, and the item colour. Item i takes element i
// (modulo the length) of each array.
//
// Threads: the inlets are written by the blocks while the worker draws, so a
// job copies the arrays it reads under the patch lock first.
#include <bit>
#include <cstring>
#include <string>
#include <vector>

#include "controls/standard/uSwitch.h"
#include "core/model/uColors.h"
#include "core/model/uFlowTypes.h"
#include "modules/video/pgVideo.h"

namespace tarvo {

// The cells of an array inlet, taken at the start of a job.
struct TArraySnapshot {
    std::vector<uint32_t> Cells;
    bool Empty() const { return Cells.empty(); }
    size_t Len() const { return Cells.size(); }
    float Value(size_t i) const {
        return Cells.empty() ? 0.0f : std::bit_cast<float>(Cells[i % Cells.size()]);
    }
    TAlphaColor Color(size_t i) const { return Cells.empty() ? 0 : Cells[i % Cells.size()]; }
    void Take(const TEVT& E) {
        if (E.Flen > 0 && E.Pvalue) {
            Cells.resize(size_t(E.Flen));
            std::memcpy(Cells.data(), E.Pvalue, Cells.size() * 4);
        } else {
            Cells.clear();
        }
    }
};

// A filter whose parameters are drawing arrays.
class TpgVideo_Draw_Base : public TpgVideo_Filter_Simple_11 {
  public:
    using TpgVideo_Filter_Simple_11::TpgVideo_Filter_Simple_11;
    ~TpgVideo_Draw_Base() override { StopVideoJobs(); }

  protected:
    // Parameter n as an array inlet accepting values outside its range.
    void ArrayParam(int32_t n, const std::string& ACaption, float AValue) {
        TuFaderFilter* f = SetParam(n, ACaption, 0, 1, AValue);
        if (!f) return;
        f->SetFlowType(ARRAY);
        f->EVT->MinMaxNoLimit = LongBoolTrue;
    }
    // ANbParams parameters, the first five "X1", "Y1", "X2", "Y2" (arrays) and "color".
    void CornerParams(int32_t ANbParams) {
        NBParams = ANbParams;
        CreateParams();
        ArrayParam(0, "X1", 0);
        ArrayParam(1, "Y1", 0);
        ArrayParam(2, "X2", 1);
        ArrayParam(3, "Y2", 1);
        SetParam(4, "color", 0, 1, 0);
        SetFaderAsColor(4, PixelOpaqueWhite);
    }
    TuSwitch* AddLed(const std::string& ACaption) {
        TuSwitch* s = TuSwitch::CreateRightLed(this, ACaption, 0, 0);
        registerControl(s, true, false, true);
        MakeReprocessing(s);
        return s;
    }
    // Snapshots of every parameter, under the patch lock.
    void TakeParams() {
        Arrays.resize(FParams.size());
        const bool locked = LockPatchForJob();
        for (size_t i = 0; i < FParams.size(); ++i)
            if (FParams[i])
                Arrays[i].Take(*FParams[i]->EVT);
            else
                Arrays[i].Cells.clear();
        if (locked) UnLockPatchForJob();
    }
    // The drawing colour of item i: grid fade, then the alpha made darkness.
    TAlphaColor ItemColor(size_t AParam, size_t i, bool AFlatten = true) const {
        const TAlphaColor c = GetGridFadeColor(Arrays[AParam].Color(i));
        return AFlatten ? FlattenAlpha(c) : c;
    }
    static bool IsOn(const TuSwitch* S) { return S && S->IsOn(); }

    std::vector<TArraySnapshot> Arrays; // worker only
};

} // namespace tarvo
