// TpgPatch_Comment: creation, settings, saved text and drawing of the box.
#include "app/panels/pgComment.h"

#include <algorithm>
#include <cmath>

#include "controls/base/uImagePool.h"
#include "core/base/uMaths.h"
#include "core/base/uStringsUtils.h"
#include "core/ini/uMemIniFile.h"
#include "core/ini/uTranslate.h"
#include "core/log/uTrace.h"
#include "core/model/uColors.h"
#include "engine/patch/uModuleTypeTable.h"
#include "engine/patch/uPatch.h"
#include "platform/ui/uUiCanvas.h"
#include "primitives/TuBitMap.h"

namespace tarvo {

namespace {

constexpr const char* CollapseIcon = "comment collapse.png";

// Cuts the text at each line feed and drops a carriage return in front of it: "a\r\nb" gives "a"
// and "b". A trailing break yields a last empty line, so "a\n" gives two entries, while an empty
// text gives none.
std::vector<std::string> Lines(const std::string& S) {
    std::vector<std::string> out;
    if (S.empty()) return out;
    size_t start = 0;
    for (;;) {
        const size_t nl = S.find('\n', start);
        std::string line = S.substr(start, nl == std::string::npos ? std::string::npos : nl - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        out.push_back(line);
        if (nl == std::string::npos) break;
        start = nl + 1;
    }
    return out;
}

// Paints inside one scene of the bitmap's canvas.
template <class F> void InScene(TUiBitmap& ABitmap, F&& APaint) {
    // EndScene runs only after a BeginScene that succeeded; when it fails, nothing is painted.
    TCanvas& c = ABitmap.Canvas();
    if (!c.BeginScene()) return;
    APaint(c);
    c.EndScene();
}

} // namespace

TpgPatch_Comment::TpgPatch_Comment(TuComponent* AOwner, float L, float T, int32_t Q1, int32_t Q2, bool AAbstract)
    : TuModule(AOwner, L, T, Q1, Q2, AAbstract) {}

void TpgPatch_Comment::CreateControls() {
    FModuleBackColor = Palette(clTextModuleColor);
    DontNeedProcess = true;
    HasSaveInPresetOptions = 0;
    HasUserName = false;
    TerminalPosition.resize(1);
    // Each new comment starts in a random palette colour. The font colour is derived from it for
    // contrast, so the back colour has to be set first.
    BackCommentColor = DarkColor(GetCycledColor(Random(100)));
    FontColor = ContrastFontColor(BackCommentColor);
    FontSize = 12;
    dontDrawTerminalNames = dontDrawModuleHeader = LongBoolTrue;
    // The collapse icon is drawn when the picture is there.
    if (!TuImagePool::ResolveImageFileName(CollapseIcon, this).empty()) SetUserBackGroundBitmapName4(CollapseIcon);
    CreateBitMapProc = [this] { doCreateBitMap(); };
    FDescription = tarvo::Translate("comment_comment");
}

void TpgPatch_Comment::CreateSettings() {
    TuModule::CreateSettings();
    const int32_t t = AddSettingsTab("tab_properties");
    AddLineCaption(t, "module settings", 0);
    AddLineInteger(t, &FontSize, "font size", 4, 500, 0, "", 12);
    AddLineColor(t, &BackCommentColor, "back color");
    AddLineColor(t, &FontColor, "font color");
    AddLineCaption(t, "text", 0);
    // Edits the very string that is drawn and saved. LastSetting acts on the line added last, so
    // the call below must stay directly behind this one to keep the text out of snapshots.
    AddLineCommaText(t, &FDescription, "comment", 120, false);
    LastSetting().DontSavedInSnapshot = LongBoolTrue;
}

void TpgPatch_Comment::EditSettingsCallBackProc() {
    TuModule::EditSettingsCallBackProc();
    // The limits of the settings line are enforced again before the size is used for measuring.
    // The repaint flag goes up before the patch's panel paints, so that this paint already sees
    // it.
    FontSize = std::clamp(FontSize, 4, 500);
    NeedFullRepaint = LongBoolTrue;
    if (TuModuleOwner* p = Patch()) p->PatchControl()->uFullPaint();
}

void TpgPatch_Comment::SaveData(TuMemIniFile& AIniFile, const std::string& nam) {
    TuModule::SaveData(AIniFile, nam);
    // Line breaks as the program's markers: a raw one would end the ini line.
    std::string s;
    // Carriage returns are dropped and line feeds become the marker: "a\r\nb" is written as
    // "a/nb".
    for (char c : FDescription) {
        if (c == '\n')
            s += "/n";
        else if (c != '\r')
            s += c;
    }
    AIniFile.WriteString(nam, "TXT", s);
}

void TpgPatch_Comment::LoadData(TuMemIniFile& AIniFile, const std::string& nam) {
    TuModule::LoadData(AIniFile, nam);
    // Without a TXT key the translated default from CreateControls stays; a key with an empty
    // value gives an empty comment.
    if (AIniFile.ValueExists(nam, "TXT")) FDescription = LineBreakMarkersToLF(AIniFile.ReadString(nam, "TXT", ""));
    FontSize = std::clamp(FontSize, 4, 500);
    NeedFullRepaint = LongBoolTrue;
}

std::string TpgPatch_Comment::GetDescription() const {
    // ExpandState 0 is the open box, whose text can already be read in place, so only the
    // collapsed square hands out a description.
    return ExpandState != 0 ? FDescription : std::string();
}

void TpgPatch_Comment::ToggleCollapse() {
    // Any collapsed state opens to 0, and 0 collapses to 2.
    ExpandState = ExpandState == 0 ? 2 : 0;
    NeedFullRepaint = LongBoolTrue;
    if (TuModuleOwner* p = Patch()) p->PatchControl()->uFullPaint();
}

void TpgPatch_Comment::doCreateBitMap() {
    if (!Bitmap) Bitmap = std::make_unique<TuBitMap>(2, 2);
    // The box has no terminals, so the one entry made in CreateControls is dropped before drawing.
    TerminalPosition.clear();
    const TuBitMap* icon = UserBackGroundBitmap4;
    const auto drawIcon = [&](TCanvas& c) {
        if (icon && icon->Width() > 0)
            c.DrawBitmap(*icon, {0, 0, float(icon->Width()), float(icon->Height())}, {2, 2, 22, 22}, 1);
    };
    // CanvasW and CanvasH are read when the lambda runs, so both must have their final values
    // before InScene is called.
    const auto box = [&](TCanvas& c) {
        c.Clear(0);
        c.Fill.Kind = TBrushKind::Solid;
        c.Fill.Color = BackCommentColor;
        c.FillRect({0, 0, CanvasW, CanvasH}, FRoundSize, FRoundSize, AllCorners, 1);
    };
    // Collapsed: a 24 by 24 square holds the icon at 20 by 20 with a margin of 2. The text is not
    // measured.
    if (ExpandState != 0) {
        CanvasH = CanvasW = 24;
        Bitmap->SetSize(24, 24);
        SetWidth(24);
        SetHeight(24);
        InScene(*Bitmap, [&](TCanvas& c) {
            box(c);
            drawIcon(c);
        });
        return;
    }
    const std::vector<std::string> lines = Lines(FDescription);
    ItemH = CanvasH = CanvasW = 0;
    // The font must be set before measuring, and the scene below sets the same family, style and
    // size again; if the two differed, the text would not fit its box.
    TCanvas& m = Bitmap->Canvas();
    m.Font.Family = FCaptionFontName;
    m.Font.Style = GetCaptionFontStyle();
    m.Font.Size = float(std::clamp(FontSize, 4, 500));
    for (const std::string& l : lines) {
        const std::string t = l.empty() ? "I" : l; // an empty line keeps its height
        CanvasW = std::max(CanvasW, m.TextWidth(t));
        ItemH = std::max(ItemH, m.TextHeight(t));
        CanvasH += ItemH;
    }
    CanvasH = std::max(CanvasH, 10.0f) + 8;
    CanvasW = std::max(CanvasW, 40.0f) + 28;
    Bitmap->SetSize(int32_t(std::nearbyint(CanvasW)), int32_t(std::nearbyint(CanvasH)));
    SetWidth(CanvasW);
    SetHeight(CanvasH);
    InScene(*Bitmap, [&](TCanvas& c) {
        box(c);
        c.Font.Family = FCaptionFontName;
        c.Font.Style = GetCaptionFontStyle();
        c.Font.Size = float(std::clamp(FontSize, 4, 500));
        c.Fill.Color = FontColor;
        for (size_t i = 0; i < lines.size(); ++i) {
            // Rows 15 high start at 4, 19 and 34. The last ends at 49, which leaves the lower
            // margin of 4.
            const float y = std::nearbyint(ItemH * float(i)) + 4;
            c.FillText({24, y, 24 + CanvasW, y + ItemH}, lines[i], false, 1, 0, TTextAlign::Leading,
                       TTextAlign::Center);
        }
        // Drawn last so that it lies over the box, in the left column the text keeps free.
        drawIcon(c);
    });
}

void RegisterCommentModule(TModuleTypeTable& Table) {
    // Patch files name the module by this number, so it must not change once patches are saved
    // with it.
    Table.Register({CommentModuleNum, "TpgPatch_Comment", "comment", "Patch",
                    [](const TModuleCreateArgs& a) -> TuModule* {
                        return NewModule<TpgPatch_Comment>(static_cast<TuComponent*>(a.Owner), a.L, a.T,
                                                           a.QIdx1, a.QIdx2, false);
                    }});
}

} // namespace tarvo
