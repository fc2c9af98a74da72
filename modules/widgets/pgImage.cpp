// The image panel module.
#include "modules/widgets/pgImage.h"

#include "controls/base/uControlServices.h"
#include "controls/standard/uFader.h"
#include "controls/standard/uSwitch.h"
#include "core/files/uFiles.h"
#include "core/files/uPackageFiles.h"
#include "core/model/uColors.h"
#include "core/model/uEVT.h"
#include "engine/commands/uInternalVars.h"
#include "modules/controls/pgControlInlets.h"
#include "modules/widgets/pgWidgetThreads.h"

namespace tarvo {

namespace {

enum : intptr_t { tagFileName = 1, tagStoreInPatch = 2 };
// The same eight extensions as in ImageFilter, in the other syntax the file name box takes. A
// format added to one list has to be added to the other.
constexpr const char* ImageExtensions = "png,jpg,jpeg,bmp,tiff,ico,gif,webp";
constexpr const char* ImageFilter = "All Images | *.png; *.jpg; *.jpeg; *.bmp; *.tiff; *.ico; *.gif; *.webp;";

} // namespace

// Copies the picture chosen on the panel back to the "file name" inlet. LoadImage takes its name
// from that inlet alone, so without the copy the next load would bring back the previous picture.
void TuImagePanel::EditSettingsCallBackProc() {
    TuModulePanel::EditSettingsCallBackProc();
    auto* m = dynamic_cast<TpgPanel_Image*>(Module());
    if (m && m->BitMapFileName) m->BitMapFileName->SetTextValue(GetUserBackGroundBitmapName1());
}

TuImagePanel* TpgPanel_Image::ImagePanel() const {
    return dynamic_cast<TuImagePanel*>(panCtrl);
}

void TpgPanel_Image::CreateControls() {
    DontNeedProcess = true;
    // The picture is not part of presets.
    HasSaveInPresetOptions = SavedInPreset = 0;
    FModuleBackColor = Palette(clInterfaceDesignModuleColor);
    CreateControlLocation();
    BitMapFileName = TuFader::CreateFileName(this, "file name", ImageExtensions, ImageFilter, 2.0f, 0, "");
    RegisterSettingInlet(*this, BitMapFileName, false, tagFileName, TInletReport::Posted);
    SetTerm(BitMapFileName, true, false, true);
    StoreImageInPatch =
        AddLedSetting(*this, "store image in patch", true, tagStoreInPatch, TInletReport::Direct);
    CreatePanCtrlCaption("");
    CreateEndListControls(false, true);
    // Of the standard outlets, the bitmap input is a visible inlet here.
    if (BitMapPointerIn) SetTerm(BitMapPointerIn, true, false, true);

    TuModuleOwner* owner = Patch();
    const float L = owner ? owner->GetControlPanelBestXPos() : 2.0f;
    const float T = owner ? owner->GetControlPanelBestYPos() : 2.0f;
    auto* p = new TuImagePanel(this, L, T, 160, 77);
    p->FModuleParent = this;
    panCtrl = p;
    p->SetToolBarSet(TToolBarSet{});
    p->SetShowHeader(false);
    p->MinWidth = p->MinHeight = 0;
    p->CanRecord = 0;
    p->SetVisible(true);
}

// LoadImage and ResolvedFileName test these members for null: without the switch a picture counts
// as not stored, without the name box there is no picture.
void TpgPanel_Image::ForgetControl(const TuFader* AControl) {
    TuModuleWithCtrl::ForgetControl(AControl);
    if (BitMapFileName == AControl) BitMapFileName = nullptr;
    if (StoreImageInPatch == AControl) StoreImageInPatch = nullptr;
}

// Variables in the name are expanded first; an empty name or an existing file is then returned
// directly. Otherwise AMayAsk selects one of two searches: the locate step that may ask the user,
// or the silent search in the package. Only a failed search is traced, so an empty inlet causes no
// warning.
std::string TpgPanel_Image::ResolvedFileName(bool AMayAsk) {
    if (!BitMapFileName) return {};
    std::string f = ExpandVariableToken(BitMapFileName->EVT->GetText());
    if (f.empty() || uFileExists(f)) return f;
    if (AMayAsk) {
        if (LocateDocumentFile(f, this)) return f;
    } else if (FindFileInPackage(f, false)) {
        return f;
    }
    TraceWarningModule("image file not found", f);
    return {};
}

void TpgPanel_Image::LoadImage(bool AMayAsk) {
    TuImagePanel* p = ImagePanel();
    if (!p) return;
    // The name is cleared before the new one is set, so switching "store image in patch" with an
    // unchanged file still passes through a change of name.
    p->SetUserBackGroundBitmapName1("");
    const std::string f = ResolvedFileName(AMayAsk);
    // Set before the file name, so that the flag already holds when the picture is loaded.
    p->DoNotStoreBackGroundBitmapInPool = ToLongBool(!(StoreImageInPatch && StoreImageInPatch->IsOn()));
    p->SetUserBackGroundBitmapName1(f);
    p->uFullPaint();
}

void TpgPanel_Image::CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) {
    if (!IsDestroyed() && LParam == 0 && (WParam == tagFileName || WParam == tagStoreInPatch)) {
        // Pictures load through the image pool, on the main thread only.
        if (HandOverToMainThread(this, Msg, WParam)) return;
        // The storage switch reloads the picture too, because LoadImage is where that choice is
        // applied.
        LoadImage(false);
        return;
    }
    TuModuleWithCtrl::CallBack(Sender, Msg, WParam, LParam);
}

void TpgPanel_Image::LoadData(TuMemIniFile& AIniFile, const std::string& nam) {
    TuModuleWithCtrl::LoadData(AIniFile, nam);
    // Only after the base class has loaded the name and the storage switch, both of which
    // LoadImage reads.
    LoadImage(true);
}

// The picture keeps its bare file name: with Dir "/out", "/pics/a.png" is copied to
// "/out/Medias/Images/a.png". A missing picture was already traced by ResolvedFileName and is
// skipped, and the user is not asked for it.
void TpgPanel_Image::ExportMedia(const std::string& Dir) {
    TuModuleWithCtrl::ExportMedia(Dir);
    const std::string src = ResolvedFileName(false);
    if (src.empty()) return;
    const std::string folder = Dir + "/Medias/Images/";
    const std::string target = folder + uFileExtractName(src);
    // An export made before already holds the picture.
    if (uFileExists(target)) return;
    // Made only when there is something to copy, so a patch without a picture adds no folder here.
    uFileForceDir(folder);
    if (src != target && !uFileCopy(src, target, true))
        TraceWarningModule("export of " + src + " failed", "");
}

} // namespace tarvo
