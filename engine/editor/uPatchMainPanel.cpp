#include "engine/editor/uPatchMainPanel.h"

#include <algorithm>
#include <random>
#include <vector>

#include "controls/visual/uControlBaseVisual.h"
#include "core/ini/uTranslate.h"
#include "core/model/uColors.h"
#include "core/log/uMainThread.h"
#include "core/log/uTrace.h"
#include "engine/editor/uPatchVisual.h"
#include "engine/patch/uPatch.h"
#include "engine/patch/uPatchPassword.h"
#include "platform/ui/uUiDialogs.h"

namespace tarvo {

namespace {

// Clears a text before its memory is given back.
void Wipe(std::string& S) {
    volatile char* p = S.data();
    for (size_t i = 0; i < S.size(); ++i)
        p[i] = 0;
    S.clear();
}

// The password accepted last: masked with a key drawn at random for this run,
// so it never stands in memory as typed, and never leaves the process.
class TPasswordMemory {
  public:
    void Set(const std::string& APwd) {
        Forget();
        if (FKey.empty()) {
            std::random_device rd;
            FKey.resize(64);
            for (uint8_t& k : FKey)
                k = uint8_t(rd());
        }
        FMasked.resize(APwd.size());
        for (size_t i = 0; i < APwd.size(); ++i)
            FMasked[i] = uint8_t(APwd[i]) ^ FKey[i % FKey.size()];
    }
    // Whether the module takes the remembered password.
    bool OpensWith(const TPatchPasswordCheck& ACheck) const {
        std::string pwd(FMasked.size(), '\0');
        for (size_t i = 0; i < FMasked.size(); ++i)
            pwd[i] = char(FMasked[i] ^ FKey[i % FKey.size()]);
        const bool ok = ACheck.PasswordValid(pwd);
        Wipe(pwd);
        return ok;
    }
    void Forget() {
        for (volatile uint8_t& b : FMasked)
            b = 0;
        FMasked.clear();
    }

