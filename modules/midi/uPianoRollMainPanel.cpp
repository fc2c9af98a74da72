/*
 * Builds the editor's header, pattern panels and numbered buttons, and handles header changes,
 * pattern buttons and menu commands in one CallBack. ReadHeader copies the control values into
 * atomics, which the getters read instead of the controls. CreatePianoRollPanels must run after
 * the constructor before a pattern can be selected. Selecting takes two steps: SetSelectedFile
 * writes the module's request and posts a message, and ApplySelectedFile then changes SelectedFile
 * and the display. Editing commands go to the pattern that Current returns and do nothing when
 * there is none.
 */
#include "modules/midi/uPianoRollMainPanel.h"

#include <algorithm>
#include <cmath>

#include "controls/base/uControlMessages.h"
#include "controls/standard/uButton.h"
#include "controls/standard/uFader.h"
#include "controls/standard/uListbox.h"
#include "controls/standard/uSwitch.h"
#include "core/files/uFiles.h"
#include "core/ini/uMemIniFile.h"
#include "core/ini/uTranslate.h"
#include "core/model/uGlobals.h"
#include "core/services/uMessages.h"
#include "modules/midi/pgPianoRoll.h"
#include "modules/midi/uPianoRollPanel.h"
#include "platform/ui/uUiDialogs.h"

