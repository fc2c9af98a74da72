// "Color Display": a colour array shown as a grid of cells ("num of rows"
// across, "num of lines" down) on a panel of the patch's control panel, in
// the same scan order as the frame and colour-array conversions.
//
// Threads: a new array (CallBack of "color array", on the thread that wrote
// it) is copied under FLock and asks for a repaint; the next block's Process
// repaints the panel, which reads the copy on the main thread under FLock.
#include <atomic>
#include <mutex>
#include <vector>

#include "controls/standard/uListbox.h"
#include "core/model/uColors.h"
#include "engine/modules/uModuleWithCtrl.h"
#include "modules/operators/pgOperators.h"
#include "modules/panels/papgDrawOscilloscope.h"
#include "modules/video/pgVideo.h"

namespace tarvo {

namespace {

constexpr int32_t PanelWidth = 160, PanelHeight = 77;

class TpgColor_Array_Display : public TuModuleWithCtrl, public TuColorArraySource {
  public:
    using TuModuleWithCtrl::TuModuleWithCtrl;
    void CreateControls() override {
        CreateControlLocation();
        InputArray = TuFader::CreateColorFader(this, "color array", 0, 0);
        registerControl(InputArray, true, false, true);
        InputArray->DontNeedSave = LongBoolTrue;
        InputArray->AllowZeroLenAsInput = LongBoolTrue;
        InputArray->EVT->MinMaxNoLimit = LongBoolTrue;
        SetDirectCallBack(*this, InputArray);
        numOfRows = Count("num of rows");
        numOfLines = Count("num of lines");
        ScanDirection =
            TuListBox::CreateComboBox(this, "scan direction", 0, 0, "\"horizontal\",\"vertical\"");
        registerControl(ScanDirection, true, false, false);
        ScanDirection->ForceItemIndexNoCallBack(0);
        CreatePanCtrlCaption("Color Display");
        CreateEndListControls(false, true);
        float L = 2, T = 0;
        if (TuModuleOwner* p = Patch()) {
            L = p->GetControlPanelBestXPos();
            T = p->GetControlPanelBestYPos();
        }
        auto* panel = new TuDisplayColorArrayPanel(this, L, T, PanelWidth, PanelHeight);
        panel->FModuleParent = this;
        panel->SetToolBarSet(TToolBarSet{});
        panel->SetVisible(true);
        panCtrl = panel;
    }
    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override {
        if (InputArray && WParam == InputArray->CallBackID) {
            Snapshot();
            needRepaint = true;
            return;
        }
        TuModuleWithCtrl::CallBack(Sender, Msg, WParam, LParam);
    }
    void Process() override {
        if (!needRepaint.exchange(false)) return;
        if (auto* p = dynamic_cast<TuDisplayColorArrayPanel*>(LivePanel())) p->uFullPaint();
    }

    // What the panel reads (main thread).
    int32_t ColorArrayRows() const override { return numOfRows ? numOfRows->EVT->GetIntegerValue() : 1; }
    int32_t ColorArrayLines() const override { return numOfLines ? numOfLines->EVT->GetIntegerValue() : 1; }
    int32_t ColorArrayDirection() const override { return ScanDirection ? ScanDirection->getItemIndex() : 0; }
    TAlphaColor ColorArrayColor(int32_t k) const override {
        std::lock_guard<std::mutex> g(FLock);
        if (FColors.empty() || k < 0) return 0;
        return FColors[size_t(k) % FColors.size()];
    }

    TuFader* InputArray = nullptr;
    TuFader *numOfRows = nullptr, *numOfLines = nullptr;
    TuListBox* ScanDirection = nullptr;
    std::atomic<bool> needRepaint{false};

  private:
    mutable std::mutex FLock;
    std::vector<TAlphaColor> FColors; // the last array, under FLock

    TuFader* Count(const std::string& ACaption) {
        TuFader* f = TuFader::CreateIntValue(this, ACaption, 0, 0, "");
        registerControl(f, true, true, true);
        f->SetMinMax(1, 1920);
        f->SetValueNoCallBack(1);
        f->DefaultValue = 1;
        return f;
    }
    void Snapshot() {
        const TEVT& a = *InputArray->EVT;
        std::lock_guard<std::mutex> g(FLock);
        FColors.resize(size_t(std::max(0, a.Flen)));
        for (int32_t i = 0; i < a.Flen; ++i)
            FColors[size_t(i)] = a.RawCell(i);
    }
};

} // namespace

void ColorArrayDisplayKinds(std::vector<TModuleKind>& Out) {
    Out.push_back(
        MakeKind<TpgColor_Array_Display>({585, "TpgColor_Array_Display", "Color Display", "Video"}));
}

} // namespace tarvo
