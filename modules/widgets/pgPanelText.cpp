// The text panel module and its panel.
#include "modules/widgets/pgPanelText.h"

#include "controls/standard/uFader.h"
#include "controls/standard/uSwitch.h"
#include "controls/visual/uPanelVisual.h"
#include "core/base/uStringsUtils.h"
#include "core/ini/uMemIniFile.h"
#include "core/model/uColors.h"
#include "core/model/uEVT.h"
#include "core/model/uGlobals.h"
#include "engine/commands/uInternalVars.h"
#include "engine/modules/uModuleEditGuard.h"
#include "modules/controls/pgControlInlets.h"
#include "modules/widgets/pgWidgetThreads.h"
#include "platform/ui/uUiMemo.h"

namespace tarvo {

namespace {

// These tags are handed to the inlets in CreateControls and come back as WParam in CallBack. They
// share its switch with idTextEditorLine and idTextOverlay, so a new tag must differ from those
// too.
enum : intptr_t { tagCommaText = 1, tagColor = 3, tagFontColor = 4 };

// The text panel's view: the panel painting (which draws the comment text),
// deaf to the mouse while the module's "overlay" is on.
class TuTextPanelVisual : public TuPanelVisual {
  public:
    explicit TuTextPanelVisual(TuPanelText& APanel) : TuPanelVisual(APanel), P(&APanel) {
        // The overlay state is read once, when the view is built. A later change needs a new view,
        // which the idTextOverlay case gets by hiding and showing the panel.
        SetHitTest(APanel.TakesMouse());
    }
    // The in-place editor over the panel edits its text, not a caption.
    void EditCaption() override {
        if (IsDestroyed()) return;
        mouseEditdown = true;
        CreateEdit();
        TMemo* m = LocalEditor();
        // CreateEdit may leave no editor behind, and then there is nothing to fill.
        if (!m) return;
        // The lambda captures the panel and not this view, and checks that the panel is still
        // live, because the edited text is delivered at some later moment.
        TuPanelText* panel = P;
        ControlBase->Handlers().SetTextProc = [panel](const std::string& S) {
            if (IsLive(panel)) panel->SetCaption(S);
        };
        m->SetText(P->GetCommentText());
        m->SelectAll();
    }

