/*
 * Asks the user for a list choice or for one or two whole numbers in a modal window, which the
 * constructor builds from the questions that are not empty. The controls report to CallBack and
 * the keyboard to QueryKeyDown; both can read the controls into QueryResult1 and QueryResult2 and
 * end the dialog as confirmed or cancelled. InstallQueryInputForms hooks the dialog into the
 * command host and the module services, which get the results by reference and a bool for
 * confirmed. The last form of either kind lives on until the next such question or
 * RemoveQueryInputForms.
 */
#include "app/mainform/uQueryInputForm.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "app/mainform/uCaption.h"
#include "controls/base/uControlMessages.h"
#include "controls/panels/uPanel.h"
#include "controls/standard/uButton.h"
#include "controls/standard/uFader.h"
#include "controls/standard/uListbox.h"
#include "controls/visual/uControlBaseVisual.h"
#include "core/base/uPolicies.h"
#include "core/base/uStringsUtils.h"
#include "core/ini/uTranslate.h"
#include "core/model/uColors.h"
#include "core/model/uEVT.h"
#include "core/model/uGlobals.h"
#include "engine/commands/uInternalCommandHost.h"
#include "engine/modules/uModuleServices.h"
#include "platform/ui/uUiApplication.h"
#include "platform/ui/uUiMemo.h"

