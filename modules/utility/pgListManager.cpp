// The list lives in a file list panel that the module owns ("show list" or a
// double click opens it); its list and selection changes report to the module
// through the main queue, so the outlets follow a step one queue pass later.
//
// Threads: "next", "previous" and "next rand" move the selection at once in
// the thread that pressed them; everything else, and every outlet update,
// runs on the main thread.
#include "modules/utility/pgListManager.h"

#include <algorithm>
#include <cmath>

#include "controls/standard/uButton.h"
#include "controls/standard/uListbox.h"
#include "core/base/uMaths.h"
#include "core/base/uStringsUtils.h"
#include "core/ini/uMemIniFile.h"
#include "core/log/uTrace.h"
#include "core/model/uColors.h"
#include "core/model/uFlowTypes.h"
#include "modules/filelists/uFileCollection.h"
#include "modules/utility/pgTextFiles.h"
#include "modules/utility/pgUtility.h"

namespace tarvo {

namespace {

// Keeps a list of files in a panel and lets controls walk through it. The panel's list box,
// reached through Files, holds the real list and selection; the outlets are copies that
// OutputSelection and OutputAll make from it. A press or an entered value comes to CallBack, which
// switches on the id. Step moves the selection and posts a message that returns to CallBack for
// the outlets, while Select, used for a number, has its output written directly after it.
// CreateControls must have built the panel before any of this runs.
const char* const ListFileTypeItems =
    "audio files,MIDI files,images files,workspaces,patches,racks,all files,video files,bank files,shaders";

struct TListFileType {
    const char* Filter;
    const char* Extensions; // null: the previous choice's stay
};
// Rows follow the order of ListFileTypeItems, because the combo box index picks the row: index 4,
// patches, gives the fifth row, "pat". A new type goes into both at the same place.
const TListFileType ListFileTypes[] = {
    {"Audio files | *.wav; *.aif; *.aiff; *.mp3; *.bwf", "wav,aiff,aif,mp3,flac,bwf"},
    {"MIDI files | *.mid; *.midi", "mid,midi"},
    {"All Images | *.png; *.jpg; *.jpeg; *.bmp; *.tiff; *.ico; *.gif; *.webp;",
     "png,jpg,jpeg,bmp,tiff,ico,gif,webp"},
    {"Workspace files (*.wkp)| *.wkp", "wkp"},
    {"Patch files (*.pat)| *.pat", "pat"},
    {"Rack files (*.rack)| *.rack", "rack"},
    {"All files (*.*)| *.*", nullptr},
    {"Video files | *.avi; *.wmv; *.mov; *.mp4; *.m4p; *.mpeg; *.m4v; *.mkv; *.flv; *.vob; *.qt; *.hap; "
     "*.webm; *.gif; *.h264; *.m2ts",
     "avi,wmv,mov,mp4,m4p,mjpeg,mpeg,mpg,m4v,mkv,flv,vob,qt,hap,webm,gif,h264,m2ts"},
    {"Sampler Bank files (*.samplerbank)| *.samplerbank", "samplerbank"},
    {"Fragment Shader files (*.fs)| *.fs", "fs"},
};

class TpgFile_List_Manager : public TuModule {
  public:
    using TuModule::TuModule;
    static constexpr intptr_t idShow = 0x9812AF, idListChanged = 0xCBDAFF, idSelectionChanged = 0xABCEFF;
    // CreateControls sets no id for file type, selected num and comma text. Their numbers 1, 2 and
    // 8 are their places in the order of registration, counted from 0 at "show list", so that
    // order and these numbers must change together.
    enum : intptr_t { idFileType = 1, idNum = 2, idNext = 3, idPrev = 4, idRand = 5, idComma = 8 };

