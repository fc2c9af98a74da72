// The shown halves of the file tree and of its description panel: rows
// painted in view, pointer, wheel and drag handling, the icon set, and the
// drag object of a tree item.
#include <algorithm>
#include <any>
#include <cmath>
#include <map>
#include <memory>

#include "app/browser/uBrowserDescription.h"
#include "app/browser/uFileTreeView.h"
#include "controls/base/uImagePool.h"
#include "controls/visual/uControlUnitRoutines.h"
#include "controls/visual/uControlVisuals.h"
#include "controls/visual/uPanelVisual.h"
#include "core/files/uPackageFiles.h"
#include "core/ini/uTranslate.h"
#include "core/model/uColors.h"
#include "core/model/uGlobals.h"
#include "platform/ui/uUiCanvas.h"
#include "platform/ui/uUiForm.h"
#include "primitives/TuBitMap.h"

namespace tarvo {

namespace {

// ---- the icon set ----

constexpr int32_t IconSize = 14;

// One entry of the drawn icon set: the name it is looked up by, the fill colour as alpha, red,
// green and blue bytes, and the shape that DrawIcon branches on. Any Shape other than 1 or 2 is
// drawn as a tile.
struct TIconLook {
    const char* Name;
    TAlphaColor Color;
    int Shape; // 0 tile, 1 folder, 2 disc
};

const std::vector<TIconLook>& IconLooks() {
    // Built on the first call and shared afterwards. The names are exact keys, spaces and
    // extension included, so an item's Icon must match one letter for letter to get a drawn icon.
    // Keep them unique: BrowserIcon takes the first match, and PoolBrowserIcons skips a name the
    // pool already holds.
    static const std::vector<TIconLook> looks = {{"patch ico.png", 0xFF4A90D9, 0},
                                                 {"wave ico.png", 0xFF3FBF7F, 2},
                                                 {"script ico.png", 0xFFB07CD8, 0},
                                                 {"midi ico.png", 0xFFE0A030, 2},
                                                 {"user ico.png", 0xFFD06060, 0},
                                                 {"wkp ico.png", 0xFF2F6FB8, 0},
                                                 {"plugin ico.png", 0xFF9090E0, 0},
                                                 {"module ico.png", 0xFF70B0E0, 0},
                                                 {"rack ico.png", 0xFF5080A0, 0},
                                                 {"playlist ico.png", 0xFFC0A060, 0},
                                                 {"device ico.png", 0xFF909090, 0},
                                                 {"devices set ico.png", 0xFF707070, 0},
                                                 {"prelisten ico.png", 0xFF3FBF7F, 2},
                                                 {"list ico.png", 0xFFA0A0A0, 0},
                                                 {"fixture ico.png", 0xFFE07030, 2},
                                                 {"video ico.png", 0xFFD04090, 0},
                                                 {"bank ico.png", 0xFF60A060, 0},
                                                 {"folder ico.png", 0xFFE8C060, 1},
                                                 {"grid ico.png", 0xFF6060C0, 0},
                                                 {"module in grid.png", 0xFF40C0C0, 0},
                                                 {"tuto ico.png", 0xFF40A0F0, 0},
                                                 {"procedure ico.png", 0xFFA070A0, 0},
                                                 {"folder expanded ico.png", 0xFFF0D080, 1},
                                                 {"file ico.png", 0xFFC0C0C0, 0},
                                                 {"subpatch ico.png", 0xFF6A9AD0, 0}};
    return looks;
}

// Returns a new bitmap that the caller owns: BrowserIcon keeps it in a unique_ptr,
// PoolBrowserIcons hands it to the pool or deletes it.
TuBitMap* DrawIcon(const TIconLook& ALook) {
    auto* b = new TuBitMap(IconSize, IconSize);
    // Colour 0 has zero alpha, so the pixels around the shape stay transparent. If the scene
    // cannot be opened, the caller still gets a bitmap, just an empty one.
    b->Clear(0);
    TCanvas& c = b->Canvas();
    if (c.BeginScene()) {
        c.Fill.Kind = TBrushKind::Solid;
        c.Fill.Color = ALook.Color;
        const float s = float(IconSize);
        if (ALook.Shape == 1) {
            // The tab ends at y 5 and the body starts at y 4, so the two overlap by one pixel row
            // and leave no gap between them.
            c.FillRect({1, 2, 7, 5}, 1, 1, AllCorners, 1);
            c.FillRect({1, 4, s - 1, s - 2}, 1, 1, AllCorners, 1);
        } else if (ALook.Shape == 2) {
            c.FillEllipse({2, 2, s - 2, s - 2}, 1);
        } else {
            c.FillRect({2, 2, s - 2, s - 2}, 2, 2, AllCorners, 1);
        }
        c.EndScene();
    }
    return b;
}

// The drawn icons belong to the image pool (a package file of the same name
// takes precedence); without a pool they stay here for the process.
TuBitMap* BrowserIcon(const std::string& AName) {
    static std::map<std::string, std::unique_ptr<TuBitMap>> drawn;
    if (AName.empty()) return nullptr;
    // Lookup order with a pool: an image already there, then a package file of that name, then the
    // drawn set. The middle step must come before drawing, or a drawn icon would take the name of
    // a supplied file.
    if (TuImagePool* pool = ImagePool()) {
        if (auto it = pool->ImagePoolDictionary.find(AName); it != pool->ImagePoolDictionary.end())
            return it->second;
        std::string f = AName;
        if (FindFileInPackage(f, false)) return pool->AddImage(AName);
        // Puts the whole drawn set in the pool, not just this icon, so the next lookup of another
        // drawn name is a plain dictionary hit. If the pool still lacks the name, the code below
        // falls back to the local map.
        PoolBrowserIcons();
        if (auto it = pool->ImagePoolDictionary.find(AName); it != pool->ImagePoolDictionary.end())
            return it->second;
    }
    if (auto it = drawn.find(AName); it != drawn.end()) return it->second.get();
    for (const TIconLook& l : IconLooks())
        if (AName == l.Name) return (drawn[AName] = std::unique_ptr<TuBitMap>(DrawIcon(l))).get();
    // Reached for a name that is neither pooled, in the package nor in the drawn set. Callers test
    // for null and paint no icon.
    return nullptr;
}

// ---- drags ----

struct TTreeDragItem {
    // A copy of the path rather than a pointer to the item, so the drag stays valid when a scan
    // frees the row it started from.
    std::string Path;
};

// ---- the tree ----

class TuFileTreeViewVisual : public TuPanelVisual {
  public:
    explicit TuFileTreeViewVisual(TuFileTreeViewPanel& ATree) : TuPanelVisual(ATree), Tree(ATree) {}

