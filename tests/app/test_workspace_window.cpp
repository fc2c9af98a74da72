// The main window as the place the user works in: the command menu at the
// foot of the left menu follows the object worked on; files dropped on the
// rack container become racks; the racks zoom through the window's commands;
// a patch opens from its miniature.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "RackContainerTestSupport.h"
#include "app/mainform/uCaption.h"
#include "app/mainform/uContextualMenu.h"
#include "app/mainform/uDesignPanelVisual.h"
#include "app/mainform/uMainFramePanels.h"
#include "app/mainform/uPatchMiniature.h"
#include "controls/base/uControlMessages.h"
#include "controls/standard/uButton.h"
#include "controls/standard/uSwitch.h"
#include "controls/visual/uMousePosition.h"
#include "core/base/uPolicies.h"
#include "core/files/uFolders.h"
#include "core/model/uGlobals.h"
#include "engine/patch/uPatch.h"
#include "engine/patch/uPatchTypes.h"
#include "engine/structure/uRack.h"
#include "engine/structure/uSubPatch.h"
#include "engine/usermodules/uModuleFiles.h"
#include "engine/structure/uWorkspace.h"
#include "platform/ui/uUiApplication.h"
#include "platform/ui/uUiDialogs.h"
#include "platform/ui/uUiForm.h"
#include "platform/ui/uUiSynth.h"
#include "core/ini/uTranslate.h"

namespace tarvo::test {
namespace {

// A control with commands of its own that records the ones it receives.
class TCommandProbe : public TuPanel {
  public:
    TCommandProbe(TuComponent* AOwner, std::vector<TCommandType> ACommands)
        : TuPanel(AOwner, 0, 0, 50, 50), FCommands(std::move(ACommands)) {
        CanEditCommands = LongBoolTrue;
        SetCaption("probe");
    }
    void CreateCommands() override {
        for (TCommandType c : FCommands) {
            if (c.CallbackID != 0) c.CallBack = MakeCallBack<&TuComponent::CallBack>(static_cast<TuComponent*>(this));
            Commands.push_back(c);
        }
    }
    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override {
        if (Msg == MsgControl && WParam >= 100 && WParam < 200) Received.push_back(WParam);
        TuPanel::CallBack(Sender, Msg, WParam, LParam);
    }
    std::vector<intptr_t> Received;

  private:
    std::vector<TCommandType> FCommands;
};

TCommandType Title(const std::string& ACaption) {
    TCommandType c;
    c.Caption = ACaption;
    return c;
}
TCommandType Cmd(const std::string& ACaption, intptr_t AId, int32_t AShortCut = 0, bool APermanent = false,
                 const std::string& ABitmap = "") {
    TCommandType c;
    c.Caption = ACaption;
    c.CallbackID = AId;
    c.ShortCut = AShortCut;
    c.Permanent = APermanent;
    c.BitmapName = ABitmap;
    return c;
}

class WorkspaceWindow : public RackContainer {
  protected:
    TuContextualMenuPanel* Menu() { return ContextualMenuOf(*form); }
    // The entry of the command menu captioned with AKey's translation, once
    // the menu shows AObject's commands; null when it has none.
    TuButton* MenuEntry(TuControlBase* AObject, const std::string& AKey) {
        AObject->doEditCommands(false);
        TuContextualMenuPanel* m = Menu();
        if (!m || m->ControlToEdit != AObject) return nullptr;
        for (TuControlBase* e : m->CommandsLine)
            if (e && e->GetCaption() == Translate(AKey)) return dynamic_cast<TuButton*>(e);
        return nullptr;
    }
    // Commands reach the menu as the framework hands them: through the
    // object's own command request.
    TCommandProbe* Probe(std::vector<TCommandType> ACommands) {
        auto* p = new TCommandProbe(form->PanelForInvisibleObjects, std::move(ACommands));
        p->doEditCommands(false);
        return p;
    }
    // The workspace of three racks, opened from its file: its rack container.
    TuDesignPanel* OpenThreeRacks() {
        WriteThreeRacks();
        form->OpenFileCommandLine(File);
        Serve();
        return Container();
    }
    static TuButton* ButtonAt(TuContextualMenuPanel* M, size_t I) {
        return dynamic_cast<TuButton*>(M->CommandsLine[I]);
    }
};

TEST_F(WorkspaceWindow, TheCommandMenuShowsTheCommandsOfTheObjectWorkedOn) {
    TuContextualMenuPanel* m = Menu();
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->Parent(), form->MenuLeft);
    EXPECT_TRUE(m->GetVisible());
    // The factory setup shows no icons; with them on, each command gets its own or a blank one.
    ExpertPolicy.DisableIconsInContextualMenu = false;
    TCommandType gone = Cmd("deleted", 150);
    gone.CmdType = ctNone;
    TCommandType hidden = Cmd("hidden", 151);
    hidden.Invisible = true;
    TCommandType raw = Cmd("cmd_keep_raw", 152);
    raw.DontTranslate = true;
    TCommandProbe* p = Probe({Title("first"), Cmd("cmd_one", 101, scCtrl | 'K', false, "own.png"), gone,
                              Title("empty section"), Title("second"), hidden, raw, Title("trailing")});
    ASSERT_EQ(m->ControlToEdit, p);
    ASSERT_EQ(m->CommandsLine.size(), 9u);
    EXPECT_EQ(m->GetCaption(), "probe");
    EXPECT_EQ(m->CommandsLine[0]->GetCaption(), "probe");
    EXPECT_EQ(m->CommandsLine[3], nullptr) << "a deleted command makes no control";
    struct Row {
        size_t Index;
        bool Title, Shown;
    } rows[] = {{1, true, true},  {2, false, true}, {4, true, false}, {5, true, true},
                {6, false, false}, {7, false, true}, {8, true, false}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.Index);
        TuControlBase* c = m->CommandsLine[r.Index];
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(dynamic_cast<TuCaption*>(c) != nullptr, r.Title);
        EXPECT_EQ(c->GetVisible(), r.Shown);
    }
    // Titles are lettered as the commands under them, as the settings' titles are.
    const auto letters = [](const TuControlBase* C) { return C->CaptionFontSizeFactor * C->GetHeight(); };
    for (size_t i : {size_t(0), size_t(1), size_t(5)})
        EXPECT_FLOAT_EQ(letters(m->CommandsLine[i]), letters(ButtonAt(m, 2))) << i;
    EXPECT_EQ(ButtonAt(m, 2)->GetUserBackGroundBitmapName1(), "own.png");
    EXPECT_EQ(ButtonAt(m, 2)->AdditionalInfo, "Ctrl+K") << "a command shows its key";
    EXPECT_EQ(ButtonAt(m, 7)->AdditionalInfo, "");
    EXPECT_EQ(ButtonAt(m, 7)->GetUserBackGroundBitmapName1(), "cm-blank.png");
    EXPECT_EQ(m->CommandsLine[7]->GetCaption(), "cmd_keep_raw");