    void CreateControls() override {
        SetBackColor(Palette(clTextModuleColor));
        DontNeedProcess = true;
        HasSaveInPresetOptions = LongBoolTrue;
        SavedInPreset = LongBoolTrue;
        CanRandomize = LongBoolTrue;
        HasRandomizeOption = LongBoolTrue;
        showForm = Button("show list", idShow);
        showForm->AsyncCallBackProc = MakeCallBack<&TuComponent::CallBack>(static_cast<TuComponent*>(this));
        SetSeparator(showForm, true, "files");
        filetype = TuListBox::CreateComboBox<TuListBox>(this, "file type", 0, 0, ListFileTypeItems);
        registerControl(filetype, true, false, true);
        filetype->setItemIndex(0);
        SetSeparator(filetype, true, "file filter type");
        SelectedNum = TuFader::CreateIntValue<TuOpFader>(this, "selected num", 0, 0, "");
        SelectedNum->EVT->FMin = -1;
        SelectedNum->EVT->FMax = 2147483648.0f;
        // Set without a callback: Files, which Select needs, is still null at this point.
        SelectedNum->SetValueNoCallBack(-1);
        SelectedNum->SavedName = "num";
        registerControl(SelectedNum, true, true, true);
        SelectedNum->SaveSettingsDisabled = LongBoolFalse;
        Next = Button("next", idNext);
        SetDirectCallBack(*this, Next);
        SetSeparator(Next, true, "");
        Prev = Button("previous", idPrev);
        SetDirectCallBack(*this, Prev);
        NextRand = Button("next rand", idRand);
        SetDirectCallBack(*this, NextRand);
        SelectedText = Text("selected text", false);
        ShortSelectedText = Text("short selected text", false);
        CommaText = Text("comma text", true);
        SetSeparator(CommaText, true, "comma text list");
        count = TuFader::CreateIntValue<TuOpFader>(this, "count", 0, 0, "");
        count->EVT->FMin = 0;
        count->EVT->FMax = 2147483648.0f;
        registerControl(count, false, true, true);
        // The list: the file list panel, in its own window, hidden until asked for.
        FilesList = new TuFileCollection(this, 100, 100, 460, 500, ListFileTypes[0].Filter,
                                         ListFileTypes[0].Extensions);
        FilesList->SetVisible(false);
        Files = FilesList->ListDisplay;
        // Row 0 has extensions, so the member is filled before a row without them can be chosen.
        ApplyFileType(0);
    }

    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override {
        if (LParam != 0) {
            TuModule::CallBack(Sender, Msg, WParam, LParam);
            return;
        }
        try {
            switch (WParam) {
            case idFileType:
                ApplyFileType(filetype->getItemIndex());
                break;
            case idNum:
                // Rounded to the nearest whole number, 2.6 giving 3. The list itself hasn't
                // changed, so only the selection texts are written.
                Select(int32_t(std::nearbyint(SelectedNum->EVT->GetValue())));
                OutputSelection();
                break;
            case idNext:
                // Wraps at the end: with 5 items, 4 goes to 0. No selection (-1) also goes to 0.
                if (Files->Count() > 0) Step(Current() < Files->Count() - 1 ? Current() + 1 : 0);
                break;
            case idPrev:
                // Wraps at the start: with 5 items, both 0 and -1 go to 4. An empty list is left
                // out, as its last index would come to -1.
                if (Files->Count() > 0) Step(Current() > 0 ? Current() - 1 : Files->Count() - 1);
                break;
            case idRand:
                if (Files->Count() > 0) Step(Random(Files->Count()));
                break;
            case idComma:
                Files->SetCommaText(CommaText->EVT->GetText());
                count->SetValue(float(Files->Count()), true);
                OutputAll();
                break;
            case idShow:
                ToggleList();
                break;
            // The outlets are read from the list when the message is handled, not when it was
            // posted, so several quick steps all end in the latest selection.
            case idListChanged:
            case idSelectionChanged:
                OutputAll();
                break;
            default:
                TuModule::CallBack(Sender, Msg, WParam, LParam);
            }
        } catch (const std::exception& E) {
            TraceExceptionObjProc(this, "TpgFile_List_Manager.CallBack", E);
        }
    }
    // A press and its release, as a click gives.
    void Randomize() override {
        NextRand->SetValue(1, false);
        NextRand->SetValue(0, false);
    }

    ~TpgFile_List_Manager() override {
        delete FilesList;
        FilesList = nullptr;
        // Files points into the panel just deleted, so it is cleared too.
        Files = nullptr;
    }
    void SaveData(TuMemIniFile& AIniFile, const std::string& nam) override {
        TuModule::SaveData(AIniFile, nam);
        FilesList->SaveData(AIniFile, nam);
    }
    void LoadData(TuMemIniFile& AIniFile, const std::string& nam) override {
        TuModule::LoadData(AIniFile, nam);
        FilesList->LoadData(AIniFile, nam);
        // The files are located before the comma text is taken, so the text shows the list as it
        // stands after the search.
        FilesList->LocateFiles(this);
        SetWholeText(CommaText, Files->GetCommaText());
    }
    void ExportMedia(const std::string& Dir) override {
        TuModule::ExportMedia(Dir);
        FilesList->ExportMedia(Dir);
    }
    // A double click opens the list; "show list" also closes it.
    void doDblClick() override {
        if (!FilesList->FVisible.IsOn()) ToggleList();
    }
    void SavePreset(TuMemIniFile& AIniFile, const std::string& context, int32_t /*AScope*/) override {
        AIniFile.WriteInteger(context + PresetUIDStr, "N",
                              int64_t(std::nearbyint(SelectedNum->EVT->GetValue())));
    }
    void LoadPreset(TuMemIniFile& AIniFile, const std::string& context, float AFadeTime, int32_t AScope,
                    int32_t AShape) override {
        const std::string s = context + PresetUIDStr;
        // A stored number is set at once, without the fade time, and the current number serves as
        // the default for the read. A preset without "N" is left to the fader's own loading, which
        // is given the fade and shape.
        if (AIniFile.ValueExists(s, "N")) {
            const float cur = SelectedNum->EVT->GetValue();
            SelectedNum->SetValue(float(AIniFile.ReadInteger(s, "N", int64_t(std::nearbyint(cur)))), true);
        } else {
            SelectedNum->LoadPreset(AIniFile, context, AFadeTime, AScope, AShape);
        }
    }

