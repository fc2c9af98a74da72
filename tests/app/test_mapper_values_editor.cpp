// The value mapper's table in the settings inspector: opening the settings
// builds the grid on the module's panel line, and an edited cell reaches the
// table and the output.
#include <gtest/gtest.h>

#include "InspectorTestSupport.h"
#include "core/services/uIDList.h"
#include "core/services/uMessages.h"
#include "modules/data/pgDataMapper.h"

namespace tarvo {
namespace {

// With the main queue, where the grid's cells report their edits.
using MapperValuesEditor = test::QueuedInspectorFixture;

TEST_F(MapperValuesEditor, SettingsShowTheTableAndTakeEdits) {
    std::vector<TModuleKind> kinds;
    MapperKinds(kinds);
    TuModule* made = nullptr;
    for (const TModuleKind& k : kinds)
        if (k.Num == 295) made = k.Create(Main->backPanel, 0, 0, 3, -1);
    auto* m = dynamic_cast<TpgData_Scaling_Mapper_Values*>(made);
    ASSERT_NE(m, nullptr);
    m->CreateSettingsIfNeeded();
    Inspector->Execute(m, "tab_properties", true, false, true);
    ASSERT_EQ(m->StringColumn0.size(), 3u);
    ASSERT_NE(RowOf(m, "mapperpanel"), nullptr);
    EXPECT_TRUE(m->GridShown());
    EXPECT_EQ(m->StringColumn1[2]->EVT->GetText(), "2");

    m->StringColumn1[2]->SetTextValue("2,5");
    for (int pass = 0; pass < 5 && MessagesHandler(qtMain)->Queue.length() > 0; ++pass)
        ProcessMessagesQueue(qtMain);
    m->Input->SetValue(2, false);
    EXPECT_EQ(m->Output->EVT->GetValue(), 2.5f);

    // A table that arrives while the grid shows refreshes its cells.
    TEVT ev(nullptr, 3);
    ev.setLen(3);
    for (int i = 0; i < 3; ++i)
        ev.Pvalue[i] = float(10 * i);
    m->OutValues->SetEVTValue(&ev);
    EXPECT_EQ(m->StringColumn1[1]->EVT->GetText(), "10");
    EXPECT_EQ(m->Output->EVT->GetValue(), 20);
}

} // namespace
} // namespace tarvo