    // Only titles: none shows.
    TCommandProbe* titles = Probe({Title("a"), Title("b")});
    ASSERT_EQ(m->ControlToEdit, titles);
    EXPECT_FALSE(m->CommandsLine[1]->GetVisible());
    EXPECT_FALSE(m->CommandsLine[2]->GetVisible());
    titles->Free();
    m->Execute(p, false);

    // A press runs the object's command through the queue; so does its key
    // while the menu shows the object.
    ButtonAt(m, 2)->SetONValue();
    Serve();
    EXPECT_EQ(p->Received, std::vector<intptr_t>{101});
    EXPECT_TRUE(form->DispatchShortCut('K', ssCtrl));
    Serve();
    EXPECT_EQ(p->Received, (std::vector<intptr_t>{101, 101}));

    // The same object again keeps the menu; a forced request rebuilds it.
    TuControlBase* before = m->CommandsLine[2];
    m->Execute(p, false);
    EXPECT_EQ(m->CommandsLine[2], before);
    const int32_t children = m->ComponentCount();
    m->Execute(p, true);
    EXPECT_EQ(m->ComponentCount(), children);
    m->Maximize();
    EXPECT_EQ(m->ComponentCount(), children) << "a restore builds the commands once";

    // Without icons the buttons carry none.
    ExpertPolicy.DisableIconsInContextualMenu = true;
    m->Execute(p, true);
    EXPECT_EQ(ButtonAt(m, 2)->GetUserBackGroundBitmapName1(), "");

    // The object goes: the menu empties and its key does nothing any more.
    p->Free();
    EXPECT_EQ(m->ControlToEdit, nullptr);
    EXPECT_TRUE(m->CommandsLine.empty());
    EXPECT_FALSE(form->DispatchShortCut('K', ssCtrl));
}

TEST_F(WorkspaceWindow, ARightClickOnARackShowsTheRacksCommands) {
    TuDesignPanel* c = OpenThreeRacks();
    ASSERT_NE(c, nullptr);
    TuRack* bass = c->Racks()[1];
    auto* v = dynamic_cast<TControl*>(bass->ControlVisual());
    ASSERT_NE(v, nullptr);
    v->MouseDown(TMouseButton::mbRight, 0, 20, 6);
    v->MouseUp(TMouseButton::mbRight, 0, 20, 6);
    Serve();
    TuContextualMenuPanel* m = Menu();
    ASSERT_EQ(m->ControlToEdit, bass);
    EXPECT_EQ(m->GetHeight(), form->MenuLeft->GetHeight()) << "the column runs down the whole menu";
    bool clear = false;
    for (TuControlBase* e : m->CommandsLine)
        clear = clear || (e && e->GetVisible() && e->GetCaption() == Translate("cmd_clear_rack"));
    EXPECT_TRUE(clear);
}

