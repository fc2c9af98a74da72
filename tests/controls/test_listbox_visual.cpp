// List box visuals: the rows and the scroller's thumb as painted, presses
// that choose a row, the thumb's drag, the wheel, and drops that reorder the
// items or bring list files, folders and files.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "VisualTestSupport.h"
#include "controls/standard/uButton.h"
#include "controls/standard/uListbox.h"
#include "controls/visual/uListboxOverlay.h"
#include "controls/visual/uListboxEditorPanel.h"
#include "controls/visual/uListboxVisual.h"
#include "platform/ui/uUiMemo.h"

namespace fs = std::filesystem;

namespace tarvo::testing {
namespace {

using uitest::At;
using uitest::Near;

class ListBoxVisual : public VisualTest {
  protected:
    void SetUp() override {
        VisualTest::SetUp();
        Dir = fs::temp_directory_path() / ("tarvo-lists-" + std::to_string(::getpid()));
        fs::create_directories(Dir);
    }
    void TearDown() override {
        UiDialogs::SetResponder(nullptr);
        VisualTest::TearDown();
        fs::remove_all(Dir);
    }
    // A list of AItems 100 × 100 at (50, 50) with a border of 1, rows 14 high.
    TuListBox* List(const std::string& AItems) {
        TuListBox* l = TuListBox::CreateListBox(Panel, "list", 50, 50, 100, 100, AItems);
        l->SetBorderWidth(1);
        l->ItemHeight = 14;
        l->minScrollerHeight = 25;
        l->FLocked = LongBoolTrue;
        l->SetVisible(true);
        Paint(*l);
        return l;
    }
    TuListBoxVisual& V(TuListBox& l) { return *dynamic_cast<TuListBoxVisual*>(l.ControlVisual()); }
    std::unique_ptr<TUiBitmap> Paint(TuListBox& l) {
        l.uInvalidate();
        Serve(5);
        return Shot();
    }
    // Reports of code ACode that reached Module.
    int Reports(intptr_t ACode) {
        int n = 0;
        for (const TReceived& r : Module->Got())
            n += r.Msg == MsgControl && r.WParam == 5 && r.LParam == ACode ? 1 : 0;
        return n;
    }
    void Watch(TuListBox& l) {
        l.CallBackID = 5;
        l.DirectCallBackProc = MakeCallBack<&TuComponent::CallBack>(static_cast<TuComponent*>(Module));
        Module->Forget();
    }
    std::string File(const std::string& AName, const std::string& AText = "x") {
        const fs::path p = Dir / AName;
        fs::create_directories(p.parent_path());
        std::ofstream(p) << AText;
        return p.string();
    }
    fs::path Dir;
};

TEST_F(ListBoxVisual, ThumbFollowsTheFirstVisibleRowAndAShortListHasNone) {
    std::string items;
    for (int i = 0; i < 20; ++i)
        items += (i ? "," : "") + std::string("item") + std::to_string(i);
    TuListBox* l = List(items);
    EXPECT_EQ(l->nbItemsDisp, 7); // (100 − 2) / 14
    l->StartZoneDisplay = 5;
    Paint(*l);
    TuListBoxVisual& v = V(*l);
    EXPECT_FLOAT_EQ(v.ascPos, 0.25f);
    EXPECT_NEAR(v.ascHeight, 7.0f / 20 * 98 + 1, 1e-4); // above the minimum of 25
    EXPECT_FLOAT_EQ(v.ascTop, 24);
    EXPECT_FLOAT_EQ(v.RectAsc.Top, 24);

    TuListBox* s = List("a,b,c");
    s->StartZoneDisplay = 2;
    Paint(*s);
    EXPECT_EQ(s->StartZoneDisplay, 0); // everything fits
    EXPECT_EQ(V(*s).currentScrollerWidth, 0.0f);
}

TEST_F(ListBoxVisual, RowsShowTheirTextAndErrorLinesTheirColour) {
    TuListBox* l = List("Error : boom,plain");
    l->ValueFontColor = claBlack;
    l->showSelector = 0;
    l->SetBackColor(claWhite);
    auto shot = Paint(*l);
    int red = 0, black = 0;
    for (int y = 51; y < 51 + 14; ++y)
        for (int x = 51; x < 149; ++x)
            red += Near(0xFFFFA0A0, At(*shot, x, y), 40) ? 1 : 0;
    for (int y = 65; y < 65 + 14; ++y)
        for (int x = 51; x < 149; ++x)
            black += Near(claBlack, At(*shot, x, y), 60) ? 1 : 0;
    EXPECT_GT(red, 5);
    EXPECT_GT(black, 5);
}

TEST_F(ListBoxVisual, PressesChooseRowsAndTheThumbScrolls) {
    TuListBox* two = List("a,b");
    UiSynth::MouseDown(F(), TMouseButton::mbLeft, {60, 50 + 1 + 14 * 3 + 5}); // row 3 of 2
    UiSynth::MouseUp(F(), TMouseButton::mbLeft, {60, 50 + 1 + 14 * 3 + 5});
    EXPECT_EQ(two->FindDispItemIndex(), 1);

    two->SetVisible(false);
    std::string items;
    for (int i = 0; i < 20; ++i)
        items += (i ? "," : "") + std::to_string(i);
    TuListBox* l = List(items);
    l->SetDispItemIndex(2, false);
    const TRectF thumb = V(*l).RectAsc;
    const TPointF grab{50 + thumb.Left + 2, 50 + thumb.Top + 2};
    UiSynth::MouseDown(F(), TMouseButton::mbLeft, grab);
    EXPECT_EQ(l->FindDispItemIndex(), 2); // the thumb chooses nothing
    UiSynth::MouseMove(F(), {grab.X, grab.Y + 200});
    UiSynth::MouseUp(F(), TMouseButton::mbLeft, {grab.X, grab.Y + 200});
    EXPECT_EQ(l->StartZoneDisplay, 20 - 7);
    EXPECT_EQ(l->FindDispItemIndex(), 2);
}

TEST_F(ListBoxVisual, WheelMovesTheChoiceOfACombo) {
    TuListBox* c = TuListBox::CreateComboBox(Panel, "combo", 50, 50, "a,b,c");
    c->SetVisible(true);
    c->SetSelected(true);
    c->SetDispItemIndex(0, false);
    bool handled = false;
    V(*c).doOnMouseWheel(0, 120, handled);
    EXPECT_EQ(c->FindDispItemIndex(), 0);
    V(*c).doOnMouseWheel(0, -120, handled);
    EXPECT_EQ(c->FindDispItemIndex(), 1);
    EXPECT_TRUE(handled);
}

TEST_F(ListBoxVisual, DroppingARowBelowAnotherMovesIt) {
    TuListBox* l = List("a,b,c");
    l->CanRearrangeOrder = LongBoolTrue;
    l->SetDispItemIndex(1, false);
    TDragObject drag;
    drag.Source = &V(*l);
    ASSERT_TRUE(V(*l).doAcceptDragOver(&V(*l), drag, {10, 1 + 14 * 3 + 2})); // below c
    EXPECT_EQ(l->CurrentDragOverIndex, 3);
    V(*l).doOnDragDrop(&V(*l), drag, {10, 1 + 14 * 3 + 2});
    EXPECT_EQ(l->GetCommaText(), "a,c,b");
    EXPECT_EQ(l->CurrentDragOverIndex, -1);

    TarvoSettings.CtrlPressed = true;
    TarvoSettings.ShiftPressed = true;
    EXPECT_FALSE(V(*l).doAcceptDragOver(&V(*l), drag, {10, 5})); // Ctrl+Shift: no reordering
    TarvoSettings.CtrlPressed = false;
    TarvoSettings.ShiftPressed = false;
}

TEST_F(ListBoxVisual, ADraggedItemReordersOnlyItsOwnListWhileADraggedListGivesItsItemToAnother) {
    TuListBox* a = List("one.wav,two.wav,three.wav");
    a->CanDrag = a->CanRearrangeOrder = a->dragAsListBoxItem = LongBoolTrue;
    TuListBox* b = TuListBox::CreateListBox(Panel, "other", 200, 50, 100, 100, "x.wav");
    b->SetBorderWidth(1);
    b->ItemHeight = 14;
    b->FLocked = LongBoolTrue;
    b->CanDrop = b->CanRearrangeOrder = LongBoolTrue;
    b->extensions = "wav";
    b->SetVisible(true);
    Paint(*a);
    // Press on the first row and pull 20 pixels down: the drag starts.
    auto startDrag = [&] {
        UiSynth::MouseMove(F(), {60, 58});
        UiSynth::MouseDown(F(), TMouseButton::mbLeft, {60, 58});
        UiSynth::MouseMove(F(), {60, 78}, ssLeft);
        EXPECT_TRUE(F().IsDragging());
    };

    startDrag();
    ASSERT_NE(V(*a).DraggedItem, nullptr);
    EXPECT_EQ(V(*a).DraggedItem->ListBoxParent, a);
    EXPECT_EQ(V(*a).DraggedItem->stringValue, "one.wav");
    UiSynth::MouseMove(F(), {250, 60}, ssLeft);
    EXPECT_FALSE(VisualOf(b)->IsDragedOver());                  // an item is no file for another list
    UiSynth::MouseMove(F(), {60, 1 + 50 + 14 * 3 + 2}, ssLeft); // below "three.wav"
    EXPECT_TRUE(VisualOf(a)->IsDragedOver());
    UiSynth::MouseUp(F(), TMouseButton::mbLeft, {60, 1 + 50 + 14 * 3 + 2});
    Serve(400);
    EXPECT_EQ(a->GetCommaText(), "two.wav,three.wav,one.wav");
    EXPECT_EQ(b->GetCommaText(), "x.wav");

    // Dragged as itself, the list gives another list the item it shows.
    a->dragAsListBoxItem = 0;
    startDrag();
    UiSynth::MouseMove(F(), {250, 60}, ssLeft);
    EXPECT_TRUE(VisualOf(b)->IsDragedOver());
    UiSynth::MouseUp(F(), TMouseButton::mbLeft, {250, 60});
    Serve(400);
    EXPECT_EQ(b->GetCommaText(), "x.wav,two.wav");
    EXPECT_EQ(a->GetCommaText(), "two.wav,three.wav,one.wav");
}

TEST_F(ListBoxVisual, DroppedFilesAndFoldersBecomeItems) {
    TuListBox* l = List("old");
    l->CanDrop = LongBoolTrue;
    l->dropfilemode = 1;
    l->extensions = "wav";
    Watch(*l);
    TDragObject files;
    files.Files = {File("one.wav"), File("two.txt"), File("three.wav")};
    EXPECT_TRUE(V(*l).doAcceptDragOver(nullptr, files, {5, 5}));
    V(*l).doOnDragDrop(nullptr, files, {5, 5});
    EXPECT_EQ(l->Count(), 2); // cleared once, the two wav files added
    EXPECT_EQ(Reports(6), 3); // one report a dropped name

    // A folder: its wav files below it (links not followed), one report.
    File("folder/a.wav");
    File("folder/sub/b.wav");
    File("folder/c.txt");
    fs::create_directory_symlink(Dir / "folder", Dir / "folder/sub/loop");
    Module->Forget();
    TDragObject folder;
    folder.Files = {(Dir / "folder").string()};
    V(*l).doOnDragDrop(nullptr, folder, {5, 5});
    EXPECT_EQ(l->Count(), 2);
    EXPECT_EQ(Reports(6), 1);
    EXPECT_NE(l->GetCommaText().find("b.wav"), std::string::npos);
}

// The list's owner may refuse a dropped file (its folder not allowed): the
// file stays out, and the other files of a refused folder are not asked for
// again; a dropped folder is asked for once.
TEST_F(ListBoxVisual, AnOwnerThatRefusesADroppedFilesFolderKeepsItsFilesOut) {
    TuListBox* l = List("");
    l->CanDrop = LongBoolTrue;
    l->extensions = "wav";
    std::vector<std::string> asked;
    l->onAcceptFile = [&](const std::string& AFile) {
        asked.push_back(AFile);
        return AFile.find("/kept/") != std::string::npos;
    };
    TDragObject files;
    files.Files = {File("out/one.wav"), File("kept/two.wav"), File("out/three.wav"), File("kept/four.txt")};
    V(*l).doOnDragDrop(nullptr, files, {5, 5});
    EXPECT_EQ(l->GetCommaText(), File("kept/two.wav"));
    EXPECT_EQ(asked, (std::vector<std::string>{File("out/one.wav"), File("kept/two.wav")}));

    File("box/a.wav");
    File("box/b.wav");
    asked.clear();
    TDragObject folder;
    folder.Files = {(Dir / "box").string()};
    V(*l).doOnDragDrop(nullptr, folder, {5, 5});
    EXPECT_EQ(l->Count(), 1) << "the refused folder's files stay out";
    EXPECT_EQ(asked.size(), 1u) << "asked once for the folder";
}

TEST_F(ListBoxVisual, QuickEditEditsTheItemsAsLinesAndApplyWritesThemBack) {
    TuListBox* l = List("a,b");
    std::string target;
    l->CommaTextTarget = &target;
    l->QuickEditEnabled = LongBoolTrue;
    Watch(*l);
    UiSynth::MouseDown(F(), TMouseButton::mbLeft, {60, 55});
    auto* e = dynamic_cast<TuListboxEditorPanel*>(l->ListBoxEditor);
    ASSERT_TRUE(e && e->Memo);
    EXPECT_EQ(e->Memo->Text(), "a\nb");
    UiSynth::MemoKey(*e->Memo, 'x', U'x');
    EXPECT_TRUE(ListEditorEditing());

    e->Memo->SetText("a\n\nb, c");
    e->CallBack(e->btnOK, MsgControl, TuListboxEditorPanel::idApply, 0);
    EXPECT_EQ(l->Count(), 3); // an empty line is an item, a comma stays inside its line
    EXPECT_EQ(l->Items()[2], "b, c");
    EXPECT_EQ(target, "a,,\"b, c\"");
    EXPECT_EQ(Reports(0), 1);
    EXPECT_EQ(l->ListBoxEditor, nullptr);
    EXPECT_FALSE(ListEditorEditing());
}

// A worker hiding a list box must not free its editor panel there: the hide
// (editor and all) happens when the main thread serves its queue.
TEST_F(ListBoxVisual, HidingFromAWorkerClosesTheEditorOnTheMainThread) {
    TuListBox* l = List("a,b");
    ASSERT_TRUE(EditListBoxItems(*l, 0));
    TuComponent* editor = l->ListBoxEditor;
    std::thread([l] { l->SetVisible(false); }).join();
    EXPECT_EQ(l->ListBoxEditor, editor);
    EXPECT_TRUE(IsLive(editor));
    EXPECT_TRUE(l->FVisible.IsOn());
    Serve(5);
    EXPECT_EQ(l->ListBoxEditor, nullptr);
    EXPECT_FALSE(l->FVisible.IsOn());
}

TEST_F(ListBoxVisual, EscapeClosesTheEditorAndFilesKeepTheLines) {
    TuListBox* l = List("a,b");
    TuListboxEditorPanel* e = EditListBoxItems(*l, 0);
    ASSERT_TRUE(e->Memo);
    const std::string file = (Dir / "items.txt").string();
    UiDialogs::SetResponder([&](const TDialogRequest&) {
        TDialogAnswer a;
        a.Result = mrOk;
        a.Files = {file};
        return a;
    });
    e->Memo->SetText("one\ntwo");
    e->CallBack(e->BtnSave, MsgControl, TuListboxEditorPanel::idSave, 0);
    std::ifstream in(file, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}),
              "one\ntwo"); // no break after the last line
    e->Memo->SetText("");
    e->CallBack(e->BtnOpen, MsgControl, TuListboxEditorPanel::idOpen, 0);
    EXPECT_EQ(e->Memo->Text(), "one\ntwo");

