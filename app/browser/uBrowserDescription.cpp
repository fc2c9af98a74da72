// The description under a selected file: what is shown for each kind of
// file, the pre-listen toggle, and the panel's painting.
#include "app/browser/uBrowserDescription.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <utility>

#include "app/browser/uFileTreeView.h"
#include "app/mainform/fMain.h"
#include "app/mainform/uPreListen.h"
#include "audio/files/uAudioFile.h"
#include "controls/base/uControlServices.h"
#include "controls/base/uImagePool.h"
#include "controls/visual/uPanelVisual.h"
#include "core/base/uStringsUtils.h"
#include "core/files/uFiles.h"
#include "core/files/uFolders.h"
#include "core/ini/uTranslate.h"
#include "core/log/uTrace.h"
#include "core/model/uColors.h"
#include "core/model/uEVT.h"
#include "core/model/uGlobals.h"
#include "modules/utility/uHelpProcess.h"
#include "modules/video/uVideoTool.h"
#include "primitives/TuBitMap.h"

namespace tarvo {

namespace {

constexpr float PictureSize = 80;
// Left edge of the text column. SetDescription derives both the number of waveform columns and the
// wrap width from what remains of FWidth to its right, so a change here moves both.
constexpr float CaptionLeft = 84;
constexpr float LineHeight = 13;

// The extension alone decides and the file is not opened, so a damaged wav still takes the sound
// branch of SetDescription. TryPreListen relies on the same test.
bool IsSound(const std::string& APath) {
    const std::string e = TreeFileExt(APath);
    for (const char* s : {"wav", "aiff", "aif", "mp3", "flac", "bwf"})
        if (e == s) return true;
    return false;
}

// SetDescription asks this before uFileIsVideo, so a gif is treated as a picture even though the
// browser's video filter lists it too.
bool IsPicture(const std::string& APath) {
    const std::string e = TreeFileExt(APath);
    for (const char* s : {"png", "jpg", "jpeg", "bmp", "tiff", "ico", "gif", "webp"})
        if (e == s) return true;
    return false;
}

std::vector<std::string> SplitWords(const std::string& AText) {
    std::vector<std::string> w;
    std::string cur;
    for (char c : AText) {
        if (c == ' ' || c == '\t') {
            // Pushing only a non-empty word makes a run of blanks count as one separator; the
            // exchange hands the word over and leaves cur empty for the next one.
            if (!cur.empty()) w.push_back(std::exchange(cur, {}));
        } else {
            cur += c;
        }
    }
    if (!cur.empty()) w.push_back(cur);
    return w;
}

// Words of AText on lines of at most AChars characters.
std::vector<std::string> Wrap(const std::string& AText, size_t AChars) {
    std::vector<std::string> out;
    for (const std::string& para : SplitLines(AText)) {
        std::string line;
        for (const std::string& w : SplitWords(para)) {
            // The added 1 is the blank before the word. With AChars 10, "hello big world" gives
            // "hello big" (9), then "world", since 9 + 1 + 5 exceeds 10. A word longer than AChars
            // is not cut but gets a line of its own. Sizes are bytes, so a multi-byte UTF-8
            // character counts more than once.
            if (!line.empty() && line.size() + 1 + w.size() > AChars) {
                out.push_back(line);
                line.clear();
            }
            line += (line.empty() ? "" : " ") + w;
        }
        // A paragraph without words leaves line empty and adds nothing, so blank lines of the text
        // disappear.
        if (!line.empty()) out.push_back(line);
    }
    return out;
}

} // namespace

std::string SoundInfoLine(int32_t ASampleRate, int32_t AChannels, int32_t ABits, double ASeconds) {
    char t[32];
    std::snprintf(t, sizeof t, "%.3f s", ASeconds);
    return std::to_string(ASampleRate) + "Hz  " + std::to_string(AChannels) + "Ch  " + std::to_string(ABits) +
           "bits  " + t;
}

std::string FindModuleImage(const std::string& AModuleFile, const std::string& AImagesFolder) {
    std::string name = TreeLastComponent(AModuleFile);
    // The extension goes first, then everything up to the first $: "abc$my_filter.plg" becomes
    // "my_filter" and is looked up as "my filter.png". Without a $ the whole base name is used,
    // and a name that ends up empty finds no picture.
    if (const size_t dot = name.find_last_of('.'); dot != std::string::npos) name.erase(dot);
    if (const size_t d = name.find('$'); d != std::string::npos) name = name.substr(d + 1);
    std::replace(name.begin(), name.end(), '_', ' ');
    if (name.empty() || AImagesFolder.empty()) return {};
    return uFileFindInFolder(name + ".png", AImagesFolder);
}

TuFileTreeViewDescriptionPanel::TuFileTreeViewDescriptionPanel(TuComponent* AOwner, float L, float T, float W,
                                                               float H)
    : TuPanel(AOwner, L, T, W, H) {
    InstallFileTreeVisual();
    SetBackColor(Palette(clHintsBack));
    SetRoundSize(5);
    SetShowCaption(false);
    HeaderHeight = 0;
    CanBeSelected = 0;
    SetSnapshotName("TARVO_TREEVIEW_DESCRIPTION");
}

// Defined here because the header only forward declares TuBitMap, and destroying the unique_ptr
// Picture needs the complete type.
TuFileTreeViewDescriptionPanel::~TuFileTreeViewDescriptionPanel() = default;

void TuFileTreeViewDescriptionPanel::SetDescription(const TuItemTreeView& Aitem) {
    // Returns before any field changes, so a hidden panel still holds the data of the last file
    // described.
    if (Aitem.isFolder() || Aitem.separator) {
        if (GetVisible()) SetVisible(false);
        return;
    }
    const std::string f = Aitem.fullFileName;
    CurrentFullFileName = f;
    RelativePath = Aitem.RelativePath;
    IconName = Aitem.Icon;
    // Cleared before the branches, which fill only what suits their kind; otherwise a patch would
    // keep the waveform of the sound selected before it.
    PictureFile.clear();
    Lines.clear();
    WavePoints.clear();
    ShowWave = ShowMoreInfo = false;
    const std::string ext = TreeFileExt(f);
    try {
        if (IsSound(f)) {
            ShowWave = true;
            IconName = "prelisten ico.png";
            const TWaveCaracteristics w = GetWaveFormat(f);
            // Without channels there is no format to print, and the caption stays the item's
            // relative path.
            if (w.waveFormat.nChannels > 0)
                RelativePath = SoundInfoLine(int32_t(w.waveFormat.nSamplesPerSec), w.waveFormat.nChannels,
                                             w.waveFormat.nBitsPerSample, double(w.lengthsec));
            std::unique_ptr<TuAudioFile> ech(TuAudioFile::CreateForRead(nullptr, twmMono));
            std::string name = f;
            if (ech->LoadSample(name, 0, false, false, true, nullptr)) {
                TEVT wave;
                // One waveform value per column: a panel 462 wide gives 462 - 84 - 10 = 368, and a
                // narrow one at least 8. The count follows FWidth at this moment, so a later width
                // change needs another SetDescription.
                const int32_t cols = std::max(int32_t(FWidth - CaptionLeft - 10), 8);
                ech->CreateSelfWaveForm(wave, 0, 1, cols);
                for (int32_t i = 0; i < wave.Flen; ++i)
                    WavePoints.push_back(wave.GetArrayValue(i));
            }
        } else if (IsPicture(f)) {
            PictureFile = TuImagePool::GetThumbnailFileName(f, false);
            // Without a thumbnail the picture file itself is decoded further down.
            if (PictureFile.empty()) PictureFile = f;
            if (std::string info = GetVideoFileDescription(f); !info.empty()) RelativePath = std::move(info);
        } else if (uFileIsVideo(f)) {
            if (std::string info = GetVideoFileDescription(f); !info.empty()) RelativePath = std::move(info);
            // The preview becomes the video's cached thumbnail.
            const std::string cached = uFileGetCacheImageName(f);
            // With an error_code, create_directories reports failure without throwing, so the
            // steps below run in either case.
            std::error_code ec;
            std::filesystem::create_directories(std::filesystem::path(cached).parent_path(), ec);
            doconvertToFrames(f, cached);
            PictureFile = TuImagePool::GetThumbnailFileName(f, false);
        } else {
            const bool patch = ext == "pat" || ext == "tarvo-subpatch" || ext == "wkp" || ext == "rack";
            PictureFile = TuImagePool::GetThumbnailFileName(f, patch);
            if (PictureFile.empty() && (ext == "plg" || ext == "fastscript" || Aitem.Icon == "user ico.png"))
                PictureFile =
                    FindModuleImage(f, TarvoSettings.ApplicationPath + "/Contents/Resources/Images/Modules/");
            // The library's short description of the item, else the file's own line.
            std::string d = GetBrowserShortDescription(f);
            // The file is asked only when the library has no text. If both are empty there is
            // neither a description nor a "more info" button.
            if (d.empty()) d = GetFileDescription(f);
            ShowMoreInfo = !d.empty();
            // Allows 6 units of width per character, and never fewer than 8 characters: at a width
            // of 462, (462 - 84 - 8) / 6 gives 61.
            Lines = Wrap(d, size_t(std::max(8.0f, (FWidth - CaptionLeft - 8) / 6)));
        }
    } catch (const std::exception& e) {
        // The error is logged and the method goes on, so whatever was filled in before the throw
        // is still shown.
        TraceExceptionObjProc(this, "SetDescription", e);
    }
    Picture.reset();
    // A file that does not decode leaves Picture null while PictureFile keeps its name, so drawing
    // code has to test Picture.
    if (!PictureFile.empty()) {
        Picture = std::make_unique<TuBitMap>(PictureFile);
        if (Picture->IsEmpty()) Picture.reset();
    }
    uInvalidate();
}

void TuFileTreeViewDescriptionPanel::TryPreListen(const std::string& fname) {
    if (!IsSound(fname) || KioskPolicy.ModeNoAudio.IsOn()) return;
    TMainForm* f = TheMainForm();
    if (!f || !f->WavePool) return;
    auto* p = dynamic_cast<TuPreListen*>(f->WavePool.get());
    // Worked out before StopPrelisten, which may change what IsOn and PlayingFile report. The same
    // file is then only stopped, while another file replaces the one playing.
    const bool same = p && p->IsOn() && p->PlayingFile() == fname;
    f->WavePool->StopPrelisten();
    if (!same) f->WavePool->StartPreListen(nullptr, fname, 1);
}

void TuFileTreeViewDescriptionPanel::PlaceUnder(TuFileTreeViewPanel& ATree, const TuItemTreeView& AItem) {
    if (Parent() != &ATree) SetParent(&ATree);
    const float left = AItem.indentation;
    // The box keeps 2 units free above and below within TreeDescriptionHeight. Its right edge is
    // the item's width but at least left + 100: indentation 40 and width 120 give 140.
    SetBounds({left, AItem.Top + TreeItemHeight + 2, std::max(AItem.Width, left + 100),
               AItem.Top + TreeItemHeight + 2 + TreeDescriptionHeight - 4});
    if (!GetVisible()) SetVisible(true);
    uInvalidate();
}

void TuFileTreeViewDescriptionPanel::HideFrom(TuFileTreeViewPanel& ATree) {
    // The parent test stops a tree from hiding the panel after it has moved to another tree.
    if (Parent() == &ATree && GetVisible()) SetVisible(false);
}

void TuFileTreeViewDescriptionPanel::CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam,
                                              intptr_t LParam) {
    if (Msg == MsgControl && LParam == 1) {
        if (WParam == idDescriptionPicture) {
            // Files of other kinds can be clicked too; TryPreListen ignores them.
            if (!KioskPolicy.ModeNoAudio.IsOn()) TryPreListen(CurrentFullFileName);
            return;
        }
        if (WParam == idDescriptionMoreInfo) {
            if (!CurrentFullFileName.empty() && ControlServices().ShowFileHelp)
                ControlServices().ShowFileHelp(TreeLastComponent(CurrentFullFileName), false);
            return;
        }
    }
    TuPanel::CallBack(Sender, Msg, WParam, LParam);
}

} // namespace tarvo