    TuFader *SelectedNum = nullptr, *ShortSelectedText = nullptr, *SelectedText = nullptr, *count = nullptr,
            *CommaText = nullptr;
    TuButton *showForm = nullptr, *Next = nullptr, *Prev = nullptr, *NextRand = nullptr;
    TuListBox *filetype = nullptr, *Files = nullptr; // Files: the panel's list box
    TuFileCollection* FilesList = nullptr;
    std::string filter, extensions; // of the add-files dialog

  private:
    TuButton* Button(const char* ACaption, intptr_t AId) {
        TuButton* b = TuButton::CreateButton<TuButton>(this, ACaption, 0, 0, false);
        b->SetFlowType(TRIGGER);
        registerControl(b, true, false, true);
        b->CallBackID = AId;
        return b;
    }
    TuFader* Text(const char* ACaption, bool AIn) {
        TuFader* f = TuFader::CreateTextField<TuOpFader>(this, ACaption, "", 0, 0);
        f->AllowZeroLenAsInput = LongBoolTrue;
        f->EVT->MinMaxNoLimit = LongBoolTrue;
        registerControl(f, AIn, true, true);
        // -1 matches no case in CallBack. Comma text, which is also an inlet, keeps its id so that
        // an entered list arrives as idComma.
        if (!AIn) f->CallBackID = -1;
        return f;
    }
    void ApplyFileType(int32_t i) {
        // An index outside the table is limited to it: -1 gives row 0, 12 gives row 9.
        const TListFileType& t = ListFileTypes[std::clamp(i, 0, int32_t(std::size(ListFileTypes)) - 1)];
        filter = t.Filter;
        if (t.Extensions) extensions = t.Extensions;
        FilesList->filter = filter;
        FilesList->extensions = extensions;
        // The panel and its list box each have their own extensions, so both are set. Items
        // already listed aren't touched here.
        Files->extensions = extensions;
    }
    void ToggleList() {
        // The panel is asked each time instead of keeping a flag here, so the toggle follows its
        // real state even when something else hid it.
        const bool show = !FilesList->FVisible.IsOn();
        if (show) FilesList->SetCanShow(true);
        FilesList->SetVisible(show);
        if (show) FilesList->BringToFront();
    }
    int32_t Current() const { return Files->getItemIndex(); }
    // Any thread. The outputs follow on the main thread, also when the same
    // item was drawn again (the list box then reports nothing).
    void Step(int32_t n) {
        // n is not limited here: the callers first make sure that the list has items and work n
        // out from its count.
        Files->SetDispItemIndex(n, false);
        PostToMain(*this, idSelectionChanged);
    }
    // Main thread: the list box limits the number to its items.
    void Select(int32_t n) {
        // With 5 items, 9 becomes 4 and -3 becomes 0. An empty list is handled apart, since
        // std::clamp needs an upper bound that is not below the lower one.
        Files->ForceItemIndexNoCallBack(Files->Count() > 0 ? std::clamp(n, 0, Files->Count() - 1) : -1);
        Files->FDispItemIndex = Files->getItemIndex();
    }
    void OutputSelection() {
        const int32_t i = Current();
        if (i >= 0 && i < Files->Count()) {
            const std::string& s = Files->Items()[size_t(i)];
            SetWholeText(SelectedText, s);
            // Takes both kinds of slash: "a/b/kick.wav" has its last at 3, so the name starts at
            // 4. Without a slash find_last_of gives npos, and npos + 1 wraps to 0, which keeps the
            // whole text.
            SetWholeText(ShortSelectedText, s.substr(s.find_last_of("/\\") + 1));
        } else {
            SetWholeText(SelectedText, "");
            SetWholeText(ShortSelectedText, "");
        }
    }
    void OutputAll() {
        CommaText->EVT->SetText(Files->GetCommaText());
        OutputSelection();
        // Set without a callback, since the number is also an inlet and its report would select
        // again what is already selected. An empty list shows -1.
        SelectedNum->SetValueNoCallBack(float(Files->Count() > 0 ? Current() : -1));
        count->SetValue(float(Files->Count()), true);
    }
};

} // namespace

void ListManagerKinds(std::vector<TModuleKind>& Out) {
    AddKind<TpgFile_List_Manager>(Out, {357, "TpgFile_List_Manager", "List Manager", "System"});
}

} // namespace tarvo