    UiSynth::MemoKey(*e->Memo, vkEscape, 0);
    Serve(10);
    EXPECT_EQ(l->ListBoxEditor, nullptr);
    EXPECT_EQ(l->GetCommaText(), "a,b"); // nothing applied
}

TEST_F(ListBoxVisual, AComboOpensItsPopupAndTheRowReleasedOnIsChosen) {
    TuListBox* c = TuListBox::CreateComboBox(Panel, "combo", 50, 50, "a,b,c");
    c->FLocked = LongBoolTrue;
    c->nbItemsDisplayCombo = 5;
    c->SetVisible(true);
    UiSynth::MouseDown(F(), TMouseButton::mbLeft, {60, 55});
    UiSynth::MouseUp(F(), TMouseButton::mbLeft, {60, 55});
    TuGlobalListBoxPanel* p = ComboPopup();
    ASSERT_TRUE(p && p->GetVisible());
    EXPECT_EQ(p->LB->GetCommaText(), "a,b,c");
    EXPECT_EQ(p->FTop, 50 + c->GetHeight());

    // Row 2 of the pop-up, pressed and released.
    const float rowY = p->FTop + 1 + p->LB->ItemHeight * 2 + 2;
    UiSynth::MouseDown(F(), TMouseButton::mbLeft, {60, rowY});
    UiSynth::MouseUp(F(), TMouseButton::mbLeft, {60, rowY});
    EXPECT_EQ(c->FindDispItemIndex(), 2);
    EXPECT_TRUE(p->Aborted);
    EXPECT_FALSE(p->GetCanShow());

    // A second press frees the first pop-up.
    const int64_t first = p->UID();
    UiSynth::MouseDown(F(), TMouseButton::mbLeft, {60, 55});
    UiSynth::MouseUp(F(), TMouseButton::mbLeft, {60, 55});
    ASSERT_TRUE(ComboPopup());
    EXPECT_NE(ComboPopup()->UID(), first);

    // A combo without items opens none.
    TuListBox* empty = TuListBox::CreateComboBox(Panel, "none", 250, 50, "");
    empty->FLocked = LongBoolTrue;
    empty->SetVisible(true);
    ComboPopup()->Free();
    UiSynth::MouseDown(F(), TMouseButton::mbLeft, {260, 55});
    UiSynth::MouseUp(F(), TMouseButton::mbLeft, {260, 55});
    EXPECT_EQ(ComboPopup(), nullptr);
}

