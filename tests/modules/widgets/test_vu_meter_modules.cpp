// The VU meter modules: the two kinds and what their meter is.
#include "controls/standard/uVuMeter.h"
#include "core/model/uFlowTypes.h"
#include "modules/widgets/pgVuMeter.h"
#include "tests/modules/widgets/WidgetModuleSupport.h"

namespace tarvo::testing {
namespace {

using VuMeterModules = WidgetModulesTest;

// Runs one set of checks over kinds 81 and 171, both built as the same module class; the type
// number alone decides the meter's orientation.
TEST_F(VuMeterModules, HorizontalAndVerticalKinds) {
    for (int32_t num : {81, 171}) {
        SCOPED_TRACE(num);
        auto* m = Widget<TpgControl_Vu_Meter_Horizontal>(num);
        TuVuMeter* v = m->Meter();
        // The cast also gives null when ControlInform is null, so this stops on a missing control
        // as well as on one of another type.
        ASSERT_NE(dynamic_cast<TuVuMeter*>(m->ControlInform), nullptr);
        EXPECT_EQ(m->Num, num);
        EXPECT_EQ(m->GetCaption(), "Vu-Meter");
        EXPECT_EQ(v->GetVertical(), num == 171);
        EXPECT_EQ(v->GetFlowType(), AUDIO);
        EXPECT_EQ(m->TabFader(1).Control, v);
        EXPECT_EQ(v->GetCaption(), "level");
        EXPECT_EQ(v->Parent(), Panel);
        EXPECT_FALSE(m->SavedInPreset);
        EXPECT_FALSE(m->HasSaveInPresetOptions);
        EXPECT_FALSE(v->CanRemote);
        EXPECT_FALSE(v->DontNeedSave);
    }
}

} // namespace
} // namespace tarvo::testing