namespace tarvo {

namespace {

// These arrive as WParam in CallBack. Pattern button i sends idPatternButton + i, so 60160 to
// 60223 belong to the 64 possible buttons and a new id must stay out of that range.
enum : intptr_t {
    idEditMode = 4001,
    idQuantize = 4002,
    idCCNum = 4003,
    idChanFilter = 4004,
    idSignature = 4005,
    idPatternButton = 60159,
    idCmdImport = 720641,
    idCmdSaveAs = 720643,
    idCmdClear = 720644,
    idCmdClearCC = 720645,
    idCmdCopy = 720646,
    idCmdPaste = 720647,
    idCmdDelete = 720648,
    idCmdCut = 720649,
    idCmdSelectAll = 720656,
    idCmdUndo = 720657,
};

constexpr const char* MIDIFilesFilter = "MIDI files | *.mid; *.midi";

// A numbered pattern button: its menu also imports files, from the selected
// pattern on, whichever button was used.
class TuPianoRollDirectButton : public TuButton {
  public:
    using TuButton::TuButton;
    void CreateCommands() override {
        TuButton::CreateCommands();
        // The command is bound to the editor rather than to the button, so the import runs in the
        // editor's CallBack. With another kind of owner the button keeps the base menu alone.
        auto* ed = dynamic_cast<TuPianoRollMainPanel*>(Owner());
        if (!ed) return;
        AddCommSep("cmd_files");
        AddCommand("cmd_import_midi_files",
                   MakeCallBack<&TuComponent::CallBack>(static_cast<TuComponent*>(ed)), idCmdImport, 0,
                   "cm-open.png", false, false);
    }
};
// Grid steps per beat, in the order of the Quantize list's items; change both together. Item 5,
// "1/16", gives 4 steps, and item 0, "none", still gives a fine grid of 96.
constexpr float QuantizeSteps[] = {96, 1, 1.5f, 2, 3, 4, 6, 8, 12, 16, 24, 32};

// Item 0 is "none", so controller k sits at index k + 1: "CC 7" is item 8. CCNumIndex in the
// patterns holds this item index, not the controller number.
std::string CCListValues() {
    std::string s = "\"" + tarvo::Translate("caption_none") + "\"";
    for (int32_t k = 0; k < 128; ++k)
        s += ",\"CC " + std::to_string(k) + "\"";
    return s;
}

} // namespace

TuPianoRollMainPanel::TuPianoRollMainPanel(TuComponent* AOwner, float L, float T, float W, float H)
    : TuModulePanel(AOwner, L, T, W, H) {
    CanEditDesign = 0;
    CanEditSettings = 0;
    CanResize = 0;
    HasFloatingSettings = 0;
    CanBeSelected = 0;
    CanZoom = LongBoolTrue;
    SetRoundSize(0);
    SetToolBarSet(TToolBarSet{tbsLock});
    WindowBorderStyle = TFmxFormBorderStyle::SizeToolWin;
    SetFloatingWindow(true);
    FHelpKey = "piano-roll-panel";
    SetCanShow(false);
    const TCallBackProc self = MakeCallBack<&TuComponent::CallBack>(static_cast<TuComponent*>(this));
    auto list = [&](const std::string& Capt, const std::string& Items, int32_t Index, intptr_t Id) {
        TuListBox* l = TuListBox::CreateComboBox(this, Capt, 0, 0, Items);
        // The index is set silently and before the callback is attached, so building the header
        // never enters CallBack while other controls are still null.
        l->ForceItemIndexNoCallBack(Index);
        l->CallBackID = Id;
        l->CallBackProc = self;
        return l;
    };
    Monitor = TuSwitch::CreateSwitch(this, tarvo::Translate("caption_monitor"), 0, 0);
    Scroll = TuSwitch::CreateSwitch(this, tarvo::Translate("caption_scroll"), 0, 0);
    Scroll->CallBackID = 4006;
    Scroll->CallBackProc = self;
    Quantize = list(tarvo::Translate("caption_quantize"),
                    "none,1/4,1/6,1/8,1/12,1/16,1/24,1/32,1/48,1/64,1/96,1/128", 5, idQuantize);
    // Item 0 lets all channels through and item c stands for channel c, so the item index serves
    // directly as ChannelFilter.
    std::string channels = "all channels";
    for (int32_t c = 1; c <= 16; ++c)
        channels += ",chan " + std::to_string(c);
    ChanFilter = list(tarvo::Translate("caption_channel"), channels, 0, idChanFilter);
    // Items 0 and 1 are the note and control modes; CC curve k is item k + 1. That offset is why
    // CallBack uses EditMode() - 1 to find the lane's list.
    std::string modes = "edit note ON-OFF,edit controls";
    for (int32_t k = 1; k <= 8; ++k)
        modes += ",CC curve " + std::to_string(k);
    CCMode = list(tarvo::Translate("caption_edit_mode"), modes, 0, idEditMode);
    const std::string cc = CCListValues();
    // One list per lane, all hidden at first; CallBack shows the one that belongs to the edit
    // mode. Entry 0 stays null so that lane numbers index the array directly.
    for (int32_t k = 1; k <= 8; ++k) {
        CCNum[size_t(k)] =
            list(tarvo::Translate("caption_cc_curve") + " " + std::to_string(k), cc, 0, idCCNum);
        CCNum[size_t(k)]->SetCanShow(false);
    }
    SigNum = TuFader::CreateIntSlider(this, "", 0, 0, "");
    SigDeno = TuFader::CreateIntSlider(this, "/", 0, 0, "");
    for (TuFader* f : {SigNum, SigDeno}) {
        // The same limits are applied again in CallBack before the values reach a pattern.
        f->SetMinMax(1, 32);
        f->SetValueNoCallBack(4);
        f->CallBackID = idSignature;
        f->CallBackProc = self;
    }
    // The header's first row, left to right; the lane lists share one place.
    float x = FBorderWidth + 2;
    const float y = GetRealCaptionHeight();
    for (TuControlBase* c :
         std::initializer_list<TuControlBase*>{Monitor, Scroll, Quantize, ChanFilter, CCMode}) {
        c->SetLeftTop(x, y);
        c->SetVisible(true);
        x += c->GetWidth() + 2;
    }
    for (int32_t k = 1; k <= 8; ++k)
        CCNum[size_t(k)]->SetLeftTop(x, y);
    x += CCNum[1]->GetWidth() + 8;
    SigNum->SetLeftTop(x, y);
    SigDeno->SetLeftTop(x + SigNum->GetWidth(), y);
    SigNum->SetVisible(true);
    SigDeno->SetVisible(true);
    // The null entry 0 lets pattern numbers, which start at 1, index the vector directly.
    PianoRollPanel.assign(1, nullptr);
    ReadHeader();
}

TuPianoRollMainPanel::~TuPianoRollMainPanel() = default;

// Runs on the main thread after a header change or a load. A list without a selection counts as
// item 0, except for the quantize index, which is stored as it is because GetQuantize checks its
// range.
void TuPianoRollMainPanel::ReadHeader() {
    FQuantizeIndex.store(Quantize->getItemIndex());
    FEditMode.store(std::max(CCMode->getItemIndex(), 0));
    FScroll.store(Scroll->EVT->GetValue() != 0);
    ChannelFilter.store(std::max(ChanFilter->getItemIndex(), 0));
}

// Call it once: panels are appended behind the null entry, so their index matches their number
// only on the first call. The limit of 64 matches the range of button ids that CallBack accepts.
void TuPianoRollMainPanel::CreatePianoRollPanels(TpgMIDI_Piano_Roll* ModParent, int32_t nb) {
    FModule = ModParent;
    FModuleParent = ModParent;
    NbMIDIFiles = std::clamp(nb, 0, 64);
    for (int32_t i = 1; i <= NbMIDIFiles; ++i) {
        auto* p = new TuPianoRollPanel(this, 0, 35, 800, 365);
        p->Editor = this;
        p->FModuleParent = ModParent;
        p->CurNumberSt = std::to_string(i);
        p->SetCanShow(false);
        PianoRollPanel.push_back(p);
        // Buttons are 19 wide at a pitch of 20, in a row under the header: button 3 starts at
        // FBorderWidth + 42.
        TuButton* b = TuButton::CreateButton<TuPianoRollDirectButton>(
            this, std::to_string(i), FBorderWidth + 2 + 20 * float(i - 1),
            Monitor->GetTop() + Monitor->GetHeight() + 2, false);
        b->SetWidth(19);
        b->CallBackID = idPatternButton + i;
        b->AsyncCallBackProc = MakeCallBack<&TuComponent::CallBack>(static_cast<TuComponent*>(this));
        b->SetVisible(true);
    }
    if (NbMIDIFiles > 0) SetSelectedFile(1);
}

// The range test also covers an editor without patterns, where the result is null for any
// SelectedFile.
TuPianoRollPanel* TuPianoRollMainPanel::Current() const {
    if (SelectedFile < 1 || SelectedFile > NbMIDIFiles) return nullptr;
    return PianoRollPanel[size_t(SelectedFile)];
}

float TuPianoRollMainPanel::GetQuantize() const {
    const int32_t i = FQuantizeIndex.load(std::memory_order_relaxed);
    // An index outside the table, such as -1 for no selection, gives the same grid as "none".
    return i >= 0 && i < int32_t(std::size(QuantizeSteps)) ? QuantizeSteps[i] : 96;
}

bool TuPianoRollMainPanel::ScrollOn() const {
    return FScroll.load(std::memory_order_relaxed);
}

// The result is the edit mode itself, not the curve number: CC curve 1 gives 2 and CC curve 8
// gives 9.
int32_t TuPianoRollMainPanel::GetCurrentCCCurve() const {
    const int32_t m = EditMode();
    return m < 2 ? -1 : m;
}

void TuPianoRollMainPanel::CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) {
    if (Msg != MsgControl) return TuModulePanel::CallBack(Sender, Msg, WParam, LParam);
    // Tested before the LParam check below, because this message carries the pattern number in
    // LParam and would otherwise go to the base class.
    if (WParam == idPianoRollApplySelectedFile) {
        ApplySelectedFile(int32_t(LParam));
        return;
    }
    if (LParam != 0) return TuModulePanel::CallBack(Sender, Msg, WParam, LParam);
    // The atomics must be current before the switch, since the edit mode case reads the new mode
    // through EditMode().
    ReadHeader();
    TuPianoRollPanel* cur = Current();
    switch (WParam) {
    case idEditMode:
        // Hides all the lane lists, then shows at most one: edit mode 3 shows CCNum[2], the list
        // of CC curve 2.
        for (int32_t k = 1; k <= 8; ++k)
            CCNum[size_t(k)]->SetCanShow(false);
        if (EditMode() >= 2 && EditMode() <= 9) {
            CCNum[size_t(EditMode() - 1)]->SetCanShow(true);
            CCNum[size_t(EditMode() - 1)]->SetVisible(true);
        }
        // A selection does not carry over to another edit mode. The lock ends with its block,
        // before the repaint is requested.
        if (cur) {
            TuPianoRollPanel::TEditLock lock(*cur);
            cur->UnSelectAll();
        }
        if (cur) cur->uFullPaint();
        return;
    case idQuantize:
    case idChanFilter:
    case 4006:
        if (cur) cur->uFullPaint();
        return;
    case idCCNum:
        if (cur) {
            TuPianoRollPanel::TEditLock lock(*cur);
            // The eight lists share one id, so the message does not tell which changed; all of
            // them are copied to the shown pattern.
            for (int32_t k = 1; k <= 8; ++k)
                cur->CCNumIndex[size_t(k)] = std::max(CCNum[size_t(k)]->getItemIndex(), 0);
        }
        return;
    case idSignature:
        if (cur) {
            // The clamp keeps the value within a uint8_t and the denominator away from zero.
            cur->MIDIfile.TimeSignatureNum = uint8_t(std::clamp(int32_t(SigNum->EVT->GetValue()), 1, 32));
            cur->MIDIfile.TimeSignatureDeno = uint8_t(std::clamp(int32_t(SigDeno->EVT->GetValue()), 1, 32));
            // Passing the current beat count back runs the setter again under the new time
            // signature.
            cur->SetNbDisplayedBeat(cur->FnbDisplayedBeat);
            cur->uFullPaint();
        }
        return;
    case idCmdImport:
        return ImportMIDIFiles();
    case idCmdSaveAs:
        return SaveMIDIFileas();
    case idCmdClear:
        return Clear();
    case idCmdClearCC:
        return ClearCC();
    case idCmdCopy:
        return Copy();
    case idCmdPaste:
        return Paste();
    case idCmdDelete:
        return Delete();
    case idCmdCut:
        return Cut();
    case idCmdSelectAll:
        return SelectAll();
    case idCmdUndo:
        return Undo();
    default:
        // A button number above NbMIDIFiles is consumed here without effect.
        if (WParam > idPatternButton && WParam <= idPatternButton + 64) {
            if (WParam - idPatternButton <= NbMIDIFiles) SetSelectedFile(int32_t(WParam - idPatternButton));
            return;
        }
        TuModulePanel::CallBack(Sender, Msg, WParam, LParam);
    }
}

