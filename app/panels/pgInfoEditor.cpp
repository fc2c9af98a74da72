/*
 * Keeps a patch's documentation text and images, shows them as a page and edits them in a floating
 * window. The text is stored as comma text in the module and turned into plain lines for the
 * editor; the window writes it back through a pointer to the module's string when it is confirmed
 * or closed. Images take another path: the window hands its file list to the module, which reads
 * the files into hex strings. A map from patch to module, shared by creation, destruction and
 * lookup, decides which module of a patch is the active one.
 */
#include "app/panels/pgInfoEditor.h"

#include <algorithm>
#include <map>

#include "app/form/uForm.h"
#include "controls/base/uControlMessages.h"
#include "controls/base/uImagePool.h"
#include "controls/panels/uFloatingForm.h"
#include "controls/standard/uButton.h"
#include "controls/standard/uListbox.h"
#include "core/base/uPolicies.h"
#include "core/base/uStringsUtils.h"
#include "core/files/uFiles.h"
#include "core/ini/uMemIniFile.h"
#include "core/ini/uTranslate.h"
#include "core/log/uTrace.h"
#include "core/model/uColors.h"
#include "core/model/uGlobals.h"
#include "engine/patch/uModuleTypeTable.h"
#include "engine/patch/uPatch.h"
#include "engine/structure/uSubPatch.h"
#include "platform/ui/uUiMemo.h"