// The pop-up holds its combo box by id: it closes when the combo box is
// hidden or freed, and when anything else is pressed; a row chosen afterwards
// reaches nothing.
TEST_F(ListBoxVisual, APopupClosesWithItsComboAndWithAPressElsewhere) {
    auto open = [&](TuListBox* c) {
        UiSynth::MouseDown(F(), TMouseButton::mbLeft, {60, 55});
        UiSynth::MouseUp(F(), TMouseButton::mbLeft, {60, 55});
        TuGlobalListBoxPanel* p = ComboPopup();
        EXPECT_TRUE(p && p->GetVisible() && p->Target() == c);
        return p;
    };
    auto combo = [&] {
        TuListBox* c = TuListBox::CreateComboBox(Panel, "combo", 50, 50, "a,b,c");
        c->FLocked = LongBoolTrue;
        c->SetVisible(true);
        return c;
    };
    TuListBox* c = combo();
    const int32_t before = c->FindDispItemIndex();
    TuGlobalListBoxPanel* p = open(c);
    ASSERT_TRUE(p);
    const float rowY = p->FTop + 1 + p->LB->ItemHeight * 2 + 2;

    UiSynth::MouseDown(F(), TMouseButton::mbLeft, {350, 280}); // the panel, far from both
    UiSynth::MouseUp(F(), TMouseButton::mbLeft, {350, 280});
    EXPECT_FALSE(p->GetVisible());
    EXPECT_EQ(c->FindDispItemIndex(), before);

    p = open(c);
    ASSERT_TRUE(p);
    c->SetVisible(false);
    EXPECT_FALSE(p->GetVisible());
    ComboPopupChoice(); // a late choice finds no combo box shown
    EXPECT_EQ(c->FindDispItemIndex(), before);

    c->SetVisible(true);
    p = open(c);
    ASSERT_TRUE(p);
    c->Free();
    EXPECT_FALSE(p->GetVisible());
    EXPECT_EQ(p->Target(), nullptr);
    UiSynth::MouseDown(F(), TMouseButton::mbLeft, {60, rowY});
    UiSynth::MouseUp(F(), TMouseButton::mbLeft, {60, rowY});
    ComboPopupChoice();

    // A combo box shown again takes choices as before.
    c = combo();
    p = open(c);
    ASSERT_TRUE(p);
    UiSynth::MouseDown(F(), TMouseButton::mbLeft, {60, rowY});
    UiSynth::MouseUp(F(), TMouseButton::mbLeft, {60, rowY});
    EXPECT_EQ(c->FindDispItemIndex(), 2);
}

