// The command menu: building its column of buttons and titles from the
// commands of the object shown, the colour field, and the shortcuts.
#include "app/mainform/uContextualMenu.h"

#include <algorithm>
#include <exception>
#include <string>

#include "app/mainform/fMain.h"
#include "app/mainform/uCaption.h"
#include "app/mainform/uDebugTools.h"
#include "app/mainform/uMainFramePanels.h"
#include "controls/base/uControlMessages.h"
#include "controls/base/uControlServices.h"
#include "controls/standard/uButton.h"
#include "core/base/uPolicies.h"
#include "core/base/uStringsUtils.h"
#include "core/ini/uTranslate.h"
#include "core/log/uTrace.h"
#include "core/model/uColors.h"

namespace tarvo {

namespace {

constexpr float LineHeight = 22;
constexpr float CommandFontSizeFactor = 0.6f;
// The menu constructed last. It is a plain pointer that owns nothing; the destructor resets it.
TuContextualMenuPanel* TheMenu = nullptr;

bool Alive(const TuControlBase* C) {
    // IsLive comes before IsDestroyed because C may already be freed, and then it must not be
    // dereferenced.
    return C && IsLive(C) && !C->IsDestroyed();
}

// A user module's command captions come from its library: never translated.
bool IsUserModule(const TuControlBase& C) {
    return C.ClassName() == "TpgUser";
}

// The menu's title for C: its caption as shown. The members of a panel's tool
// bar are named by translation keys ("toolbar-preset"), which read as the key's
// text; any other caption may be the user's own and is left as it is, even
// when it happens to spell a key.
std::string MenuTitle(const TuControlBase& C) {
    std::string capt = RemoveLineBreaks(C.GetCaption());
    if (C.isToolBarControl && !capt.empty() && TranslationKeyExists(capt)) capt = tarvo::Translate(capt);
    return capt;
}

} // namespace

TuContextualMenuPanel::TuContextualMenuPanel(TuComponent* AOwner, float L, float T, float W, float H,
                                             std::function<TuControlBase*()> ACurrentContainer)
    : TuPanel(AOwner, L, T, W, H), FCurrentContainer(std::move(ACurrentContainer)) {
    SetCaption(tarvo::Translate("caption_menu"));
    SetAutoReorganization(true);
    SetShowHeader(false);
    SetShowCaption(false);
    CanEditSettings = CanEditCommands = LongBoolTrue;
    SourceSettings = FCurrentContainer ? FCurrentContainer() : nullptr;
    FHelpKey = "contextual-menu-panel";
    SetBackColor(Palette(clg4));
    SetBorderWidth(0);
    SetRoundSize(0);
    ReorganizeInterspaceV = 0;
    TheMenu = this;
    TControlServices& svc = ControlServices();
    // These callbacks capture this, so they hold only as long as the menu lives; the destructor
    // empties them.
    svc.ContextualMenuVisible = [this] { return !IsDestroyed() && GetVisible(); };
    svc.ContextualMenuExecute = [this](TuControlBase* C, bool AForce) { Execute(C, AForce); };
    svc.ContextualMenuShows = [this](const TuControlBase* C) {
        return !IsDestroyed() && C && C == ControlToEdit;
    };
    svc.ClearContextualMenu = [this] { ClearCommands(); };
}

TuContextualMenuPanel::~TuContextualMenuPanel() {
    // Reset only if no newer menu has taken the place.
    if (TheMenu == this) TheMenu = nullptr;
    TControlServices& svc = ControlServices();
    svc.ContextualMenuVisible = nullptr;
    svc.ContextualMenuExecute = nullptr;
    svc.ContextualMenuShows = nullptr;
    svc.ClearContextualMenu = nullptr;
}

// Does nothing for the object already shown unless forced. A null object is accepted: the old
// entries go and FillCommands adds none.
void TuContextualMenuPanel::Execute(TuControlBase* AObject, bool AForce) {
    if (IsDestroyed() || AObject == this || (AObject == ControlToEdit && !AForce)) return;
    ClearCommands();
    ControlToEdit = AObject;
    FillCommands();
    LayOut();
}

void TuContextualMenuPanel::ReExecute() {
    // Saved first, because ClearCommands sets ControlToEdit to null.
    TuControlBase* target = ControlToEdit;
    ClearCommands();
    ControlToEdit = target;
    FillCommands();
    LayOut();
}

void TuContextualMenuPanel::LayOut() {
    Reorganize();
    ReorganizeParent();
}

void TuContextualMenuPanel::ClearCommands() {
    // Entries freed elsewhere are skipped; the list only names them.
    for (TuControlBase* c : CommandsLine)
        if (Alive(c) && c->Owner() == this) c->Free();
    // PermanentCommandsLine is left alone, so its hidden buttons outlive each rebuild. Emptying
    // both lists together keeps their indexes matched.
    CommandsLine.clear();
    FShortCuts.clear();
    for (TuControlBase* c : {static_cast<TuControlBase*>(GlobalColor), static_cast<TuControlBase*>(addSeparator)})
        if (Alive(c)) c->Free();
    GlobalColor = nullptr;
    addSeparator = nullptr;
    SetCaption("");
    ControlToEdit = nullptr;
}

void TuContextualMenuPanel::FillCommands() {
    BeginUpdate();
    try {
        TuControlBase* target = Alive(ControlToEdit) ? ControlToEdit : nullptr;
        if (target) {
            std::string capt = MenuTitle(*target);
            if (capt.empty()) capt = tarvo::Translate("caption_menu");
            SetCaption(capt);
            SourceSettings = target;
            const float w = std::max(20.0f, GetWidth() - 2 * ReorganizeMargin);
            // A copy, so cmd stays valid even if the object's own list changes while the entries
            // are built.
            const std::vector<TCommandType> commands = target->Commands;
            const size_t n = commands.size();
            // Both lists run in parallel: slot 0 is the title and command i sits at i + 1. A
            // command of type ctNone leaves its slot null with key 0, so commands[2] is still at
            // slot 3.
            CommandsLine.assign(n + 1, nullptr);
            FShortCuts.assign(n + 1, 0);
            auto* title = new TuCaption(this, capt, 0, 0);
            title->ShowLed = 0;
            title->SetHeight(LineHeight);
            title->SetWidth(w);
            title->SetVisible(true);
            CommandsLine[0] = title;
            const bool translate = !IsUserModule(*target);
            for (size_t i = 0; i < n; ++i) {
                const TCommandType& cmd = commands[i];
                if (cmd.CmdType == ctNone) continue;
                TuControlBase* entry = nullptr;
                if (cmd.CallBack) {
                    auto* b = TuButton::CreateButton(this, cmd.Caption, 0, 0, false);
                    b->SetHeight(LineHeight);
                    b->SetWidth(w);
                    // At the buttons' usual share of the height the letters are
                    // 18 pixels: a caption and its key would not fit the column.
                    b->CaptionFontSizeFactor = CommandFontSizeFactor;
                    if (!ExpertPolicy.DisableIconsInContextualMenu.IsOn()) {
                        // The picture at the left, the caption after it.
                        b->SetUserBackGroundBitmapName1(cmd.BitmapName.empty() ? "cm-blank.png" : cmd.BitmapName);
                        b->BackGroundBitmapFitSize = 0;
                        b->CaptionHAlignment = 1;
                    }
                    b->SetShowBorder(false);
                    b->SetRoundSize(0);
                    b->SetBackColor(GetBackColor());
                    b->CanBeSelected = 0;
                    // The direct callback is emptied, which leaves AsyncCallBackProc as the one
                    // that runs the command.
                    b->CallBackProc = TCallBackProc{};
                    b->AsyncCallBackProc = cmd.CallBack;
                    b->CallBackID = cmd.CallbackID;
                    if (cmd.ShortCut != 0) {
                        b->EditRemoteLine().ShortCut = cmd.ShortCut;
                        // The key shows at the right of the entry.
                        b->AdditionalInfo = ShortCutToText(uint16_t(cmd.ShortCut));
                        if (!cmd.Permanent) {
                            // Only keys of ordinary commands go in this list. A permanent key is
                            // answered by its hidden twin, so it is not entered here as well.
                            FShortCuts[i + 1] = cmd.ShortCut;
                        } else if (!PermanentCommandExists(cmd.ShortCut)) {
                            // Kept hidden so that the key still works once
                            // the menu shows another object.
                            auto* keep = TuButton::CreateButton(this, cmd.Caption, 0, 0, false);
                            keep->SetCanShow(false);
                            keep->CanBeSelected = 0;
                            keep->CallBackProc = TCallBackProc{};
                            keep->AsyncCallBackProc = cmd.CallBack;
                            keep->CallBackID = cmd.CallbackID;
                            keep->EditRemoteLine().ShortCut = cmd.ShortCut;
                            // Added once per key: the first object to bring a permanent key gives
                            // it its callback, and later commands with the same key get no twin.
                            PermanentCommandsLine.push_back(keep);
                        }
                    }
                    entry = b;
                } else {
                    auto* t = new TuCaption(this, cmd.Caption, 0, 0);
                    t->ShowLed = 0;
                    t->SetHeight(LineHeight);
                    t->SetWidth(w);
                    entry = t;
                }
                CommandsLine[i + 1] = entry;
                // A title shows only above a command that shows: never at the
                // end, never right above another title.
                bool shown = !cmd.Invisible;
                // For a title the loop looks ahead to the next title or the end. With title A,
                // title B, a hidden command and a shown one, A meets B at once and is hidden,
                // while B passes the hidden command, finds the shown one and appears.
                if (!cmd.CallBack) {
                    shown = false;
                    for (size_t j = i + 1; j < n && !shown; ++j) {
                        const TCommandType& next = commands[j];
                        if (next.CmdType == ctNone) continue;
                        if (!next.CallBack) break;
                        shown = !next.Invisible;
                    }
                }
                if (shown) {
                    if (!cmd.DontTranslate && translate) entry->Translate();
                    entry->SourceSettings = target;
                    entry->SetVisible(true);
                } else {
                    // Hidden but kept: the entry holds its slot and key, so DispatchShortCut still
                    // reaches an Invisible command.
                    entry->SetCanShow(false);
                }
            }
            if (target->CanEditDesign || target->ForceQuickColorSet) {
                addSeparator = new TuCaption(this, tarvo::Translate("colors"), 0, 0);
                addSeparator->ShowLed = 0;
                addSeparator->SetHeight(LineHeight);
                addSeparator->SetWidth(w);
                addSeparator->SetVisible(true);
                GlobalColor = TuFader::CreateColorFader(this, tarvo::Translate("caption_color"), 0, 0);
                GlobalColor->SetWidth(w);
                // Grabbing and releasing the field come back to this panel's CallBack, which
                // passes the colour to the object.
                GlobalColor->CallBackProc = MakeCallBack<&TuComponent::CallBack>(static_cast<TuComponent*>(this));
                GlobalColor->CallBackID = idContextualColor;
                GlobalColor->EVT->SetColorValue(target->globalColor);
                GlobalColor->SetVisible(true);
            }
            // A minimized panel keeps its own height; otherwise it takes the full height of its
            // parent.
            if (!GetMinimizedProp())
                if (auto* menu = dynamic_cast<TuControlBase*>(Parent())) SetHeight(menu->GetHeight());
        }
    } catch (const std::exception& e) {
        // The error is traced and not passed on, so the lines after the handler still run and
        // BeginUpdate gets its EndUpdate. A menu built halfway is cleared as usual by
        // ClearCommands.
        TraceExceptionObjProc(this, "FillCommands", e);
    }
    SourceSettings = FCurrentContainer ? FCurrentContainer() : nullptr;
    EndUpdate();
}

bool TuContextualMenuPanel::PermanentCommandExists(int32_t AShortCut) const {
    return std::any_of(PermanentCommandsLine.begin(), PermanentCommandsLine.end(),
                       [&](const TuButton* b) { return b->RemoteLine().ShortCut == AShortCut; });
}

bool TuContextualMenuPanel::DispatchShortCut(int32_t AShortCut) {
    // 0 stands for no key in FShortCuts, so it must never be looked up.
    if (AShortCut == 0 || IsDestroyed()) return false;
    TuButton* hit = nullptr;
    // The commands of the object shown come first, in menu order; the permanent ones are tried
    // only when none of them matches. A key used by both therefore runs the shown object's
    // command.
    for (size_t i = 0; i < FShortCuts.size() && !hit; ++i)
        if (FShortCuts[i] == AShortCut && Alive(CommandsLine[i])) hit = dynamic_cast<TuButton*>(CommandsLine[i]);
    for (TuButton* b : PermanentCommandsLine)
        if (!hit && b->RemoteLine().ShortCut == AShortCut) hit = b;
    if (!hit) return false;
    // From released, so that the key always counts as a press.
    hit->SetOFFValue();
    // The change to on is what counts as the press; the line after it releases the button, so the
    // next key starts from the same state.
    hit->SetONValue();
    hit->SetOFFValue();
    return true;
}

void TuContextualMenuPanel::CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) {
    TuPanel::CallBack(Sender, Msg, WParam, LParam);
    if (IsDestroyed() || Msg != MsgControl) return;
    if ((WParam == CallBackID || WParam == idEditCommands) && LParam == 0) {
        // Edits the settings of the current container, not of the object whose commands are shown.
        if (TuControlBase* c = FCurrentContainer ? FCurrentContainer() : nullptr) c->TryEditSettings("", true, false, false, false, false);
    } else if (WParam == idContextualColor && LParam == 1) {
        // The menu may move on to another object before the colour arrives, so the target is fixed
        // here.
        ControlToEditColor = ControlToEdit;
    } else if (WParam == idContextualColor && LParam == 0) {
        // The colour goes to the object shown when the field was grabbed.
        if (Alive(ControlToEditColor) && GlobalColor) {
            // The field's value is read on LParam 0, after 1 has set the target; Alive guards
            // against an object freed in between.
            ControlToEditColor->SetGlobalColor(GlobalColor->EVT->GetColorValue(), 0);
            ControlToEditColor->uFullPaint();
        }
    }
}