// Leaves SelectedFile alone: until the posted message is handled, Current() still returns the
// previous pattern. Numbers out of range are ignored, and without a main queue handler only the
// module's request is written.
void TuPianoRollMainPanel::SetSelectedFile(int32_t num) {
    if (num < 1 || num > NbMIDIFiles) return;
    if (FModule) FModule->ChangeMIDIPanelNum.store(num);
    if (TuMessagesHandler* h = MessagesHandler(qtMain))
        h->uPostMessage(this, this, MakeCallBack<&TuComponent::CallBack>(static_cast<TuComponent*>(this)),
                        MsgControl, idPianoRollApplySelectedFile, num, 0);
}

// The main-queue half of SetSelectedFile. It checks the number again because it arrives in a
// message, and it may be called for the pattern already shown, which simply refreshes the header.
void TuPianoRollMainPanel::ApplySelectedFile(int32_t num) {
    if (num < 1 || num > NbMIDIFiles) return;
    SelectedFile = num;
    TuPianoRollPanel* p = PianoRollPanel[size_t(num)];
    p->CurNumberSt = std::to_string(num);
    // The new panel is made visible before the loop below hides the others.
    p->SetCanShow(true);
    p->SetVisible(true);
    p->uFullPaint();
    // Must stay silent: the idCCNum callback copies all eight lists into the shown pattern, so a
    // callback after the first list would overwrite the other seven choices with those of the
    // previous pattern.
    for (int32_t k = 1; k <= 8; ++k)
        CCNum[size_t(k)]->ForceItemIndexNoCallBack(p->CCNumIndex[size_t(k)]);
    SetCaptionFilename();
    for (int32_t i = 1; i <= NbMIDIFiles; ++i)
        if (i != num) PianoRollPanel[size_t(i)]->SetCanShow(false);
    if (FModule) FModule->GetNotesArray();
    // Silent for the same reason: a callback here would store the previous denominator in this
    // pattern before SigDeno is updated.
    SigNum->SetValueNoCallBack(p->MIDIfile.TimeSignatureNum);
    SigDeno->SetValueNoCallBack(p->MIDIfile.TimeSignatureDeno);
}