namespace tarvo {

namespace {

// The file types the image list takes on a drop; video formats are accepted beside still pictures.
constexpr const char* ImageExtensions =
    "png,jpg,jpeg,bmp,tiff,ico,gif,webp,avi,wmv,mov,mp4,m4p,mjpeg,mpeg,mpg,"
    "m4v,mkv,flv,vob,qt,hap,webm,gif,h264,m2ts";

// Holds one module at most for each patch and owns neither side. The static is built on first use.
// A module removes its own entry in its destructor, so lookups don't meet a dead pointer.
std::map<TuModuleOwner*, TpgPatch_Info_Editor*>& Registered() {
    static std::map<TuModuleOwner*, TpgPatch_Info_Editor*> r;
    return r;
}

// Each line of the text becomes one item of the comma text, the form in which info is stored.
std::string LinesToInfo(const std::string& AText) {
    return JoinCommaText(SplitLines(AText), true);
}

// The way back from LinesToInfo: items are joined by line feeds with none after the last, so items
// "a" and "b" give "a\nb".
std::string InfoToLines(const std::string& AInfo) {
    std::string out;
    const std::vector<std::string> lines = SplitCommaText(AInfo, true);
    for (size_t i = 0; i < lines.size(); ++i)
        out += (i ? "\n" : "") + lines[i];
    return out;
}

// The patch whose control panel carries the info button.
TuModuleOwner* ReferencePatch(TuModuleOwner* APatch) {
    const TPatchType t = APatch->PatchType();
    // A sub-patch or procedure without a root patch falls through and stands for itself.
    if ((t == ptSubpatch || t == ptProcedure) && APatch->getRootPatch()) return APatch->getRootPatch();
    return APatch;
}

} // namespace

// ---- the editor window -----------------------------------------------------

TuInfo_Editor_panel::TuInfo_Editor_panel(TuComponent* AOwner, float L, float T, float W, float H)
    : TuPanel(AOwner, L, T, W, H) {
    SetAlign(TAlignLayout::Bottom);
    SetBackColor(0xFF000000);
    SetCaption(tarvo::Translate("info editor"));
    // The bottom strip is 25 high and the image list 150 wide; PlaceEditor subtracts the same two
    // numbers, so they must be changed together.
    PanelBottom = new TuPanel(this, 0, H - 25, W, 25);
    PanelBottom->SetAlign(TAlignLayout::Bottom);
    PanelBottom->SetBackColor(0);
    PanelBottom->SetVisible(true);
    PanelTop = new TuPanel(this, 0, 0, W, H - 25);
    PanelTop->SetAlign(TAlignLayout::Client);
    PanelTop->SetBackColor(0);
    PanelTop->SetVisible(true);
    images = TuListBox::CreateListBox(PanelTop, tarvo::Translate("drop images here"), W - 150, 0, 150, H, "");
    images->SetAlign(TAlignLayout::Right);
    images->extensions = ImageExtensions;
    images->dropfilemode = 1;
    images->HideFileNamePath = LongBoolTrue;
    images->MouseOverHint = tarvo::Translate("drop images here");
    // Every drop goes to the module at once, without waiting for ok.
    images->onAfterDrop = [this](TuComponent*) { doOnDropImages(); };
    images->SetVisible(true);
    const TCallBackProc cb = MakeCallBack<&TuInfo_Editor_panel::CallBack>(this);
    OkBtn = TuButton::CreateButton(PanelBottom, "ok", 4, 4, false);
    CancelBtn = TuButton::CreateButton(PanelBottom, tarvo::Translate("cancel"),
                                       OkBtn->GetLeft() + OkBtn->GetWidth() + 4, 4, false);
    PreviewBtn = TuButton::CreateButton(PanelBottom, tarvo::Translate("preview"),
                                        CancelBtn->GetLeft() + CancelBtn->GetWidth() + 4, 4, false);
    // The three buttons share one callback and are told apart by their id in CallBack.
    for (auto [b, id] :
         {std::pair{OkBtn, idInfoOk}, {CancelBtn, idInfoCancel}, {PreviewBtn, idInfoPreview}}) {
        b->CallBackProc = cb;
        b->CallBackID = id;
        b->SetVisible(true);
    }
    WindowBorderStyle = TFmxFormBorderStyle::Sizeable;
    SetFloatingWindow(true);
    // Closing the window stores the text just as ok does; only the cancel button leaves it
    // unwritten.
    OnFormClose = [this](TuComponent*) { processOk(); };
}

TuInfo_Editor_panel::~TuInfo_Editor_panel() {
    // The memo was built on the window's form, so it goes before the base destructor runs. The
    // destructor also has to live here, where TMemo is a complete type for the unique_ptr.
    Editor.reset();
}

void TuInfo_Editor_panel::PlaceEditor() {
    // The memo needs a live window to sit on. Without one the text waits in FPendingText and a
    // later call creates the memo from it.
    auto* window = dynamic_cast<TuForm*>(LiveFloatingForm());
    if (!window) return;
    if (!Editor) {
        Editor = std::make_unique<TMemo>(&window->Form());
        Editor->SetFontFamily("Courier New");
        Editor->SetFontSize(14);
        Editor->SetWordWrap(false);
        Editor->SetText(FPendingText);
    }
    // What the buttons and the image list leave over: a window of 750 by 700 gives 600 by 675. The
    // floor of 10 keeps the size positive in a very small window.
    Editor->SetBounds({0, 0, std::max(10.0f, GetWidth() - 150), std::max(10.0f, GetHeight() - 25)});
    Editor->Show();
}

std::string TuInfo_Editor_panel::EditedText() const {
    return LinesToInfo(Editor ? Editor->Text() : FPendingText);
}

void TuInfo_Editor_panel::SetEditedText(const std::string& ACommaText) {
    // Stored even when the memo exists, so that EditedText and a memo created later have the right
    // text to start from.
    FPendingText = InfoToLines(ACommaText);
    if (Editor) Editor->SetText(FPendingText);
}

void TuInfo_Editor_panel::EditInfo(std::string* AInfoToEdit) {
    // The string is not copied: it must outlive the window or be replaced by another call. Null
    // opens an empty editor whose text is stored nowhere.
    InfoToEdit = AInfoToEdit;
    SetCanShow(true);
    // Showing comes first because PlaceEditor looks for the live window. The text is set last,
    // which also replaces what a memo kept from an earlier edit.
    SetVisible(true);
    PlaceEditor();
    SetEditedText(AInfoToEdit ? *AInfoToEdit : std::string());
}

void TuInfo_Editor_panel::processOk() {
    if (InfoToEdit) *InfoToEdit = EditedText();
    SetVisible(false);
}

void TuInfo_Editor_panel::doOnDropImages() {
    // A panel without a live info module as parent ignores the drop.
    auto* m = dynamic_cast<TpgPatch_Info_Editor*>(FModuleParent);
    if (!m || !IsLive(m)) return;
    m->ImageListChanged(images->Items());
}

void TuInfo_Editor_panel::CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) {
    // Only control messages with a zero LParam are matched against the button ids; the rest
    // belongs to the base panel.
    if (Msg != MsgControl || LParam != 0) {
        TuPanel::CallBack(Sender, Msg, WParam, LParam);
        return;
    }
    switch (WParam) {
    case idInfoOk:
        processOk();
        break;
    case idInfoCancel:
        // Hides without writing, so info keeps its text. Images already handed over stay with the
        // module.
        SetVisible(false);
        break;
    case idInfoPreview: {
        // The image list is handed over first, so the page is built with the current pictures. The
        // text comes from the editor and is not stored by a preview.
        doOnDropImages();
        auto* m = dynamic_cast<TpgPatch_Info_Editor*>(FModuleParent);
        ShowMarkdownAsHTML(EditedText(), m && IsLive(m) ? m->ImagesList : std::vector<TInfoImage>{});
        break;
    }
    default:
        TuPanel::CallBack(Sender, Msg, WParam, LParam);
    }
}

