#pragma once
// Test support of the standard controls: an owner that receives every value
// report at once (a direct callback), and fresh process-wide lists (preset
// fades, radio groups) for each test.
#include <utility>

#include "ControlTestSupport.h"
#include "controls/base/uControlMessages.h"
#include "core/model/uGlobals.h"

namespace tarvo::testing {

class StandardTest : public ControlTest {
  protected:
    static constexpr intptr_t Id = 7;
    void SetUp() override {
        ControlTest::SetUp();
        Owner = new TuRecControl(nullptr);
        TarvoSettings.PresetFadeList = new TuList<PTFadeItem>;
        TarvoSettings.SwitchesModulesList = new TModuleRefList;
    }
    void TearDown() override {
        delete std::exchange(Owner, nullptr);
        for (PTFadeItem it : *TarvoSettings.PresetFadeList)
            delete it;
        delete std::exchange(TarvoSettings.PresetFadeList, nullptr);
        delete std::exchange(TarvoSettings.SwitchesModulesList, nullptr);
        ControlTest::TearDown();
    }
    // The control reports to Owner at once, with WParam Id.
    template <class C> C* Watch(C* c) {
        c->CallBackID = Id;
        c->DirectCallBackProc = MakeCallBack<&TuComponent::CallBack>(static_cast<TuComponent*>(Owner));
        return c;
    }
    // Value reports received since the last Forget, by LParam (-1: any).
    int Reports(intptr_t ALParam = -1) {
        int n = 0;
        for (const TReceived& r : Owner->Got())
            n += r.Msg == MsgControl && r.WParam == Id && (ALParam < 0 || r.LParam == ALParam) ? 1 : 0;
        return n;
    }
    void Forget() { Owner->Forget(); }
    static TuList<PTFadeItem>& Fades() { return *TarvoSettings.PresetFadeList; }

    TuRecControl* Owner = nullptr;
};

} // namespace tarvo::testing
