#pragma once
// Test support of the trajectory and line panel modules: modules of the
// laser family made on the test patch, whose control panel is the window's
// host panel, their panels shown in the window, and inlets driven as a wire
// or a user does.
#include <string>
#include <vector>

#include "modules/laser/pgLaser.h"
#include "tests/engine/PanelTestSupport.h"

namespace tarvo::testing {

class TrajectoryTest : public PanelTest {
  protected:
    void SetUp() override {
        PanelTest::SetUp();
        Patch->ControlPanel = Host;
    }
    template <class M> M* Make(int32_t Num, TuComponent* AOwner = nullptr) {
        for (const TModuleKind& k : LaserModuleKinds())
            if (k.Num == Num) return dynamic_cast<M*>(k.Create(AOwner ? AOwner : Patch, 0, 0, -1, -1));
        ADD_FAILURE() << Num;
        return nullptr;
    }
    // The module's panel in the window at (20, 20) on white; W and H when given.
    template <class P> P* Show(TuModuleWithCtrl* M, float W = 0, float H = 0) {
        auto* p = dynamic_cast<P*>(M->panCtrl);
        p->SetParent(Host);
        p->ChangeOwner(Host);
        p->SetLeftTop(20, 20);
        if (W > 0) p->SetWidth(W);
        if (H > 0) p->SetHeight(H);
        p->SetBackColor(claWhite);
        p->SetVisible(true);
        Serve();
        return p;
    }
    // A trigger on the inlet of that caption, pressed and released.
    static void Press(TuModule* M, const std::string& Capt) {
        TuFader* b = M->findFaderByCaption(Capt);
        ASSERT_NE(b, nullptr) << Capt;
        b->SetValue(1, true);
        b->SetValue(0, false);
    }
    // What a wire brings into F.
    static void Feed(TuFader* F, const std::vector<float>& V) {
        TEVT ev(nullptr, std::max<int32_t>(1, int32_t(V.size())));
        ev.setLen(int32_t(V.size()));
        for (size_t i = 0; i < V.size(); ++i)
            ev.Pvalue[i] = V[i];
        F->SetEVTValue(&ev);
    }
    static std::vector<float> Vals(const TuFader* F) {
        return {F->EVT->Pvalue, F->EVT->Pvalue + std::max(F->EVT->Flen, 0)};
    }
};

} // namespace tarvo::testing