// The rack menu's "Add a new empty rack", pressed as under the mouse (the
// mouse going down, then the press): one empty rack after the others,
// selected; Ctrl+T while the menu shows a rack adds one more.
TEST_F(WorkspaceWindow, TheRackMenusNewRackCommandAddsOneEmptyRackAfterTheOthers) {
    TuDesignPanel* c = OpenThreeRacks();
    ASSERT_NE(c, nullptr);
    ASSERT_EQ(c->Racks().size(), 3u);
    TuRack* first = c->Racks()[0];
    TuButton* add = MenuEntry(first, "cmd_new_generic_rack");
    ASSERT_NE(add, nullptr);
    add->SetONValue();
    add->SetOFFValue();
    Serve();
    ASSERT_EQ(c->Racks().size(), 4u) << "one click adds one rack";
    TuRack* added = c->Racks()[3];
    EXPECT_EQ(added->GetCaption(), "rack");
    EXPECT_EQ(added->Patches.size(), 1u) << "an empty rack holds one empty patch";
    EXPECT_TRUE(added->GetSelected());
    EXPECT_EQ(c->Racks()[0], first) << "the others keep their places";

    first->doEditCommands(false);
    EXPECT_TRUE(form->DispatchShortCut('T', ssCtrl));
    Serve();
    EXPECT_EQ(c->Racks().size(), 5u);
}

// A tool-bar switch is named by a translation key: the menu's title reads the
// key's English text while the switch keeps the key. A rack the user named
// with a word that is also a key keeps its name as typed.
TEST_F(WorkspaceWindow, TheCommandMenuTitlesAToolBarSwitchInWordsAndARackByItsOwnName) {
    auto english = std::make_unique<TuTranslator>();
    english->LoadFile(std::string(TARVO_TEST_SOURCE_DIR) + "/resources/Languages/language.en.txt");
    SetGlobalTranslator(std::move(english));
    TuDesignPanel* c = OpenThreeRacks();
    ASSERT_NE(c, nullptr);
    TuRack* bass = c->Racks()[1];
    bass->ShowToolBarControls();
    Serve();
    TuContextualMenuPanel* m = Menu();
    for (TToolBar member : {tbsPreset, tbsEnable, tbsMinimize}) {
        TuFader* sw = bass->ToolBarMember(member);
        ASSERT_NE(sw, nullptr) << member;
        const std::string key = sw->GetCaption();
        ASSERT_TRUE(TranslationKeyExists(key)) << key << " has no English text";
        // Bound to another control (dropped onto it), the switch has a command: clearing the bind.
        sw->EditRemoteLine().BindCtrlID = bass->UIDStr();
        sw->doEditCommands(false);
        ASSERT_EQ(m->ControlToEdit, sw);
        EXPECT_EQ(m->GetCaption(), Translate(key));
        EXPECT_NE(m->GetCaption(), key);
        ASSERT_FALSE(m->CommandsLine.empty());
        EXPECT_EQ(m->CommandsLine[0]->GetCaption(), Translate(key));
        EXPECT_EQ(sw->GetCaption(), key) << "the switch keeps its key: its hint is found by it";
    }
    bass->SetCaption("toolbar-preset");
    bass->doEditCommands(false);
    ASSERT_EQ(m->ControlToEdit, bass);
    EXPECT_EQ(m->GetCaption(), "toolbar-preset");
    EXPECT_EQ(m->CommandsLine[0]->GetCaption(), "toolbar-preset");
    LoadLanguage();
}

// The minimise button of a rack's header, pressed: the
// rack folds to a narrow strip and the racks after it close up; pressed
// again, it comes back at its width.
TEST_F(WorkspaceWindow, ARacksMinimiseButtonFoldsItAndTheNextRackClosesUp) {
    TuDesignPanel* c = OpenThreeRacks();
    ASSERT_NE(c, nullptr);
    TuRack* first = c->Racks()[0];
    TuRack* second = c->Racks()[1];
    const float width = first->GetWidth(), left = second->GetLeft();
    first->ShowToolBarControls();
    Serve();
    auto* minimise = dynamic_cast<TuSwitch*>(first->ToolBarMember(tbsMinimize));
    ASSERT_NE(minimise, nullptr) << "the rack's header has a minimise button";
    auto press = [&] {
        minimise->SetValue(minimise->IsOn() ? minimise->EVT->FMin : minimise->EVT->FMax, true);
        Serve();
    };
    press();
    EXPECT_TRUE(first->GetMinimizedProp());
    EXPECT_LT(first->GetWidth(), width / 2);
    EXPECT_LT(second->GetLeft(), left - width / 2) << "the next rack closes up";
    press();
    EXPECT_FALSE(first->GetMinimizedProp());
    EXPECT_FLOAT_EQ(first->GetWidth(), width);
    EXPECT_FLOAT_EQ(second->GetLeft(), left);
}