  private:
    std::vector<uint8_t> FKey, FMasked;
};

TPasswordMemory& LastPassword() {
    static TPasswordMemory memory;
    return memory;
}

// The patch's password module when the patch is locked and still holds it.
const TPatchPasswordCheck* LockOf(TuPatch& P) {
    if (!P.PatchProtected || !P.PasswordModule || P.findModuleIndexByModule(P.PasswordModule) < 0)
        return nullptr;
    return dynamic_cast<const TPatchPasswordCheck*>(P.PasswordModule);
}

} // namespace

TuPatchMainPanel::TuPatchMainPanel(TuComponent* AOwner, float L, float T, float W, float H)
    : TuPanel(AOwner, L, T, W, H) {
    InstallPatchVisuals();
    SetSnapshotName("TARVO_PATCH_MAIN_PANEL");
    FHelpKey = "patch-editor";
    // Beside the racks, below the header and right of the menu (they are
    // aligned before it), never over them.
    SetAlign(TAlignLayout::Right);
    SetShowHeader(true);
    SetShowCaption(true);
    SetToolBarSet(TToolBarSet{tbsClose});
    SetAutoReorganization(false);
    CanEditCommands = 0;
    SetRoundSize(0);
    PlainHeader = LongBoolTrue;
    SetHeaderColor(Palette(clg1));
    MinWidth = 200;
    SetCaption(tarvo::Translate("caption_patch_editor"));
    // Shown once a patch is opened in it.
    SetCanShow(false);
    Handlers().OnResize = [this](TuControlBase*) { DoOnResize(); };
    TraceLog("patch main panel created", false);
}

std::string TuPatchMainPanel::GetCaption() const {
    if (TuPatch* p = CurrentPatch()) return p->ShownCaption();
    return TuPanel::GetCaption();
}

TRectF TuPatchMainPanel::PatchArea() const {
    const float b = GetBorderWidth(), top = GetRealCaptionHeight();
    return {b, top, std::max(b, GetWidth() - b), std::max(top, GetHeight() - b)};
}

void TuPatchMainPanel::PlacePatch() {
    TuPatch* p = CurrentPatch();
    if (!p || p->Parent() != this) return;
    p->SetAlign(TAlignLayout::None);
    p->SetBounds(PatchArea());
}

void TuPatchMainPanel::DoOnResize() {
    TuPanel::DoOnResize();
    PlacePatch();
}

TuPatchMainPanel::~TuPatchMainPanel() {
    // The patch belongs to its rack: it only leaves the editor.
    HideItem();
}

TuSplitter* TuPatchMainPanel::Splitter() const {
    return FSplitter.Bar();
}

void TuPatchMainPanel::ForgetLastPassword() {
    LastPassword().Forget();
}

TuPatch* TuPatchMainPanel::CurrentPatch() const {
    return IsLive(FCurrentPatch) ? FCurrentPatch : nullptr;
}

TuPatchVisual* TuPatchMainPanel::View() const {
    TuPatch* p = CurrentPatch();
    return p ? dynamic_cast<TuPatchVisual*>(VisualOf(p)) : nullptr;
}

bool TuPatchMainPanel::PasswordGiven(TuPatch& APatch) {
    // A patch inside another (sub-patch, procedure) is locked by its top patch too.
    TuPatch* root = &APatch;
    if (TuModuleOwner* r = APatch.getRootPatch())
        if (auto* rp = dynamic_cast<TuPatch*>(r->PatchControl())) root = rp;
    const TPatchPasswordCheck* check = LockOf(*root);
    if (const TPatchPasswordCheck* own = LockOf(APatch)) check = own; // the shown patch's own module wins
    if (!check) return true;
    bool ok = LastPassword().OpensWith(*check);
    if (!ok) {
        std::string typed;
        if (!UiDialogs::InputQuery(tarvo::Translate("caption_input_password"),
                                   tarvo::Translate("caption_password"), typed, true))
            return false;
        ok = check->PasswordValid(typed);
        if (ok)
            LastPassword().Set(typed);
        else
            TraceError(tarvo::Translate("error_invalid_password"), true);
        Wipe(typed);
    }
    if (ok) {
        APatch.PatchProtected = false;
        root->PatchProtected = false;
    }
    return ok;
}

bool TuPatchMainPanel::ShowItem(TuPatch* APatch) {
    if (IsDestroyed() || !IsLive(APatch)) return false;
    try {
        if (!PasswordGiven(*APatch)) return false;
        if (CurrentPatch() != APatch) HideItem();
        FCurrentPatch = APatch;
        APatch->SetParent(this);
        PlacePatch();
        APatch->SetCanShow(true);
        APatch->SetVisible(true);
        // The header names the patch now shown.
        PlaceToolBarControls();
        uFullPaint();
        return true;
    } catch (const std::exception& e) {
        TraceExceptionObjProcIdent(this, "ShowItem", FCaption, e);
        return false;
    }
}

void TuPatchMainPanel::SetVisible(bool v) {
    TuPatch* p = CurrentPatch();
    // Opened in a narrow window, the editor leaves the racks room beside it.
    if (v && !IsDestroyed() && Parent() && Parent()->GetWidth() > 0) {
        const float room = std::max(MinWidth, Parent()->GetWidth() * 0.6f);
        if (GetWidth() > room) SetWidth(room);
    }
    if (!v && p && IsMainThread()) p->SetVisible(false);
    TuPanel::SetVisible(v);
    if (v && p && GetVisible()) {
        p->SetParent(this);
        PlacePatch();
        p->SetVisible(true);
    }
    if (IsMainThread() && !IsDestroyed()) FSplitter.Follow(this, GetVisible());
}

void TuPatchMainPanel::HideItem() {
    if (TuPatch* p = CurrentPatch()) p->SetVisible(false);
    FCurrentPatch = nullptr;
}

} // namespace tarvo