// ---- the module --------------------------------------------------------------

TpgPatch_Info_Editor::TpgPatch_Info_Editor(TuComponent* AOwner, float L, float T, int32_t Q1, int32_t Q2,
                                           bool AAbstract)
    : TuModule(AOwner, L, T, Q1, Q2, AAbstract) {}

TpgPatch_Info_Editor::~TpgPatch_Info_Editor() {
    // The window holds a pointer to this module's info string, so it must go before the string
    // does.
    if (InfoEditor && IsLive(InfoEditor)) InfoEditor->Free();
    InfoEditor = nullptr;
    // Duplicates and modules without an owner patch never registered and have nothing to undo. The
    // entry is erased only if it is this module's own.
    if (FRegisteredIn) {
        auto& r = Registered();
        if (auto it = r.find(FRegisteredIn); it != r.end() && it->second == this) r.erase(it);
        if (!FInnerPatch) SetInfoButton(false);
    }
}

// The module's patch is a sub-patch's inner patch (a procedure's is not).
bool TpgPatch_Info_Editor::InInnerPatch() {
    auto* inner = dynamic_cast<TSubPatch*>(Patch());
    return inner && inner->PatchType() == ptSubpatch;
}

TuModuleOwner* TpgPatch_Info_Editor::GetOwnerPatch() {
    TuModuleOwner* patch = Patch();
    auto* inner = dynamic_cast<TSubPatch*>(patch);
    if (!inner) return patch;
    // An inner patch counts only while the module that made it still holds it.
    auto* holder = dynamic_cast<TInnerPatchHolder*>(inner->Holder());
    // No holder, or a holder that no longer lists the patch, gives null; CreateControls then
    // registers nothing and LoadData reads nothing.
    if (!holder) return nullptr;
    for (int32_t i = 0; i < holder->InnerPatchCount(); ++i)
        if (holder->InnerPatch(i) == inner) return patch;
    return nullptr;
}

void TpgPatch_Info_Editor::SetInfoButton(bool AOn) {
    if (!FRegisteredIn) return;
    auto* panel = dynamic_cast<TuPanel*>(ReferencePatch(FRegisteredIn)->GetControlPanel());
    // During destruction the control panel may already be gone, so the button is only touched on a
    // live one.
    if (!panel || !IsLive(panel) || panel->IsDestroyed()) return;
    // Reads the whole set, changes the one button and writes it back, which leaves the other
    // buttons as they were.
    TToolBarSet s = panel->GetToolBarSet();
    AOn ? s.Include(tbsInfo) : s.Exclude(tbsInfo);
    panel->SetToolBarSet(s);
}