TEST_F(WorkspaceWindow, TheRacksDeleteCommandAsksKeepsTheRackInTheTrashAndTakesItOut) {
    TuDesignPanel* c = OpenThreeRacks();
    ASSERT_NE(c, nullptr);
    int asked = 0;
    TModalResult answer = mrNo;
    UiDialogs::SetResponder([&](const TDialogRequest& q) {
        TDialogAnswer a;
        if (q.Kind == TDialogKind::Message) ++asked;
        a.Result = q.Kind == TDialogKind::Message ? answer : mrOk;
        return a;
    });
    auto deleteFromMenu = [&](TuRack* r) {
        TuButton* del = MenuEntry(r, "cmd_delete_rack");
        ASSERT_NE(del, nullptr);
        del->SetONValue();
        del->SetOFFValue(); // the button comes back up, as under the mouse
        Serve();
    };
    TuRack* bass = c->Racks()[1];
    deleteFromMenu(bass); // declined: nothing changes
    EXPECT_EQ(asked, 1);
    ASSERT_EQ(c->Racks().size(), 3u);
    answer = mrYes;
    deleteFromMenu(bass);
    EXPECT_EQ(asked, 2);
    ASSERT_EQ(c->Racks().size(), 2u);
    EXPECT_EQ(c->Racks()[1]->GetCaption(), "voices");
    EXPECT_EQ(c->Racks()[1]->RackOrder, 2) << "the racks are numbered again";
    bool kept = false;
    for (const auto& e : std::filesystem::recursive_directory_iterator(uFileGetTrashFolder()))
        kept = kept || (e.path().extension() == ".rack" && e.path().filename().string().find("bass") != std::string::npos);
    EXPECT_TRUE(kept) << "the deleted rack is in the trash";
    // An empty rack goes without a question.
    TuRack* empty = c->AddEmptyRack();
    Serve();
    c->CallBack(empty, MsgControl, idRackDelete, reinterpret_cast<intptr_t>(empty));
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(c->Racks().size(), 2u);
    // A message naming no rack of the container deletes nothing.
    c->CallBack(c, MsgControl, idRackDelete, 12345);
    EXPECT_EQ(c->Racks().size(), 2u);
}

TEST_F(WorkspaceWindow, APermanentShortcutOutlivesItsMenuAndIsKeptOnce) {
    TuContextualMenuPanel* m = Menu();
    ASSERT_NE(m, nullptr);
    TCommandProbe* a = Probe({Cmd("cmd_a", 110, scCtrl | 'J', true)});
    TCommandProbe* b = Probe({Cmd("cmd_b", 111, scCtrl | 'J', true)});
    ASSERT_EQ(m->ControlToEdit, b);
    EXPECT_EQ(m->PermanentCommandsLine.size(), 1u);
    EXPECT_TRUE(m->PermanentCommandExists(scCtrl | 'J'));
    for (int i = 0; i < 3; ++i) m->Execute(b, true);
    EXPECT_EQ(m->PermanentCommandsLine.size(), 1u) << "rebuilding adds no second one";
    // The key runs the command of the object that first registered it, while
    // the menu shows another one.
    EXPECT_TRUE(form->DispatchShortCut('J', ssCtrl));
    Serve();
    EXPECT_EQ(a->Received, std::vector<intptr_t>{110});
    EXPECT_TRUE(b->Received.empty());
}

TEST_F(WorkspaceWindow, TheColourFieldColoursTheObjectShownWhenItWasGrabbed) {
    TuContextualMenuPanel* m = Menu();
    ASSERT_NE(m, nullptr);
    Probe({Cmd("cmd_one", 101)});
    EXPECT_EQ(m->GlobalColor, nullptr) << "no colour field for an object whose design is fixed";
    auto designed = [&] {
        auto* p = new TCommandProbe(form->PanelForInvisibleObjects, {Cmd("cmd_one", 101)});
        p->CanEditDesign = LongBoolTrue;
        p->doEditCommands(false);
        return p;
    };
    TCommandProbe* first = designed();
    ASSERT_NE(m->GlobalColor, nullptr);
    ASSERT_NE(m->addSeparator, nullptr);
    m->CallBack(m->GlobalColor, MsgControl, idContextualColor, 1); // grabbed while the first shows
    TCommandProbe* second = designed(); // the menu moves on meanwhile
    ASSERT_EQ(m->ControlToEdit, second);
    m->GlobalColor->EVT->SetColorValue(0xFF123456);
    m->CallBack(m->GlobalColor, MsgControl, idContextualColor, 0);
    EXPECT_EQ(first->globalColor, 0xFF123456u);
    EXPECT_NE(second->globalColor, 0xFF123456u);
    // The object grabbed is gone: the colour goes nowhere.
    m->CallBack(m->GlobalColor, MsgControl, idContextualColor, 1);
    second->Free();
    EXPECT_EQ(m->GlobalColor, nullptr);
    m->CallBack(m, MsgControl, idContextualColor, 0);
}

