// The standard command list with its identifiers and shortcuts (and the
// god-mode and grid gates), the list operations, and opening the command
// menu through the main queue.
#include <gtest/gtest.h>

#include <stdexcept>

#include "ControlTestSupport.h"
#include "TraceCatcher.h"
#include "core/model/uGlobals.h"

using namespace tarvo;
using namespace tarvo::testing;

namespace {

// Builds a control's command list under different flags, services and global gates, and checks the
// result entry by entry. The list tests call CreateCommands or the list operations directly; those
// on the standard list compare a flattened copy of Commands, so the order of entries counts as
// well as their contents. The menu test puts recording lambdas into ControlServices and follows a
// request from EditCommands through the main queue, drained by hand, to the call that would open
// the menu. God mode is a global setting, so the fixture switches it off after each test.
struct TEntry {
    std::string Caption;
    intptr_t Id;
    int32_t ShortCut;
    bool operator==(const TEntry&) const = default;
};

// An entry without a callback is given the id -2 whatever its CallbackID says, which marks section
// titles and unconnected commands in the expected lists and keeps them apart from the -1 that
// DeleteCommand leaves.
std::vector<TEntry> Entries(const TuControlBase& C) {
    std::vector<TEntry> r;
    for (const TCommandType& c : C.Commands)
        r.push_back({c.Caption, c.CallBack ? c.CallbackID : -2, c.ShortCut});
    return r;
}

class CommandsTest : public ControlTest {
  protected:
    // The reset sits here and not at the end of a test, so it also runs after a failed ASSERT has
    // left the test body early.
    void TearDown() override {
        ExpertPolicy.GodMode = 0;
        ControlTest::TearDown();
    }
};

TEST_F(CommandsTest, StandardListFollowsTheControlsState) {
    TuRecControl bare(nullptr);
    bare.CreateCommands();
    EXPECT_TRUE(bare.Commands.empty()) << "no module and nothing to edit: no menu";

    TuRecControl module(nullptr);
    // These flags are set on the module and not on c, yet the find and randomize entries turn up
    // in c's list: they come from the module.
    module.CanFindInPatch = module.CanRandomize = module.HasRandomizeOption = LongBoolTrue;
    TuRecControl patch(nullptr);
    module.PatchParent = &patch;
    // c is owned by module and declared after it, so it is destroyed first; an owner that still
    // held it would destroy a stack object.
    TuRecControl c(&module);
    c.FModuleParent = &module;
    c.CanEditSettings = c.CanReset = c.HasResetOption = c.CanBind = c.CanRecord = LongBoolTrue;
    c.EditRemoteLine().BindBusString = "BUS1";
    c.CreateRecordCurvePanel();
    ExpertPolicy.GodMode = LongBoolTrue;
    c.CreateCommands();
    // Ctrl+5 is claimed twice by the list; the colour copy keeps it.
    EXPECT_EQ(Entries(c), (std::vector<TEntry>{{"cmd_find_in_patch", idFindInPatch, 0x1050},
                                               {"cmd_randomize", idRandomize, 0},
                                               {"cmd_reset", idReset, 0},
                                               {"cmd_clear_binds", idClearBindLearns, 0},
                                               {"cmd_clear_curve", idClearRecord, 0},
                                               {"god mode", -2, 0},
                                               {"cmd_copy_control_size", idCopyControlSize, 0x4031},
                                               {"cmd_paste_control_size", idPasteControlSize, 0x4032},
                                               {"cmd_copy_control_design", idCopyControlDesign, 0x4033},
                                               {"cmd_paste_control_design", idPasteControlDesign, 0x4034},
                                               {"cmd_copy_control_color", idCopyControlColor, 0x4035},
                                               {"cmd_paste_control_color", idPasteControlColor, 0x4036},
                                               {"cmd_save_screen_shot", idScreenShot, 0},
                                               {"patch", -2, 0},
                                               {"cmd_save_patch", -2, 0x9053}}));
    // Every entry of the control calls the control's own CallBack.
    EXPECT_EQ(c.Commands[0].CallBack.Data, static_cast<void*>(static_cast<TuComponent*>(&c)));

    // In the grid, and without god mode: no randomize, reset, binds, curve or god-mode entries.
    c.ClearCommands();
    // c keeps its flags, its bind bus and its curve from the first half, so the drop from 15
    // entries to 3 comes from the grid and god-mode gates alone.
    c.SetIsInGrid(true);
    ExpertPolicy.GodMode = 0;
    c.CreateCommands();
    EXPECT_EQ(Entries(c), (std::vector<TEntry>{{"cmd_find_in_patch", idFindInPatch, 0x1050},
                                               {"patch", -2, 0},
                                               {"cmd_save_patch", -2, 0x9053}}));
}

TEST_F(CommandsTest, SavePatchGoesToTheRootPatch) {
    TuRecControl module(nullptr), patch(nullptr), root(nullptr);
    module.PatchParent = &patch;
    // The service is handed the module's PatchParent and answers with root's callback, which the
    // last command then carries.
    ControlServices().RootPatchCallBack = [&](TuComponent* p) {
        EXPECT_EQ(p, &patch);
        return MakeCallBack<&TuComponent::CallBack>(static_cast<TuComponent*>(&root));
    };
    TuRecControl c(&module);
    c.FModuleParent = &module;
    c.CanEditSettings = LongBoolTrue;
    c.CreateCommands();
    ASSERT_FALSE(c.Commands.empty());
    const TCommandType& save = c.Commands.back();
    save.CallBack(&c, MsgControl, save.CallbackID, 0);
    EXPECT_EQ(root.Got(), (std::vector<TReceived>{{&c, MsgControl, 4082, 0}}));
}

TEST_F(CommandsTest, ListOperations) {
    TuRecControl c(nullptr);
    const TCallBackProc cb = MakeCallBack<&TuComponent::CallBack>(static_cast<TuComponent*>(&c));
    c.AddCommand("cmd_reset", cb, 1, 0x4031, "a.png", true, false);
    c.AddCommSep("title");
    c.AddCommandSwitch("cmd_on", cb, 2, 0xFF00FF00, "");
    // The caption is matched without regard to case. The entry is blanked in place, so the entries
    // after it keep their indexes: the switch is still number 2.
    c.DeleteCommand("CMD_RESET");
    ASSERT_EQ(c.Commands.size(), 3u) << "deleted entries stay in the list";
    EXPECT_EQ(c.Commands[0].CmdType, ctNone);
    EXPECT_EQ(c.Commands[0].CallbackID, -1);
    EXPECT_FALSE(c.Commands[0].CallBack);
    EXPECT_FALSE(c.Commands[0].Permanent);
    EXPECT_EQ(c.Commands[2].CmdType, ctSwitch);
    EXPECT_EQ(c.Commands[2].Color, 0xFF00FF00u);
    c.SetLastCommandInvisible();
    EXPECT_TRUE(c.Commands[2].Invisible);
    TuRecControl d(nullptr);
    d.SetLastCommandInvisible(); // empty: nothing
    d.AddCommSep("first");
    // Merging appends, and takes the blanked entry along: 1 + 3 = 4, and cmd_on moves from index 2
    // to 1 + 2 = 3.
    d.MergeCommandsFrom(&c);
    EXPECT_EQ(d.Commands.size(), 4u);
    EXPECT_EQ(d.Commands[3].Caption, "cmd_on");
}

class TuThrowingCommands : public TuRecControl {
  public:
    using TuRecControl::TuRecControl;
    void CreateCommands() override {
        // The separator goes in before the throw, so the exception leaves a list that is already
        // partly filled.
        AddCommSep("half");
        if (Throw) throw std::runtime_error("boom");
        TuRecControl::CreateCommands();
    }
    bool Throw = false;
};

TEST_F(CommandsTest, MenuOpensThroughTheMainQueue) {
    std::vector<std::pair<TuControlBase*, bool>> shown;
    bool menuVisible = true;
    TuRecControl editorPanel(nullptr);
    ControlServices().ContextualMenuVisible = [&] { return menuVisible; };
    ControlServices().ContextualMenuExecute = [&](TuControlBase* c, bool f) { shown.push_back({c, f}); };
    ControlServices().IsEditorPanel = [&](const TuComponent* o) { return o == &editorPanel; };

    TuThrowingCommands c(nullptr);
    c.CanEditSettings = LongBoolTrue;
    c.EditCommands(true);
    EXPECT_TRUE(shown.empty()) << "only posted";
    Drain(qtMain);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], (std::pair<TuControlBase*, bool>{&c, true}));

    // Another control's menu instead of its own.
    TuRecControl redirected(nullptr);
    redirected.SourceCommands = &c;
    redirected.TryEditCommands();
    Drain(qtMain);
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[1].first, &c);

    // No menu panel shown, or the control lives in an editor panel: nothing.
    menuVisible = false;
    // doEditCommands does its work at once, without the queue, so the count can be checked with no
    // Drain in between.
    c.doEditCommands(false);
    // The menu panel counts as shown again, so that the editor panel alone explains why inEditor
    // gets no menu.
    menuVisible = true;
    TuRecControl inEditor(&editorPanel);
    inEditor.CanEditSettings = LongBoolTrue;
    inEditor.doEditCommands(false);
    EXPECT_EQ(shown.size(), 2u);

    // A failing command builder is traced with the caption and opens nothing.
    TTraceCatcher traces;
    c.Throw = true;
    c.doEditCommands(false);
    EXPECT_EQ(shown.size(), 2u);
    EXPECT_TRUE(traces.Has("doEditCommands"));
}

} // namespace
