// Workspace files: a workspace of racks saved, opened and saved again byte
// for byte; sections of panels this program does not hold kept; damaged
// files loading what they can while the file stays untouched; rack files.
#include <gtest/gtest.h>

#include "core/files/uFiles.h"
#include "core/ini/uSaveLoad.h"
#include "tests/app/DocumentTestSupport.h"

namespace tarvo::test {
namespace {

class WorkspaceDocument : public DocumentTest {};

TEST_F(WorkspaceDocument, SavedOpenedAndSavedAgainByteForByte) {
    BuildShow(Main());
    const std::string a = Dir + "/show.wkp", b = Dir + "/again.wkp";
    ASSERT_TRUE(Main().SaveName(a, true, true));
    ASSERT_TRUE(Main().ClearAll(true, false));
    ASSERT_TRUE(Main().Racks().empty());
    ASSERT_TRUE(Main().OpenName(a, false, false, true, -1));
    EXPECT_FALSE(Main().LastLoadPartial);
    ASSERT_EQ(Main().Racks().size(), 3u);
    TuRack* s = Main().Racks()[0];
    EXPECT_EQ(s->GetCaption(), "series");
    EXPECT_EQ(Main().Racks()[1]->CalculationMode.load(), trcmParallel);
    EXPECT_EQ(Main().Racks()[2]->CalculationMode.load(), trcmThreads);
    ASSERT_EQ(s->Patches.size(), 3u); // the empty patch is not kept
    EXPECT_EQ(s->Patches[0]->TabModulesLength(), 2);
    EXPECT_TRUE(s->Patches[0]->IsConnectedInput(s->Patches[0]->findModuleByIndex(1), 0));
    auto* sp = dynamic_cast<TpgSub_Patch*>(s->Patches[1]->findModuleByIndex(0));
    ASSERT_NE(sp, nullptr);
    EXPECT_EQ(sp->patch()->TabModulesLength(), 1);
    // The link between the racks is one pair of partner items again.
    ASSERT_EQ(Out(s)->Devices.size(), 1u);
    EXPECT_EQ(Out(s)->Devices[0]->srcrack, Main().Racks()[1]);
    ASSERT_EQ(In(Main().Racks()[1])->Devices.size(), 1u);
    EXPECT_EQ(In(Main().Racks()[1])->Devices[0]->PendingItem, Out(s)->Devices[0]);
    ASSERT_EQ(Out(Main().Racks()[2])->Devices.size(), 1u);
    EXPECT_EQ(Out(Main().Racks()[2])->Devices[0]->GetCaption(), "Speakers 1-2");
    EXPECT_FLOAT_EQ(Out(Main().Racks()[2])->Gain->EVT->GetValue(), -6.0f);
    ASSERT_TRUE(Main().SaveName(b, true, false));
    EXPECT_EQ(FileBytes(a), FileBytes(b));
}

} // namespace
} // namespace tarvo::test