    void PaintToCanvas(TCanvas& Canvas) override {
        DrawBasics(Canvas);
        for (const TuItemTreeView* r : Tree.Rows())
            if (r->Shown && r->Top < Tree.GetHeight()) PaintRow(Canvas, *r);
        DrawVScroller(Canvas);
    }

    void PaintRow(TCanvas& Canvas, const TuItemTreeView& R) {
        // Uses the fixed row height, not GetHeight: an item carrying the description is 105 high,
        // and the selection should cover only its top 15, with the description panel below.
        const float top = R.Top, h = TreeItemHeight, x = R.indentation;
        Canvas.Fill.Kind = TBrushKind::Solid;
        if (R.Selected) {
            Canvas.Fill.Color = Palette(clg4);
            Canvas.FillRect({x, top, x + R.Width, top + h}, 0, 0, 0, 1);
        }
        if (TuBitMap* icon = R.separator ? nullptr : BrowserIcon(R.Icon))
            Canvas.DrawBitmap(*icon, icon->BoundsF(),
                              {x, top, x + float(icon->Width()), top + float(icon->Height())}, 1, true);
        Canvas.Fill.Color = R.CaptionColor ? R.CaptionColor : Tree.GetCaptionFontColor();
        Canvas.Font.Family = Tree.GetCaptionFontName();
        Canvas.Font.Style = R.Bold ? uint32_t(fsBold) : 0;
        Canvas.Font.Size = 15 * 0.8f;
        // An ordinary caption starts 16 to the right of the indentation, which clears a 14 pixel
        // icon by 2. A separator has no icon, so its text starts at 2 and is centred.
        const float tl = R.separator ? x + 2 : x + 16;
        Canvas.FillText({tl, top, x + R.Width, top + h}, R.Caption, false, 1, 0,
                        R.separator ? TTextAlign::Center : TTextAlign::Leading, TTextAlign::Center);
    }