// Wraps around: with 8 patterns, 8 is followed by 1. Without patterns the number is refused by
// SetSelectedFile.
void TuPianoRollMainPanel::NextFile() {
    SetSelectedFile(SelectedFile + 1 > NbMIDIFiles ? 1 : SelectedFile + 1);
    // Comes after SetSelectedFile, which has to write the request first.
    if (FModule) FModule->CheckChangeMIDIPanelNum();
}

// Wraps the other way, from pattern 1 to the last one.
void TuPianoRollMainPanel::PrevFile() {
    SetSelectedFile(SelectedFile >= 2 ? SelectedFile - 1 : NbMIDIFiles);
    if (FModule) FModule->CheckChangeMIDIPanelNum();
}

// A number outside the patterns counts as empty, so callers need no range check of their own.
bool TuPianoRollMainPanel::IsEmptyFile(int32_t num) const {
    if (num < 1 || num > NbMIDIFiles) return true;
    return PianoRollPanel[size_t(num)]->MIDIfile.EventsDS.empty();
}

// Replaces the content of one pattern, shown or not. The window caption is left to the caller, so
// that an import of several files updates it once.
void TuPianoRollMainPanel::AddFile(int32_t num, const std::string& filename) {
    if (filename.empty() || num < 1 || num > NbMIDIFiles) return;
    TuPianoRollPanel* p = PianoRollPanel[size_t(num)];
    {
        TuPianoRollPanel::TEditLock lock(*p);
        p->MIDIfile.ReadFile(filename);
        // The selection belonged to the events that the file has just replaced.
        p->SelectedEvents.clear();
        p->StartPosLoop = 0;
        // The loop end is the length rounded to the nearest multiple of 4 beats, and at least 4: a
        // length of 7 gives 8, while a length of 1 rounds to 0 and becomes 4.
        const float bars = 4 * std::nearbyint(float(p->MIDIfile.nbBeatTot) / 4);
        p->EndPosLoop = bars > 0 ? bars : 4;
    }
    p->uFullPaint();
    p->NotifyChanged();
}

