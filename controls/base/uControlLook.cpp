// TuControlBase: caption and the look of the control's rectangle. Every
// setter keeps the value in the model and passes it to the visual when one
// exists; a visual created later takes the stored values.
#include "controls/base/uControlBase.h"
#include "core/ini/uTranslate.h"
#include "core/services/uMessages.h"

namespace tarvo {

namespace {

// Strips bytes up to 32 from both ends, so a tab or line break goes as well as a space. The cast
// keeps bytes above 127, as in UTF-8 text, from counting as negative and being cut. Blank input
// gives an empty string.
std::string TrimControlChars(const std::string& s) {
    size_t b = 0, e = s.size();
    while (b < e && static_cast<unsigned char>(s[b]) <= 32)
        ++b;
    while (e > b && static_cast<unsigned char>(s[e - 1]) <= 32)
        --e;
    return s.substr(b, e - b);
}

} // namespace

void TuControlBase::SetCaption(const std::string& C) {
    if (C == FCaption) {
        NeedCalcSizes = true;
        return;
    }
    FCaption = TrimControlChars(C);
    // Tested after trimming, so leading blanks do not hide the '#' that requests a translation.
    if (!FCaption.empty() && FCaption[0] == '#') FCaption = TranslateText(FCaption);
    NeedUpdate = LongBoolTrue;
    uFullPaint();
    TuControlBase* m = GetModuleParent();
    const TControlServices& svc = ControlServices();
    // The service is an optional callback, so it is tested before the call.
    const bool isMainSettings = svc.IsMainSettingsPanel && svc.IsMainSettingsPanel(this);
    // The module receives the trimmed and translated caption, and only while both sides are alive.
    if (!IsDestroyed() && IsLive(m) && !isMainSettings) m->ModuleControlCaptionChanged(this, FCaption);
    NeedCalcSizes = true;
}

std::string TuControlBase::GetCaptionOriginal() const {
    if (!FCaptionOriginal.empty()) return FCaptionOriginal;
    if (!FCaption.empty()) return FCaption;
    return GetCaption();
}

// Packs the flags into bits: bold with underline gives 1 + 4 = 5.
uint32_t TuControlBase::GetCaptionFontStyle() const {
    return (CaptionFontBold ? 1u : 0u) | (CaptionFontItalic ? 2u : 0u) | (CaptionFontUnderline ? 4u : 0u);
}

void TuControlBase::SetBackColor(TAlphaColor C) {
    if (TuControlVisualIntf* v = ControlVisual()) v->SetFillColor(C);
    FBackColor = C;
}

void TuControlBase::SetBorderColor(TAlphaColor C) {
    if (TuControlVisualIntf* v = ControlVisual()) v->SetStrokeColor(C);
    FBorderColor = C;
}

void TuControlBase::SetBorderWidth(float B) {
    if (TuControlVisualIntf* v = ControlVisual()) v->SetStrokeThickness(B);
    FBorderWidth = B;
    // The doubled width is stored separately and has to change with FBorderWidth.
    BorderWidthx2 = 2 * B;
}

void TuControlBase::SetRoundSize(float R) {
    if (TuControlVisualIntf* v = ControlVisual()) v->SetCornerRadius(R);
    FRoundSize = R;
}

void TuControlBase::SetOpacity(float x) {
    if (TuControlVisualIntf* v = ControlVisual()) v->SetOpacity(x);
    FOpacity = x;
    NeedFullRepaint = LongBoolTrue;
}

void TuControlBase::SetClipChildren(bool V) {
    if (V == (FClipChildren != 0)) return;
    FClipChildren = ToLongBool(V);
    if (TuControlVisualIntf* v = ControlVisual()) v->SetClipChildren(V);
    uFullPaint();
    uPaintParent();
}

void TuControlBase::SetPadding(float x) {
    if (TuControlVisualIntf* v = ControlVisual()) v->SetPadding(x);
    FPadding = x;
}

void TuControlBase::SetBlurSoftness(float x) {
    if (x == FBlurSoftness) return;
    // Stored before the visual is told, because UpdateBlur is not passed the value.
    FBlurSoftness = x;
    if (TuControlVisualIntf* v = ControlVisual()) v->UpdateBlur();
}

// C does not become the background, which is taken from the palette. It is kept as globalColor and
// gives the highlight colour.
void TuControlBase::SetQuickColor(TAlphaColor C) {
    SetBackColor(Palette(clg2));
    globalColor = C;
    HilitedColor = AdjustColorLightSat(C, 1.3f, 1.0f, 0.0f);
    EditSettingsCallBackProc();
    uFullPaint();
}

void TuControlBase::SetGlobalColor(TAlphaColor C, int32_t RecursiveIndex) {
    SetQuickColor(C);
    // Must follow SetQuickColor, which resets the background to the palette. With a live parent,
    // the parent's colour shifted by RecursiveIndex then replaces it.
    if (TuControlBase* p = LiveParent())
        SetBackColor(AddRecursiveColorIncrement(p->GetBackColor(), RecursiveIndex));
}

// Does nothing while the control is hidden. Arepaint matters only when the policy disables
// highlighting; otherwise the repaint always happens, and idHiliteEnd is posted back to the
// control through the graphic queue.
void TuControlBase::Hilite(bool Arepaint) {
    if (!GetVisible()) return;
    if (ExpertPolicy.DisableRemoteHilite.IsOn()) {
        if (Arepaint) uFullPaint();
        return;
    }
    Hilited = LongBoolTrue;
    uFullPaint();
    NeedUpdate = LongBoolTrue;
    if (TuMessagesHandler* h = MessagesHandler(qtGraphic))
        h->uPostMessage(this, this, MakeCallBack<&TuComponent::CallBack>(static_cast<TuComponent*>(this)),
                        MsgControl, idHiliteEnd, 0, 100);
}

} // namespace tarvo