    void MouseDown(TMouseButton Button, TShiftState Shift, float X, float Y) override {
        TuPanelVisual::MouseDown(Button, Shift, X, Y);
        // The base class runs first and may destroy this visual or start a scroller drag. In both
        // cases the press does not count as one on a row.
        if (IsDestroyed() || VScrollMouseDwn) return;
        TuItemTreeView* down = Button == TMouseButton::mbLeft ? Tree.ItemAt(Y) : nullptr;
        // An empty path means no row is pressed: another button, or a press where there is no
        // item. Pressed then returns null, and neither a drag nor a selection follows.
        FDownPath = down ? down->fullFileName : std::string();
        FDownPos = {X, Y};
        FDragged = false;
        FDouble = (Shift & ssDouble) != 0;
        if (down && (Shift & ssDouble) && Tree.description)
            Tree.description->TryPreListen(down->fullFileName);
    }

    // The pressed item while it is still the one under the press point (a
    // scan may have replaced the rows since).
    TuItemTreeView* Pressed() const {
        TuItemTreeView* it = FDownPath.empty() ? nullptr : Tree.ItemAt(FDownPos.Y);
        return it && it->fullFileName == FDownPath ? it : nullptr;
    }

    void MouseMove(TShiftState Shift, float X, float Y) override {
        TuPanelVisual::MouseMove(Shift, X, Y);
        if (IsDestroyed() || FDragged || !(Shift & ssLeft)) return;
        TuItemTreeView* down = Pressed();
        if (!down) return;
        // Up to 15 pixels of movement on both axes still counts as a click. From x 100, a move to
        // 115 does nothing and a move to 116 starts the drag.
        if (std::abs(X - FDownPos.X) <= 15 && std::abs(Y - FDownPos.Y) <= 15) return;
        // Set before the folder and separator test on purpose: a folder cannot be dragged out, but
        // moving that far on it also stops the release from selecting or expanding it.
        FDragged = true;
        TForm* f = Form();
        if (!f || down->isFolder() || down->separator) return;
        StartBeginAutoDrag();
        const TDragObject d = MakeTreeDragObject(*this, *down);
        // The drag image is a plain coloured bar of one row's height. The minimum width of 20
        // keeps it from being empty for a row whose Width is still 0.
        TUiBitmap img(int32_t(std::max(down->Width, 20.0f)), int32_t(TreeItemHeight));
        if (!img.IsEmpty() && img.Canvas().BeginScene()) {
            img.Canvas().Clear(Palette(clg4));
            img.Canvas().EndScene();
        }
        f->BeginDrag(d, &img);
    }

    void MouseUp(TMouseButton Button, TShiftState Shift, float X, float Y) override {
        TuPanelVisual::MouseUp(Button, Shift, X, Y);
        if (IsDestroyed()) return;
        // Must be read before the path is cleared, since Pressed depends on it. The click counts
        // only if the release lands on the same item as the press.
        TuItemTreeView* down = Pressed();
        FDownPath.clear();
        // A double click is one click: its first press opened (or closed) the
        // folder, its second leaves it so.
        if (down && !FDragged && Button == TMouseButton::mbLeft && Tree.ItemAt(Y) == down)
            Tree.Select(down, !FDouble);
    }

    void ProcessWheelZoom(int32_t WheelDelta, bool& Handled) override {
        TarvoSettings.LastClickedControl = nullptr;
        // Whole notches of 120, with at least one step: a delta of 240 gives 2 steps, while 40
        // divides to 0 and is raised to 1. The sign only chooses the direction.
        const float steps = std::max(1.0f, float(std::abs(WheelDelta / 120)));
        if (WheelDelta > 0)
            Tree.ScrollDown(steps);
        else
            Tree.ScrollUp(steps);
        Handled = true;
    }

    bool doAcceptDragOver(TControl* /*Sender*/, const TDragObject& Data, const TPointF& Point) override {
        std::string file;
        TuItemTreeView* onto = Tree.ItemAt(Point.Y);
        // The path is read only to check that the drag carries a tree item. AcceptsDrop decides on
        // the row under the pointer, so the answer can change from row to row during one drag.
        if (!onto || !DraggedTreeItemFile(Data, file) || !Tree.AcceptsDrop(*onto)) return false;
        DragHintKey("draghint_add_to_favorite");
        return true;
    }