void TuPianoRollMainPanel::CreateCommands() {
    TuModulePanel::CreateCommands();
    // The commands come back to this panel's CallBack, so each id added here needs a case there.
    const TCallBackProc own = MakeCallBack<&TuComponent::CallBack>(static_cast<TuComponent*>(this));
    AddCommSep("cmd_files");
    AddCommand("cmd_import_midi_files", own, idCmdImport, 0, "cm-open.png", false, false);
    AddCommand("cmd_save_midi_file_as", own, idCmdSaveAs, 0, "cm-save.png", false, false);
    AddCommSep("cmd_edit");
    AddCommand("cmd_undo", own, idCmdUndo, 4186, "cm-undo.png", false, false);
    AddCommand("cmd_copy", own, idCmdCopy, 4163, "cm-redo.png", false, false);
    AddCommand("cmd_paste", own, idCmdPaste, 4182, "cm-paste.png", false, false);
    AddCommand("cmd_delete", own, idCmdDelete, 8, "cm-delete.png", false, false);
    AddCommand("cmd_cut", own, idCmdCut, 4184, "cm-cut.png", false, false);
    AddCommand("cmd_select_all", own, idCmdSelectAll, 4161, "", false, false);
    AddCommSep("");
    AddCommand("cmd_clear", own, idCmdClear, 0, "cm-clear.png", false, false);
    AddCommand("cmd_clear_CC_curve", own, idCmdClearCC, 0, "", false, false);
}

