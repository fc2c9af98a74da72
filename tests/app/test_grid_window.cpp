// The grid in the real main window, headless: each workspace has its own,
// and it travels with the workspace file.
#include <gtest/gtest.h>

#include <memory>

#include "RackContainerTestSupport.h"
#include "app/grid/uGridElement.h"
#include "app/grid/uGridPanel.h"
#include "app/mainform/fMain.h"
#include "engine/structure/uWorkspace.h"

namespace tarvo {
namespace {

// The rack container tests' main window, reused.
class GridWindowTest : public test::RackContainer {};

TEST_F(GridWindowTest, EveryWorkspaceHasAGridThatItsFileCarries) {
    TuWorkspace_panel* ws = form->mainWorkspace();
    ASSERT_NE(ws, nullptr);
    auto* grid = dynamic_cast<TuGridPanel*>(ws->GridPanel);
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(grid->Workspace(), ws);
    if (TuWorkspace_panel* other = form->additionalWorkspace()) {
        EXPECT_NE(other->GridPanel, nullptr);
        EXPECT_NE(other->GridPanel, ws->GridPanel);
    }
    EXPECT_TRUE(ws->IsEmpty());
    grid->AddElement(1, 0.5, 2)->SetAbstract("cue", "stage");
    EXPECT_FALSE(ws->IsEmpty()) << "a grid with an element is content";
    const std::string file = folder.Root + "/show.wkp";
    ASSERT_TRUE(ws->SaveName(file, false, false));
    ws->ClearAll(true, false);
    EXPECT_TRUE(grid->IsEmpty());
    ASSERT_TRUE(ws->OpenName(file, false, false, true, -1));
    ASSERT_EQ(grid->ElementsList.size(), 1u);
    EXPECT_TRUE(grid->ElementsList[0]->IsAbstract());
    EXPECT_DOUBLE_EQ(grid->ElementsList[0]->FStartSection, 0.5);
}

} // namespace
} // namespace tarvo