  private:
    TuPanelText* P;
};

} // namespace

// ---- The panel ----

TuPanelText::TuPanelText(TuComponent* AOwner, float L, float T, float W, float H)
    : TuModulePanel(AOwner, L, T, W, H) {
    SetToolBarSet(TToolBarSet{});
    FClipChildren = LongBoolTrue;
}

void TuPanelText::SetCaption(const std::string& C) {
    SetCommentText(C);
    uFullPaint();
}

bool TuPanelText::TakesMouse() const {
    // A panel without a text module, or with a module whose "overlay" switch is not there, counts
    // as not overlaid and takes the mouse.
    const auto* m = dynamic_cast<const TpgPanel_Text*>(Module());
    return !m || !m->Overlay || !m->Overlay->IsOn();
}

void TuPanelText::TestAndCreateCtrl() {
    // An existing view is kept, so repeated calls make only one.
    if (!ControlVisual() && GetVisualFactory()) AdoptControlVisual(new TuTextPanelVisual(*this));
}

void TuPanelText::SetQuickColor(TAlphaColor Col) {
    // The chosen colour only reaches the background, darkened; the text gets the light palette
    // colour whatever was picked.
    CommentTextFontColor = Palette(clFontLight);
    SetBackColor(DarkColor(Col));
    uFullPaint();
}

bool TuPanelText::CanShowCommentText() const {
    // Shown also with "disable tips": the text is the panel's content.
    return !FMinimized;
}

void TuPanelText::CreateSettings() {
    TuModulePanel::CreateSettings();
    const int32_t t = AddSettingsTab("tab_design");
    AddLineCaption(t, "text font", 0);
    AddLineFloat(t, &CommentTextFontSize, "text font size", 0, "pix", 1, 200, 11, "%.0f");
    AddLineColor(t, &CommentTextFontColor, "text font color");
    AddLineFloat(t, &CommentTextLeftMargin, "text left margin", 1, "pix", 1, 200, 0, "%.0f");
    AddLineComboBox(t, &CommentFontIndex, "font", TarvoFontListCommaText());
    // The callback belongs to the line added last, so this call must directly follow the "font"
    // combo box.
    SetLastSettingCallback(this, MakeCallBack<&TuComponent::CallBack>(static_cast<TuComponent*>(this)),
                           idUpdateCommentFont);
    // LastSetting() also means the line just added. The font's list index is kept out of the saved
    // data, while the hidden "font name" line below carries the font by name.
    LastSetting().DontSave = LongBoolTrue;
    AddLineString(t, &CommentFontName, "font name");
    LastSetting().Invisible = LongBoolTrue;
    AddLineLongBool(t, &CommentFontBold, "font bold");
    AddLineLongBool(t, &CommentFontItalic, "font italic");
    AddLineLongBool(t, &CommentFontUnderline, "font underline");
}

// ---- The module ----

TuPanelText* TpgPanel_Text::TextPanel() const {
    // Gives null before CreateControls has set panCtrl, or when the panel is of another type;
    // callers test for it.
    return dynamic_cast<TuPanelText*>(panCtrl);
}

void TpgPanel_Text::CreateControls() {
    DontNeedProcess = true;
    HasSaveInPresetOptions = SavedInPreset = 0;
    FModuleBackColor = Palette(clInterfaceDesignModuleColor);
    CreateControlLocation();
    commaText = AddTextInlet(*this, "comma text", "Text", true, tagCommaText, TInletReport::Posted);
    SetTerm(commaText, true, true, true);
    commaText->SavedName = "text";
    // The inlet need not save its text, since SaveData writes the panel's text under "TXT" and
    // LoadData fills the inlet from there.
    commaText->DontNeedSave = LongBoolTrue;
    stringOut = AddTextInlet(*this, "string out", "", true, 2, TInletReport::None);
    SetTerm(stringOut, false, true, true);
    BackgroundColor = AddColorInlet(*this, "color", tagColor);
    FontColor = AddColorInlet(*this, "font color", tagFontColor);
    FontColor->SetColorValue(0xFFFFFFFF, -1);
    CreateEndListControls(false, true);
    Overlay = AddLedSetting(*this, "overlay", true, idTextOverlay, TInletReport::Posted);

    TuModuleOwner* owner = Patch();
    // Without a patch to propose a free place, the panel goes to 2, 2.
    const float L = owner ? owner->GetControlPanelBestXPos() : 2.0f;
    const float T = owner ? owner->GetControlPanelBestYPos() : 2.0f;
    auto* p = new TuPanelText(this, L, T, 160, 14);
    p->SetHeight(34);
    p->FModuleParent = this;
    // Until this is set TextPanel() gives null and CallBack passes its messages to the base class,
    // so it comes before the text is set and the panel is shown.
    panCtrl = p;
    p->SetCommentText("Text");
    p->CommentTextFontSize = 11;
    p->CanRecord = 0;
    p->SetShowCaption(false);
    p->SetShowHeader(false);
    p->CanHaveHeader = 0;
    p->HasCaptionSettings = 0;
    p->CanEditCaption = 0;
    p->SetVisible(true);
    // Gives "string out" its first value; both text inlets must exist by now.
    UpdateStringOut();
}

// Clears the members that point to the control being forgotten. The null tests in UpdateStringOut,
// ApplyColors and TakesMouse rely on this to avoid a dangling pointer.
void TpgPanel_Text::ForgetControl(const TuFader* AControl) {
    TuModuleWithCtrl::ForgetControl(AControl);
    for (TuFader** f : {&stringOut, &commaText, &BackgroundColor, &FontColor})
        if (*f == AControl) *f = nullptr;
    if (Overlay == AControl) Overlay = nullptr;
}

void TpgPanel_Text::UpdateStringOut() {
    if (!commaText || !stringOut) return;
    // One guard spans the reading of "comma text" and the writing of "string out".
    TModuleEditGuard g(this);
    const std::vector<std::string> items = SplitCommaText(commaText->EVT->GetText(), true);
    std::string joined;
    // The break goes before each item but the first: items a, b and c give "a\nb\nc" with no break
    // at the end, and no items give an empty string.
    for (size_t i = 0; i < items.size(); ++i)
        joined += (i ? "\n" : "") + items[i];
    // Set as it is: a typed text would have its line breaks turned into blanks.
    stringOut->EVT->SetText(joined);
    // The text went straight into the EVT and not through the fader, so the update flag is set by
    // hand.
    stringOut->NeedUpdate = LongBoolTrue;
}

// Carries the colours from the inlets to the panel; EditSettingsCallBackProcModule goes the other
// way. The guard ends before the repaint is asked for.
void TpgPanel_Text::ApplyColors() {
    TuPanelText* p = TextPanel();
    if (!p || !BackgroundColor || !FontColor) return;
    {
        TModuleEditGuard g(this);
        p->CommentTextFontColor = FontColor->EVT->GetColorValue();
        p->SetBackColor(BackgroundColor->EVT->GetColorValue());
    }
    p->uFullPaint();
}

void TpgPanel_Text::CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) {
    TuPanelText* p = TextPanel();
    // The tags below count only with an LParam of 0; everything else, and any message while there
    // is no panel, belongs to the base class.
    if (IsDestroyed() || !p || LParam != 0) {
        TuModule::CallBack(Sender, Msg, WParam, LParam);
        return;
    }
    switch (WParam) {
    case tagCommaText: {
        std::string text;
        {
            // The guard covers just the copying of the text; expanding and showing it work on the
            // local copy.
            TModuleEditGuard g(this);
            text = commaText->EVT->GetText();
        }
        // The panel shows the expanded text, while UpdateStringOut splits the inlet's own,
        // unexpanded text.
        NonTranslatedText = ExpandVariableToken(text);
        p->SetCommentText(NonTranslatedText);
        UpdateStringOut();
        p->uFullPaint();
        break;
    }
    case tagColor:
    // True means the message was passed on and will arrive here again on the main thread, where
    // the colours are then applied.
    case tagFontColor:
        // Colours are drawn by the main thread: a wire's change goes there.
        if (HandOverToMainThread(this, Msg, WParam)) return;
        ApplyColors();
        break;
    case idTextEditorLine:
        // The settings line edits the panel's text in place, so here the text travels from the
        // panel to the inlet, the reverse of tagCommaText.
        commaText->SetTextValue(p->GetCommentText());
        UpdateStringOut();
        // The settings line was given the field itself, so the setter is run with the same text to
        // let it do its work.
        p->SetCommentText(p->GetCommentText());
        p->uFullPaint();
        break;
    case idTextOverlay: {
        const bool on = Overlay && Overlay->IsOn();
        // The view is made again and takes the new overlay state.
        if (p->GetVisible()) {
            p->SetVisible(false);
            p->SetVisible(true);
        }
        TransparentBackground = ToLongBool(on);
        IsOnTop = on ? 1 : 0;
        break;
    }
    default:
        TuModule::CallBack(Sender, Msg, WParam, LParam);
        break;
    }
}