TEST(DesignDrop, WhatADroppedFileMakesOfTheContainer) {
    TarvoSettings.ApplicationPath = "/opt/Tarvo";
    struct Case {
        const char* File;
        const char* Kind;
    } cases[] = {{"/home/u/a.pat", "patch"},
                 {"/home/u/A.PAT", "patch"},
                 {"/opt/Tarvo/Contents/Resources/Modules/x.pat", ""},
                 {"/home/u/r.rack", "rack"},
                 {"/home/u/s.wav", "patch-drop"},
                 {"/home/u/s.mid", "patch-drop"},
                 {"/home/u/v.mp4", "patch-drop"},
                 {"/home/u/i.png", "patch-drop"},
                 {"/home/u/s.fs", "patch-drop"},
                 {"/home/u/e.plugin", "patch-drop"},
                 {"/home/u/b.samplerbank", "patch-drop"},
                 {"/home/u/notes.txt", ""},
                 {"/home/u/noext", ""}};
    for (const Case& c : cases) EXPECT_EQ(DesignDropKind(c.File), c.Kind) << c.File;
    TarvoSettings.ApplicationPath.clear();
}

TEST_F(WorkspaceWindow, FilesDroppedOnTheContainerBecomeRacks) {
    form->ShowDesignPanel();
    Serve();
    TuWorkspace_panel* ws = form->mainWorkspace();
    TuDesignPanel* c = Container();
    ASSERT_NE(c, nullptr);
    auto* v = dynamic_cast<TuDesignPanelVisual*>(c->ControlVisual());
    ASSERT_NE(v, nullptr);
    // A patch file and a rack file, written by the program itself.
    const std::string pat = folder.Root + "/tone.pat", rack = folder.Root + "/two.rack";
    {
        TuRack* r = ws->AddEmptyRack();
        r->Patches[0]->AddModule(38, 10, 10);
        r->Patches[0]->AddModule(38, 200, 10);
        ASSERT_TRUE(r->Patches[0]->SavePatch(pat));
        r->AddPatch()->AddModule(38, 10, 10);
        r->SetCaption("two");
        ASSERT_TRUE(r->doSaveName(rack, false));
        ws->RemoveRack(r);
        Serve();
    }
    const size_t n0 = ws->Racks().size();
    auto drop = [&](const std::string& AFile) {
        TDragObject d;
        d.Files = {AFile};
        const bool accepted = v->doAcceptDragOver(v, d, {10, 10});
        if (accepted) v->doOnDragDrop(v, d, {10, 10});
        Serve();
        return accepted;
    };
    ASSERT_TRUE(drop(pat));
    ASSERT_EQ(ws->Racks().size(), n0 + 1);
    TuRack* fromPatch = ws->Racks().back();
    EXPECT_EQ(fromPatch->Owner(), c) << "shown at once";
    EXPECT_EQ(fromPatch->Patches[0]->TabModulesLength(), 2);
    ASSERT_TRUE(drop(rack));
    ASSERT_EQ(ws->Racks().size(), n0 + 2);
    EXPECT_EQ(ws->Racks().back()->Patches.size(), 2u);
    EXPECT_EQ(ws->Racks().back()->GetCaption(), "two");
    const std::string wav = folder.Root + "/hit.wav";
    { std::ofstream(wav) << "RIFF"; }
    ASSERT_TRUE(drop(wav));
    ASSERT_EQ(ws->Racks().size(), n0 + 3);
    EXPECT_EQ(ws->Racks().back()->Patches[0]->TabModulesLength(), 1);
    // Refused: a file of no known kind, and any file in kiosk mode.
    const std::string txt = folder.Root + "/notes.txt";
    { std::ofstream(txt) << "x"; }
    EXPECT_FALSE(drop(txt));
    KioskPolicy.State = true;
    EXPECT_FALSE(drop(pat));
    KioskPolicy.State = false;
    EXPECT_EQ(ws->Racks().size(), n0 + 3);
}