void TuContextualMenuPanel::EditCommands(bool AForceReedit) {
    // Renewed on each call, as the current container may have changed since the menu was made.
    SourceCommands = FCurrentContainer ? FCurrentContainer() : nullptr;
    TuControlBase::EditCommands(AForceReedit);
}

void TuContextualMenuPanel::Maximize() {
    // The base goes first because FillCommands sets the height only when the panel is not
    // minimized. ClearCommands drops the target, so it is saved before and put back after.
    TuPanel::Maximize();
    // Built afresh: the controls already there go first.
    TuControlBase* target = ControlToEdit;
    ClearCommands();
    ControlToEdit = target;
    FillCommands();
    Reorganize();
}

TuContextualMenuPanel* ContextualMenuOf(const TMainForm& /*AForm*/) {
    // Only the menu made last is known, so the form is not consulted. A menu marked destroyed but
    // not yet freed counts as absent.
    return TheMenu && !TheMenu->IsDestroyed() ? TheMenu : nullptr;
}

std::unique_ptr<TuPanelIntf> MakeContextualMenu(TMainForm& AForm) {
    if (!AForm.MenuLeft) return nullptr;
    // Must be done before the menu fills, since its titles are captions and need their visual.
    InstallCaptionVisual();
    // The lambda keeps a reference to the form, so the form must outlive the menu. MenuLeft is
    // passed as the owner, and the height of 10 is a start value that FillCommands can replace
    // with the parent's.
    auto* menu = new TuContextualMenuPanel(AForm.MenuLeft, 0, 0, 140, 10, [&AForm]() -> TuControlBase* {
        return AForm.CurrentDesignContainer();
    });
    menu->SetVisible(true);
    return std::make_unique<TuControlPanelIntf>(menu);
}

} // namespace tarvo