// A list whose items change while it is closed (the sound servers that run)
// is filled by its owner as it opens; Escape's close chooses nothing; the row
// shown chosen again reaches its owner, which no change would tell.
TEST_F(ListBoxVisual, AComboIsFilledAsItOpensClosesChoosingNothingAndTellsTheRowShownChosenAgain) {
    TuListBox* c = TuListBox::CreateComboBox(Panel, "combo", 50, 50, "a");
    c->FLocked = LongBoolTrue;
    c->SetVisible(true);
    Watch(*c);
    int opening = 0, again = 0;
    c->onPopupOpening = [&](TuListBox* l) {
        ++opening;
        l->SetCommaText("a,b,c");
    };
    c->onChosenAgain = [&](TuListBox*) { ++again; };
    auto open = [&] {
        UiSynth::MouseDown(F(), TMouseButton::mbLeft, {60, 55});
        UiSynth::MouseUp(F(), TMouseButton::mbLeft, {60, 55});
        TuGlobalListBoxPanel* p = ComboPopup();
        EXPECT_TRUE(p && p->GetVisible());
        return p;
    };
    auto choose = [&](TuGlobalListBoxPanel* p, int row) {
        const float y = p->FTop + 1 + p->LB->ItemHeight * float(row) + 2;
        UiSynth::MouseDown(F(), TMouseButton::mbLeft, {60, y});
        UiSynth::MouseUp(F(), TMouseButton::mbLeft, {60, y});
    };

    // Changes of value that reached the combo's owner.
    auto reported = [&] { return Reports(0); };
    const int32_t before = c->FindDispItemIndex();
    TuGlobalListBoxPanel* p = open();
    ASSERT_TRUE(p);
    EXPECT_EQ(opening, 1);
    EXPECT_EQ(p->LB->GetCommaText(), "a,b,c") << "the items of the moment it opened";
    EXPECT_TRUE(CloseOpenComboPopup());
    EXPECT_FALSE(p->GetVisible());
    EXPECT_FALSE(CloseOpenComboPopup()) << "none open any more";
    EXPECT_EQ(c->FindDispItemIndex(), before) << "closing chose nothing";
    EXPECT_EQ(reported(), 0);

    p = open();
    ASSERT_TRUE(p);
    choose(p, 2);
    EXPECT_EQ(c->FindDispItemIndex(), 2);
    EXPECT_EQ(again, 0) << "a new row is a change";
    const int changes = reported();
    EXPECT_GT(changes, 0);

    p = open();
    ASSERT_TRUE(p);
    choose(p, 2);
    EXPECT_EQ(again, 1);
    EXPECT_FALSE(p->GetVisible());
    EXPECT_EQ(reported(), changes) << "no change reported for the same row";
}

} // namespace
} // namespace tarvo::testing

namespace tarvo::testing {
namespace {

// With "pre-listen on double click" a double click hands the chosen row to
// pre-listening; without it nothing is asked.
TEST_F(ListBoxVisual, ADoubleClickPreListensToTheChosenFileWhenTheListSaysSo) {
    std::vector<std::pair<TuControlBase*, std::string>> asked;
    VisualServices().PreListen = [&](TuControlBase* l, const std::string& f) { asked.emplace_back(l, f); };
    TuListBox* l = List("/a/one.wav,/a/two.wav");
    l->setItemIndex(1);
    V(*l).DblClick();
    EXPECT_TRUE(asked.empty());
    l->CanPrelisten = LongBoolTrue;
    V(*l).DblClick();
    VisualServices().PreListen = nullptr;
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].first, l);
    EXPECT_EQ(asked[0].second, "/a/two.wav");
}

} // namespace
} // namespace tarvo::testing
