// Widget modules on a shown control panel: a VU meter following audio with
// its peak and clip hold, the range fader's selection dragged with the mouse,
// clicks on the waveform display becoming cursor requests, the text panel's
// lines and overlay, the image panel's picture and the separator's line; with
// the pictures they paint.
#include "controls/standard/uVuMeter.h"
#include "controls/visual/uListboxOverlay.h"
#include "controls/visual/uListboxVisual.h"
#include "core/model/uGlobals.h"
#include "modules/controls/pgListBox.h"
#include "modules/panels/papgDrawOscilloscope.h"
#include "modules/widgets/pgDrawWaveform.h"
#include "modules/widgets/pgFaderColor.h"
#include "modules/widgets/pgImage.h"
#include "modules/widgets/pgPanelSeparator.h"
#include "modules/widgets/pgPanelText.h"
#include "modules/widgets/pgRangeFader.h"
#include "modules/widgets/pgTextField.h"
#include "modules/widgets/pgVuMeter.h"
#include "modules/widgets/pgWidgets.h"
#include "platform/ui/uUiDialogs.h"
#include "platform/ui/uUiMemo.h"
#include "tests/controls/VisualTestSupport.h"
#include "tests/modules/controls/ControlModuleSupport.h"

namespace tarvo::testing {
namespace {

using uitest::At;

// Puts widget modules on a visible test panel, drives them through their inlets and a synthetic
// mouse, and checks both their state and the pixels they paint. A test makes a module, wires
// values, calls Serve so that queued work and painting can run, and then reads the controls or
// counts pixels in a Shot. Audio and cursor requests also need a call to the module's Process. The
// fixture swaps global settings, lists and services for its own, so TearDown has to put back or
// clear what SetUp changed.
class WidgetModulesOnPanel : public VisualTest {
  protected:
    void SetUp() override {
        VisualTest::SetUp();
        ModuleServices() = TModuleServices{};
        TarvoSettings.PresetFadeList = new TuList<PTFadeItem>;
        TarvoSettings.SwitchesModulesList = new TModuleRefList;
        Patch = new TTestPatch();
        // Set before a test calls Make, since the modules are created in this patch and their
        // controls are expected to show on its panel.
        Patch->ControlPanel = Panel;
        // Has to come before the two assignments below, or TearDown would restore the test's own
        // values.
        SavedRefresh = {TarvoSettings.CptRefreshMax, TarvoSettings.CptRefresh};
        // Every module refreshes at every display tick.
        TarvoSettings.CptRefreshMax = 1;
        TarvoSettings.CptRefresh = 0;
    }
    void TearDown() override {
        TarvoSettings.CptRefreshMax = SavedRefresh.first;
        TarvoSettings.CptRefresh = SavedRefresh.second;
        // The patch goes before the lists that were set up ahead of it. std::exchange nulls each
        // pointer before the delete runs, so code reached from a destructor finds null, not an
        // object half destroyed.
        delete std::exchange(Patch, nullptr);
        delete std::exchange(TarvoSettings.PresetFadeList, nullptr);
        delete std::exchange(TarvoSettings.SwitchesModulesList, nullptr);
        ModuleServices() = TModuleServices{};
        VisualTest::TearDown();
    }
    // Searches the widget kinds for Num and creates the module in Patch. An unknown number records
    // a failure and returns null. The cast is unchecked, so M must fit the kind.
    template <class M> M* Make(int32_t Num) {
        for (const TModuleKind& k : WidgetModuleKinds())
            if (k.Num == Num) return static_cast<M*>(k.Create(Patch, 0, 0, -1, -1));
        ADD_FAILURE() << Num;
        return nullptr;
    }
    // A point of the control: fractions of its width and height.
    static TPointF Inside(TuControlBase* C, float FX, float FY) {
        // Left and top are added, so the point is in the same coordinates as the control's
        // position: with left 20 and width 160, FX 0.5 gives x = 100.
        return {C->GetLeft() + C->GetWidth() * FX, C->GetTop() + C->GetHeight() * FY};
    }
    // Presses at From, moves through Path and releases at the last point reached. With an empty
    // Path it is a plain click, press and release both at From. The closing Serve lets the effects
    // run before the caller checks them.
    void Drag(const TPointF& From, std::initializer_list<TPointF> Path) {
        UiSynth::MouseMove(F(), From);
        UiSynth::MouseDown(F(), TMouseButton::mbLeft, From);
        TPointF last = From;
        for (const TPointF& p : Path) {
            UiSynth::MouseMove(F(), p);
            last = p;
        }
        UiSynth::MouseUp(F(), TMouseButton::mbLeft, last);
        Serve(5);
    }
    // Pixels of a control's rectangle that are not the white background.
    static int Inked(const TUiBitmap& B, TuControlBase* C) {
        // The outermost pixel on each side is left out, so a one-pixel border does not count. A
        // pixel adds at most 1, however many of its channels are below 250; pure blue counts
        // through red and green.
        int n = 0;
        for (int y = int(C->GetTop()) + 1; y < int(C->GetTop() + C->GetHeight()) - 1; ++y)
            for (int x = int(C->GetLeft()) + 1; x < int(C->GetLeft() + C->GetWidth()) - 1; ++x)
                n += At(B, x, y).R < 250 || At(B, x, y).G < 250 || At(B, x, y).B < 250;
        return n;
    }
    // 64 samples alternating between A and -A, starting with A, so the absolute peak is A
    // whichever part of the block is looked at.
    static E Block(float A) {
        std::vector<float> v;
        for (int i = 0; i < 64; ++i)
            v.push_back(i % 2 ? -A : A);
        return E(v);
    }
    TTestPatch* Patch = nullptr;
    std::pair<int32_t, int32_t> SavedRefresh;
};

// Clicked fields: the file name's panel opens with the module's filter, the
// directory's chooser, the text's editor, and the colour's chooser.
TEST_F(WidgetModulesOnPanel, ClickedFieldsOpenTheirDialogsAndEditors) {
    std::vector<TDialogRequest> asked;
    // One answer serves both choosers: the file field is expected to take Files, the directory
    // field Folder.
    UiDialogs::SetResponder([&](const TDialogRequest& R) {
        asked.push_back(R);
        TDialogAnswer a;
        a.Result = mrOk;
        a.Files = {"/tmp/chosen.wav"};
        a.Folder = "/tmp/chosen";
        return a;
    });
    auto* file = Make<TpgControl_Fader_FileName>(550);
    auto* dir = Make<TpgControl_Fader_Directory>(564);
    auto* text = Make<TpgControl_Fader_String>(164);
    WireText(file, "filter", "Sound files | *.wav");
    Serve(5);
    ASSERT_TRUE(file->ControlInform->GetVisible());
    Drag(Inside(file->ControlInform, 0.5f, 0.5f), {});
    // The request may come later than the Serve inside Drag, so serving goes on until the
    // responder has been called.
    ServeUntil([&] { return !asked.empty(); });
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].Filter, "Sound files | *.wav");
    EXPECT_EQ(file->ControlInform->EVT->GetText(), "/tmp/chosen.wav");
    Drag(Inside(dir->ControlInform, 0.5f, 0.5f), {});
    // The file request is already in the vector, so the directory's is the second.
    ServeUntil([&] { return asked.size() > 1; });
    EXPECT_EQ(dir->ControlInform->EVT->GetText(), "/tmp/chosen");

