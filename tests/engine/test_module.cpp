// The module base: creation with its query, terminals, callback routing,
// rebuilding, saving and loading, captions and the note-on memory.
#include <gtest/gtest.h>

#include <map>

#include "ModuleTestSupport.h"
#include "core/ini/uMemIniFile.h"
#include "core/model/uEVT.h"
#include "core/model/uFlowTypes.h"
#include "core/services/uIDList.h"
#include "primitives/TuBitMap.h"
#include "tests/ui/UiTestSupport.h"

namespace tarvo::testing {
namespace {

// Gives a module one question with answers from 1 to 16 and 4 as default. Make runs it before the
// controls are created, so the query is in place when creation looks for it.
void WithQuery(TpgTestModule& m) {
    m.QueryLabel1 = "voices";
    m.QueryMinValue1 = 1;
    m.QueryMaxValue1 = 16;
    m.QueryDefaultValue1 = 4;
}

TEST_F(ModuleTest, CreationQueryIsAskedOnlyForNewModulesThatHaveOne) {
    struct Case {
        const char* name;
        bool hasQuery;
        int32_t qidx1;
        bool confirm;
        bool asked, aborted;
        int32_t idx1;
    };
    const Case cases[] = {
        {"no query, nothing chosen", false, -1, true, false, false, -1},
        {"query, new module", true, -1, true, true, false, 7},
        {"query, loaded answer", true, 3, true, false, false, 3},
        {"query cancelled", true, -1, false, true, true, 7},
    };
    for (const Case& c : cases) {
        int asked = 0;
        TModuleQuery seen;
        // Answers 7 and 9 whether it confirms or cancels. The query is copied into seen so that it
        // can be checked after creation has finished.
        ModuleServices().RunCreationQuery = [&](const TModuleQuery& q, int32_t& r1, int32_t& r2) {
            ++asked;
            seen = q;
            r1 = 7;
            r2 = 9;
            return c.confirm;
        };
        TpgTestModule* m =
            Make([](TpgTestModule& mm) { mm.registerControl(Float(mm, "gain"), true, false, true); }, c.qidx1,
                 c.hasQuery ? WithQuery : std::function<void(TpgTestModule&)>{});
        EXPECT_EQ(asked, c.asked ? 1 : 0) << c.name;
        EXPECT_EQ(m->CreateAborted, c.aborted) << c.name;
        // A cancelled form still leaves its 7 here, so CreateAborted and not the answer tells that
        // creation was given up.
        EXPECT_EQ(m->QueryIdx1, c.idx1) << c.name;
        // ControlsCreated counts the runs of the creation step, which an aborted module skips
        // altogether.
        EXPECT_EQ(m->ControlsCreated, c.aborted ? 0 : 1) << c.name;
        if (c.asked) {
            EXPECT_EQ(seen.Label1, "voices");
            EXPECT_EQ(seen.Default1, 4);
            EXPECT_EQ(seen.Caption, "test");
        }
        // A cancelled module has neither controls nor setting-based inlets.
        if (c.aborted) {
            EXPECT_EQ(m->LengthTabFaders, 0) << c.name;
        }
        m->Free();
    }
}

// With no form installed the module takes the defaults 4 and 12 as its answers, and creation goes
// on as if they had been confirmed.
TEST_F(ModuleTest, WithoutAQueryFormTheDefaultAnswersStand) {
    TpgTestModule* m = Make({}, -1, [](TpgTestModule& mm) {
        WithQuery(mm);
        mm.QueryLabel2 = "size";
        mm.QueryDefaultValue2 = 12;
    });
    EXPECT_FALSE(m->CreateAborted);
    EXPECT_EQ(m->QueryIdx1, 4);
    EXPECT_EQ(m->QueryIdx2, 12);
    m->Free();
}

// Creation adds a second group of terminals behind the module's own: settings lines that can be
// driven like inlets but have no control object.
TEST_F(ModuleTest, ConstructionDefaultsAndTheEndListOfSettingInlets) {
    TpgTestModule* m =
        Make([](TpgTestModule& mm) { mm.registerControl(Float(mm, "gain"), true, false, true); });
    EXPECT_EQ(m->PatchParent, Patch);
    EXPECT_EQ(m->SourceCommands, Patch);
    EXPECT_TRUE(m->CaptionFontBold);
    EXPECT_EQ(m->ModuleRoundSize, 3.0f);
    EXPECT_EQ(m->FCaptionFontColor, 0xFF000000u);
    EXPECT_FALSE(m->GetCanShow());
    EXPECT_TRUE(m->CanEditSettings && m->CanEditCaption && m->CanExpand);
    EXPECT_FALSE(m->ShowToolBar);
    // The control first, then settings lines of the module exposed as inlets
    // (no control, their saved name as caption, placed where they are).
    ASSERT_GT(m->LengthTabFaders, 1);
    EXPECT_EQ(m->TabFader(0).Control->GetCaption(), "gain");
    // "-" stands for a line without a separator, which tells it apart from a separator with an
    // empty caption. A line such as "remote active" belongs to the group opened before it.
    std::map<std::string, std::string> separators; // line -> separator before it
    for (int32_t i = 1; i < m->LengthTabFaders; ++i) {
        const TTabFaderElmt& e = m->TabFader(i);
        EXPECT_EQ(e.Control, nullptr);
        EXPECT_EQ(e.Location, OriginalLocation);
        EXPECT_FALSE(e.VisibleByDefault);
        separators[e.Caption] = e.addSeparator ? e.SeparatorCaption : "-";
    }
    EXPECT_EQ(separators["user addr"], "user remote access");
    EXPECT_EQ(separators["clear all learn"], "remote");
    EXPECT_EQ(separators["remote active"], "-");
    EXPECT_EQ(separators["start MIDI learn"], "midi");
    m->Free();
}

// The order of registration gives a terminal both its position and its callback id. Removing a
// control moves the later ones up a position but leaves their ids, so a report still names the
// control it was registered for.
TEST_F(ModuleTest, TerminalNumbersCallbackIdsAndUnregistering) {
    TuFader *a = nullptr, *b = nullptr, *c = nullptr;
    // The pointers are assigned inside the calls, so the test can reach the controls that creation
    // made.
    TpgTestModule* m = Make([&](TpgTestModule& mm) {
        mm.registerControl(a = Float(mm, "a"), true, false, true);
        mm.registerControl(b = Float(mm, "b"), false, true, true);
        mm.registerControl(c = Float(mm, "c"), true, true, false);
    });
    for (auto [f, i] : {std::pair{a, 0}, {b, 1}, {c, 2}}) {
        EXPECT_EQ(f->ParamOrder, i);
        EXPECT_EQ(f->CallBackID, i);
        EXPECT_EQ(f->GetModuleParent(), m);
        EXPECT_TRUE(f->SaveSettingsDisabled);
        EXPECT_FALSE(f->GetCanShow());
    }
    const int32_t n = m->LengthTabFaders;
    m->unregisterControl(a);
    // Only the entry of a goes; b and c move from 1 and 2 to 0 and 1, and their ParamOrder must
    // follow because connections are looked up by it.
    EXPECT_EQ(m->LengthTabFaders, n - 1);
    EXPECT_EQ(m->TabFader(0).Control, b);
    EXPECT_EQ(m->TabFader(1).Control, c);
    EXPECT_EQ(b->ParamOrder, 0);
    EXPECT_EQ(c->ParamOrder, 1);
    // Callback ids are not renumbered.
    EXPECT_EQ(b->CallBackID, 1);
    EXPECT_EQ(c->CallBackID, 2);
    // Unregistering an unknown control changes nothing.
    m->unregisterControl(a);
    EXPECT_EQ(m->LengthTabFaders, n - 1);
    m->Free();
}

// Own collects the messages that the test module's own callback gets. An ordinary control puts its
// report in the main queue, and it arrives there when the queue is drained.
TEST_F(ModuleTest, QueuedReportsReachTheModuleExceptForAudioAndMIDI) {
    TuFader *gain = nullptr, *audio = nullptr, *midi = nullptr;
    TpgTestModule* m = Make([&](TpgTestModule& mm) {
        mm.registerControl(gain = Float(mm, "gain"), true, false, true);
        audio = TuFader::CreateFader(&mm, 0, 0, 160, 14, "audio");
        // The flow type is set before registering, since registration decides by it whether the
        // control gets a callback.
        audio->SetFlowType(AUDIO);
        mm.registerControl(audio, true, false, true);
        midi = TuFader::CreateFader(&mm, 0, 0, 160, 14, "midi");
        midi->SetFlowType(MIDI);
        mm.registerControl(midi, false, true, true);
    });
    EXPECT_FALSE(audio->CallBackProc);
    EXPECT_FALSE(midi->CallBackProc);
    gain->SetValue(0.75f, false);
    // Without a callback these two requests post nothing, so the single message found after the
    // drain is the one of gain.
    audio->doCallBack1(0);
    midi->doCallBack1(0);
    EXPECT_TRUE(m->Own.empty()); // queued, not delivered yet
    Drain(qtMain);
    ASSERT_EQ(m->Own.size(), 1u);
    EXPECT_EQ(m->Own[0].Msg, MsgControl);
    // The id of gain, the control registered first.
    EXPECT_EQ(m->Own[0].WParam, 0);
    m->Free();
}

// There is no drain here: the message must already be in Own when SetValue returns, unlike a
// report from registerControl.
TEST_F(ModuleTest, DirectRegistrationReportsOnTheChangingThread) {
    TuFader* f = nullptr;
    TpgTestModule* m = Make(
        [&](TpgTestModule& mm) { mm.registerControlDirectCallBack(f = Float(mm, "x"), true, false, true); });
    f->SetValue(0.5f, false);
    ASSERT_EQ(m->Own.size(), 1u);
    EXPECT_EQ(m->Own[0].WParam, 0);
    m->Free();
}

// The standard inlets have fixed ids above the base 0xF000000, so their reports go to
// BasicModuleCallBack and cannot be mistaken for terminals numbered from 0.
TEST_F(ModuleTest, StandardInletsTheirIdsAndHowTheyReport) {
    TpgTestModule* m = Make([](TpgTestModule& mm) {
        mm.CreateOnOff();
        mm.CreateOnOff(); // a second call keeps the first "on"
        mm.CreateBypass(false);
        mm.CreatePanCtrlCaption("hello");
        mm.CreateRandomizeInlet();
        mm.CreateResetInlet();
        mm.CreateAutoReset();
    });
    // Queued goes through the main queue, Direct runs on the thread that changes the value, and
    // None reports nothing.
    enum Kind { Queued, Direct, None };
    struct Row {
        TuFader* c;
        const char* caption;
        bool in, out;
        intptr_t id;
        Kind kind;
    };
    // Listed in the order of creation, since the loop also takes the row number as the terminal
    // index. A second "on" entry would shift every row after the first.
    const Row rows[] = {
        {m->OnOff, "on", true, false, 0xFABD014, Queued},
        {m->Bypass, "bypass", true, true, 0xFABD013, Queued},
        {m->PanCtrlCaption, "caption", true, true, 0xFABD01B, Queued},
        {m->RandomizeBtn, "randomize", true, false, 0xFABD02B, Direct},
        {m->ResetBtn, "reset", true, false, 0xFABD02D, Direct},
        {m->AutoReset, "auto reset", true, false, -1, None},
    };
    for (size_t i = 0; i < std::size(rows); ++i) {
        const Row& r = rows[i];
        ASSERT_NE(r.c, nullptr) << r.caption;
        EXPECT_EQ(m->TabFader(int32_t(i)).Control, r.c) << r.caption; // one "on" only
        EXPECT_EQ(r.c->GetCaption(), r.caption);
        EXPECT_EQ(m->TabFader(int32_t(i)).TerminalIn, r.in) << r.caption;
        EXPECT_EQ(m->TabFader(int32_t(i)).TerminalOut, r.out) << r.caption;
        EXPECT_FALSE(m->TabFader(int32_t(i)).VisibleByDefault) << r.caption;
        EXPECT_EQ(r.c->CallBackID, r.id) << r.caption;
        // A direct callback runs before and instead of any queued one.
        EXPECT_EQ(bool(r.c->DirectCallBackProc), r.kind == Direct) << r.caption;
        // For a direct inlet the queued callback is left unchecked, since it would not run in any
        // case.
        if (r.kind != Direct) {
            EXPECT_EQ(bool(r.c->CallBackProc), r.kind == Queued) << r.caption;
        }
    }
    // The module starts switched on and not bypassed: "on" begins at 1, which is its default too,
    // and "bypass" at 0.
    EXPECT_EQ(m->OnOff->EVT->GetValue(), 1.0f);
    EXPECT_EQ(m->OnOff->DefaultValue, 1.0f);
    EXPECT_EQ(m->Bypass->EVT->GetValue(), 0.0f);
    EXPECT_EQ(m->PanCtrlCaption->EVT->GetText(), "hello");
    EXPECT_EQ(m->TabFader(5).SeparatorCaption, "reset");
    EXPECT_EQ(m->AutoReset->ModuleSettingsTabName, "tab_mouse");
    // Randomize reaches the module at once, on the changing thread.
    m->RandomizeBtn->doCallBack1(0);
    ASSERT_EQ(m->Basic.size(), 1u);
    EXPECT_EQ(m->Basic[0].WParam, 0xFABD02B);
    m->Free();
}

// The argument picks the way of reporting: with true the message is there without a drain, where
// the standard inlet test passes false and finds a queued callback.
TEST_F(ModuleTest, BypassMayReportAtOnce) {
    TpgTestModule* m = Make([](TpgTestModule& mm) { mm.CreateBypass(true); });
    m->Bypass->SetValue(1, false);
    ASSERT_EQ(m->Basic.size(), 1u);
    EXPECT_EQ(m->Basic[0].WParam, 0xFABD013);
    m->Free();
}

// A control may have several entries, and the adjusting methods change the last one. Here x takes
// entries 0 and 1 and y takes entry 2.
TEST_F(ModuleTest, AdjustmentsChangeTheLastEntryOfAControl) {
    TuFader *x = nullptr, *y = nullptr;
    TpgTestModule* m = Make([&](TpgTestModule& mm) {
        x = Float(mm, "x");
        mm.registerControlNoCallBack(x, true, false, true);
        mm.registerControlNoCallBack(x, true, false, true);
        mm.registerControl(y = Float(mm, "y"), true, false, true);
    });
    // Entry 1 becomes an output while entry 0 stays the input it was registered as.
    m->SetTerm(x, false, true, false);
    EXPECT_TRUE(m->TabFader(0).TerminalIn);
    EXPECT_FALSE(m->TabFader(0).TerminalOut);
    EXPECT_FALSE(m->TabFader(1).TerminalIn);
    EXPECT_TRUE(m->TabFader(1).TerminalOut);
    EXPECT_EQ(x->ParamOrder, 1); // the second registration numbered it
    m->SetLocation(x, IsInvisible);
    EXPECT_EQ(m->GetLocation(x), IsInvisible);
    // Entry 0 keeps its location too; GetLocation answers from the same last entry that
    // SetLocation changed.
    EXPECT_EQ(m->TabFader(0).Location, InModulePanel);
    m->SetSeparator(y, true, "group");
    EXPECT_EQ(m->TabFader(2).SeparatorCaption, "group");
    // A virtual parameter stays where it is placed, is marked as not to be destroyed with the
    // terminals and, with true, loses its module parent.
    m->SetVirtualParam(y, true);
    EXPECT_EQ(m->TabFader(2).Location, OriginalLocation);
    EXPECT_TRUE(m->TabFader(2).NotDestroyed);
    EXPECT_EQ(y->GetModuleParent(), nullptr);
    // Re-registering overwrites an entry in place, numbered by its index.
    TuFader* z = Float(*m, "z");
    m->re_registerControl(2, z, false, true, true);
    EXPECT_EQ(m->TabFader(2).Control, z);
    // The entry is replaced as a whole: the mark that y had does not pass to z.
    EXPECT_FALSE(m->TabFader(2).NotDestroyed);
    EXPECT_EQ(z->ParamOrder, 2);
    EXPECT_EQ(z->CallBackID, 2);
    // The length is the first index past the end, the nearest one that must be refused.
    m->re_registerControl(m->LengthTabFaders, z, true, true, true); // no such entry: nothing
    EXPECT_EQ(m->GetLocation(z), InModulePanel);
    // A control that is not registered: nothing changes, the location reads "in module panel".
    TuFader* stranger = Float(*m, "stranger");
    m->SetTerm(stranger, true, true, true);
    EXPECT_EQ(m->GetLocation(stranger), InModulePanel);
    m->Free();
}

// Captions in a settings tab are not terminals themselves: a caption waits as separator for the
// next setting line and is used up by it. The SetLast calls apply to the line added just before
// them.
TEST_F(ModuleTest, SettingTabsBecomeInletsWithTheirPendingSeparator) {
    TpgTestModule* m = Make();
    const int32_t before = m->LengthTabFaders;
    float x = 0, y = 0, z = 0;
    const int32_t t = m->AddSettingsTab("tab_extra");
    m->AddLineCaption(t, "A", 0);
    // B follows A with no setting between them, so B replaces it and x is announced by B alone.
    m->AddLineCaption(t, "B", 0);
    m->AddLineFloat(t, &x, "x", 1, "", 0, 1, 0, "%.2f");
    m->AddLineFloat(t, &y, "y", 1, "", 0, 1, 0, "%.2f");
    // Applies to y, which stays in the list of terminals but as neither inlet nor outlet.
    m->SetLastSettingInOutletMode(siomNone);
    m->AddLineCaption(t, "C", 0);
    // Hides C, the line just added, so z below starts no group.
    m->SetLastSettingHiddenInModule();
    m->AddLineFloat(t, &z, "z", 1, "", 0, 1, 0, "%.2f");
    m->SetLastSettingInOutletMode(siomOut);
    m->RegisterAllDesignControls("TAB_EXTRA"); // the tab name ignores case
    // Six lines were added, but only the three settings count; the captions add no entry.
    ASSERT_EQ(m->LengthTabFaders, before + 3);
    const TTabFaderElmt& ex = m->TabFader(before);
    EXPECT_EQ(ex.Caption, "x");
    EXPECT_TRUE(ex.addSeparator);
    EXPECT_EQ(ex.SeparatorCaption, "B");
    EXPECT_TRUE(ex.TerminalIn && ex.TerminalOut);
    // Ties the entry to its settings line, since there is no control to tell them apart.
    EXPECT_EQ(ex.SettingIndex, m->GetSettingIndex("x"));
    const TTabFaderElmt& ey = m->TabFader(before + 1);
    // The caption B was used up by x, so y stands in the same group without a separator.
    EXPECT_FALSE(ey.addSeparator);
    EXPECT_FALSE(ey.TerminalIn || ey.TerminalOut);
    // A hidden caption leaves no pending separator.
    const TTabFaderElmt& ez = m->TabFader(before + 2);
    EXPECT_FALSE(ez.addSeparator);
    EXPECT_TRUE(!ez.TerminalIn && ez.TerminalOut);
    // Missing tab and missing line: nothing.
    m->RegisterAllDesignControls("tab_none");
    m->RegisterOneControl("no such line", true, "s");
    EXPECT_EQ(m->LengthTabFaders, before + 3);
    m->Free();
}

// Case is ignored. The captions with and without the poly suffix both find a control, and so does
// the saved name.
TEST_F(ModuleTest, FindsControlsByCaptionPolyCaptionOrSavedName) {
    TpgTestModule* m = Make([](TpgTestModule& mm) {
        mm.registerControl(Float(mm, "Gain"), true, false, true);
        TuFader* f = Float(mm, "freq");
        // The suffix brings its own blank, so "freq" answers to "freq 2" as well as to its plain
        // caption.
        f->PolyOrderCaption = " 2";
        mm.registerControl(f, true, false, true);
        TuFader* s = Float(mm, "level");
        s->SavedName = "vol";
        mm.registerControl(s, true, false, true);
    });
    struct Case {
        std::string capt;
        int32_t index;
    };
    // An empty text finds nothing. Neither does "user addr", although it is a terminal, because
    // its entry is a settings line without a control.
    const Case cases[] = {{"GAIN", 0}, {"gain", 0}, {"FREQ 2", 1},     {"freq", 1},
                          {"VOL", 2},  {"", -1},    {"user addr", -1}, {"nothing", -1}};
    for (const Case& c : cases)
        EXPECT_EQ(m->findFaderIndexByCaption(c.capt), c.index) << c.capt;
    EXPECT_EQ(m->findFaderByCaption("vol"), m->TabFader(2).Control);
    EXPECT_EQ(m->findFaderByCaption("none"), nullptr);
    m->Free();
}

// The module looks up the control's ParamOrder and asks the patch about that terminal number;
// inputs and outputs are asked separately.
TEST_F(ModuleTest, ConnectionsAreAskedOfThePatchByTerminal) {
    TuFader *a = nullptr, *b = nullptr;
    TpgTestModule* m = Make([&](TpgTestModule& mm) {
        mm.registerControl(a = Float(mm, "a"), true, false, true);
        mm.registerControl(b = Float(mm, "b"), false, true, true);
    });
    // The test patch answers from these sets: terminal 0 has something wired to its input,
    // terminal 1 to its output.
    Patch->ConnectedIn = {0};
    Patch->ConnectedOut = {1};
    EXPECT_TRUE(m->IsConnectedInput(a));
    EXPECT_FALSE(m->IsConnectedInput(b));
    EXPECT_TRUE(m->IsConnectedOutput(b));
    b->ParamOrder = 99; // not a terminal of the module
    EXPECT_FALSE(m->IsConnectedOutput(b));
    m->Free();
}

// Checks both sides of the border: 0xEFFFFFF is the last id that does not go to the base handler,
// 0xF000000 the first that does.
TEST_F(ModuleTest, CallBacksFromTheBaseIdsOnwardReachBasicModuleCallBack) {
    TpgTestModule* m = Make();
    m->CallBack(m, MsgControl, 0xEFFFFFF, 0);
    EXPECT_TRUE(m->Basic.empty());
    m->CallBack(m, MsgControl, 0xF000000, 0);
    ASSERT_EQ(m->Basic.size(), 1u);
    EXPECT_EQ(m->Basic[0].WParam, 0xF000000);
    m->Free();
}

// A rebuild frees the module's controls and runs the creation step again. Controls marked as not
// to be destroyed survive with their value, and the step has to register them anew instead of
// making them.
TEST_F(ModuleTest, RebuildMessageRecreatesTerminalsAndKeepsMarkedControls) {
    TuFader* kept = nullptr;
    std::vector<TuFader*> made;
    TpgTestModule* m = Make([&](TpgTestModule& mm) {
        // The step runs twice: the first run makes and marks kept, the second finds the pointer
        // set and just registers it again. Making it each time would lose the control the mark is
        // there to keep.
        if (!kept) {
            kept = Float(mm, "kept");
            mm.registerControl(kept, true, false, true);
            mm.SetVirtualParam(kept, false);
        } else {
            mm.registerControl(kept, true, false, true);
        }
        TuFader* f = Float(mm, "fresh");
        made.push_back(f);
        mm.registerControl(f, false, true, true);
        mm.CreateOnOff();
    });
    // Neither value is meant to equal a default: after the rebuild 0.25 must still be there, while
    // the fresh fader must have lost its 0.9.
    kept->SetValue(0.25f, false);
    made[0]->SetValue(0.9f, false);
    // Taken while the fader is alive, since it is gone by the time its stamp is looked up.
    const int64_t oldStamp = made[0]->OriginalUID.load();
    m->ExpandState = 2;
    // Flushing and event pumping never happen under the patch lock.
    std::vector<int> depthAtFlush;
    // Notes how deep the patch lock is held at each flush, so the order of locking and flushing
    // can be checked afterwards.
    ModuleServices().FlushAllQueues = [&] { depthAtFlush.push_back(Patch->LockDepth); };
    const int recompiles = Patch->Recompiles;
    const int32_t n = m->LengthTabFaders;
    m->CallBack(nullptr, MsgRebuildModuleControls, TarvoMessageIdBase, 0);
    EXPECT_EQ(m->ControlsCreated, 2);
    ASSERT_EQ(made.size(), 2u);
    // Asked by stamp: the fresh fader may have taken the freed one's address.
    EXPECT_EQ(GetGlobalIDList()->FindByOriginalUID(oldStamp), nullptr);
    EXPECT_EQ(m->TabFader(0).Control, kept);
    EXPECT_EQ(kept->EVT->GetValue(), 0.25f);
    EXPECT_EQ(m->TabFader(1).Control, made[1]);
    EXPECT_EQ(made[1]->EVT->GetValue(), made[1]->DefaultValue);
    // The "on" inlet was freed with the others and created again.
    ASSERT_NE(m->OnOff, nullptr);
    EXPECT_EQ(m->TabFader(2).Control, static_cast<TuFader*>(m->OnOff));
    // Only "tab_properties" and "tab_design" come back as setting inlets.
    EXPECT_LE(m->LengthTabFaders, n);
    EXPECT_EQ(m->ExpandState, 0);
    // One recompile for the whole rebuild, not one for each terminal removed or added.
    EXPECT_EQ(Patch->Recompiles, recompiles + 1);
    // The lock was taken at least once and given back as often.
    EXPECT_EQ(Patch->LockDepth, 0);
    EXPECT_GE(Patch->Locks, 1);
    // Two flushes, both with the lock not held.
    EXPECT_EQ(depthAtFlush, (std::vector<int>{0, 0}));
    // Rebuilt by a caller that holds the patch lock (a module loading its
    // data in a patch load): nothing is delivered meanwhile, since a message
    // may take a lock that comes before the patch lock.
    m->Free();
    // Clears the earlier flushes, so that the empty list below speaks for the rebuild under the
    // lock alone.
    depthAtFlush.clear();
    TpgTestModule* loaded = Make();
    const int32_t created = loaded->ControlsCreated;
    Patch->LockPatch();
    loaded->CallBack(nullptr, MsgRebuildModuleControls, TarvoMessageIdBase, 0);
    Patch->unLockPatch();
    // The lock held by the caller holds back the flushes, not the rebuild: the creation step ran
    // once more.
    EXPECT_EQ(loaded->ControlsCreated, created + 1);
    EXPECT_TRUE(depthAtFlush.empty());
    loaded->Free();
}

// The caption is put together from the module's name, the user name in brackets, a loop mark and,
// in the expanded state 2, the search filter. GetCaptionOriginal gives the user name alone.
TEST_F(ModuleTest, CaptionShowsUserNameLoopAndTheFilterOfTheExpandedBox) {
    TpgTestModule* m = Make();
    m->SetModuleUserName("A");
    m->RepeatForEach = LongBoolTrue;
    EXPECT_EQ(m->GetCaption(), "test (A) (loop)");
    EXPECT_EQ(m->GetCaptionOriginal(), "A");
    m->SetModuleSearchFilter("OSC");
    // The filter is stored in lower case, so "OSC" is shown as "osc".
    EXPECT_EQ(m->FSearchFilter, "osc");
    EXPECT_EQ(m->GetCaption(), "test (A) (loop)"); // the filter shows only expanded
    m->ExpandState = 2;
    EXPECT_EQ(m->GetCaption(), "test (A) (loop) : osc");
    // A new name asks the patch to rebuild its object addresses; the same name does not.
    const int rebuilds = Patch->ObjectRebuilds;
    m->SetModuleUserName("A");
    EXPECT_EQ(Patch->ObjectRebuilds, rebuilds);
    m->SetModuleUserName("B");
    EXPECT_EQ(Patch->ObjectRebuilds, rebuilds + 1);
    m->Free();
}

// From 0 the states run 2, 1, 3 and back to 0, so four steps close the circle.
TEST_F(ModuleTest, ToggleCollapseCyclesAndClearsTheFilter) {
    TpgTestModule* m = Make();
    std::vector<int32_t> states;
    m->SetModuleSearchFilter("x");
    for (int i = 0; i < 4; ++i) {
        m->ToggleCollapse();
        states.push_back(m->ExpandState);
        EXPECT_TRUE(m->FSearchFilter.empty());
    }
    EXPECT_EQ(states, (std::vector<int32_t>{2, 1, 3, 0}));
    // Without CanExpand the call changes nothing; otherwise the state would have gone from 0 to 2.
    m->CanExpand = false;
    m->ToggleCollapse();
    EXPECT_EQ(m->ExpandState, 0);
    m->Free();
}

// Saves modules into sections of an ini held in memory and reads them back into another module
// built with the same control.
TEST_F(ModuleTest, SavesAndLoadsItsSectionWithControlsNameAndCollapseState) {
    TpgTestModule* m =
        Make([](TpgTestModule& mm) { mm.registerControl(Float(mm, "gain"), true, false, true); });
    TuMemIniFile ini("");
    m->SaveData(ini, "PA-3");
    // Values still at their defaults write no key, so an untouched module leaves these three out.
    // Loading has to read a missing key as the default.
    EXPECT_FALSE(ini.ValueExists("PA-3", "USERNAME"));
    EXPECT_FALSE(ini.ValueExists("PA-3", "COLLAPS"));
    EXPECT_FALSE(ini.ValueExists("PA-3", "description"));

    m->TabFader(0).Control->SetValue(0.7f, false);
    m->SetModuleUserName("lead");
    m->ExpandState = 3;
    m->FDescription = "a note";
    m->SaveData(ini, "PA-4");
    EXPECT_EQ(ini.ReadString("PA-4", "USERNAME", ""), "lead");
    EXPECT_EQ(ini.ReadInteger("PA-4", "COLLAPS", 0), 3);

    TpgTestModule* back =
        Make([](TpgTestModule& mm) { mm.registerControl(Float(mm, "gain"), true, false, true); });
    back->LoadData(ini, "PA-4");
    EXPECT_EQ(back->ModuleUserName(), "lead");
    // The Ansi copy of the name must follow when the name comes from loading and not just from
    // SetModuleUserName.
    EXPECT_EQ(back->ModuleUserNameAnsi, "lead");
    EXPECT_EQ(back->ExpandState, 3);
    EXPECT_EQ(back->FDescription, "a note");
    EXPECT_FLOAT_EQ(back->TabFader(0).Control->EVT->GetValue(), 0.7f);
    // A collapse state outside 0..3 (a damaged file) loads as 0.
    ini.WriteInteger("PA-6", "COLLAPS", 7);
    back->LoadData(ini, "PA-6");
    EXPECT_EQ(back->ExpandState, 0);
    // Moved away from the default, so that the next load has something to set back.
    back->ExpandState = 3;
    // A section without the keys gives the defaults back.
    back->LoadData(ini, "PA-3");
    EXPECT_EQ(back->ModuleUserName(), "");
    EXPECT_EQ(back->ExpandState, 0);
    // A module that needs no saving still keeps its name and collapse state.
    back->DontNeedSave = LongBoolTrue;
    back->SetModuleUserName("x");
    back->SaveData(ini, "PA-5");
    EXPECT_EQ(ini.ReadString("PA-5", "USERNAME", ""), "x");
    // The value of gain would be stored under this key; with DontNeedSave the controls are left
    // out while the user name above is still written.
    EXPECT_FALSE(ini.ValueExists("PA-5", "gainV"));
    m->Free();
    back->Free();
}

// Notes are remembered per channel and number. StopMemorizedNOTEON writes a note-off for those
// still sounding and forgets them, and its answer says whether there were any.
TEST_F(ModuleTest, NoteOnMemorySwitchesOffWhatIsStillHanging) {
    TpgTestModule* m = Make();
    TEVT in, out;
    in.create(nullptr, 0);
    out.create(nullptr, 0);
    EXPECT_FALSE(m->StopMemorizedNOTEON(&out)); // no memory yet
    // Channel 0 plays note 60 twice and ends it with a velocity of 0; one such message clears
    // both. Channel 2 ends note 64 with a real note-off, 128. That leaves note 60 on channel 1,
    // which has the same number but had no end.
    for (TMIDI msg : {TMIDI{0, 144, 60, 100}, TMIDI{1, 144, 60, 90}, TMIDI{0, 144, 60, 80},
                      TMIDI{2, 144, 64, 1}, TMIDI{0, 144, 60, 0}, TMIDI{2, 128, 64, 0}})
        in.ConcatMIDI(msg);
    m->MemorizeNOTEON(&in);
    EXPECT_TRUE(m->StopMemorizedNOTEON(&out));
    ASSERT_EQ(out.Flen, 1);
    const TMIDI* off = out.GetMIDIArrayValue(0);
    EXPECT_EQ(off->Channel, 1);
    EXPECT_EQ(off->Msg, 128);
    EXPECT_EQ(off->Data1, 60);
    EXPECT_EQ(off->Data2, 0);
    EXPECT_FALSE(m->StopMemorizedNOTEON(&out)); // emptied
    // The second call added nothing; the one message is still the one from the first call.
    EXPECT_EQ(out.Flen, 1);
    m->Free();
}

// Without a patch the module counts as on, the coefficients are 1 and the fade state is 0, so
// sound and picture pass unchanged. With a patch, the patch is asked.
TEST_F(ModuleTest, StateQueriesFollowThePatchOrAreNeutralWithoutOne) {
    TpgTestModule* alone = NewModule<TpgTestModule>(nullptr, 0, 0, -1, -1, true);
    EXPECT_TRUE(alone->IsOn());
    EXPECT_EQ(alone->GetGridFadeCoeff(gfmAll), 1.0f);
    EXPECT_EQ(alone->GetGridAudioVolumeCoeff(gfmPatch), 1.0f);
    EXPECT_EQ(alone->GetGridFadeState(), 0);
    EXPECT_EQ(alone->GetAboutToStopCoeff(), 1.0f);
    alone->LockPatch(); // nothing to lock
    alone->unLockPatch();
    delete alone;

    TpgTestModule* m = Make([](TpgTestModule& mm) { mm.CreateOnOff(); });
    // The test patch answers differently from the neutral 1, 1 and 0, so these values can only
    // have come from it.
    EXPECT_EQ(m->GetGridFadeCoeff(gfmRack), 0.25f);
    EXPECT_EQ(m->GetAboutToStopCoeff(), 0.75f);
    EXPECT_EQ(m->GetGridFadeState(), 2);
    TuTestPanel panel(nullptr), rack(nullptr);
    panel.SetEnabled(true);
    rack.SetEnabled(true);
    Patch->ControlPanel = &panel;
    Patch->Rack = &rack;
    EXPECT_TRUE(m->IsOn());
    // The panel, the rack and the module's own switch must all be on. Each is turned off alone and
    // back on, so every failure points to one of them.
    rack.SetEnabled(false);
    EXPECT_FALSE(m->IsOn());
    rack.SetEnabled(true);
    panel.SetEnabled(false);
    EXPECT_FALSE(m->IsOn());
    panel.SetEnabled(true);
    m->OnOff->SetValue(0, false);
    EXPECT_FALSE(m->IsOn());
    // Both panels live on the stack, so the patch lets go of them before the module is freed and
    // the test ends.
    Patch->ControlPanel = Patch->Rack = nullptr;
    m->Free();
}

// IsOn has to agree with the switch however its event was altered, including by writes that go
// past SetValue. The steps build on each other: each starts from the state the one before left
// behind.
TEST_F(ModuleTest, TheOnTestFollowsEveryWayTheSwitchChanges) {
    TpgTestModule* m = Make([](TpgTestModule& mm) { mm.CreateOnOff(); });
    TuSwitch* s = m->OnOff;
    const struct {
        const char* way;
        // A plain function pointer is enough, as the lambdas capture nothing and get the switch as
        // argument.
        void (*change)(TuSwitch&);
        bool on;
    } cases[] = {
        {"set off", [](TuSwitch& w) { w.SetValue(0, false); }, false},
        {"set on", [](TuSwitch& w) { w.SetValue(1, false); }, true},
        {"wire writes the cell", [](TuSwitch& w) { w.EVT->Pvalue[0] = 0; }, false},
        {"wire writes it back", [](TuSwitch& w) { w.EVT->Pvalue[0] = 1; }, true},
        {"range moves its minimum onto the value", [](TuSwitch& w) { w.EVT->FMin = 1, w.EVT->FMax = 2; }, false},
        {"range moves back", [](TuSwitch& w) { w.EVT->FMin = 0, w.EVT->FMax = 1; }, true},
        {"empty event keeps its ON cell", [](TuSwitch& w) { w.EVT->setLen(0); }, true},
        {"empty event with a half value", [](TuSwitch& w) { w.EVT->Pvalue[0] = 0.5f; }, false},
        {"null event", [](TuSwitch& w) { w.EVT->Pvalue[0] = 0, w.EVT->setLen(-1); }, false},
        {"set on again", [](TuSwitch& w) { w.SetValue(1, false); }, true},
    };
    for (const auto& c : cases) {
        c.change(*s);
        EXPECT_EQ(m->IsOn(), c.on) << c.way;
        // Compares with the switch's own answer too, so the two tests of on and off cannot drift
        // apart unnoticed.
        EXPECT_EQ(m->IsOn(), !s->IsOff()) << c.way;
    }
    // A switch whose alive marker is gone no longer decides: the module reads as on.
    s->SetValue(0, false);
    // Makes sure the module reads as off first; only then can the change below be put down to the
    // marker.
    ASSERT_FALSE(m->IsOn());
    s->CheckCode = 0;
    EXPECT_TRUE(m->IsOn());
    // The marker is put back before Free, so the switch counts as alive again when the module is
    // taken down.
    s->CheckCode = AliveCheckCode;
    m->Free();
}

// The text is joined in a fixed order: message, detail, module, patch, rack. The "/n" between them
// is a slash and a letter, not a line break.
TEST_F(ModuleTest, TracesNameTheModuleThePatchAndTheRack) {
    TpgTestModule* m = Make();
    // An empty detail and a missing rack leave out their parts together with their "/n".
    EXPECT_EQ(m->FormatTraceErrorModule("bad", ""), "bad/n module : testmodule/n patch : patch");
    TuTestPanel rack(nullptr, 0, 0, 10, 10, "rack 1");
    Patch->Rack = &rack;
    EXPECT_EQ(m->FormatTraceErrorModule("bad", "why"),
              "bad/nwhy/n module : testmodule/n patch : patch/n rack : rack 1");
    Patch->Rack = nullptr;
    m->Free();
}

// Both requests are posted to the main queue and delivered by one drain, each to its own receiver.
TEST_F(ModuleTest, PostedRequestsGoToThePatchAndTheRackContainer) {
    TpgTestModule* m = Make();
    m->ProcessPatchDataOnly();
    TuTestPanel design(nullptr);
    TuTestPanel workspace(nullptr);
    m->FParentWorkspace = &workspace;
    // Finds a design panel for this workspace alone, so a request that started from another
    // control would reach nobody.
    ModuleServices().DesignPanel = [&](TuControlBase* w) { return w == &workspace ? &design : nullptr; };
    m->updateDevicesList();
    Drain(qtMain);
    ASSERT_EQ(Patch->Got().size(), 1u);
    EXPECT_EQ(Patch->Got()[0].WParam, idRunPatchDataOnly);
    ASSERT_EQ(design.Got().size(), 1u);
    EXPECT_EQ(design.Got()[0].WParam, idRefreshDevicesList);
    // A sub-patch module asks nothing of the rack container.
    Patch->Type = ptSubpatch;
    m->updateDevicesList();
    Drain(qtMain);
    // Still the one message from before: a sub-patch posted none, although its workspace is still
    // set.
    EXPECT_EQ(design.Got().size(), 1u);
    m->FParentWorkspace = nullptr;
    m->Free();
}

} // namespace
} // namespace tarvo::testing

