#pragma once
// A floating panel of the main form seen through its interface: visibility,
// permission and size go to the panel while it lives; at the end the panel's
// show switch leaves the master section's menu and both are freed.
//
// Threads: main thread.
#include <algorithm>

#include "app/panels/uMasterPanel.h"
#include "controls/panels/uShowSwitch.h"

namespace tarvo {

template <class TIntf, class TPanel> class TuFloatingPanelSection : public TIntf {
  public:
    explicit TuFloatingPanelSection(TPanel* APanel) : Panel(APanel) {}
    ~TuFloatingPanelSection() override {
        if (!IsLive(Panel)) return;
        if (TuShowSwitch* s = Panel->ShowSwitch; s && IsLive(s)) {
            if (TuMasterPanel* m = TheMasterPanel()) std::erase(m->MenuShowSwitches, s);
            s->Free();
        }
        Panel->Free();
    }
    bool GetVisible() const override { return IsLive(Panel) && Panel->FVisible; }
    void SetVisible(bool V) override {
        if (!IsLive(Panel)) return;
        if (V) Panel->SetCanShow(true);
        Panel->SetVisible(V);
    }
    bool GetCanShow() const override { return IsLive(Panel) && Panel->GetCanShow(); }
    void SetCanShow(bool V) override {
        if (IsLive(Panel)) Panel->SetCanShow(V);
    }
    float GetWidth() const override { return IsLive(Panel) ? Panel->GetWidth() : 0; }
    void SetWidth(float W) override {
        if (IsLive(Panel)) Panel->SetWidth(W);
    }
    float GetHeight() const override { return IsLive(Panel) ? Panel->GetHeight() : 0; }
    void SetHeight(float H) override {
        if (IsLive(Panel)) Panel->SetHeight(H);
    }
    TPanel* Panel;
};

} // namespace tarvo