    Drag(Inside(text->ControlInform, 0.5f, 0.5f), {});
    Serve(5);
    TMemo* ed = TuControlBaseVisual::LocalEditor();
    ASSERT_NE(ed, nullptr);
    ed->SetText("typed");
    // The editor is shared and reached through a static call; validating on this field's own
    // visual is what hands the typed text to this field.
    dynamic_cast<TuControlBaseVisual*>(text->ControlInform->ControlVisual())->ValidateLocalEdit();
    EXPECT_EQ(text->ControlInform->EVT->GetText(), "typed");
    // The responder refers to the local vector, so it must not outlive the test. The EditColor
    // hook below is emptied for the same reason: it refers to the local counter.
    UiDialogs::SetResponder(nullptr);

    int chooser = 0;
    StandardControlServices().EditColor = [&](TuControlBase*, bool, float) { ++chooser; };
    auto* color = Make<TpgControl_Fader_Color>(289);
    Serve(5);
    Drag(Inside(color->ControlInform, 0.5f, 0.5f), {});
    ServeUntil([&] { return chooser > 0; });
    EXPECT_EQ(chooser, 1);
    StandardControlServices().EditColor = {};
}

TEST_F(WidgetModulesOnPanel, AVuMeterFollowsAudioWithPeakAndClipHold) {
    auto* m = Make<TpgControl_Vu_Meter_Horizontal>(81);
    TuVuMeter* v = m->Meter();
    ASSERT_TRUE(v->GetVisible());
    Serve(5);
    // The hold times checked below are measured from this moment, when the first block is
    // processed.
    EngineClockMs = 1000;
    Wire(m, "level", Block(0.5f));
    m->Process();
    EXPECT_NEAR(v->peak, 0.5f, 1e-6);
    EXPECT_FALSE(v->Clipping);
    const float half = v->GetFaderPosition();
    // Half amplitude in decibels: 20 * log10(0.5) = -6.0206.
    EXPECT_NEAR(half, VuPositionOfDB(-6.0206f), 1e-3);
    Serve(5);
    // The bar at half level, as the baseline for the louder block.
    const int quiet = Inked(*Shot(), v);

    // Above full scale, 1, so the clip mark has to come on.
    Wire(m, "level", Block(1.5f));
    m->Process();
    EXPECT_TRUE(v->Clipping);
    const float held = v->lastPeak, loud = v->GetFaderPosition();
    Serve(5);
    EXPECT_GT(Inked(*Shot(), v), quiet); // a longer bar
    // Silence: the bar falls, the clip and the held peak stay for their hold time...
    EngineClockMs = 2900;
    // The clip happened at 1000, so 2900 is 1900 ms later and still within the hold, while 3100
    // further down is 2100 ms later and past it. A hold time changed to lie outside those two
    // bounds breaks this test.
    Wire(m, "level", Block(0));
    m->Process();
    EXPECT_LT(v->GetFaderPosition(), loud);
    EXPECT_TRUE(v->Clipping);
    EXPECT_FLOAT_EQ(v->lastPeak, held);
    // ... and no longer.
    EngineClockMs = 3100;
    // No new block is wired: the inlet still holds the silence, and only the clock has moved on.
    m->Process();
    EXPECT_FALSE(v->Clipping);
    EXPECT_LT(v->lastPeak, held);
}