    void doOnDragDrop(TControl* /*Sender*/, const TDragObject& Data, const TPointF& Point) override {
        std::string file;
        // The row is looked up again at the drop point, and DropOnItem itself refuses a target
        // that does not accept the file.
        if (TuItemTreeView* onto = Tree.ItemAt(Point.Y); onto && DraggedTreeItemFile(Data, file))
            Tree.DropOnItem(*onto, file);
        // The drop can run a good deal of code, including a question to the user, so the visual
        // may be gone by now and must be checked before it is touched.
        if (!IsDestroyed()) SetIsDragedOver(false);
    }

    void DragEnd() override {
        TuPanelVisual::DragEnd();
        // With the path gone, Pressed returns null, so a late move or release cannot act on the
        // row that was dragged.
        FDownPath.clear();
    }

  private:
    TuFileTreeViewPanel& Tree;
    std::string FDownPath;
    TPointF FDownPos;
    bool FDragged = false;
    bool FDouble = false; // the press is the second of a double click
};

// ---- the description ----

class TuDescriptionVisual : public TuPanelVisual {
  public:
    explicit TuDescriptionVisual(TuFileTreeViewDescriptionPanel& AP) : TuPanelVisual(AP), D(AP) {}

    // The 80 by 80 picture box, shared by painting and the click test in MouseUp. Change it here
    // and both stay in step; the text column starts at 84, just right of it.
    static TRectF PictureRect() { return {2, 4, 82, 84}; }
    TRectF MoreInfoRect() const { return {84, 18, 164, 32}; }

    void PaintToCanvas(TCanvas& Canvas) override {
        DrawBasics(Canvas);
        const float W = TControl::Width(), H = TControl::Height();
        if (D.Picture) {
            Canvas.DrawBitmap(*D.Picture, D.Picture->BoundsF(), Fit(D.Picture->BoundsF(), PictureRect()), 1,
                              true);
        } else if (TuBitMap* icon = BrowserIcon(D.IconName)) {
            // Centres a 14 pixel icon in the picture box: 35 + 7 = 42 and 37 + 7 = 44 are the
            // middle of 2..82 and 4..84.
            const TRectF r{35, 37, 35 + float(icon->Width()), 37 + float(icon->Height())};
            Canvas.DrawBitmap(*icon, icon->BoundsF(), r, 1, true);
        }
        Canvas.Fill.Kind = TBrushKind::Solid;
        Canvas.Fill.Color = D.GetCaptionFontColor();
        Canvas.Font.Family = D.GetCaptionFontName();
        Canvas.Font.Style = fsBold;
        Canvas.Font.Size = 11;
        Canvas.FillText({84, 2, W - 4, 16}, D.RelativePath, false, 1, 0, TTextAlign::Leading,
                        TTextAlign::Center);
        Canvas.Font.Style = 0;
        float y = 18;
        if (D.ShowMoreInfo) {
            Canvas.Fill.Color = Palette(clFontColored);
            Canvas.FillText(MoreInfoRect(), tarvo::Translate("more info"), false, 1, 0, TTextAlign::Leading,
                            TTextAlign::Center);
            // Moves the first text line below the link, from 18 to 34.
            y = MoreInfoRect().Bottom + 2;
        }
        if (D.ShowWave && !D.WavePoints.empty()) {
            const float top = 17, bottom = H - 2, mid = (top + bottom) / 2, amp = (bottom - top) / 2;
            Canvas.Stroke.Kind = TBrushKind::Solid;
            Canvas.Stroke.Color = Palette(clFontColored);
            Canvas.Stroke.Thickness = 1;
            for (size_t i = 0; i < D.WavePoints.size(); ++i) {
                // One point per pixel column, mirrored around the middle and clamped to full
                // height. At a panel height of 90, mid is 52.5 and amp 35.5, so a value of 0.5 or
                // -0.5 draws from 34.75 to 70.25.
                const float x = 84 + float(i), v = std::min(std::abs(D.WavePoints[i]), 1.0f) * amp;
                Canvas.DrawLine({x, mid - v}, {x, mid + v}, 1);
            }
        }
        Canvas.Fill.Color = D.GetCaptionFontColor();
        Canvas.Font.Size = 10;
        for (const std::string& l : D.Lines) {
            // Stops before a line that would not fit whole above the bottom margin of 4. At height
            // 90 that leaves room for five lines starting at 18, or four starting at 34 under the
            // link.
            if (y + 12 > H - 4) break;
            Canvas.FillText({84, y, W - 4, y + 12}, l, false, 1, 0, TTextAlign::Leading, TTextAlign::Center);
            y += 12;
        }
    }