TEST_F(WorkspaceWindow, TheZoomCommandsScaleTheRacksTheBackgroundPansThemAndAPatchOpensFromItsMiniature) {
    TuDesignPanel* c = OpenThreeRacks();
    ASSERT_NE(c, nullptr);
    ASSERT_EQ(c->Racks().size(), 3u);
    // The other workspace's racks stay hidden: never over these, taking their clicks.
    for (const auto& views : form->WorkspaceViews)
        if (views && views.get() != form->currentViews()) {
            EXPECT_FALSE(views->DesignPanel->GetVisible());
        }
    TuRack* r0 = c->Racks()[0];
    const float w0 = r0->GetAbsoluteRect().Width();
    auto command = [&](const char* AField) {
        TuFader* b = form->Command(AField);
        ASSERT_NE(b, nullptr) << AField;
        form->CallBack(b, MsgControl, b->CallBackID, 0);
        Serve();
    };
    command("ZoomPlusBtn");
    const float z = r0->GetZoomScale();
    EXPECT_GT(z, 1.0f);
    EXPECT_EQ(c->GetZoomScale(), 1.0f) << "the container keeps its own scale";
    EXPECT_NEAR(r0->GetAbsoluteRect().Width(), w0 * z, 2);
    EXPECT_GE(c->Racks()[1]->GetAbsoluteRect().Left, r0->GetAbsoluteRect().Right) << "no overlap";
    command("ZoomMoinsBtn");
    command("ZoomMoinsBtn");
    EXPECT_LT(r0->GetZoomScale(), 1.0f);
    command("ResetZoomBtn");
    EXPECT_FLOAT_EQ(r0->GetZoomScale(), 1.0f);
    // Limits: never past 5 nor under 0.2.
    c->SetZoomScale(10);
    for (TuRack* r : c->Racks()) EXPECT_FLOAT_EQ(r->GetZoomScale(), 5.0f);
    c->SetZoomScale(0.1f);
    for (TuRack* r : c->Racks()) EXPECT_FLOAT_EQ(r->GetZoomScale(), 0.2f);
    c->ResetScale(true);

    // Dragging the background pans the racks with the mouse, within the scroll range.
    for (TuRack* r : c->Racks()) r->SetWidth(400);
    c->doFullReorganize();
    auto* cv = dynamic_cast<TuDesignPanelVisual*>(c->ControlVisual());
    ASSERT_NE(cv, nullptr);
    const float left0 = r0->GetLeft();
    cv->MouseDown(TMouseButton::mbLeft, 0, 300, 300);
    cv->MouseMove(0, 250, 300);
    EXPECT_NEAR(r0->GetLeft(), left0 - 50, 1);
    cv->MouseMove(0, -5000, 300);
    const float end = r0->GetLeft();
    EXPECT_GT(c->Racks()[2]->GetLeft() + 400, c->GetWidth() - 60) << "never past the last rack";
    cv->MouseUp(TMouseButton::mbLeft, 0, -5000, 300);
    cv->MouseMove(0, 0, 300);
    EXPECT_EQ(r0->GetLeft(), end) << "no pan once the button is up";
    c->SetScrollPositionX(0);
    for (TuRack* r : c->Racks()) r->SetWidth(TuDesignPanel::DefaultRackWidth);
    c->doFullReorganize();

    // A double click on a patch's miniature opens that patch in the editor.
    TuRack* r2 = c->Racks()[2];
    TuPatchMiniature* mini = nullptr;
    for (int32_t k = 0; k < r2->ComponentCount(); ++k)
        if (auto* m = dynamic_cast<TuPatchMiniature*>(r2->Components(k))) mini = m;
    ASSERT_NE(mini, nullptr);
    auto* mv = dynamic_cast<TControl*>(mini->ControlVisual());
    ASSERT_NE(mv, nullptr);
    mv->DblClick();
    Serve();
    EXPECT_EQ(form->PatchMainPanel->GetCurrentPatch(), r2->Patches[0]);
    EXPECT_TRUE(form->PatchMainPanel->GetVisible());
    // The editor stands beside the racks: right of the menu, below the header.
    {
        TuControlBase* panel = r2->Patches[0]->Parent(); // the editor shows the patch inside it
        ASSERT_NE(panel, nullptr);
        TControl* editor = VisualOf(panel);
        ASSERT_NE(editor, nullptr);
        EXPECT_GE(editor->Position().Y, form->TopHeader->GetHeight());
        EXPECT_GE(editor->Position().X, form->MenuLeft->GetWidth());
        EXPECT_LE(VisualOf(c)->Position().X + VisualOf(c)->Width(), editor->Position().X);
        EXPECT_GT(VisualOf(c)->Width(), 0);
    }
    // Again on the patch it shows: the editor closes; the miniature's command
    // "Edit the patch" opens it once more.
    mv->DblClick();
    Serve();
    EXPECT_FALSE(form->PatchMainPanel->GetVisible());
    mini->CallBack(mini, MsgControl, TuPatchMiniature::idEditPatch, 0);
    Serve();
    EXPECT_TRUE(form->PatchMainPanel->GetVisible());
    EXPECT_EQ(form->PatchMainPanel->GetCurrentPatch(), r2->Patches[0]);
    // A patch the rack's own command adds gets its miniature at the window's
    // next tick; a removed one loses it.
    r2->CallBack(r2, MsgControl, idRackAddPatch, 0);
    form->MessagesTimerTimer();
    ASSERT_EQ(r2->Patches.size(), 2u);
    TuPatch* extra = r2->Patches[1];
    int minis = 0;
    for (int32_t k = 0; k < r2->ComponentCount(); ++k) minis += dynamic_cast<TuPatchMiniature*>(r2->Components(k)) != nullptr;
    EXPECT_EQ(minis, 2);
    r2->RemovePatch(extra);
    form->MessagesTimerTimer();
    minis = 0;
    for (int32_t k = 0; k < r2->ComponentCount(); ++k) minis += dynamic_cast<TuPatchMiniature*>(r2->Components(k)) != nullptr;
    EXPECT_EQ(minis, 1);
}

} // namespace
} // namespace tarvo::test