TEST_F(WidgetModulesOnPanel, TheRangeFadersSelectionDraggedWithTheMouse) {
    auto* m = Make<TpgPanel_Range_Fader>(83);
    TuOscilloscopePanel* p = m->Display();
    ASSERT_TRUE(p->GetVisible());
    p->SetLocked(true);
    p->SetEditEnabled(true);
    // On a scale up to 100 the selection from 20 to 60 covers 0.2 to 0.6 of the width, so the
    // press at 0.4 lands inside it.
    Wire(m, "max", {100});
    Wire(m, "minpos", {20});
    Wire(m, "maxpos", {60});
    Serve(5);
    Shot();
    // Below the top third a press drags the whole selection.
    Drag(Inside(p, 0.4f, 0.7f), {Inside(p, 0.45f, 0.7f), Inside(p, 0.5f, 0.7f)});
    // Read from the inlets, not the display: the drag has to write the new selection back to the
    // module.
    const float a = In(m, "minpos")->EVT->GetValue(), b = In(m, "maxpos")->EVT->GetValue();
    EXPECT_GT(a, 20);
    // The drag covers 0.1 of the width, about 10 units, so both ends should move together and keep
    // their distance of 60 - 20 = 40.
    EXPECT_NEAR(b - a, 40, 1);
    EXPECT_NEAR(p->StartPos * 100, a, 0.01f);
    // Reset, now that the display is shown, selects the whole scale.
    m->doReset();
    EXPECT_FLOAT_EQ(In(m, "minpos")->EVT->GetValue(), 0);
    EXPECT_FLOAT_EQ(In(m, "maxpos")->EVT->GetValue(), 100);
    EXPECT_FLOAT_EQ(p->EndPos, 1);
}