void TuPianoRollMainPanel::ImportMIDIFiles() {
    std::vector<std::string> files;
    if (!UiDialogs::OpenPanel(tarvo::Translate("cmd_import_midi_files"), TarvoSettings.LastMIDIPath, "",
                              MIDIFilesFilter, true, files) ||
        files.empty())
        return;
    TarvoSettings.LastMIDIPath = uFileExtractDir(files.front());
    // Files fill the patterns from the selected one upward, without wrapping. With 8 patterns,
    // pattern 7 selected and 4 files chosen, the first two go to 7 and 8 and the rest are skipped.
    const size_t n = std::min(files.size(), size_t(std::max(NbMIDIFiles, 0)));
    for (size_t i = 0; i < n; ++i)
        if (SelectedFile + int32_t(i) <= NbMIDIFiles) AddFile(SelectedFile + int32_t(i), files[i]);
    SetCaptionFilename();
}

// Loads a single file into the selected pattern; cancelling the dialog leaves the pattern as it
// was.
void TuPianoRollMainPanel::LoadMidiFile() {
    std::vector<std::string> files;
    if (UiDialogs::OpenPanel(tarvo::Translate("cmd_import_midi_files"), TarvoSettings.LastMIDIPath, "",
                             MIDIFilesFilter, false, files) &&
        !files.empty()) {
        TarvoSettings.LastMIDIPath = uFileExtractDir(files.front());
        AddFile(SelectedFile, files.front());
    }
    SetCaptionFilename();
}

void TuPianoRollMainPanel::SaveMIDIFileas() {
    std::string name;
    if (!UiDialogs::SavePanel(tarvo::Translate("cmd_save_midi_file_as"), TarvoSettings.LastMIDIPath,
                              MIDIFilesFilter, "mid", name))
        return;
    // The name must not be empty here, since SaveMIDIFile answers an empty name by opening this
    // dialog again.
    SaveMIDIFile(name);
}

void TuPianoRollMainPanel::LoadMidiFileDirect(const std::string& fn) {
    // An empty name means asking the user, and LoadMidiFile then updates the caption itself.
    if (fn.empty()) return LoadMidiFile();
    AddFile(SelectedFile, fn);
    SetCaptionFilename();
}

void TuPianoRollMainPanel::SaveMIDIFile(const std::string& fn) {
    if (fn.empty()) return SaveMIDIFileas();
    TuPianoRollPanel* p = Current();
    if (!p) return;
    bool ok;
    {
        // The lock covers the whole write, so the events and the file name stay consistent with
        // what is saved.
        TuPianoRollPanel::TEditLock lock(*p);
        ok = p->MIDIfile.SaveAsMIDIFile(fn);
        // The pattern takes the new name only after a successful save; after a failure the caption
        // keeps showing the old one.
        if (ok) p->MIDIfile.Filename = fn;
    }
    SetCaptionFilename();
}