namespace tarvo::test {
namespace {

TEST_F(WorkspaceWindow, TheCatalogueCommandsFillAnEmptiedWorkspaceFromTheLibrary) {
    namespace fs = std::filesystem;
    TuWorkspace_panel* ws = form->mainWorkspace();
    const std::string lib = TarvoSettings.ApplicationPath + "/Contents/Resources/Library";
    fs::create_directories(lib + "/1-Basics");
    fs::create_directories(lib + "/6-Modular Racks");
    {
        TuRack* r = ws->AddEmptyRack();
        r->Patches[0]->AddModule(38, 10, 10);
        ASSERT_TRUE(r->Patches[0]->SavePatch(lib + "/1-Basics/p00.pat"));
        ASSERT_TRUE(r->doSaveName(lib + "/6-Modular Racks/m0.rack", false));
        ws->RemoveRack(r);
    }
    for (int i = 1; i < 12; ++i)
        fs::copy_file(lib + "/1-Basics/p00.pat", lib + "/1-Basics/p" + std::to_string(100 + i) + ".pat");
    fs::copy_file(lib + "/6-Modular Racks/m0.rack", lib + "/6-Modular Racks/m1.rack");
    ws->AddEmptyRack()->SetCaption("before");
    Serve();

    form->CallBack(form.get(), MsgControl, 0xCFFFA4 + 3, 0);
    Serve();
    ASSERT_EQ(ws->Racks().size(), 2u) << "ten patches to a rack, and nothing of before";
    EXPECT_EQ(ws->Racks()[0]->Patches.size(), 10u);
    EXPECT_EQ(ws->Racks()[1]->Patches.size(), 2u);
    EXPECT_TRUE(ws->Racks()[0]->GetMinimizedProp());
    EXPECT_FALSE(ws->Racks()[1]->GetEnabled());
    for (TuRack* r : ws->Racks())
        for (TuPatch* p : r->Patches) EXPECT_EQ(p->TabModulesLength(), 1);

    form->CallBack(form.get(), MsgControl, 0xCFFFA4 + 4, 0);
    Serve();
    ASSERT_EQ(ws->Racks().size(), 2u);
    for (TuRack* r : ws->Racks()) EXPECT_EQ(r->Patches[0]->TabModulesLength(), 1);
    EXPECT_NE(ws->Racks()[0]->GetQuickColor(), ws->Racks()[1]->GetQuickColor());

    // Every user module and every sub-patch the catalogue lists, one rack
    // each time; a library or a file that does not load is left out.
    const std::string modules = TarvoSettings.ApplicationPath + "/Contents/Resources/Modules";
    fs::create_directories(modules);
    for (const char* lib : {"tum_plain", "tum_invalid"})
        fs::copy_file(std::string(TARVO_TEST_USER_MODULES) + "/" + lib + ".usr-linux64",
                      modules + "/" + lib + ".usr-linux64");
    std::ofstream(modules + "/broken.usr-linux64") << "not a library";
    ASSERT_TRUE(ws->Racks()[0]->Patches[0]->SavePatch(modules + "/Echo.tarvo-subpatch"));
    std::ofstream(modules + "/Garbled.tarvo-subpatch") << "\x01\x02 not a patch";
    RefreshModulesList();
    form->CallBack(form.get(), MsgControl, 0xCFFFA4, 0);
    Serve();
    ASSERT_EQ(ws->Racks().size(), 1u) << "one rack, and nothing of before";
    const TuPatch& users = *ws->Racks()[0]->Patches[0];
    ASSERT_GE(users.TabModulesLength(), 1);
    for (int32_t i = 0; i < users.TabModulesLength(); ++i)
        EXPECT_EQ(dynamic_cast<TuModule*>(users.findModuleByIndex(i))->Num, ModuleTypeUserModule);
    EXPECT_LE(users.TabModulesLength(), 2) << "the file that is no library is left out";
    form->CallBack(form.get(), MsgControl, 0xCFFFA4 + 1, 0);
    Serve();
    ASSERT_EQ(ws->Racks().size(), 1u);
    const TuPatch& subs = *ws->Racks()[0]->Patches[0];
    ASSERT_EQ(subs.TabModulesLength(), 1) << "the garbled file is left out";
    auto* sp = dynamic_cast<TpgSub_Patch*>(subs.findModuleByIndex(0));
    ASSERT_NE(sp, nullptr);
    EXPECT_EQ(sp->SubPatchName(), "Echo");
    EXPECT_EQ(sp->patch()->TabModulesLength(), 1) << "the sub-patch holds what its file holds";

    // The random stress run is for developers: refused outside god mode and in kiosk mode.
    const size_t racks = ws->Racks().size();
    for (bool god : {false, true}) {
        ExpertPolicy.GodMode = god;
        KioskPolicy.State = god;
        form->CallBack(form.get(), MsgControl, 0xCFFFB, 0);
        Serve();
        EXPECT_EQ(ws->Racks().size(), racks) << "nothing is added";
    }
    ExpertPolicy.GodMode = false;
    KioskPolicy.State = false;
}

} // namespace
} // namespace tarvo::test

