#pragma once
// Test support of the panel widget modules: modules made by type number on
// the test patch, whose control panel is a panel of the test.
#include "modules/widgets/pgWidgets.h"
#include "tests/modules/controls/ControlModuleSupport.h"

namespace tarvo::testing {

class WidgetModulesTest : public ControlModulesTest {
  protected:
    template <class M = TuModule> M* Widget(int32_t Num) {
        for (const TModuleKind& k : WidgetModuleKinds())
            if (k.Num == Num) return static_cast<M*>(k.Create(Patch, 0, 0, -1, -1));
        ADD_FAILURE() << "no widget module " << Num;
        return nullptr;
    }
};

} // namespace tarvo::testing