// Shows the file name without folder and extension, then the pattern number: "intro.mid" in
// pattern 3 gives "intro [3]", and a pattern without a file gives "Piano-Roll [3]".
void TuPianoRollMainPanel::SetCaptionFilename() {
    TuPianoRollPanel* p = Current();
    std::string c = "Piano-Roll";
    if (p && !p->MIDIfile.Filename.empty()) c = uFileExtractName(uFileRemoveExt(p->MIDIfile.Filename));
    WindowCaption = c + " [" + std::to_string(SelectedFile) + "]";
    SetCaption(WindowCaption);
}

void TuPianoRollMainPanel::Clear() {
    if (TuPianoRollPanel* p = Current()) p->ClearAll();
    SetCaptionFilename();
}

// Unlike Clear, this empties all the patterns, including the hidden ones.
void TuPianoRollMainPanel::ClearAll() {
    for (int32_t i = 1; i <= NbMIDIFiles; ++i)
        PianoRollPanel[size_t(i)]->ClearAll();
    SetCaptionFilename();
}

void TuPianoRollMainPanel::ClearCC() {
    // In the note and control modes the argument is -1, and the pattern's method decides what that
    // means.
    if (TuPianoRollPanel* p = Current()) p->ClearCurrentCC(GetCurrentCCCurve());
}

void TuPianoRollMainPanel::Delete() {
    if (TuPianoRollPanel* p = Current()) p->DeleteSelection();
}

void TuPianoRollMainPanel::Cut() {
    if (TuPianoRollPanel* p = Current()) p->CutSelection();
}

void TuPianoRollMainPanel::Copy() {
    if (TuPianoRollPanel* p = Current()) p->CopySelection();
}

void TuPianoRollMainPanel::Paste() {
    if (TuPianoRollPanel* p = Current()) p->PasteSelection();
}

void TuPianoRollMainPanel::SelectAll() {
    if (TuPianoRollPanel* p = Current()) p->SelectAll();
}

void TuPianoRollMainPanel::Undo() {
    if (TuPianoRollPanel* p = Current()) p->Undo();
}

void TuPianoRollMainPanel::SaveData(TuMemIniFile& AIniFile, const std::string& name) {
    TuModulePanel::SaveData(AIniFile, name); // shown or not, its window and tool bar
    Quantize->SaveData(AIniFile, name + "QUANTIZE");
    Scroll->SaveData(AIniFile, name + "SCROLL");
    ChanFilter->SaveData(AIniFile, name + "CHFILTER");
    AIniFile.WriteInteger(name, "SEL", SelectedFile);
    // Each pattern gets its own section prefix, "M-3-" plus the name for pattern 3. LoadData
    // builds the same keys, so both must change together.
    for (int32_t i = 1; i <= NbMIDIFiles; ++i)
        PianoRollPanel[size_t(i)]->SaveData(AIniFile, "M-" + std::to_string(i) + "-" + name);
}

void TuPianoRollMainPanel::LoadData(TuMemIniFile& AIniFile, const std::string& name) {
    TuModulePanel::LoadData(AIniFile, name);
    Quantize->LoadData(AIniFile, name + "QUANTIZE");
    Scroll->LoadData(AIniFile, name + "SCROLL");
    ChanFilter->LoadData(AIniFile, name + "CHFILTER");
    // Brings the atomics in line with the loaded controls directly, whether or not loading them
    // triggers a callback.
    ReadHeader();
    // A stored selection outside the patterns is brought back to the nearest one.
    SelectedFile = std::clamp<int32_t>(int32_t(AIniFile.ReadInteger(name, "SEL", 1)),
                                       std::min(1, NbMIDIFiles), NbMIDIFiles);
    for (int32_t i = 1; i <= NbMIDIFiles; ++i)
        PianoRollPanel[size_t(i)]->LoadData(AIniFile, "M-" + std::to_string(i) + "-" + name);
    // Comes after the patterns are loaded, because the selection copies the pattern's lane choices
    // and time signature into the header. Without patterns SelectedFile is 0 and the call does
    // nothing.
    SetSelectedFile(SelectedFile);
    if (FModule) FModule->CheckChangeMIDIPanelNum();
}

} // namespace tarvo
