// TuHintManager: the drag hint's panel, its text and its placement.
#include "controls/visual/uHintManager.h"

#include <algorithm>

#include "controls/base/uControlMessages.h"
#include "controls/visual/uControlBaseVisual.h"
#include "controls/visual/uControlUnitRoutines.h"
#include "controls/visual/uVisualServices.h"
#include "core/base/uPolicies.h"
#include "core/base/uStringsUtils.h"
#include "core/ini/uTranslate.h"
#include "core/log/uTrace.h"
#include "core/model/uColors.h"

namespace tarvo {

namespace {

TuHintManager* gHintPanel = nullptr;
std::string gHintText;
TuControlBaseVisual* gHintSource = nullptr;

bool Alive(const TuControlBaseVisual* V) {
    return V && V->IsAlive() && V->ControlBase && IsLive(V->ControlBase);
}

} // namespace

TuHintManager* DragHintPanel() {
    return gHintPanel;
}

void SetDragHintPanel(TuHintManager* APanel) {
    gHintPanel = APanel;
    // The controls reach the hint through their services while it exists.
    if (APanel) {
        // Text set through this service has no source visual, so ShowDragHint falls back on the
        // main back panel to find the form.
        VisualServices().SetDragHint = [](const std::string& T) { SetDragHintText(nullptr, T, false); };
        ControlServices().ShowDragHint = [](TuControlBase* C, const std::string& T) {
            SetDragHintText(VisualOf(C), T, false);
            ShowDragHint(C);
        };
    } else {
        // The hooks go before the text and source, so controls that test them stop reaching for a
        // hint without a panel.
        VisualServices().SetDragHint = nullptr;
        ControlServices().ShowDragHint = nullptr;
        gHintText.clear();
        gHintSource = nullptr;
    }
}

TuHintManager::TuHintManager(TuComponent* AOwner, float L, float T, float W, float H)
    : TuPanel(AOwner, L, T, W, H) {
    SetCanShow(false);
    SetShowHeader(false);
    IgnoredInReorganization = LongBoolTrue;
    WordWrapCaption = LongBoolTrue;
    CaptionHAlignment = 1;
    CaptionVAlignment = 0;
    SetBackColor(Palette(clHintsBack));
    SetCaptionFontColor(Palette(clHintsFont));
    SetRoundSize(2);
    SetEnabled(false);
    CaptionFontSizeFactor = 0.7f;
    TraceLog("draghint panel created", false);
    Handlers().OnMouseEnter = [this](TuControlBase* Sender) { doOnMouseEnter(Sender); };
}

void TuHintManager::doOnMouseEnter(TuComponent*) {
    SetCanShow(false);
}

std::string WrapHintText(const std::string& AText, size_t AWidth, bool AKeepQuotes) {
    std::string out;
    // AWidth must be at least 1, because it divides here. The extra room is for the feeds inserted
    // after hyphens; those that replace a blank add no length.
    out.reserve(AText.size() + AText.size() / AWidth);
    size_t lineStart = 0;               // in out
    size_t breakAt = std::string::npos; // the last place a line may break, in out
    char quote = 0;
    for (char ch : AText) {
        out.push_back(ch);
        // A feed already in the text starts the count over, but an open quote stays open across
        // it.
        if (ch == '\n') {
            lineStart = out.size();
            breakAt = std::string::npos;
            continue;
        }
        // Only the mark that opened the quote closes it, so an apostrophe inside double quotes
        // changes nothing. While a quote is open no break place is recorded.
        if (quote) {
            if (ch == quote) quote = 0;
        } else if (AKeepQuotes && (ch == '"' || ch == '\'')) {
            quote = ch;
        } else if (ch == ' ' || ch == '\t' || ch == '-') {
            breakAt = out.size() - 1;
        }
        // With AWidth 5, "abc def" passes the limit at "e" and the blank becomes the feed, giving
        // "abc" and "def". "abc-def" breaks after the hyphen, and the new line starts two places
        // on, past the hyphen and the feed.
        if (out.size() - lineStart > AWidth && breakAt != std::string::npos && breakAt >= lineStart) {
            // A blank or tab becomes the line feed; a hyphen stays on its line.
            if (out[breakAt] == '-') {
                out.insert(breakAt + 1, 1, '\n');
                lineStart = breakAt + 2;
            } else {
                out[breakAt] = '\n';
                lineStart = breakAt + 1;
            }
            // The break used was the last one recorded, so the rest of the line holds no other and
            // nothing is lost by clearing it.
            breakAt = std::string::npos;
        }
    }
    return out;
}

void SetDragHintText(TuControlBaseVisual* ASource, const std::string& AText, bool ATranslate) {
    std::string t = (!AText.empty() && ATranslate) ? Translate(AText) : AText;
    // Markers become feeds before the wrapping, so each one restarts the line count and is not
    // counted as text.
    gHintText = WrapHintText(LineBreakMarkersToLF(t));
    gHintSource = ASource;
}

std::string DragHintText() {
    return gHintText;
}

void ShowDragHint(TuControlBase* AControl) {
    TuHintManager* h = gHintPanel;
    if (!h || !IsLive(h) || AControl == h) return;
    // An empty text hides a hint that is still up from an earlier call, and so does the policy
    // switch.
    if (gHintText.empty() || ExpertPolicy.DisableHint.IsOn()) {
        if (h->GetCanShow()) h->SetCanShow(false);
        return;
    }
    try {
        const TVisualServices& s = VisualServices();
        TuControlBase* mainBack = s.BackPanelOf ? s.BackPanelOf(nullptr) : nullptr;
        // The source may have gone since the text was set. The main back panel's visual then
        // stands in, so that a form can still be found.
        if (!Alive(gHintSource)) gHintSource = mainBack ? VisualOf(mainBack) : nullptr;
        TForm* form = gHintSource ? gHintSource->GetTopParentForm() : nullptr;
        TuControlBase* back = s.BackPanelOf ? s.BackPanelOf(form) : nullptr;
        // The hint moves to the back panel of the source's own form, which lets it appear over a
        // floating window as well.
        if (back && h->Parent() != back) h->SetParent(back);
        h->SetCaption(gHintText);
        const TPointF p = s.MouseInForm ? s.MouseInForm(form) : TPointF{};
        // The mouse place is in pixels and the hint's bounds are in unzoomed units, hence the
        // division by Z. A missing or non-positive zoom counts as 1.
        const float Z = mainBack && mainBack->FZoomScale > 0 ? mainBack->FZoomScale : 1;
        // The width of the last showing decides the side; the new size follows.
        float left = (p.X + 40) / Z;
        // With Z 2, the mouse at 800 and a hint 100 wide, left is 420. In a main panel 500 wide
        // that would end at 520, so left becomes 380 - 100 = 280.
        if (mainBack && left + h->FWidth > mainBack->FWidth) left = (p.X - 40) / Z - h->FWidth;
        h->SetLeft(left);
        h->SetTop((p.Y - 40) / Z);
        if (const auto& keep = ControlServices().KeepControlInParent) keep(h);
        if (!h->GetCanShow()) h->SetCanShow(true);
        const TSizeF client = s.MainClientSize ? s.MainClientSize() : TSizeF{1e9f, 1e9f};
        // The hint takes at most half the client area each way, and a caption height under 4 gives
        // 0 and not a negative height.
        h->SetHeight(std::max(0.0f, std::min(client.Height / 2, h->GetCaptionHeight() - 4)));
        h->SetWidth(std::min(client.Width / 2, h->CaptionLeftPosition + h->GetCaptionWidth()));
        PostToControl(*h, qtMain, idBringToFront, 0, 500);
    } catch (...) {
        // The hint may then stay where it was.
    }
}

} // namespace tarvo