namespace tarvo {

namespace {

constexpr float InterfaceSpacing = 2;

// A question's label: a translation key ("caption_number_of_channels") is
// shown as its text, any other label as it is.
std::string LabelText(const std::string& ALabel) {
    return TranslationKeyExists(ALabel) ? tarvo::Translate(ALabel) : ALabel;
}

TuControlBaseVisual* EditedVisual() {
    return static_cast<TuControlBaseVisual*>(TarvoSettings.CurrentLocalEditControlVisual);
}

TuFader* IntSlider(TuComponent* AOwner, const std::string& Capt, float L, float T, float W, int32_t Min,
                   int32_t Max, int32_t Value) {
    TuFader* f = TuFader::CreateIntSlider(AOwner, Capt, L, T, "");
    f->SetWidth(W);
    // The range is ordered and clamps the value.
    f->EVT->FMin = float(std::min(Min, Max));
    f->EVT->FMax = float(std::max(Min, Max));
    f->SetValue(float(Value), false);
    f->SetVisible(true);
    return f;
}

// The language file's explanation of a slider's question: its lines ("|" between them).
std::vector<std::string> ExplanationOf(const std::string& ALabel) {
    // The label "Number of Channels" looks for the key "query_explain_number_of_channels".
    std::string key = "query_explain_" + LowerCaseASCII(ALabel);
    std::replace(key.begin(), key.end(), ' ', '_');
    if (!TranslationKeyExists(key)) return {};
    // Starts with one empty line, so that back() is valid for the first character. "a||b" gives
    // three lines, the middle one empty.
    std::vector<std::string> lines(1);
    for (const char c : tarvo::Translate(key))
        if (c == '|')
            lines.emplace_back();
        else
            lines.back() += c;
    return lines;
}

} // namespace

TQueryInputForm::TQueryInputForm(TuComponent* AOwner, const std::string& Capt, const std::string& CaptionList,
                                 const std::string& QueryList, int32_t QueryListDefaultIdx,
                                 const std::string& QuerySt1, int32_t QueryMinValue1, int32_t QueryMaxValue1,
                                 int32_t DefaultIdx1, const std::string& QuerySt2, int32_t QueryMinValue2,
                                 int32_t QueryMaxValue2, int32_t DefaultIdx2)
    : TuForm(AOwner) {
    Form().SetBorderIcons(TBorderIcons(biSystemMenu));
    Form().SetBorderStyle(TFormBorderStyle::ToolWindow);
    Form().SetCaption(Capt);
    Form().SetFormStyle(TFormStyle::StayOnTop);
    if (backPanel) backPanel->SetBackColor(Palette(clg4));
    const TCallBackProc cb = MakeCallBack<&TQueryInputForm::CallBack>(this);
    TuComponent* host = backPanel ? static_cast<TuComponent*>(backPanel) : this;
    const bool touch = TouchPolicy.TouchEnabled.IsOn();
    TuControlBase* last = nullptr;
    if (!QueryList.empty()) {
        DispLabel = new TuCaption(host, CaptionList, 2, 3);
        DispLabel->ShowLed = 0;
        DispLabel->SetWidth(220);
        DispLabel->SetVisible(true);
        LBChoix1 = TuListBox::CreateListBox(host, CaptionList, 2, 21, 220, 300, QueryList);
        LBChoix1->SetVisible(true);
        LBChoix1->setItemIndex(QueryListDefaultIdx);
        LBChoix1->DirectCallBackProc = cb;
        LBChoix1->CallBackID = idQueryList;
        if (touch) LBChoix1->ScrollerWidth = 1.2f;
        last = LBChoix1;
    }
    if (!QuerySt1.empty()) {
        FaderChoix1 = IntSlider(host, LabelText(QuerySt1), 10, 10, 220, QueryMinValue1, QueryMaxValue1, DefaultIdx1);
        last = FaderChoix1;
    }
    // The second slider takes its place and width from the control above it. With neither a list
    // nor a first slider it is left out, and ReadResults leaves QueryResult2 alone.
    if (!QuerySt2.empty() && last) {
        FaderChoix2 =
            IntSlider(host, LabelText(QuerySt2), last->GetLeft(), last->GetTop() + last->GetHeight() + InterfaceSpacing,
                      last->GetWidth(), QueryMinValue2, QueryMaxValue2, DefaultIdx2);
        last = FaderChoix2;
    }
    // The lower edge of what has been placed so far; each explanation line moves it down, and the
    // buttons follow below.
    float below = last ? last->GetTop() + last->GetHeight() : 0;
    // Looks up the label as it was passed in, not its translated text, so the key does not depend
    // on the language.
    for (const std::string& label : {QuerySt1, QuerySt2})
        for (const std::string& line : label.empty() ? std::vector<std::string>{} : ExplanationOf(label)) {
            auto* c = new TuCaption(host, line, 10, below + InterfaceSpacing);
            c->ShowLed = 0;
            c->SetWidth(220);
            c->SetVisible(true);
            Explanations.push_back(c);
            below = c->GetTop() + c->GetHeight();
        }
    const float top = last ? below + 10 : 10;
    btnOk = TuButton::CreateButton(host, "ok", 25, top, false);
    btnCancel = TuButton::CreateButton(host, tarvo::Translate("cmd_cancel"), 25 + 75 + 10, top, false);
    for (TuButton* b : {btnOk, btnCancel}) {
        b->SetWidth(75);
        if (touch) b->SetHeight(20);
        b->SetVisible(true);
        // The question's loop runs inside the posted message that placed the
        // module: a press posted behind it would wait until the question ends.
        b->DirectCallBackProc = cb;
    }
    btnOk->CallBackID = idQueryOk;
    btnCancel->CallBackID = idQueryCancel;
    const float right =
        last ? last->GetLeft() + last->GetWidth() : btnCancel->GetLeft() + btnCancel->GetWidth();
    // Needs the buttons in place, as touch mode changes their height.
    Form().SetClientSize(int32_t(std::nearbyint(right)),
                         int32_t(std::nearbyint(btnOk->GetTop() + btnOk->GetHeight() + 8)));
    Form().PositionKind = TFormPosition::Designed;
    const TPointF c = GetUiCursorPos();
    // Centres the window on the mouse pointer, so the client size has to be set before.
    Form().SetPosition(int32_t(std::nearbyint(c.X - Form().ClientWidth() / 2.0)),
                       int32_t(std::nearbyint(c.Y - Form().ClientHeight() / 2.0)));
    Form().OnKeyDown = [this](TForm*, uint16_t& Key, char32_t& KeyChar, TShiftState Shift) {
        QueryKeyDown(Key, KeyChar, Shift);
    };
    // Fills in the defaults at once, so the results are valid even if the user touches nothing.
    ReadResults();
}

// A first slider goes before the list. The list gives the index of the chosen item, not its text.
void TQueryInputForm::ReadResults() {
    if (FaderChoix1)
        QueryResult1 = int32_t(std::nearbyint(FaderChoix1->EVT->GetValue()));
    else if (LBChoix1)
        QueryResult1 = LBChoix1->getItemIndex();
    if (FaderChoix2) QueryResult2 = int32_t(std::nearbyint(FaderChoix2->EVT->GetValue()));
}

void TQueryInputForm::CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) {
    // WParam carries the CallBackID given in the constructor, LParam the kind of event: 0 from a
    // button ends the dialog, 2 from the list confirms the choice without the ok button.
    if (Msg == MsgControl) {
        if (LParam == 0 && WParam == idQueryOk) Form().SetModalResult(QueryConfirmed);
        if (LParam == 0 && WParam == idQueryCancel) {
            Form().SetModalResult(QueryCancelled);
            Form().Close();
        }
        if (LParam == 2 && WParam == idQueryList) Form().SetModalResult(QueryConfirmed);
        // Runs for any control message, also after a modal result was set, so the caller finds the
        // current values once uShowModal returns.
        ReadResults();
        return;
    }
    TuForm::CallBack(Sender, Msg, WParam, LParam);
}