TEST_F(WidgetModulesOnPanel, AClickOnTheWaveformRequestsItsPositionInTheNextBlock) {
    auto* m = Make<TpgPanel_Wave_Display_Legacy>(96);
    TuOscilloscopePanel* p = m->Display();
    ASSERT_TRUE(p->GetVisible());
    p->SetLocked(true);
    p->SetEditEnabled(true);
    // Inked takes white as background, so the display needs a white face before its pixels are
    // counted.
    p->SetBackColor(claWhite);
    Serve(5);
    // What the empty display already draws is counted first and subtracted below.
    const int empty = Inked(*Shot(), p);
    TEVT blue(nullptr, 1);
    blue.SetColorValue(0xFF0000FF);
    In(m, "color")->SetEVTValue(&blue);
    // Neighbouring samples swing between 0.8 and -0.8, so the drawn wave spans much of the height
    // and gives far more than 500 new pixels.
    std::vector<float> wave;
    for (int i = 0; i < 320; ++i)
        wave.push_back(i % 2 ? -0.8f : 0.8f);
    Wire(m, "waveform", E(wave));
    Serve(5);
    EXPECT_GT(Inked(*Shot(), p), empty + 500); // the waveform is drawn

    // A click in the top third moves the cursor and becomes a request.
    Drag(Inside(p, 0.5f, 0.15f), {});
    EXPECT_NEAR(p->FCursorPos, 0.5f, 0.02f);
    m->Process();
    const E r = Read(*m->PosRequest->EVT);
    ASSERT_EQ(r.Len, 1);
    // Kind 96 works in 0 to 100, so the middle is 50; the tolerance of 2 matches the 0.02 allowed
    // for the cursor.
    EXPECT_NEAR(r.V[0], 50, 2);
    // With no new click the next block empties the outlet: a request lasts one block.
    m->Process();
    EXPECT_EQ(Read(*m->PosRequest->EVT).Len, 0);
    // At the very left edge the request is 0, and it is sent.
    Drag({p->GetLeft(), p->GetTop() + p->GetHeight() * 0.15f}, {});
    EXPECT_FLOAT_EQ(p->FCursorPos, 0);
    m->Process();
    // A request for 0 is an array holding one zero, which differs from the empty array that means
    // no request.
    EXPECT_TRUE(Equal(Read(*m->PosRequest->EVT), E{{0}})) << Show(Read(*m->PosRequest->EVT));
}

TEST_F(WidgetModulesOnPanel, TheTextPanelDrawsItsLinesAndLetsTheMouseThroughInOverlay) {
    auto* m = Make<TpgPanel_Text>(79);
    TuPanelText* p = m->TextPanel();
    ASSERT_TRUE(p->GetVisible());
    p->SetHeight(60);
    TEVT c(nullptr, 1);
    // Black text on a white face, so that Inked counts the letters alone.
    c.SetColorValue(0xFF000000);
    In(m, "font color")->SetEVTValue(&c);
    c.SetColorValue(0xFFFFFFFF);
    In(m, "color")->SetEVTValue(&c);
    Serve(5);
    WireText(m, "comma text", "one");
    Serve(5);
    const int one = Inked(*Shot(), p);
    EXPECT_GT(one, 10);
    WireText(m, "comma text", "one,two,three");
    Serve(5);
    // The two added words have as many letters as "one" or more, so the ink should more than
    // double.
    EXPECT_GT(Inked(*Shot(), p), one * 2); // three lines

    auto* view = dynamic_cast<TControl*>(p->ControlVisual());
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(view->HitTest());
    Wire(m, "overlay", {1});
    Serve(5);
    // Fetched again instead of reusing the pointer, so the check also holds if the change has
    // replaced the visual.
    view = dynamic_cast<TControl*>(p->ControlVisual());
    ASSERT_NE(view, nullptr);
    EXPECT_FALSE(view->HitTest());
    Wire(m, "overlay", {0});
    Serve(5);
    EXPECT_TRUE(dynamic_cast<TControl*>(p->ControlVisual())->HitTest());

    // Edited in place: the shown text changes, "comma text" keeps its value.
    auto* v = dynamic_cast<TuControlBaseVisual*>(p->ControlVisual());
    ASSERT_NE(v, nullptr);
    v->EditCaption();
    TMemo* ed = TuControlBaseVisual::LocalEditor();
    ASSERT_NE(ed, nullptr);
    EXPECT_EQ(ed->Text(), "one,two,three");
    ed->SetText("four,five");
    v->ValidateLocalEdit();
    // Checked first because the next line dereferences it. The edited comma text is stored split,
    // one entry for each line.
    ASSERT_TRUE(p->FCommentStringList);
    EXPECT_EQ(*p->FCommentStringList, (std::vector<std::string>{"four", "five"}));
    EXPECT_EQ(m->commaText->EVT->GetText(), "one,two,three");
}

