/*
 * Builds a main form with a settings panel on its back panel, so a test can show a control there
 * and pick out its rows with RowOf. The probe control hands its settings lines the addresses of
 * its own fields and records the callbacks that reach it. Dialogs opened meanwhile go to Answer,
 * which plays back the scripted replies in order. QueuedInspectorFixture puts an ID registry and
 * the message queues around the same steps, in place before the form is built and until it is
 * deleted.
 */
#pragma once
// What the settings-inspector and trash tests share: a headless window with
// the control visuals, a private application folder (its Config and
// Resources), and a control whose settings lines cover every row kind.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "AppTestSupport.h"
#include "app/form/uForm.h"
#include "app/settings/panSettings.h"
#include "controls/panels/uPanel.h"
#include "controls/visual/uControlVisuals.h"
#include "core/files/uFolders.h"
#include "core/model/uGlobals.h"
#include "core/services/uIDList.h"
#include "core/services/uMessages.h"
#include "platform/ui/uUiDialogs.h"

namespace tarvo::test {

// A panel with one settings line of each kind the inspector shows.
class TuProbeControl : public TuPanel {
  public:
    TuProbeControl(TuComponent* AOwner) : TuPanel(AOwner, 0, 0, 100, 100) {
        SetCaption("probe");
        CanEditSettings = LongBoolTrue;
        CanSaveSettingSnapshots = LongBoolTrue;
    }
    // Lines and tabs are cleared first, so a second call rebuilds the list instead of doubling it.
    // The lines are given addresses of members, which stay valid no longer than this control
    // lives.
    void CreateSettings() override {
        ClearSettings();
        ClearSettingsTabs();
        const int32_t p = AddSettingsTab("tab_properties");
        AddLineColor(p, &Colour, "colour");
        AddLineLongBool(p, &Flag, "flag");
        AddLineLongBoolSmallSize(p, &SmallFlag, "small flag");
        AddLineLongBoolLargeSize(p, &LargeFlag, "large flag");
        AddLineLongBoolTrigger(p, &Trigger, "trigger");
        AddLineInteger(p, &Count, "count", 0, 100, 0, "n", 5);
        AddLineIntegerValue(p, &CountValue, "count value", 0, 100, "n", 0);
        AddLineIntegerValueSmallSize(p, &CountSmall, "count small", 0, 100, "n", 0);
        AddLineIntegerValueMedSize(p, &CountMed, "count medium", 0, 100, "n", 0);
        AddLineFloat(p, &Level, "level", 0, "db", -10, 10, 0, "%.1f");
        AddLineFloatMedSize(p, &LevelMed, "level medium", 0, "", 0, 1, 0, "%.2f");
        AddLineFloatSmallSize(p, &LevelSmall, "level small", 0, "", 0, 1, 0, "%.2f");
        AddLineGainFader(p, &Gain, "gain");
        AddLineTimecode(p, &Time, "time");
        AddLineFloatValue(p, &Value, "value", 0, 50, "", "%.1f", 0);
        AddLineSeparator(p);
        AddLineListBox(p, &Pick, "pick", "one,two,three");
        AddLineComboBox(p, &Choice, "choice", "red,green,blue");
        AddLineCaption(p, "a caption", 0);
        AddLineString(p, &Text, "text");
        AddLineLargeString(p, &Large, "large text");
        AddLineStringLightBackground(p, &Light, "light text");
        AddLineCommaText(p, &Comma, "comma text", 80, true);
        AddLineFileName(p, &Image, "image file", sfntImage, "");
        AddLineFileName(p, &Song, "audio file", sfntAudio, "");
        AddLineFileName(p, &Show, "workspace file", sfntWorkspace, "");
        AddLineFileDir(p, &Folder, "folder", "");
        AddLineButton(p, "press", MakeCallBack<&TuProbeControl::OnLine>(this), 77);
        SetLastSettingDirectCallback(this, MakeCallBack<&TuProbeControl::OnLine>(this), 77);
        AddLineTextLine(p, "a text line", 0);
        AddLineFloat(p, &Hidden, "hidden", 0, "", 0, 1, 0, "%.1f");
        // This call, like SetLastSettingReadOnly and SetLastSettingDirectCallback, takes no line
        // index and applies to the line added just before it, so the pairs must stay together.
        SetLastSettingInvisible();
        AddLineInteger(p, &Locked, "locked", 0, 10, 0, "", 3);
        SetLastSettingReadOnly();
        const int32_t d = AddSettingsTab("tab_design");
        AddLineFloat(d, &Width2, "design width", 0, "", 0, 500, 0, "%.0f");
        AddLineColor(d, &DesignColour, "design colour");
    }
    void OnLine(TuComponent*, intptr_t Msg, intptr_t WParam, intptr_t LParam) {
        Lines.push_back({Msg, WParam, LParam});
    }
    void EditSettingsCallBackProc() override {
        ++Edited;
        TuPanel::EditSettingsCallBackProc();
    }
    TAlphaColor Colour = 0xFF102030, DesignColour = 0xFF405060;
    TLongBool Flag = 0, SmallFlag = 0, LargeFlag = 0, Trigger = 0;
    int32_t Count = 5, CountValue = 1, CountSmall = 2, CountMed = 3, Pick = 0, Choice = 1, Locked = 3;
    float Level = 0, LevelMed = 0, LevelSmall = 0, Gain = 1, Time = 0, Value = 0, Hidden = 0, Width2 = 100;
    std::string Text = "hello", Large, Light, Comma = "a,b", Image, Song, Show, Folder;
    struct TLine {
        intptr_t Msg, WParam, LParam;
    };
    std::vector<TLine> Lines;
    int Edited = 0;
};

class InspectorFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        EnsureHeadlessApplication();
        InstallControlVisuals();
        // A failed assertion leaves SetUp here with Main and Inspector still null. GoogleTest runs
        // TearDown all the same, and deleting a null Main does nothing.
        ASSERT_TRUE(Folder.Make());
        TarvoSettings.ApplicationPath = Folder.Root;
        std::filesystem::create_directories(Folder.Root + "/Contents/Config/Snapshots");
        Main = new TuForm();
        Main->Form().SetClientSize(700, 700);
        SetApplicationMainForm(Main);
        Main->SetVisible();
        Inspector = new TuSettings_Panel(Main->backPanel, 0, 0, 270, 680);
        Inspector->SetCanShow(true);
        Inspector->SetVisible(true);
        // The lambda holds this, so TearDown must remove it before the fixture goes. Answer is
        // virtual: a derived fixture can reply in its own way without a new responder.
        UiDialogs::SetResponder([this](const TDialogRequest& R) { return Answer(R); });
    }
    void TearDown() override {
        UiDialogs::SetResponder(nullptr);
        InspectorServices() = {};
        // The application lets go of the form before the delete, or it would keep a dangling
        // pointer. Inspector gets no delete of its own, as it was built with the form's back panel
        // as owner.
        SetApplicationMainForm(nullptr);
        delete Main;
        RemoveControlVisuals();
        KioskPolicy.State = 0;
        Folder.Remove();
    }
    // The answer to a dialog: the next scripted one, else "cancelled".
    virtual TDialogAnswer Answer(const TDialogRequest& R) {
        Asked.push_back(R);
        if (Scripted.empty()) return {};
        TDialogAnswer a = Scripted.front();
        Scripted.erase(Scripted.begin());
        return a;
    }
    // The row that edits the line named ASavedName, null when none.
    TuControlBase* RowOf(TuControlBase* C, const std::string& ASavedName) const {
        // Rows carry the index of their setting in Tag. C must therefore be the control the
        // inspector is showing: the index of another control's setting could match an unrelated
        // row.
        const int32_t i = C->GetSettingIndex(ASavedName);
        for (TuControlBase* r : Inspector->SettingsLine)
            if (r && r->Tag == i) return r;
        return nullptr;
    }
    static void WriteFile(const std::string& APath, const std::string& AText = "x") {
        // An output stream does not create folders, so the parents are made first. The temporary
        // stream closes at the end of its statement, so the text is in the file when this returns.
        std::filesystem::create_directories(std::filesystem::path(APath).parent_path());
        std::ofstream(APath) << AText;
    }

    TAppFolder Folder;
    TuForm* Main = nullptr;
    TuSettings_Panel* Inspector = nullptr;
    std::vector<TDialogRequest> Asked;
    std::vector<TDialogAnswer> Scripted;
};

// With the main queue, where controls report their presses and edits, and the
// registry its deliveries find their targets in.
class QueuedInspectorFixture : public InspectorFixture {
  protected:
    void SetUp() override {
        SavedRegistry = GetGlobalIDList();
        SetGlobalIDList(&Registry);
        // Queues that already exist are used as they are and left alone in TearDown; HadQueues
        // remembers which case applies.
        HadQueues = MessagesHandler(qtMain) != nullptr;
        if (!HadQueues) CreateMessagesHandlers();
        InspectorFixture::SetUp();
    }
    void TearDown() override {
        // The form and its controls go first, while the registry and queues still exist. The
        // former registry must be back before the fixture is destroyed, since Registry is one of
        // its members.
        InspectorFixture::TearDown();
        if (!HadQueues) FreeMessagesHandlers();
        SetGlobalIDList(SavedRegistry);
    }
    bool HadQueues = false;
    TuIDList Registry;
    TuIDList* SavedRegistry = nullptr;
};

} // namespace tarvo::test