void TQueryInputForm::QueryKeyDown(uint16_t Key, char32_t KeyChar, TShiftState Shift) {
    TuControlBaseVisual* v = EditedVisual();
    // The last test is needed because a slider that was not created is null, and an edited visual
    // without a control would then match it.
    const bool mine = v && (v->ControlBase == FaderChoix1 || v->ControlBase == FaderChoix2) && v->ControlBase;
    if (Key == vkReturn) {
        // Takes over a number still being typed into the slider; reading the results first would
        // return the old value.
        if (mine) v->ValidateLocalEdit();
        ReadResults();
        Form().SetModalResult(QueryConfirmed);
    } else if (Key == vkEscape) {
        // Drops the typed number instead of taking it over.
        if (mine) v->HideEdit();
        Form().SetModalResult(QueryCancelled);
    } else {
        KeyDown(Key, KeyChar, Shift);
    }
}

// ---- The two callers --------------------------------------------------------------------

namespace {

// Holds the form after its dialog has ended. List and module questions have a holder each, so that
// opening one does not destroy the form of the other.
std::unique_ptr<TQueryInputForm>& LastListQuery() {
    static std::unique_ptr<TQueryInputForm> f;
    return f;
}
std::unique_ptr<TQueryInputForm>& LastModuleQuery() {
    static std::unique_ptr<TQueryInputForm> f;
    return f;
}

} // namespace

void InstallQueryInputForms() {
    InternalCommandHost().InputQueryList = [](const std::string& Caption, const std::string& Label,
                                              const std::vector<std::string>& Items, int32_t& Index) {
        auto& f = LastListQuery();
        // Destroys the previous form before the new one is built; the assignment alone would do it
        // afterwards, with both alive for a moment.
        f.reset();
        // The empty slider labels leave the list alone in the window, so QueryResult1 is the
        // item's index. The choice starts at item 0, whatever Index holds on entry.
        f = std::make_unique<TQueryInputForm>(nullptr, Caption, Label, JoinCommaText(Items, false), 0, "", 0,
                                              0, 0, "", 0, 0, 0);
        const bool ok = f->uShowModal() == QueryConfirmed;
        // Written after a cancel too, so the caller has to go by the returned bool.
        Index = f->QueryResult1;
        return ok;
    };
    ModuleServices().RunCreationQuery = [](const TModuleQuery& Q, int32_t& R1, int32_t& R2) {
        auto& f = LastModuleQuery();
        f.reset();
        f = std::make_unique<TQueryInputForm>(nullptr, Q.Caption, Q.ListCaption, Q.ListValues,
                                              Q.ListDefaultIdx, Q.Label1, Q.Min1, Q.Max1, Q.Default1,
                                              Q.Label2, Q.Min2, Q.Max2, Q.Default2);
        const bool ok = f->uShowModal() == QueryConfirmed;
        R1 = f->QueryResult1;
        R2 = f->QueryResult2;
        return ok;
    };
}

// Unhooks both questions first, so that no new form can be opened this way, then frees the kept
// ones. Without the resets they would live until static objects are destroyed at program exit.
void RemoveQueryInputForms() {
    InternalCommandHost().InputQueryList = nullptr;
    ModuleServices().RunCreationQuery = nullptr;
    LastListQuery().reset();
    LastModuleQuery().reset();
}

} // namespace tarvo
