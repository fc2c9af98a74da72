#include "app/browser/uStartPageTiles.h"

#include <algorithm>
#include <ctime>
#include <sys/stat.h>

#include "app/browser/panStartPage.h"
#include "controls/base/uImagePool.h"
#include "core/files/uFiles.h"
#include "core/model/uColors.h"
#include "core/model/uGlobals.h"

namespace tarvo {

std::string TileCaption(const std::string& AFileName) {
    std::string c = AFileName;
    if (const size_t p = c.find_last_of("/\\"); p != std::string::npos) c = c.substr(p + 1);
    if (const size_t p = c.find_last_of('.'); p != std::string::npos) c = c.substr(0, p);
    return c;
}

float StartPageItemSize() {
    const int32_t s = KioskPolicy.StartPageItemsSize;
    return s >= 25 && s <= 100 ? float(s) : 35.0f;
}

namespace {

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
    if (uFileExists(FileName, true) && !uFileIsEncrypted(FileName))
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
    if (ACanSendToTrash) {
        c->CanDrag = img->CanDrag = LongBoolTrue;
        c->CanSendToTrash = img->CanSendToTrash = LongBoolTrue;
    }
    return t;
}

} // namespace tarvo
