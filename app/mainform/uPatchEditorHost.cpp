/*
 * Presents one patch panel to the main form as its patch editor. Visibility, size and layout calls
 * go to a panel host built around the same panel, while showing a patch and asking for the current
 * one go to the panel directly, and just while it is live.
 */
#include "app/mainform/uPatchEditorHost.h"

#include "engine/editor/uPatchMainPanel.h"
#include "engine/patch/uPatch.h"

namespace tarvo {

namespace {

class TuPatchEditorHost : public TuPatchEditorIntf {
  public:
    // The callback nulls FPanel, after which ShowItem does nothing and GetCurrentPatch answers
    // null. It captures this, so the object must stay at its address.
    explicit TuPatchEditorHost(TuPatchMainPanel* APanel)
        : FPanel(APanel), FHost(APanel, [this] { FPanel = nullptr; }) {}

    bool GetVisible() const override { return FHost.GetVisible(); }
    void SetVisible(bool V) override { FHost.SetVisible(V); }
    bool GetCanShow() const override { return FHost.GetCanShow(); }
    void SetCanShow(bool V) override { FHost.SetCanShow(V); }
    float GetWidth() const override { return FHost.GetWidth(); }
    void SetWidth(float W) override { FHost.SetWidth(W); }
    float GetHeight() const override { return FHost.GetHeight(); }
    void SetHeight(float H) override { FHost.SetHeight(H); }
    void Reorganize() override { FHost.Reorganize(); }

    // The cast is unchecked: APatch must point to a TuPatch.
    void ShowItem(void* APatch) override {
        if (FPanel && IsLive(FPanel)) FPanel->ShowItem(static_cast<TuPatch*>(APatch));
    }
    void* GetCurrentPatch() const override {
        return FPanel && IsLive(FPanel) ? FPanel->CurrentPatch() : nullptr;
    }

  private:
    TuPatchMainPanel* FPanel;
    TuControlPanelIntf FHost; // frees the panel with this
};

} // namespace

std::unique_ptr<TuPatchEditorIntf> MakePatchEditorHost(TuComponent* AOwner) {
    return std::make_unique<TuPatchEditorHost>(new TuPatchMainPanel(AOwner, 0, 0, 1000, 700));
}

} // namespace tarvo