void TpgPanel_Text::SaveData(TuMemIniFile& AIniFile, const std::string& nam) {
    TuModuleWithCtrl::SaveData(AIniFile, nam);
    if (TuPanelText* p = TextPanel()) AIniFile.WriteString(nam, "TXT", p->GetCommentText());
}

void TpgPanel_Text::LoadData(TuMemIniFile& AIniFile, const std::string& nam) {
    TuModuleWithCtrl::LoadData(AIniFile, nam);
    TuPanelText* p = TextPanel();
    if (!p) return;
    // Data without a "TXT" entry leaves the panel with an empty text.
    p->SetCommentText(AIniFile.ReadString(nam, "TXT", ""));
    // The panel's text is the loaded one, so the inlet is filled from it and "string out" is then
    // rebuilt from the inlet; the order matters.
    commaText->SetTextValue(p->GetCommentText());
    UpdateStringOut();
    // The panel's background, not the inlet's own value, decides the colour after loading.
    BackgroundColor->SetColorValue(p->GetBackColor(), -1);
}

void TpgPanel_Text::CreateSettings() {
    TuModuleWithCtrl::CreateSettings();
    TuPanelText* p = TextPanel();
    if (!p) return;
    const int32_t t = AddSettingsTab("tab_properties");
    AddLineCaption(t, "text value", 0);
    // The editor works directly on the panel's FCommentText; its callback then reaches CallBack as
    // idTextEditorLine, which brings the inlets up to date.
    AddLineCommaText(t, &p->FCommentText, "text editor", 2 * 160, false);
    SetLastSettingCallback(this, MakeCallBack<&TuComponent::CallBack>(static_cast<TuComponent*>(this)),
                           idTextEditorLine);
}

void TpgPanel_Text::EditSettingsCallBackProcModule() {
    TuModuleWithCtrl::EditSettingsCallBackProcModule();
    TuPanelText* p = TextPanel();
    if (!p) return;
    // The settings may have changed the panel's colours, so the inlets take them over and a later
    // ApplyColors does not bring back old ones.
    BackgroundColor->SetColorValue(p->GetBackColor(), -1);
    FontColor->SetColorValue(p->CommentTextFontColor, -1);
}

} // namespace tarvo
