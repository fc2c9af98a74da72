#pragma once
// Test support of the control modules: modules made by type number on the
// test patch, whose control panel is a panel of the test, and helpers that
// drive a module's inlets as a wire or a user does.
#include <string>

#include "controls/standard/uButton.h"
#include "controls/standard/uListbox.h"
#include "controls/standard/uSwitch.h"
#include "core/model/uEVT.h"
#include "modules/controls/pgControls.h"
#include "modules/controls/pgDisplayControl.h"
#include "tests/modules/ModulesTestSupport.h"

namespace tarvo::testing {

    // The inlet of that caption.
inline TuFader* In(TuModule* M, const std::string& Capt) {
    TuFader* f = M->findFaderByCaption(Capt);
    EXPECT_NE(f, nullptr) << Capt;
    return f;
}
// What a wire brings into the inlet of that caption.
inline void Wire(TuModule* M, const std::string& Capt, const E& e) {
    TuFader* f = In(M, Capt);
    TEVT ev(nullptr, std::max(1, e.Len));
    ev.setLen(e.Len);
    for (int32_t i = 0; i < e.Len; ++i)
        ev.Pvalue[i] = e.V[size_t(i)];
    f->SetEVTValue(&ev);
}
inline void WireText(TuModule* M, const std::string& Capt, const std::string& AText) {
    TEVT ev(nullptr, 1);
    ev.SetText(AText);
    In(M, Capt)->SetEVTValue(&ev);
}
// A trigger: pressed, then released (a button reports only a press from its OFF value).
inline void Press(TuModule* M, const std::string& Capt) {
    TuFader* b = In(M, Capt);
    b->SetValue(1, true);
    b->SetValue(0, false);
}

class ControlModulesTest : public ModulesTest {
  protected:
    void SetUp() override {
        ModulesTest::SetUp();
        Panel = new TuTestPanel(nullptr, 0, 0, 400, 300, "control panel");
        Patch->ControlPanel = Panel;
    }
    void TearDown() override {
        // Modules first: their controls may sit in the panel.
        delete std::exchange(Patch, nullptr);
        delete Panel;
        ModulesTest::TearDown();
    }
    TuDisplayControl* Make(int32_t Num) {
        for (const TModuleKind& k : ControlModuleKinds())
            if (k.Num == Num) return static_cast<TuDisplayControl*>(k.Create(Patch, 0, 0, -1, -1));
        ADD_FAILURE() << "no control module " << Num;
        return nullptr;
    }
    static float Value(TuDisplayControl* M) { return M->ControlInform->EVT->GetValue(); }

    TuTestPanel* Panel = nullptr;
};

} // namespace tarvo::testing