namespace tarvo::test {
namespace {

TEST_F(WorkspaceWindow, TheMouseServiceMovesThePointerAndClicksInTheProgramsWindows) {
    // The pointer: moved, read back, and its display found.
    MousePosition.SetCursorPos({40, 30});
    EXPECT_EQ(MousePosition.GetCursorPos().X, 40);
    EXPECT_EQ(MousePosition.GetCursorPos().Y, 30);
    EXPECT_EQ(MousePosition.GetScreenIndex(), 0);
    EXPECT_EQ(MousePosition.GetCurrentMonitorTopLeft().X, GetUiScreens().front().Left);
    // Another thread reads what the main thread saw last, never the windowing system.
    TPointF seen;
    std::thread([&] { seen = MousePosition.GetCursorPos(); }).join();
    EXPECT_EQ(seen.X, 40);
    MousePosition.SetCursorPos({41, 31});
    std::thread([&] { seen = MousePosition.GetCursorPos(); }).join();
    EXPECT_EQ(seen.X, 41);
    std::thread([&] { EXPECT_FALSE(MousePosition.SendMouseDown({0, 0})); }).join();

    // A click on the help switch of the left menu switches it, as a user's would.
    TuSwitch* help = form->HelpModeSwitch;
    ASSERT_NE(help, nullptr);
    Serve();
    const TRectF r = help->GetAbsoluteRect();
    const TPointF at = form->Form().ClientToScreen({(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2});
    const bool before = help->IsOn();
    EXPECT_TRUE(MousePosition.SendMouseDown(at));
    EXPECT_TRUE(MousePosition.SendMouseUp(at));
    Serve();
    EXPECT_NE(help->IsOn(), before);
    // Outside every window of the program, and in kiosk mode, nothing is posted.
    EXPECT_FALSE(MousePosition.SendMouseDown(form->Form().ClientToScreen({-500, -500})));
    KioskPolicy.State = true;
    EXPECT_FALSE(MousePosition.SendMouseDown(at));
    EXPECT_FALSE(MousePosition.SendMouseUp(at));
    KioskPolicy.State = false;
    Serve();
    EXPECT_NE(help->IsOn(), before);
    // A second click switches it back: the help mode is the program's, and
    // left on it would take the clicks of the tests that follow.
    EXPECT_TRUE(MousePosition.SendMouseDown(at));
    EXPECT_TRUE(MousePosition.SendMouseUp(at));
    Serve();
    EXPECT_EQ(help->IsOn(), before);
    EXPECT_EQ(bool(TarvoSettings.HelpModeActivated), before);
}

} // namespace
} // namespace tarvo::test

namespace tarvo::test {
namespace {

TEST_F(WorkspaceWindow, ADeployedWorkspaceOpensOnScreenInKioskModeWithoutItsFileName) {
    namespace fs = std::filesystem;
    WriteThreeRacks();
    fs::create_directories(folder.Root + "/Contents/Deploy/show");
    const std::string deployed = folder.Root + "/Contents/Deploy/show/stage.wkp";
    fs::copy_file(File, deployed);
    const auto written = fs::last_write_time(deployed);
    // A new start of the program finds it.
    form.reset();
    FinalisationTarvo();
    CloseLogFile();
    ASSERT_TRUE(PreInitialisationTarvoForRoot(folder.Root));
    KioskPolicy.WorkspaceReadOnly = LongBoolTrue;
    form = test::BuildTestProgram();
    Serve();
    EXPECT_TRUE(KioskPolicy.State.IsOn());
    TuDesignPanel* c = Container();
    ASSERT_NE(c, nullptr);
    EXPECT_TRUE(c->GetVisible());
    ASSERT_EQ(c->Racks().size(), 3u);
    EXPECT_EQ(c->Racks()[2]->GetCaption(), "voices");
    for (TuRack* r : c->Racks()) EXPECT_EQ(r->Owner(), c);
    // Read-only: the workspace keeps no file name, so no save goes back over the show.
    EXPECT_EQ(form->mainWorkspace()->GetFileName(), "");
    EXPECT_FALSE(form->Command("ShowStartPage")->GetCanShow());
    form->mainWorkspace()->SaveName(folder.Root + "/copy.wkp", false, false);
    EXPECT_EQ(fs::last_write_time(deployed), written);
    KioskPolicy.State = 0;
    KioskPolicy.WorkspaceReadOnly = 0;
}

} // namespace
} // namespace tarvo::test