    void MouseUp(TMouseButton Button, TShiftState Shift, float X, float Y) override {
        TuPanelVisual::MouseUp(Button, Shift, X, Y);
        if (IsDestroyed() || Button != TMouseButton::mbLeft) return;
        const TPointF p{X, Y};
        if (PictureRect().Contains(p))
            D.CallBack(&D, MsgControl, idDescriptionPicture, 1);
        else if (D.ShowMoreInfo && MoreInfoRect().Contains(p))
            D.CallBack(&D, MsgControl, idDescriptionMoreInfo, 1);
    }

  private:
    static TRectF Fit(const TRectF& ASrc, const TRectF& ABox) {
        // The smaller ratio keeps the proportions and fits both sides; small pictures are enlarged
        // too. A 160 by 40 picture gets k = 0.5, becomes 80 by 20 and lies at y 34..54 in the box.
        // The lower limit of 1 avoids dividing by zero for an empty source.
        const float k = std::min(ABox.Width() / std::max(ASrc.Width(), 1.0f),
                                 ABox.Height() / std::max(ASrc.Height(), 1.0f));
        const float w = ASrc.Width() * k, h = ASrc.Height() * k;
        const float l = ABox.Left + (ABox.Width() - w) / 2, t = ABox.Top + (ABox.Height() - h) / 2;
        return {l, t, l + w, t + h};
    }
    TuFileTreeViewDescriptionPanel& D;
};

} // namespace

TDragObject MakeTreeDragObject(TControl& ASource, const TuItemTreeView& AItem) {
    TDragObject d;
    d.Source = &ASource;
    // The payload type is local to this source file, so code elsewhere cannot name it and has to
    // read the path through DraggedTreeItemFile.
    d.Payload = TTreeDragItem{AItem.fullFileName};
    return d;
}

bool DraggedTreeItemFile(const TDragObject& AData, std::string& APath) {
    // The pointer form of any_cast gives null for another payload type instead of throwing, so any
    // drag can be passed in. APath is left untouched when the result is false.
    if (const auto* item = std::any_cast<TTreeDragItem>(&AData.Payload)) {
        APath = item->Path;
        return true;
    }
    return false;
}

void PoolBrowserIcons() {
    TuImagePool* pool = ImagePool();
    if (!pool) return;
    for (const TIconLook& l : IconLooks()) {
        // The package lookup works on a copy, so the name used as the pool key stays as it is in
        // the table.
        std::string f = l.Name;
        if (pool->ImagePoolDictionary.count(l.Name) || FindFileInPackage(f, false)) continue;
        TuBitMap* b = DrawIcon(l);
        // On success the pool keeps the bitmap; on refusal it is still ours and must be deleted
        // here.
        if (!pool->AddBitMapInThePool(b, l.Name)) delete b;
    }
}

void InstallFileTreeVisual() {
    static bool installed = false;
    // A second call would register the visual creator again, so repeated calls return at once.
    if (installed) return;
    installed = true;
    AddVisualCreator([](TuControlBase& C) -> TuControlVisualIntf* {
        if (auto* t = dynamic_cast<TuFileTreeViewPanel*>(&C)) return new TuFileTreeViewVisual(*t);
        if (auto* d = dynamic_cast<TuFileTreeViewDescriptionPanel*>(&C)) return new TuDescriptionVisual(*d);
        // Null tells the caller that this creator has no visual for the control, which is the
        // answer for everything but the two panels above.
        return nullptr;
    });
    SetDragObjectNameHook([](const TDragObject& D, std::string& N) { return DraggedTreeItemFile(D, N); });
}

} // namespace tarvo