TEST_F(WidgetModulesOnPanel, TheImagePanelShowsItsPicture) {
    TTempDocuments docs("image-shown");
    const std::string file = docs.Root + "/red.png";
    TUiBitmap red(32, 32);
    red.Clear(0xFFFF0000);
    ASSERT_TRUE(red.SaveToFile(file));
    auto* m = Make<TpgPanel_Image>(174);
    TuImagePanel* p = m->ImagePanel();
    ASSERT_TRUE(p->GetVisible());
    Serve(5);
    // Takes a new picture at each call and counts strongly red pixels. Limits instead of exact
    // equality let slightly blended pixels count too.
    auto reds = [&] {
        const auto b = Shot();
        int n = 0;
        for (int y = int(p->GetTop()); y < int(p->GetTop() + p->GetHeight()); ++y)
            for (int x = int(p->GetLeft()); x < int(p->GetLeft() + p->GetWidth()); ++x)
                n += At(*b, x, y).R > 200 && At(*b, x, y).G < 60 && At(*b, x, y).B < 60;
        return n;
    };
    // No red before the file is named, so what is counted later comes from the picture.
    EXPECT_EQ(reds(), 0);
    WireText(m, "file name", file);
    Serve(5);
    // The picture has 32 * 32 = 1024 pixels; 200 leaves room for scaling.
    EXPECT_GT(reds(), 200);
    // An empty name has to take the picture away, not leave the last one showing.
    WireText(m, "file name", "");
    Serve(5);
    EXPECT_EQ(reds(), 0);
}

TEST_F(WidgetModulesOnPanel, TheSeparatorDrawsItsLineWithAGapForItsCaption) {
    auto* m = Make<TuModuleWithCtrl>(705);
    auto* p = dynamic_cast<TuSeparatorPanel*>(m->GetPanCtrl());
    ASSERT_TRUE(p && p->GetVisible());
    p->LineColor = 0xFF0000FF;
    p->LineThickness = 2;
    Serve(5);
    // Blue pixels of the line's row, left and right halves and the middle.
    auto row = [&](float x0, float x1) {
        const auto b = Shot();
        const int y = int(p->GetTop() + p->GetHeight() / 2);
        int n = 0;
        for (int x = int(p->GetLeft() + x0); x < int(p->GetLeft() + x1); ++x)
            for (int dy = -1; dy <= 1; ++dy)
                n += At(*b, x, y + dy).B > 150 && At(*b, x, y + dy).R < 100;
        return n;
    };
    const float w = p->GetWidth();
    EXPECT_GT(row(2, 30), 20);
    EXPECT_GT(row(w - 30, w - 2), 20);
    EXPECT_EQ(row(w / 2 - 5, w / 2 + 5), 0); // the caption's gap
    WireText(m, "caption", "");
    Serve(5);
    // The same ten columns that were empty above now hold about 10 * 2 = 20 line pixels.
    EXPECT_GT(row(w / 2 - 5, w / 2 + 5), 8); // no caption: one line across
    p->DrawLine = 0;
    // Assigning the field is followed by an explicit repaint request, so the next picture shows
    // the change.
    p->uFullPaint();
    Serve(5);
    EXPECT_EQ(row(2, w - 2), 0);
}

// The combo box of a list module opens the shared pop-up list with the
// module's items; the row chosen there becomes the module's text outlet.
TEST_F(WidgetModulesOnPanel, AListModulesComboOpensTheSharedPopupList) {
    // Looked up by hand because this kind is in ControlModuleKinds, while Make searches the widget
    // kinds.
    TpgControl_Combobox* m = nullptr;
    for (const TModuleKind& k : ControlModuleKinds())
        if (k.Num == 68) m = static_cast<TpgControl_Combobox*>(k.Create(Patch, 0, 0, -1, -1));
    ASSERT_NE(m, nullptr);
    WireText(m, "comma text", "red,green,blue");
    Serve(5);
    TuListBox* c = m->List();
    ASSERT_TRUE(c->GetVisible());
    c->FLocked = LongBoolTrue;
    Drag(Inside(c, 0.2f, 0.5f), {});
    TuGlobalListBoxPanel* p = ComboPopup();
    ASSERT_TRUE(p && p->GetVisible());
    EXPECT_EQ(p->LB->GetCommaText(), "red,green,blue");
    // The pop-up is shared, so its target tells which combo box the choice goes to.
    EXPECT_EQ(p->Target(), c);
    EXPECT_FLOAT_EQ(p->GetTop(), c->GetTop() + c->GetHeight());
    // 2.5 item heights down is the middle of the third row, index 2, which is "blue".
    Drag({p->GetLeft() + 10, p->GetTop() + p->LB->ItemHeight * 2.5f}, {});
    // The choice is passed on through the main-thread queue, so it is drained before the results
    // are read.
    Drain(qtMain);
    EXPECT_FALSE(p->GetVisible());
    EXPECT_EQ(c->getItemIndex(), 2);
    EXPECT_EQ(m->Text->EVT->GetText(), "blue");
}

} // namespace
} // namespace tarvo::testing