namespace tarvo::testing {
namespace {

// Heights follow the number of rows shown: 20 plus 11 for each terminal gives 31, 42 and 53 for
// one, two and three, and a box without rows is 16 high.
TEST_F(ModuleTest, ModuleBoxInItsFourCollapseStates) {
    uitest::EnsureApp();
    // Built without the end list, so that only its own three terminals count.
    TpgTestModule m(Patch, 0, 0, -1, -1, true, [](TpgTestModule& mm) {
        mm.registerControl(Float(mm, "in a"), true, false, true);
        mm.registerControl(Float(mm, "in b"), true, false, true);
        mm.registerControl(Float(mm, "out c"), false, true, false);
    });
    // Make is not used here, so the creation step has to be called by hand before there are
    // terminals to draw.
    m.CreateControls();
    struct Case {
        int32_t state;
        bool firstConnected;
        int32_t height;
        size_t positions;
    };
    // State 0 shows the two terminals visible by default, state 1 only connected ones, state 2 all
    // three. State 3 is as low as an empty box but still records three positions.
    const Case cases[] = {
        {0, false, 42, 2}, {1, false, 16, 0}, {1, true, 31, 1}, {2, false, 53, 3}, {3, false, 16, 3}};
    for (const Case& c : cases) {
        m.ExpandState = c.state;
        // Set straight in the entry, which lets state 1 be tried with and without a wire.
        m.TabFaders[0].connected = c.firstConnected;
        EXPECT_EQ(m.GetModuleHeight(), float(c.height)) << c.state;
        // The bitmap is made for the current state before the names and the header are drawn into
        // it.
        m.doCreateModuleBitMap();
        m.drawTerminalNames();
        m.drawModuleHeader();
        ASSERT_NE(m.Bitmap, nullptr);
        EXPECT_EQ(m.Bitmap->Height(), c.height) << c.state;
        EXPECT_EQ(m.Bitmap->Width(), ModuleBoxPixels(m.GetModuleWidth())) << c.state;
        // Checked after drawing: GetModuleHeight works the size out, GetHeight is the size the
        // module really took.
        EXPECT_EQ(m.GetHeight(), float(c.height)) << c.state; // the module takes the box's size
        EXPECT_EQ(m.TerminalPosition.size(), c.positions) << c.state;
    }
    // Collapsed: every terminal at the vertical middle.
    for (const TTerminalPosition& p : m.TerminalPosition)
        EXPECT_EQ(p.RectIn.Top, 4.0f);
    // The positions describe terminals, so they must go along with the controls.
    m.ClearControls();
    EXPECT_TRUE(m.TerminalPosition.empty());
}

} // namespace
} // namespace tarvo::testing
