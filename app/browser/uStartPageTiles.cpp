/*
 * Builds the start page's tiles as small composite panels: a parent panel owns its picture and
 * text controls and gives them its own callback ID, so a press on one of them reports the same
 * entry. Workspace tiles queue presses to the caller's asynchronous callback, while add-on tiles
 * route their children's messages into the panel's own handler. That handler finds the add-on
 * again by its description file name at the time of the press, then asks before downloading.
 */
#include "app/browser/uStartPageTiles.h"

#include <algorithm>
#include <ctime>
#include <sys/stat.h>

#include "app/browser/panStartPage.h"
#include "app/browser/uAddonElement.h"
#include "app/browser/uAddonsCategory.h"
#include "app/browser/uAddonsManager.h"
#include "app/mainform/uCaption.h"
#include "controls/base/uControlMessages.h"
#include "controls/base/uImagePool.h"
#include "controls/standard/uListbox.h"
#include "core/base/uStringsUtils.h"
#include "core/files/uFiles.h"
#include "core/ini/uTranslate.h"
#include "core/log/uTrace.h"
#include "core/model/uColors.h"
#include "core/model/uGlobals.h"
#include "platform/ui/uUiDialogs.h"

namespace tarvo {

// The folder goes first, so a dot in a folder name can't cut the result: "/a.b/Show" gives "Show".
// Only the last dot counts, so "v1.2.wkp" gives "v1.2". A plain text is cut by the same rules, at
// its last slash and last dot.
std::string TileCaption(const std::string& AFileName) {
    std::string c = AFileName;
    if (const size_t p = c.find_last_of("/\\"); p != std::string::npos) c = c.substr(p + 1);
    if (const size_t p = c.find_last_of('.'); p != std::string::npos) c = c.substr(0, p);
    return c;
}

// A value out of range isn't clamped to the nearest limit but replaced by the default: 24 and 101
// both give 35, while 25 and 100 are kept.
float StartPageItemSize() {
    const int32_t s = KioskPolicy.StartPageItemsSize;
    return s >= 25 && s <= 100 ? float(s) : 35.0f;
}

namespace {

// Gives the last modification in local time, or an empty string when stat fails, as it does for a
// tile text that names no file. The format takes 19 characters for a four-digit year, well within
// the buffer.
std::string FileDate(const std::string& AFile) {
    struct stat st {};
    if (::stat(AFile.c_str(), &st) != 0) return {};
    const std::time_t tt = st.st_mtime;
    std::tm tm{};
    localtime_r(&tt, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm);
    return buf;
}

} // namespace

void TuStartPageImageButton::ProcessSendToTrash(TuControlBase* /*ACtrl*/) {
    if (TuStart_Page_Panel* page = TheStartPage()) page->doClearRecent(fileName);
}

TuScreenShotPanel* TuScreenShotPanel::CreateScreenShotPanel(TuComponent* AOwner, const std::string& FileName,
                                                            const std::string& defaultImage,
                                                            const TCallBackProc& ACallBackProc,
                                                            intptr_t ACallbackID, bool ACanSendToTrash,
                                                            bool ASetHint) {
    auto* t = new TuScreenShotPanel(AOwner, 0, 0, 0, 0);
    const float s = StartPageItemSize(), b = t->GetBorderWidth(), h14 = 14;
    t->HeaderHeight = 0;
    t->SetShowCaption(false);
    t->SetPadding(0);
    t->SetShowBorder(false);
    t->SetBackColor(Palette(clg1));
    t->CallBackID = ACallbackID;
    t->AsyncCallBackProc = ACallBackProc;
    t->SetSnapshotName("TARVO_ADDON_STARTPAGE_ITEM");
    // The caption starts right of the picture and ends at x = 170 whatever the item size. With s =
    // 35 and b = 2 it starts at 39, is 131 wide, and its top is 2 + (35 - 14) / 2 = 12.5, which
    // centres a 14-high line on the picture.
    auto* c = TuButton::CreateButton<TuStartPageImageButton>(t, "", s + 2 * b, b + (s - h14) / 2, false);
    c->SetWidth(170 - s - 2 * b);
    c->SetBackColor(Palette(clg1));
    c->FCaptionFontColor = Palette(clFontLight);
    c->CaptionHAlignment = 1;
    c->SetCaption(TileCaption(FileName));
    c->CaptionFontSizeFactor = 0.82f;
    c->CallBackID = ACallbackID;
    c->AsyncCallBackProc = ACallBackProc;
    c->SetRoundSize(0);
    c->fileName = FileName;
    c->SetSnapshotName("TARVO_ADDON_STARTPAGE_ITEM_CAPTION");
    c->SetVisible(true);
    t->CaptionButton = c;
    auto* img = TuButton::CreateButton<TuStartPageImageButton>(t, "", b, b, false);
    img->SetWidth(s);
    img->SetHeight(s);
    img->SetBackColor(0);
    img->CallBackID = ACallbackID;
    img->AsyncCallBackProc = ACallBackProc;
    img->fileName = FileName;
    img->SetRoundSize(0);
    t->Image = img;
    std::string picture;
    // A thumbnail is asked for only when the name is a regular, unencrypted file; otherwise, or
    // when none comes back, the default image is used. If that is empty too, no bitmap is set.
    if (uFileIsRegular(FileName) && !uFileIsEncrypted(FileName))
        picture = TuImagePool::GetThumbnailFileName(FileName, true);
    if (picture.empty()) picture = defaultImage;
    t->PictureFile = picture;
    if (!picture.empty()) img->SetUserBackGroundBitmapName1(picture);
    img->SetVisible(true);
    if (ASetHint) {
        const std::string hint = FileName + "\n" + FileDate(FileName);
        c->MouseOverHint = img->MouseOverHint = t->MouseOverHint = hint;
    }
    t->SetHeight(s);
    t->SetWidth(2 * b + 170);
    t->SetVisible(true);
    // Dragging is enabled on the two buttons, not on the panel, because they carry the file name
    // that ProcessSendToTrash hands to the page.
    if (ACanSendToTrash) {
        c->CanDrag = img->CanDrag = LongBoolTrue;
        c->CanSendToTrash = img->CanSendToTrash = LongBoolTrue;
    }
    return t;
}

// A standard exception while the tile is built is logged and the panel is still returned, perhaps
// without some children and not yet made visible. Code using the child pointers must therefore
// allow for null.
TuAddonPanel* TuAddonPanel::CreateAddonPanel(TuComponent* AOwner, const std::string& ADescriptionFilename,
                                             const TAddonElement& AAddon, intptr_t ACallBackID) {
    auto* t = new TuAddonPanel(AOwner, 0, 0, 380, 95);
    try {
        t->DescriptionFileName = ADescriptionFilename;
        t->HeaderHeight = 0;
        t->SetShowCaption(false);
        t->SetPadding(0);
        t->SetShowBorder(false);
        t->SetRoundSize(3);
        t->SetBackColor(Palette(clg1));
        t->CallBackID = ACallBackID;
        const TCallBackProc cb = MakeCallBack<&TuAddonPanel::CallBack>(t);
        // Children call back synchronously into this panel's CallBack, so the whole tile acts as
        // one button.
        auto own = [&](TuControlBase* C) {
            C->CallBackID = ACallBackID;
            C->CallBackProc = cb;
            C->SetVisible(true);
        };
        t->Image = new TuPanel(t, 2, 2, 91, 91);
        t->Image->HeaderHeight = 0;
        t->Image->SetShowCaption(false);
        t->Image->SetShowBorder(false);
        t->Image->SetBackColor(0);
        t->Image->SetRoundSize(0);
        if (!AAddon.localImageFileName.empty())
            t->Image->SetUserBackGroundBitmapName1(AAddon.localImageFileName);
        own(t->Image);
        t->LabelName = new TuCaption(t, AAddon.name, 99, 2);
        t->LabelName->ShowLed = 0;
        t->LabelName->SetWidth(279);
        t->LabelName->SetSnapshotName("TARVO_ADDON_STARTPAGE_PANEL_NAME");
        own(t->LabelName);
        t->LabelByAndCategory = new TuCaption(t, "by " + AAddon.by + ", " + CategoryName(AAddon.category), 99,
                                              t->LabelName->GetTop() + t->LabelName->GetHeight() + 2);
        t->LabelByAndCategory->ShowLed = 0;
        t->LabelByAndCategory->SetWidth(279);
        t->LabelByAndCategory->SetSnapshotName("TARVO_ADDON_STARTPAGE_PANEL_CATEGORY");
        own(t->LabelByAndCategory);
        const float top = t->LabelByAndCategory->GetTop();
        // The height makes the list end at y = 91 wherever the labels end: with top = 22 it starts
        // at 42 and is 49 high.
        t->LBDescription = TuListBox::CreateListBox(t, "", 99, top + 20, 279, 95 - top - 20 - 4, "");
        t->LBDescription->SetSnapshotName("TARVO_ADDON_STARTPAGE_PANEL_DESCRIPTION");
        own(t->LBDescription);
        t->LBDescription->SetEnabled(false);
        const std::vector<std::string> items = SplitCommaText(AAddon.description, true);
        std::string joined;
        for (size_t i = 0; i < items.size(); ++i)
            joined += (i ? "\n" : "") + items[i];
        t->LBDescription->MouseOverHint = WrapTextWithMarkers(joined, 60);
        for (const std::string& item : items)
            t->LBDescription->AddMultiLine(TrimControls(item));
        if (!items.empty()) t->LBDescription->setItemIndex(0);
        t->SetSnapshotName("TARVO_ADDON_STARTPAGE_PANEL");
        t->SetVisible(true);
    } catch (const std::exception& e) {
        TraceExceptionProc("TuAddonPanel.CreateAddonPanel", e);
    }
    return t;
}

// Only a MsgControl with LParam 1 is treated as a press; everything else goes straight to the base
// class. A missing uploader form and an unknown description file both give index -1, so m is known
// to be non-null once the index passes the first test.
void TuAddonPanel::CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) {
    if (Msg != MsgControl || LParam != 1) return TuPanel::CallBack(Sender, Msg, WParam, LParam);
    TAddonsUploaderForm* m = AddonsUploaderForm();
    const int32_t index = m ? m->FindIndex(DescriptionFileName) : -1;
    if (index < 0) {
        TraceError(tarvo::Translate("error_refresh_addons"), false);
    } else if (m->AddonCompatible(index)) {
        const std::string text =
            (LabelName ? LabelName->GetCaption() : "") + "\n" + tarvo::Translate("dlg_download_addon") + " ?";
        if (UiDialogs::MessageDlg(text, TMsgDlgType::mtConfirmation, mbYesNo, int32_t(TMsgDlgBtn::mbNo)) ==
            mrYes)
            m->DownloadAddon(index);
    } else {
        UiDialogs::MessageDlg(tarvo::Translate("dlg_addon_not_compatible"), TMsgDlgType::mtInformation,
                              mbOKOnly);
        // An incompatible add-on ends here without the base handler, whereas the lookup error and
        // either answer to the download question go on to it.
        return;
    }
    TuPanel::CallBack(Sender, Msg, WParam, LParam);
}

} // namespace tarvo