void TpgPatch_Info_Editor::CreateControls() {
    FModuleBackColor = Palette(clTextModuleColor);
    DontNeedProcess = true;
    HasSaveInPresetOptions = 0;
    ExpandState = 2;
    TuModuleOwner* patch = GetOwnerPatch();
    if (!patch) return;
    auto& r = Registered();
    // A second run for the same module passes this test. Another module's entry makes this one a
    // duplicate: it gets no default text, no entry in the map and no info button.
    if (auto it = r.find(patch); it != r.end() && it->second != this) {
        duplicated = true;
        if (ExpertPolicy.GodMode.IsOn() && !InInnerPatch()) {
            TuControlBase* pc = patch->PatchControl();
            TraceWarning(tarvo::Translate("warning_duplicated_info_editor") + " in patch " +
                         (pc ? pc->GetCaption() : std::string()));
        }
        return;
    }
    const std::string defaults =
        TarvoSettings.ApplicationPath + "/Contents/Resources/Help/info-editor-default.txt";
    // The file can still fail to read after this check. The error is then traced, info stays empty
    // and the module registers all the same.
    if (uFileExists(defaults)) {
        try {
            info = LinesToInfo(uFileReadAllText(defaults));
        } catch (const std::exception& E) {
            TraceExceptionObjProc(this, "CreateControls", E);
        }
    }
    r[patch] = this;
    FRegisteredIn = patch;
    // An inner patch's control panel is its holder's concern: no info button there.
    FInnerPatch = InInnerPatch();
    if (!FInnerPatch) SetInfoButton(true);
}

void TpgPatch_Info_Editor::CreateSettings() {
    TuModule::CreateSettings();
    const int32_t t = AddSettingsTab("tab_properties");
    const TCallBackProc cb = MakeCallBack<&TpgPatch_Info_Editor::CallBack>(this);
    AddLineButton(t, "show info", cb, idInfoShow);
    AddLineCaption(t, "edition", 0);
    // Edits the stored comma text in place, without the editor window.
    AddLineCommaText(t, &info, "info", 320, false);
    AddLineButton(t, "edit info", cb, idInfoEdit);
    LastSetting().inOutletMode = siomIn;
}

void TpgPatch_Info_Editor::CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) {
    // The message goes on to the base class even when one of the two buttons was handled.
    if (Msg == MsgControl && WParam == idInfoShow) doShowInfo();
    if (Msg == MsgControl && WParam == idInfoEdit) doEditInfo();
    TuModule::CallBack(Sender, Msg, WParam, LParam);
}

void TpgPatch_Info_Editor::doShowInfo() {
    ShowMarkdownAsHTML(info, ImagesList);
}

void TpgPatch_Info_Editor::doEditInfo() {
    // An editor already on screen is left alone, so a second double click can't discard unsaved
    // text. A hidden one is freed and built anew.
    if (InfoEditor && IsLive(InfoEditor) && InfoEditor->GetVisible()) return;
    if (InfoEditor && IsLive(InfoEditor)) InfoEditor->Free();
    TuControlBase* back = nullptr;
    if (const auto& main = FloatingFormServices().MainBackPanel) back = main();
    InfoEditor = new TuInfo_Editor_panel(back, 0, 0, 750, 700);
    InfoEditor->FModuleParent = this;
    // The list must show the stored images before any drop or preview: ImageListChanged removes
    // each image whose name is missing from it, so an unfilled list would empty the module's.
    InfoEditor->images->ClearAllItems();
    for (const TInfoImage& img : ImagesList)
        InfoEditor->images->addItem(img.filename, false);
    InfoEditor->SetCanShow(true);
    InfoEditor->EditInfo(&info);
}

