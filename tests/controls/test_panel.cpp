// The panel container: what a new panel is, the work it defers to its own
// CallBack and what each message does, width limits, grid snapping, header
// measures, showing, the header switch, colours, the comment text, the
// array-fade target and destruction.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include "ValueTestSupport.h"
#include "controls/panels/uShowSwitch.h"

using namespace tarvo;
using namespace tarvo::testing;

namespace {

TEST_F(PanelTest, NewPanelHasTheDocumentedLimitsAndReportsToItself) {
    TuPanel p(nullptr, 1, 2, 300, 200);
    EXPECT_TRUE(p.IsPanel());
    EXPECT_EQ(p.ComponentCount(), 0);
    EXPECT_EQ(p.HeaderHeight, 18.0f);
    EXPECT_TRUE(p.FShowHeader && p.FShowHScroller && p.VisibleByDefault && p.CanHaveHeader && p.ShowToolBar);
    EXPECT_FALSE(p.FAutoReorganization || p.FAutoSize || p.WordWrapCaption || p.FClipChildren);
    EXPECT_EQ(p.ReorgAlignement, traVertical);
    EXPECT_EQ(p.MinWidth, 10.0f);
    EXPECT_EQ(p.MinHeight, 18.0f);
    EXPECT_EQ(p.MaxWidth, 16384.0f);
    EXPECT_EQ(p.MaxHeight, 4096.0f);
    EXPECT_EQ(p.GridSize, 2);
    EXPECT_EQ(p.AutoSizeMargin, 4.0f);
    EXPECT_EQ(p.reduceDelay, 1000);
    EXPECT_EQ(p.ColumnWidth, 160.0f);
    EXPECT_EQ(p.ReorganizeMargin, 2.0f);
    EXPECT_EQ(p.FForceResizeWidth, 200.0f);
    EXPECT_EQ(p.CallBackID, 0xFABD045);
    // The pointer is cast to TuComponent* before void* because a void* keeps only an address: it
    // has to be the address of the TuComponent part, which need not equal that of the whole panel.
    EXPECT_EQ(p.CallBackProc.Data, static_cast<void*>(static_cast<TuComponent*>(&p)));
    EXPECT_EQ(p.GetBorderWidth(), 0.0f);
    EXPECT_TRUE(p.FToolBarSet.Empty());
}

TEST_F(PanelTest, MessagesRunTheirOperations) {
    // Each row holds a message's two parameters and a predicate that looks for its effect on the
    // panel, so a message is tested by what it changes and not by how it is dispatched.
    struct {
        intptr_t WParam, LParam;
        std::function<bool(const TuRecPanel&)> Done;
    } cases[] = {
        {idRandomizeDone, 0, [](const TuRecPanel& p) { return !p.Randomizing; }},
        {idResetDone, 0, [](const TuRecPanel& p) { return !p.Reseting; }},
        {idToggleReduce, 0, [](const TuRecPanel& p) { return p.Reduces == 1; }},
        {idShowHideMore, 0, [](const TuRecPanel& p) { return p.FMoreWasVisible; }},
    };
    for (auto& c : cases) {
        TuRecPanel p(nullptr);
        // Both flags start set in every row, so the two Done messages have something to clear.
        // Without this their predicates would hold before the message was sent.
        p.Randomizing = p.Reseting = LongBoolTrue;
        p.CallBack(&p, MsgControl, c.WParam, c.LParam);
        EXPECT_TRUE(c.Done(p)) << std::hex << c.WParam;
    }
}

TEST_F(PanelTest, LayoutRequestsWaitOnTheGraphicQueueForAShownPanel) {
    TuRecPanel p(nullptr);
    p.Reorganize();
    p.AutoResize();
    p.FullReorganize();
    EXPECT_EQ(Pending(qtGraphic), 0); // hidden: nothing to lay out

    p.SetVisible(true);
    // Drops what is queued up to here, so that the counts below come only from the four requests
    // that follow and from what serving them asks for.
    ClearQueues();
    p.Reorganize();
    p.AutoResize();
    p.FullReorganize();
    p.UpdateScroller();
    Settle();
    EXPECT_EQ(p.Count(idReorganize), 1);
    EXPECT_EQ(p.Count(idAutoResize), 1);
    EXPECT_EQ(p.Count(idFullReorganize), 1);
    EXPECT_GE(p.Count(idUpdateScroller), 1); // the layout asks for one too
}

TEST_F(PanelTest, RepeatedBoundsChecksLeaveOne) {
    TuRecPanel p(nullptr);
    for (int i = 0; i < 5; ++i)
        p.CheckBounds();
    int checked = 0;
    TControlServices& svc = ControlServices();
    // The hook counts calls for this panel only; a call for another control adds 0. It holds a
    // reference to the local counter, so it must not run after this test's scope ends.
    svc.KeepControlInParent = [&](TuControlBase* c) { checked += c == &p; };
    // Real time has to pass before the queues are served, so that a check which falls due only
    // after a delay shorter than 120 ms is still counted.
    std::this_thread::sleep_for(std::chrono::milliseconds(120));
    Settle();
    EXPECT_EQ(p.Count(idCheckBounds), 1);
    EXPECT_EQ(checked, 1);
}

TEST_F(PanelTest, MinimisedStateChangesOnlyThroughItsMessage) {
    TuRecPanel p(nullptr);
    // Asking for the state the panel already has queues nothing, so the pending count stays at
    // zero.
    p.SetMinimized(false);
    EXPECT_EQ(Pending(qtGraphic), 0);
    p.SetMinimized(true);
    EXPECT_FALSE(p.GetMinimized()); // not yet
    Settle();
    EXPECT_EQ(p.Count(idMinimize), 1);
    EXPECT_TRUE(p.GetMinimized());
    // Forgets the first message, so that an empty list after the second, identical ask proves that
    // no new message came.
    p.Got.clear();
    p.SetMinimized(true);
    Settle();
    EXPECT_TRUE(p.Got.empty());
}

// Asks made before the queue is served end in the last one: a load that
// makes an item minimised and then restores it as saved shows it restored.
TEST_F(PanelTest, TheLastMinimiseAskWinsWhenTheQueueIsServed) {
    // Asks are made in order with no Settle between them. In the first row the panel is still not
    // minimised when false is asked; were that ask dropped as no change, the earlier true would be
    // served alone and the panel would end minimised.
    const struct {
        bool StartMinimised;
        std::vector<bool> Asks;
        bool Toggles;
        bool Want;
    } cases[] = {
        {false, {true, false}, false, false}, {false, {true, false, true}, false, true},
        {true, {false, true}, false, true},   {false, {true}, false, true},
        {false, {}, true, false}, // two toggles: back where it was
        {true, {}, true, true},
    };
    for (const auto& c : cases) {
        TuRecPanel p(nullptr, 0, 0, 100, 80);
        // The starting state is reached through the queue and settled, so no request is left over
        // to mix with the asks under test.
        if (c.StartMinimised) {
            p.SetMinimized(true);
            Settle();
        }
        for (bool a : c.Asks)
            p.SetMinimized(a);
        // The second toggle has to count from the state already asked for. From false, the first
        // asks true and the second false; if both went by the current state, both would ask true
        // and the panel would end minimised.
        if (c.Toggles) p.ToggleMinimizeState(), p.ToggleMinimizeState();
        Settle();
        EXPECT_EQ(p.GetMinimized(), c.Want) << c.StartMinimised << " " << c.Asks.size() << " " << c.Toggles;
    }
}

TEST_F(PanelTest, WidthNeverGoesBelowTheMinimumAndAnUnchangedWidthAsksNoScrollerUpdate) {
    TuRecPanel p(nullptr, 0, 0, 100, 50);
    // A width of 3 is raised to the minimum of 10. This change and the one to 120 are both made
    // before Settle, which is why a single scroller update is expected for the two.
    p.SetWidth(3);
    EXPECT_EQ(p.GetWidth(), p.MinWidth);
    p.SetWidth(120);
    EXPECT_EQ(p.GetWidth(), 120.0f);
    Settle();
    EXPECT_EQ(p.Count(idUpdateScroller), 1); // the two requests of one pass are one
    p.Got.clear();
    p.SetWidth(120);
    Settle();
    EXPECT_EQ(p.Count(idUpdateScroller), 0);
}

TEST_F(PanelTest, FloatingPanelHasNeitherBorderNorCorners) {
    TuPanel p(nullptr, 0, 0, 100, 50);
    // Both values are made non-zero first and read back, so the zeros below can only come from the
    // switch to floating.
    p.SetBorderWidth(3);
    p.SetRoundSize(5);
    EXPECT_EQ(p.GetBorderWidth(), 3.0f);
    EXPECT_EQ(p.GetRoundSize(), 5.0f);
    p.SetFloatingWindow(true);
    EXPECT_EQ(p.GetBorderWidth(), 0.0f);
    // The doubled border is kept as a value of its own, so it has to follow the switch along with
    // what GetBorderWidth returns.
    EXPECT_EQ(p.BorderWidthx2, 0.0f);
    EXPECT_EQ(p.GetRoundSize(), 0.0f);
}

TEST_F(PanelTest, UndockingTradesTheHeaderForTheWindowsTitleAndDockingBringsItBack) {
    // A tool window has a title of its own, so the panel drops its header and caption while it
    // floats. A borderless window has no title, so the header must stay or the panel would show
    // none.
    struct {
        TFmxFormBorderStyle Style;
        bool HeaderWhileFloating;
    } cases[] = {{TFmxFormBorderStyle::ToolWindow, false}, {TFmxFormBorderStyle::None, true}};
    for (const auto& c : cases) {
        TuPanel p(nullptr, 0, 0, 100, 50);
        p.WindowBorderStyle = c.Style;
        p.SetShowCaption(true);
        p.FloatingPanelX = p.FloatingPanelY = LongBoolTrue;
        // Traced through both switches, the set goes from Close, Minimize, Reduce and Lock to Lock
        // alone, and docking then adds Close. Minimize and Reduce do not come back by docking.
        p.FToolBarSet = TToolBarSet{tbsClose, tbsMinimize, tbsReduce, tbsLock};
        p.SetFloatingWindow(true);
        EXPECT_EQ(p.GetShowHeader(), c.HeaderWhileFloating);
        EXPECT_EQ(p.GetShowCaption(), c.HeaderWhileFloating);
        EXPECT_EQ(p.FToolBarSet, TToolBarSet{tbsLock}); // the window closes and minimises itself
        EXPECT_FALSE(p.FloatingPanelX || p.FloatingPanelY);
        EXPECT_EQ(p.FloatingForm, nullptr); // without a window maker it stays where it is
        p.SetFloatingWindow(false);
        EXPECT_TRUE(p.GetShowHeader());
        EXPECT_TRUE(p.GetShowCaption());
        EXPECT_EQ(p.FToolBarSet, (TToolBarSet{tbsClose, tbsLock}));
        EXPECT_TRUE(p.FloatingPanelX && p.FloatingPanelY);
    }
}

TEST_F(PanelTest, GridPositionRoundsToTheNearestMultipleHalvesToEven) {
    // The value is divided by the grid, rounded and multiplied back: 5.2 / 2 = 2.6 gives 3 and so
    // 6. Exact halves go to the even count: 5 / 2 = 2.5 gives 2 and so 4, while 7 / 2 = 3.5 gives
    // 4 and so 8. With snapping off or a grid of 0 the value comes back unchanged.
    struct {
        bool Snap;
        int32_t Grid;
        float In, Out;
    } cases[] = {
        {true, 2, 5.2f, 6},   {true, 2, 4.9f, 4},     {true, 2, 5.0f, 4},    {true, 2, 7.0f, 8},
        {true, 5, 12.4f, 10}, {false, 2, 5.2f, 5.2f}, {true, 0, 5.2f, 5.2f},
    };
    for (const auto& c : cases) {
        TuPanel p(nullptr, 0, 0, 100, 50);
        p.SnapToGrid = ToLongBool(c.Snap);
        p.GridSize = c.Grid;
        EXPECT_EQ(p.GetGridPosition(c.In), c.Out) << c.Snap << " " << c.Grid << " " << c.In;
    }
}

TEST_F(PanelTest, HeaderWidthFollowsTheCaptionOrTheToolBar) {
    // A caption needs its text width plus 4, held between the panel's minimum width of 10 and 110:
    // 40 gives 44, 200 is cut to 110, and 2 gives 6, which is raised to 10. Without a caption the
    // tool bar counts: 10 plus 28 for each of three buttons is 94. Without a header neither counts
    // and the minimum remains.
    struct {
        const char* Name;
        float TextW;
        bool ShowCaption, ShowHeader;
        int Buttons;
        float Expected;
    } cases[] = {
        {"caption wider than 110", 200, true, true, 0, 110},
        {"short caption", 40, true, true, 0, 44},
        {"caption below the minimum width", 2, true, true, 0, 10},
        {"tool bar", 40, false, true, 3, 10 + 3 * (10 + 18)},
        {"no header", 200, true, false, 3, 10},
    };
    for (const auto& c : cases) {
        TuPanel p(nullptr, 0, 0, 300, 50);
        // The panel must be shown before it is measured, since a caption on a hidden panel is left
        // unmeasured unless the size follows it.
        p.SetVisible(true);
        FakeOf(p)->TextW = c.TextW;
        p.SetShowCaption(c.ShowCaption);
        p.FShowHeader = ToLongBool(c.ShowHeader);
        for (int b = 0; b < c.Buttons; ++b)
            p.FToolBarSet.Include(static_cast<TToolBar>(b));
        // CalcSizes works on request: this flag asks for the measure, and the call takes it off
        // once the width is known.
        p.NeedCalcSizes = true;
        p.CalcSizes();
        EXPECT_EQ(p.FHeaderWidth, c.Expected) << c.Name;
        EXPECT_FALSE(p.NeedCalcSizes) << c.Name;
    }
    // Off the main thread the request is only taken off.
    TuPanel p(nullptr, 0, 0, 300, 50);
    p.NeedCalcSizes = true;
    // Joining at once keeps the two threads from touching the panel at the same time and makes the
    // worker's writes visible to the checks. The header width stays at 0, which shows that nothing
    // was measured.
    std::thread([&] { p.CalcSizes(); }).join();
    EXPECT_FALSE(p.NeedCalcSizes);
    EXPECT_EQ(p.FHeaderWidth, 0.0f);
}

// A text's first measure makes the font for its size: a caption is measured
// only where a header shows it, and only once the panel shows with its parents
// or its size follows the caption.
TEST_F(PanelTest, TheCaptionIsMeasuredWhereItsWidthIsUsed) {
    TuPanel owner(nullptr, 0, 0, 400, 300); // not shown yet
    // The four children are not deleted here. They belong to the owner, which frees them when it
    // is destroyed at the end of the test.
    auto* plain = new TuPanel(&owner, 0, 0, 100, 50);
    auto* behind = new TuPanel(&owner, 0, 0, 100, 50); // with a hidden parent
    auto* sized = new TuPanel(&owner, 0, 0, 100, 50);  // its size follows the caption
    auto* folded = new TuPanel(&owner, 0, 0, 100, 50); // minimised while hidden
    plain->FShowHeader = 0;
    plain->SetShowCaption(true);
    sized->FAutoSize = LongBoolTrue;
    for (TuPanel* p : {plain, behind, sized, folded}) {
        p->SetVisible(true);
        FakeOf(*p)->TextW = 40;
        if (p != plain) {
            p->FShowHeader = LongBoolTrue;
            p->SetShowCaption(true);
        }
    }
    for (TuPanel* p : {plain, behind, sized}) {
        // This stops the test if the panel has no fake canvas, because the counts below are read
        // through that pointer.
        ASSERT_NE(FakeOf(*p), nullptr);
        p->NeedCalcSizes = true;
        p->CalcSizes();
    }
    EXPECT_EQ(FakeOf(*plain)->Measures, 0);
    EXPECT_EQ(plain->FHeaderWidth, plain->MinWidth);
    // With no header there is nothing left to measure, so the request is finished. The panel
    // behind a hidden parent keeps its request instead, because its width is still to be found.
    EXPECT_FALSE(plain->NeedCalcSizes);
    EXPECT_EQ(FakeOf(*behind)->Measures, 0);
    EXPECT_TRUE(behind->NeedCalcSizes) << "measured once shown";
    EXPECT_EQ(FakeOf(*sized)->Measures, 1);
    EXPECT_EQ(sized->FHeaderWidth, 44);
    // Minimising needs the header's width at once, so the caption is measured even though the
    // owner is still hidden: 40 + 4 = 44.
    folded->NeedCalcSizes = true;
    folded->Minimize();
    EXPECT_EQ(folded->GetWidth(), 44) << "the header's width from the caption";
    owner.SetVisible(true);
    // The flag was left set by the earlier call, so no new request is needed: with the owner
    // shown, the same call now measures, and the total count reaches exactly one.
    behind->CalcSizes();
    EXPECT_EQ(FakeOf(*behind)->Measures, 1);
    EXPECT_EQ(behind->FHeaderWidth, 44);
    EXPECT_FALSE(behind->NeedCalcSizes);
    // A caption without a header is measured where it is asked for.
    EXPECT_EQ(plain->GetCaptionWidth(), 44);
}

TEST_F(PanelTest, ShowSwitchShowsAHiddenFloatingPanelAndHidesItAgain) {
    TuPanel owner(nullptr, 0, 0, 400, 300);
    auto* p = new TuRecPanel(&owner, 0, 0, 100, 60);
    p->SetFloatingWindow(true);
    p->CreateShowSwitch(p->ShowSwitch, &owner, "show", 45, 14);
    TuShowSwitch* sw = p->ShowSwitch;
    owner.SetVisible(true);
    // The owner is visible, so only this switch keeps the panel hidden. The press below has to
    // reverse it for the panel to show.
    p->SetCanShow(false);
    ASSERT_FALSE(p->GetVisible());
    // Empties the queues before the presses, so the later drain of the main queue delivers only
    // what the presses themselves caused.
    ClearQueues();

    p->CallBack(sw, MsgControl, idShowSwitchPressed, 0);
    EXPECT_TRUE(p->GetVisible());
    EXPECT_EQ(sw->EVT->Pvalue[0], 1.0f);                 // the switch follows without a report
    p->CallBack(sw, MsgControl, idShowSwitchPressed, 1); // other LParam: nothing
    EXPECT_TRUE(p->GetVisible());
    p->CallBack(sw, MsgControl, idShowSwitchPressed, 0);
    EXPECT_FALSE(p->GetVisible());
    EXPECT_EQ(sw->EVT->Pvalue[0], 0.0f);
    Drain(qtMain); // a report of the switch would toggle the panel back
    EXPECT_FALSE(p->GetVisible());
}

TEST_F(PanelTest, MouseUpEnlargesAReducedPanelUnlessTheReduceButtonWasJustUsed) {
    TuRecPanel p(nullptr);
    p.SetReduced(true);
    // Stands for a click on the reduce button. The mouse-up of that same click also reaches the
    // panel, and without the protection it would enlarge the panel just reduced.
    p.FReduceMouseUpProtection = true;
    p.CallBack(&p, MsgControl, p.CallBackID, ncMouseUp);
    EXPECT_EQ(p.Enlarges, 0);
    p.CallBack(&p, MsgControl, p.CallBackID, ncMouseDown); // clears the protection
    EXPECT_FALSE(p.FReduceMouseUpProtection);
    p.CallBack(&p, MsgControl, p.CallBackID, ncMouseUp);
    EXPECT_EQ(p.Enlarges, 1);
    p.SetReduced(false);
    // The panel is no longer reduced, so a mouse-up without protection has nothing to enlarge and
    // the count stays at 1.
    p.CallBack(&p, MsgControl, p.CallBackID, ncMouseUp);
    EXPECT_EQ(p.Enlarges, 1);
}

TEST_F(PanelTest, HeaderSwitchMovesResizableChildrenByTheHeaderHeight) {
    TuPanel p(nullptr, 0, 0, 300, 200);
    auto* movable = new TuRecControl(&p, 5, 40, 50, 20);
    // This flag alone separates the two children. Hiding the header moves the resizable one up by
    // 18, from 40 to 22, and showing it moves it back, while the other stays at 40.
    movable->CanResize = LongBoolTrue;
    auto* fixed = new TuRecControl(&p, 5, 40, 50, 20);
    p.SetShowHeader(false);
    EXPECT_EQ(movable->GetTop(), 22.0f);
    EXPECT_EQ(fixed->GetTop(), 40.0f);
    EXPECT_FALSE(p.GetShowHeader());
    p.SetShowHeader(false); // unchanged: nothing moves
    EXPECT_EQ(movable->GetTop(), 22.0f);
    p.SetShowHeader(true);
    EXPECT_EQ(movable->GetTop(), 40.0f);
    // While a workspace is cleared, nothing moves.
    ControlServices().WorkspaceClearing = [] { return true; };
    p.SetShowHeader(false);
    EXPECT_EQ(movable->GetTop(), 40.0f);
}

TEST_F(PanelTest, CaptionHeightAndWorkingHeightCountTheHeaderOnlyWhenShown) {
    TuPanel p(nullptr, 0, 0, 300, 200);
    // The caption height counts the border once, 18 + 2 = 20. The working height loses it at top
    // and bottom, 200 - 4 - 18 = 178.
    p.SetBorderWidth(2);
    EXPECT_EQ(p.GetRealCaptionHeight(), 20.0f);
    EXPECT_EQ(p.GetWorkingHeight(), 200.0f - 4 - 18);
    p.FShowHeader = 0;
    EXPECT_EQ(p.GetRealCaptionHeight(), 2.0f);
    EXPECT_EQ(p.GetWorkingHeight(), 196.0f);
}

TEST_F(PanelTest, GlobalColourColoursHeaderBorderAndBackground) {
    TuPanel p(nullptr, 0, 0, 300, 200);
    // Sets a known background first, because the scroller's colour is derived from it before the
    // global colour replaces it. With the order reversed inside the setter the last check would
    // fail.
    p.SetBackColor(0xFF202020);
    const TAlphaColor c = 0xFF4080C0;
    p.SetGlobalColor(c, 0);
    EXPECT_EQ(p.GetHeaderColor(), c);
    EXPECT_EQ(p.GetQuickColor(), c);
    EXPECT_EQ(p.globalColor, c);
    EXPECT_EQ(p.GetBorderColor(), c);
    const float f = clGlobalColorBackGroundFactor.load();
    EXPECT_EQ(p.GetBackColor(), AdjustColorLightSat(c, f, f, 0));
    EXPECT_EQ(p.VScrollerColor, AddToColor(0xFF202020, 30)); // from the background before
}

TEST_F(PanelTest, CommentTextSplitsAtCommasOnlyAndAnEmptyTextDropsTheList) {
    TuPanel p(nullptr, 0, 0, 300, 200);
    p.SetCommentText("first line,second line");
    ASSERT_TRUE(p.FCommentStringList);
    EXPECT_EQ(*p.FCommentStringList, (std::vector<std::string>{"first line", "second line"}));
    // An empty text leaves no list at all, not an empty one, so code that reads the list has to
    // test the pointer first.
    p.SetCommentText("");
    EXPECT_FALSE(p.FCommentStringList);
    p.CommentFontBold = p.CommentFontUnderline = LongBoolTrue;
    // Bold and underline together give 5, which is bits 0 and 2; the bit between them stays clear.
    EXPECT_EQ(p.GetCommentFontStyle(), 5u);
}

TEST_F(PanelTest, ArrayFadeWritesOnlyInsideTheArray) {
    TuPanel p(nullptr, 0, 0, 300, 200);
    TDataArray a(3, 0.0f);
    // The valid indexes are 0 to 2, so these are one below, one past the end and far outside. Each
    // must be ignored, and so must a missing array.
    for (int32_t i : {-1, 3, 100})
        p.SetArrayFade(&a, i, 9);
    p.SetArrayFade(nullptr, 0, 9);
    EXPECT_EQ(a, TDataArray(3, 0.0f));
    p.SetArrayFade(&a, 2, 9);
    EXPECT_EQ(a[2], 9.0f);
}

TEST_F(PanelTest, DestroyingAPanelFreesItsChildrenAndEndsItsFades) {
    // Made on the heap because Free destroys the object itself; a local panel would be destroyed a
    // second time at the end of the scope.
    auto* p = new TuPanel(nullptr, 0, 0, 300, 200);
    auto* a = new TuRecControl(p);
    auto* inner = new TuPanel(p, 0, 0, 100, 50);
    // A grandchild, to show that freeing goes down through nested panels and not just to direct
    // children.
    auto* b = new TuRecControl(inner);
    TDataArray arr(2, 0.0f);
    TFadeItem* f = NewFadeItem(ftArrayFade, p, 1000, 0);
    f->TargetArray = &arr;
    AddFadeItem(f);
    // The addresses are kept to ask the registry about them after the objects are gone; the test
    // does not read through them again.
    const TuComponent* watched[] = {a, inner, b};
    p->Free();
    for (const TuComponent* c : watched)
        EXPECT_FALSE(registry.IsRegistered(c));
    // The fade stays in the list but is marked as not valid. Its target array outlives the panel,
    // so it is the panel's end that stops it.
    EXPECT_FALSE(Fades()[0]->Valid);
}

TEST_F(PanelTest, PublishedPropertiesReachThePanelSetters) {
    TuPanel p(nullptr, 0, 0, 300, 200);
    const TPublishedProps& props = p.PublishedProps();
    SetOrdProp(p, props.Find("ShowHeader"), 0);
    EXPECT_FALSE(p.GetShowHeader());
    // Writing the header colour by property changes the global colour as well, so it goes through
    // a setter and not straight into a field.
    SetOrdProp(p, props.Find("HeaderColor"), 0xFF112233);
    EXPECT_EQ(p.globalColor, 0xFF112233u);
    SetStrProp(p, props.Find("CommentText"), "a,b");
    EXPECT_EQ(p.FCommentStringList->size(), 2u);
    // A set travels as an ordinal with one bit per member, the bit's number being the member's
    // value.
    SetOrdProp(p, props.Find("ToolBarSet"), 1 << tbsMinimize);
    EXPECT_TRUE(p.FToolBarSet.Contains(tbsMinimize));
    EXPECT_EQ(GetFloatProp(p, props.Find("Width")), 300.0f); // the control base's list follows
}

} // namespace