int32_t TpgPatch_Info_Editor::FindImageIndex(const std::string& AFn) const {
    for (size_t i = 0; i < ImagesList.size(); ++i)
        if (ImagesList[i].filename == AFn) return int32_t(i);
    return -1;
}

void TpgPatch_Info_Editor::ImageListChanged(const std::vector<std::string>& ANames) {
    // With a and b stored and the names b and c given, a is removed, b is read again and c is
    // appended. A name without a file adds nothing. A repeated name finds its first entry and
    // replaces it, so names stay unique.
    std::erase_if(ImagesList, [&](const TInfoImage& I) {
        return std::find(ANames.begin(), ANames.end(), I.filename) == ANames.end();
    });
    for (const std::string& name : ANames) {
        if (!uFileExists(name)) continue; // a stored image keeps its bytes
        const std::string hex = TuImagePool::FileToHexString(name);
        if (const int32_t i = FindImageIndex(name); i >= 0)
            ImagesList[size_t(i)] = {name, hex};
        else
            ImagesList.push_back({name, hex});
    }
}

void TpgPatch_Info_Editor::SaveData(TuMemIniFile& AIniFile, const std::string& nam) {
    AIniFile.WriteString(nam, "INFO", info);
    // The count tells LoadData how many numbered pairs follow: two images use IMGNAME0, IMG0,
    // IMGNAME1 and IMG1.
    AIniFile.WriteInteger(nam, "IMGC", int64_t(ImagesList.size()));
    for (size_t i = 0; i < ImagesList.size(); ++i) {
        AIniFile.WriteString(nam, "IMGNAME" + std::to_string(i), ImagesList[i].filename);
        AIniFile.WriteString(nam, "IMG" + std::to_string(i), ImagesList[i].imageAsString);
    }
}

void TpgPatch_Info_Editor::LoadData(TuMemIniFile& AIniFile, const std::string& nam) {
    if (!GetOwnerPatch()) return;
    info = AIniFile.ReadString(nam, "INFO", "");
    // A count no list of images can reach is a damaged file.
    const int64_t n = std::clamp<int64_t>(AIniFile.ReadInteger(nam, "IMGC", 0), 0, 100000);
    // Drops the former images and makes n empty entries, so the loop can assign by index. Missing
    // keys leave empty strings.
    ImagesList.assign(size_t(n), {});
    for (int64_t i = 0; i < n; ++i) {
        ImagesList[size_t(i)].filename = AIniFile.ReadString(nam, "IMGNAME" + std::to_string(i), "");
        ImagesList[size_t(i)].imageAsString = AIniFile.ReadString(nam, "IMG" + std::to_string(i), "");
    }
}

TpgPatch_Info_Editor* InfoEditorModuleOf(TuModuleOwner* APatch) {
    auto& r = Registered();
    // Uses find because indexing the map would add a null entry for each patch asked about.
    auto it = r.find(APatch);
    return it == r.end() ? nullptr : it->second;
}

void RegisterInfoEditorModule(TModuleTypeTable& Table) {
    Table.Register({InfoEditorModuleNum, "TpgPatch_Info_Editor", "Info Editor", "Patch",
                    [](const TModuleCreateArgs& a) -> TuModule* {
                        return NewModule<TpgPatch_Info_Editor>(static_cast<TuComponent*>(a.Owner), a.L, a.T,
                                                               a.QIdx1, a.QIdx2, false);
                    }});
    // The patch's info command shows the page of its first info module.
    PatchInfoPage() = [](TuPatch& APatch) {
        // Walks the modules in index order rather than using the map. False tells the caller that
        // the patch has no page to show.
        for (int32_t i = 0; i < APatch.TabModulesLength(); ++i)
            if (auto* m = dynamic_cast<TpgPatch_Info_Editor*>(APatch.findModuleByIndex(i))) {
                m->doShowInfo();
                return true;
            }
        return false;
    };
}

} // namespace tarvo
