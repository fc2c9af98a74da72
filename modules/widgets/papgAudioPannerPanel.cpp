/*
 * Runs a panel with two sets of objects: the sources inherited from TuDrawXYZPanel and a second
 * list of speakers, around which zones are painted. A speaker's Position is the reference: the
 * panel derives the size and screen place from it, and a drag turns the screen place back into
 * Position. Resets, resizes and drags are posted to the module with NotifyModule, and the shares
 * come back through the atomic SpeakerCoeffs, which the painting reads. Settings and commands
 * return as numeric ids in CallBack. The speaker count must be set before LoadData, which fills
 * the speakers that exist.
 */
#include "modules/widgets/papgAudioPannerPanel.h"

#include <algorithm>
#include <cmath>

#include "controls/base/uControlMessages.h"
#include "controls/base/uControlServices.h"
#include "core/base/uMaths.h"
#include "core/ini/uMemIniFile.h"
#include "core/model/uColors.h"
#include "modules/panels/papgDrawMultiTouchPanelVisual.h"

namespace tarvo {

namespace {
// These ids arrive as WParam with LParam 0. idSpeakerGain is handled by the speaker itself, the
// others by the panel. The hexadecimal one is 720656 in decimal, so it belongs to the same run and
// a new id must not take that value.
enum : intptr_t {
    idSpeakerGain = 720642,
    idResetSpeakers = 720645,
    idRandomizeSpeakers = 720646,
    idRepaint = 720648,
    idAskRecalc = 720649,
    idLockUnlock = 720650,
    idShowSpeakersCaption = 0xAFF10,
    idSpeakersSize = 720657,
    idSpeakersFontFactor = 720658,
    idSpeakersColor = 720659,
};

// Shown half of the panner panel: the XY panel, then the zones.
class TuPannerPanelVisual : public TuMultiTouchPanelVisual {
  public:
    explicit TuPannerPanelVisual(TuAudioPannerPanel& APanel) : TuMultiTouchPanelVisual(APanel), S(&APanel) {}
    void PaintToCanvas(TCanvas& Canvas) override {
        // The base paints first, so the zones lie over its drawing.
        TuMultiTouchPanelVisual::PaintToCanvas(Canvas);
        TuAudioPannerPanel& p = *S;
        const int32_t n = p.GetNumSpeakers();
        if (n == 0 || p.GetMinimized()) return;
        // Outline thickness for a full share: a 400 by 400 panel with ObjectsSize 0.12 gives 800 *
        // 0.12 / 8 = 12 pixels.
        const float L = (p.GetHeight() + p.GetWidth()) * p.ObjectsSize / 8;
        // Read once before the loop, so that one paint uses the same rule for every zone even if
        // the flag changes meanwhile.
        const bool distance = p.DistanceMode.load(std::memory_order_relaxed);
        for (int32_t i = 0; i < n; ++i) {
            const TuSpeakerShape* s = p.Speakers[size_t(i)];
            if (!s->GetEnabled()) continue;
            const float c = p.SpeakerCoeff(i);
            // In distance mode the strength is turned round: a coefficient of 0.2 draws as 0.8.
            const float w = distance ? 1 - c : c;
            const TAlphaColor col = p.SpeakersMultiColor ? GetCycledColor(i) : p.SpeakersColor;
            // The zones shrink as speakers are added, to limit overlap: the radius is 1.5 speaker
            // widths for one speaker, one width for four (3 / (1 + 2)) and a third of a width for
            // 64.
            const float R = s->GetWidth() * 3 / (1 + std::sqrt(float(n)));
            const float x = p.GetBorderWidth() + s->GetCenterPosXpc() * p.GetWorkingWidth();
            const float y = p.GetRealCaptionHeight() + s->GetCenterPosYpc() * p.GetWorkingHeight();
            const TRectF r(std::round(x - R), std::round(y - R), std::round(x + R), std::round(y + R));
            if (p.DrawModeFill) {
                Canvas.Fill.Kind = TBrushKind::Solid;
                Canvas.Fill.Color = col;
                // Filled zones show the share by opacity. With SpeakersOpacity 0.1 a full share
                // gives 0.3 of the current opacity; the clamp is needed because a setting of 1
                // would give 3.
                Canvas.FillEllipse(r, std::clamp(3 * w * p.SpeakersOpacity * p.FCurrentOpacity, 0.f, 1.f));
            } else {
                Canvas.Stroke.Kind = TBrushKind::Solid;
                Canvas.Stroke.Color = col;
                // Outlined zones show the share by thickness and keep one opacity. The minimum of
                // one pixel leaves a speaker with no signal visible.
                Canvas.Stroke.Thickness = std::max(1.0f, L * w);
                Canvas.DrawEllipse(r, std::clamp(3 * p.SpeakersOpacity * p.FCurrentOpacity, 0.f, 1.f));
            }
        }
    }

  private:
    TuAudioPannerPanel* S;
};
} // namespace

// ---- the speaker ----

TuSpeakerShape::TuSpeakerShape(TuAudioPannerPanel* AOwner, float L, float T, float W, float H)
    : TuShapeDrawXYZPanel(AOwner, L, T, W, H), Owner(AOwner) {
    SourceCommands = AOwner;
    HasFloatingSettings = FloatingPanelX = FloatingPanelY = 0;
    hasMouseOverSetting = CanBeAlsoVisibleInIB = CanAnimate = CanEditDesign = CanRecord = 0;
    // The base constructor cleared HasEditEnabledSettings. A speaker sets it again because its
    // enabled state counts here: it decides whether the zone is painted, and it is saved with the
    // panel.
    HasEditEnabledSettings = DisableSettingIsVisible = CanEditSettings = ReportEnabledOpacity = LongBoolTrue;
    IgnoredInPhysicalEngine = HideSelectorGrip = dontDrawSelected = TransparentBackground = LongBoolTrue;
    // Replaces the 0.7 given by the base constructor, which has already run.
    CaptionFontSizeFactor = 0.8f;
    SetShowBorder(false);
    SetShapeType(TShapeType(1));
    FCanShow = LongBoolTrue;
    SetVisible(true);
}

// Works from the screen towards Position, the reverse of SetRealOneSpeakerPosition. The centre is
// read before the resize and put back after it, so the speaker stays centred where it was dropped.
// positionChanged then updates the two coordinates that the current view shows and leaves the
// third as it was.
void TuSpeakerShape::RetrieveSpeakersPosition() {
    const float w = Owner->ObjectsSize * Owner->GetWidth();
    const float cx = GetCenterPosXpc(), cy = GetCenterPosYpc();
    SetWidth(w);
    SetHeight(w);
    SetCenterPosXYpc(cx, cy);
    positionChanged();
}

void TuSpeakerShape::GainChanged() {
    // Exactly 0 dB skips the exponential, so the factor is exactly 1. The constant is ln(10) / 20:
    // at -20 dB the exponent is -2.3026 and the factor 0.1. At -84 dB and below the speaker is
    // silent, not merely faint.
    if (GaindB == 0)
        GainFactor = 1;
    else if (GaindB > -84)
        GainFactor = std::exp(0.115129254758358f * GaindB);
    else
        GainFactor = 0;
    // The factor is stored before the message is posted, so the recomputation finds the new value.
    Owner->NotifyModule(idPannerRecalc, 0);
}

void TuSpeakerShape::CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) {
    // Not the XY object's callback: a speaker is no source, so its moves must
    // not reach the module as the move of the source with its number.
    TuShapePanel::CallBack(Sender, Msg, WParam, LParam);
    // The base call may leave the object marked as destroyed, and nothing below may run then.
    if (IsDestroyed()) return;
    // Refreshes size and position without telling the module, unlike the mouse branch below.
    if (LParam == 10) {
        RetrieveSpeakersPosition();
        return;
    }
    if (LParam == 0 && WParam == idSpeakerGain) {
        GainChanged();
        return;
    }
    // A press or release goes through the same path as a move, so the size and Position agree with
    // the screen at both ends of a drag. The value -1 names no single object.
    if (LParam == ncMouseDown || LParam == ncMouseUp || LParam == ncMoved) {
        RetrieveSpeakersPosition();
        Owner->NotifyModule(idXYObjectsChanged, -1);
    }
}

// Starts from TuShapePanel and passes over the settings of TuShapeDrawXYZPanel, so the caption
// line is added here again.
void TuSpeakerShape::CreateSettings() {
    TuShapePanel::CreateSettings();
    const int32_t t = AddSettingsTab("tab_properties");
    AddLineCaption(t, "global", 0);
    AddLineString(t, &FCaption, "caption");
    AddLineFloat(t, &AreaFactor, "area factor", 0, "", 0.1f, 10, 1, "%.4f");
    // The callback belongs to the line added just before it. The area factor needs no conversion,
    // so its change goes straight to the panel, which asks for new gains; the gain below goes to
    // the speaker first, because GainFactor must follow GaindB.
    SetLastSettingCallback(Owner, MakeCallBack<&TuComponent::CallBack>(static_cast<TuComponent*>(Owner)),
                           idAskRecalc);
    AddLineGainFader(t, &GaindB, "gain");
    SetLastSettingCallback(this, MakeCallBack<&TuComponent::CallBack>(static_cast<TuComponent*>(this)),
                           idSpeakerGain);
    const int32_t d = AddSettingsTab("tab_design");
    AddLineCaption(d, "caption", 0);
    AddLineLongBool(d, &FShowCaption, "show caption");
    AddLineColor(d, &FCaptionFontColor, "caption font color");
}

// ---- the panel ----

TuAudioPannerPanel::TuAudioPannerPanel(TuComponent* AOwner, float L, float T, float W, float H,
                                       const std::string& AOverrideCaption, bool Amode3D)
    : TuDrawXYZPanel(AOwner, L, T, W, H, Amode3D), overrideCaption(AOverrideCaption) {
    SetShowHeader(true);
    SetShowCaption(true);
    // Needed although the base constructor sets a quick colour: during base construction the base
    // version of SetQuickColor runs, not the override that derives SpeakersColor.
    SpeakersColor = InvertColor(GetBackColor());
}

TuAudioPannerPanel::~TuAudioPannerPanel() {
    // The speakers are owned components; the base frees them.
    Speakers.clear();
}

// Gives null for an index outside the list, and the methods that take an index rely on this to do
// nothing.
TuSpeakerShape* TuAudioPannerPanel::Speaker(int32_t i) const {
    return i >= 0 && i < GetNumSpeakers() ? Speakers[size_t(i)] : nullptr;
}

float TuAudioPannerPanel::SpeakerCoeff(int32_t i) const {
    // The bound is the fixed array size, not the length of the list, so the shares stay apart from
    // a list that grows and shrinks. Relaxed order is enough because each share stands alone; one
    // paint may mix shares from two computations.
    return i >= 0 && i < PannerMaxSpeakers ? SpeakerCoeffs[size_t(i)].load(std::memory_order_relaxed) : 0.0f;
}

// Asking for the present number adds and removes nothing but still posts the message.
void TuAudioPannerPanel::SetNumSpeakers(int32_t N) {
    // SpeakerCoeffs has PannerMaxSpeakers slots, so a longer list would have speakers without a
    // share.
    N = std::clamp(N, 0, PannerMaxSpeakers);
    const int32_t old = GetNumSpeakers();
    if (N > old) {
        for (int32_t i = old; i < N; ++i) {
            auto* s = new TuSpeakerShape(this, 0, 0, 10, 10);
            s->SetQuickColor(Palette(clVeryLitePanelBack));
            s->SetCaption(std::to_string(i + 1));
            // The index equals the list position. Adding and removing at the end keeps this true.
            s->index = i;
            s->SetShowCaption(ShowSpeakersCaption != 0);
            s->ParentFontSizeFactor = SpeakersFontSizeFactor;
            s->SetCaptionFontColor(ContrastFontColor(SpeakersColor));
            Speakers.push_back(s);
        }
        // All speakers move, not just the new ones, because the default places depend on the
        // count: the second speaker sits at angle 0 among two, but at -45 degrees among four.
        ResetSpeakersPosition();
    } else {
        while (GetNumSpeakers() > N) {
            TuSpeakerShape* s = Speakers.back();
            // The speaker leaves the list and both selection lists before it is deleted; a pointer
            // left in one of them would dangle.
            Speakers.pop_back();
            std::erase(CurrentSelectedShapes, s);
            s->RemoveFromSelection();
            delete s;
        }
    }
    NotifyModule(idXYObjectsChanged, -1);
}

// Stores the position and places all speakers again. No message is posted from here, so a caller
// that needs new gains must ask for them.
void TuAudioPannerPanel::SetSpeakersPosition(int32_t N, float X, float Y, float Z) {
    if (TuSpeakerShape* s = Speaker(N)) s->Position = {X, Y, Z};
    SetRealSpeakersPosition();
}

// Organisation 1 is the line, any other value the circle, matching the order of the combo box in
// CreateSettings. Height goes back to the middle, 0.5. Nothing is posted, which lets
// ResetSpeakersPosition send one message for the whole set.
void TuAudioPannerPanel::ResetOneSpeakerPosition(int32_t AOrganisation, int32_t i) {
    TuSpeakerShape* s = Speaker(i);
    if (!s) return;
    const int32_t n = GetNumSpeakers();
    const TPointF c = AOrganisation == 1 ? GetDefaultLinePosition(n, i) : GetDefaultCirclePosition(n, i);
    s->Position = {c.X, c.Y, 0.5f};
    SetRealOneSpeakerPosition(i);
}

// Draws all three coordinates, including the one the current view does not show. Like the single
// reset, it leaves the message to its caller.
void TuAudioPannerPanel::RandomizeOneSpeakerPosition(int32_t i) {
    TuSpeakerShape* s = Speaker(i);
    if (!s) return;
    const float x = RandomFloat(), y = RandomFloat(), z = RandomFloat();
    s->Position = {x, y, z};
    SetRealOneSpeakerPosition(i);
}

void TuAudioPannerPanel::ResetSpeakersPosition() {
    for (int32_t i = 0; i < GetNumSpeakers(); ++i)
        ResetOneSpeakerPosition(ObjectOrganisation, i);
    // Posted once after the loop, when all the speakers have their new places.
    NotifyModule(idPannerRecalc, 0);
    uFullPaint();
}

void TuAudioPannerPanel::RandomizeSpeakersPosition() {
    for (int32_t i = 0; i < GetNumSpeakers(); ++i)
        RandomizeOneSpeakerPosition(i);
    NotifyModule(idPannerRecalc, 0);
    uFullPaint();
}

// Works from Position towards the screen. Width and height both come from the panel's width, so
// speakers keep equal sides in a panel that is not square: 0.12 of 500 pixels gives 60 by 60. The
// size is set first, then the centre is placed for that size.
void TuAudioPannerPanel::SetRealOneSpeakerPosition(int32_t i) {
    TuSpeakerShape* s = Speaker(i);
    if (!s) return;
    const float w = ObjectsSize * GetWidth();
    s->SetWidth(w);
    s->SetHeight(w);
    s->Set3Dposition(false);
}

void TuAudioPannerPanel::SetRealSpeakersPosition() {
    for (int32_t i = 0; i < GetNumSpeakers(); ++i)
        SetRealOneSpeakerPosition(i);
}

void TuAudioPannerPanel::LockSpeakers() {
    for (TuSpeakerShape* s : Speakers)
        s->SetLocked(true);
}

void TuAudioPannerPanel::UnlockSpeakers() {
    for (TuSpeakerShape* s : Speakers)
        s->SetLocked(false);
}

// Each speaker flips its own state, so a mixed set stays mixed with the roles exchanged.
// LockSpeakers and UnlockSpeakers bring all of them to one state.
void TuAudioPannerPanel::LockUnlockSpeakers() {
    for (TuSpeakerShape* s : Speakers)
        s->SetLocked(!s->GetLocked());
}

// The zone radius comes from the speaker width, so the whole panel is repainted and not just the
// speakers.
void TuAudioPannerPanel::SetSpeakersSize() {
    SetRealSpeakersPosition();
    NotifyModule(idPannerRecalc, 0);
    uFullPaint();
}

void TuAudioPannerPanel::SetSpeakersShowCaption() {
    for (TuSpeakerShape* s : Speakers) {
        s->SetShowCaption(ShowSpeakersCaption != 0);
        s->uFullPaint();
    }
}

void TuAudioPannerPanel::SetSpeakersFontSizeFactor() {
    for (TuSpeakerShape* s : Speakers) {
        s->ParentFontSizeFactor = SpeakersFontSizeFactor;
        s->uFullPaint();
    }
}

// Colours the speaker shapes. The zones need no update, since the painting reads SpeakersColor
// directly unless multi colour is on.
void TuAudioPannerPanel::SetSpeakersColor() {
    for (TuSpeakerShape* s : Speakers) {
        s->SetBackColor(SpeakersColor);
        s->uFullPaint();
    }
}

// Acts on the shapes' own opacity, not on SpeakersOpacity, which belongs to the zones. In 3-D mode
// GetOpacity does not use this stored value.
void TuAudioPannerPanel::ResetSpeakersOpacity() {
    for (TuSpeakerShape* s : Speakers)
        s->SetOpacity(1);
}

void TuAudioPannerPanel::SetNumObjects(int32_t N) {
    TuDrawXYZPanel::SetNumObjects(N);
    // A count above 0 and below the maximum implies at least two objects, so Shape(0) and Shape(1)
    // cannot be null here. At the full count the captions are left alone. The base LoadData calls
    // this before the objects read their own data.
    if (N > 0 && N < GetNumObjectsMax()) {
        Shape(0)->SetCaption("1");
        if (N > 1) Shape(1)->SetCaption("2");
    }
}

// The speakers are placed before the base call, which ends with the repaint. The base sorts and
// raises the sources by depth; the speakers take no part in that sort.
void TuAudioPannerPanel::viewChanged() {
    for (TuSpeakerShape* s : Speakers)
        s->Set3Dposition(false);
    TuDrawXYZPanel::viewChanged();
}

// The base SetWidth, SetHeight and LoadData also arrive here through the virtual call, so the
// speakers follow the sources there too.
void TuAudioPannerPanel::UpdateAllSizeAndPos() {
    TuDrawXYZPanel::UpdateAllSizeAndPos();
    SetRealSpeakersPosition();
}

void TuAudioPannerPanel::SetWidth(float W) {
    TuDrawXYZPanel::SetWidth(W);
    SetRealSpeakersPosition();
}

void TuAudioPannerPanel::SetHeight(float H) {
    TuDrawXYZPanel::SetHeight(H);
    // Speaker size depends on the width alone, so a new height just moves the centres.
    SetRealSpeakersPosition();
}

void TuAudioPannerPanel::SetQuickColor(TAlphaColor Col) {
    TuDrawXYZPanel::SetQuickColor(Col);
    // A speakers colour picked in the settings is replaced here by the inverse of the new quick
    // colour.
    SpeakersColor = InvertColor(Col);
    for (TuSpeakerShape* s : Speakers) {
        s->SetCaptionFontColor(ContrastFontColor(SpeakersColor));
        s->uFullPaint();
    }
}

void TuAudioPannerPanel::TestAndCreateCtrl() {
    if (ControlVisual() || !GetVisualFactory()) return; // headless: no visual
    AdoptControlVisual(new TuPannerPanelVisual(*this));
}

void TuAudioPannerPanel::CreateSettings() {
    TuDrawXYZPanel::CreateSettings();
    const TCallBackProc own = MakeCallBack<&TuComponent::CallBack>(static_cast<TuComponent*>(this));
    // Attaches an id to the line added last, so each call must directly follow its line.
    auto on = [&](intptr_t id) { SetLastSettingCallback(this, own, id); };
    const std::string& pre = overrideCaption;
    const int32_t d = AddSettingsTab("tab_design");
    AddLineCaption(d, pre, 0);
    // Has no callback: a new choice moves nothing until the next reset or growth of the speaker
    // list.
    AddLineComboBox(d, &ObjectOrganisation, "organization", "circle,line");
    AddLineFloat(d, &ObjectsSize, pre + " size", 0, "", 0, 0.95f, 0.12f, "%.2f");
    on(idSpeakersSize);
    AddLineLongBool(d, &DrawModeFill, "fill circles");
    on(idRepaint);
    AddLineFloat(d, &SpeakersOpacity, pre + " opacity", 0, "", 0, 1, 0.1f, "%.4f");
    on(idRepaint);
    AddLineLongBool(d, &ShowSpeakersCaption, "show " + pre + " caption");
    on(idShowSpeakersCaption);
    AddLineFloat(d, &SpeakersFontSizeFactor, pre + " font size factor", 0, "", 0, 8, 0.82f, "%.4f");
    on(idSpeakersFontFactor);
    AddLineColor(d, &SpeakersColor, pre + " color");
    on(idSpeakersColor);
    AddLineLongBool(d, &SpeakersMultiColor, pre + " multi color");
    on(idRepaint);
}

void TuAudioPannerPanel::CreateCommands() {
    TuDrawXYZPanel::CreateCommands();
    const TCallBackProc own = MakeCallBack<&TuComponent::CallBack>(static_cast<TuComponent*>(this));
    // The commands below share their captions with those of the base but carry other ids: these
    // act on the speakers, those of the base on the sources. The separator tells the two groups
    // apart.
    AddCommSep("cmd_" + overrideCaption);
    AddCommand("cmd_reset_position", own, idResetSpeakers, 0, "cm-reset.png", false, false);
    AddCommand("cmd_randomize_position", own, idRandomizeSpeakers, 0, "cm-randomize.png", false, false);
    AddCommand("cmd_lock_unlock", own, idLockUnlock, 0, "cm-lock.png", false, false);
}

void TuAudioPannerPanel::CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) {
    // The base handles its own ids and mouse events first. The ids of this file match none of its
    // cases and fall through to the switch below.
    TuDrawXYZPanel::CallBack(Sender, Msg, WParam, LParam);
    if (IsDestroyed() || LParam != 0) return;
    switch (WParam) {
    case idResetSpeakers:
        ResetSpeakersPosition();
        break;
    case idRandomizeSpeakers:
        RandomizeSpeakersPosition();
        break;
    case idRepaint:
        uFullPaint();
        break;
    case idAskRecalc:
        NotifyModule(idPannerRecalc, 0);
        break;
    case idLockUnlock:
        LockUnlockSpeakers();
        break;
    case idShowSpeakersCaption:
        SetSpeakersShowCaption();
        break;
    case idSpeakersSize:
        SetSpeakersSize();
        break;
    case idSpeakersFontFactor:
        SetSpeakersFontSizeFactor();
        break;
    case idSpeakersColor:
        SetSpeakersColor();
        break;
    default:
        break;
    }
}

// Writes two places per speaker: its own section, such as "PSP0" when nam is "P", and numbered
// keys in the panel's section. The sources use "PS0", so the two do not collide. The number of
// speakers is not written here.
void TuAudioPannerPanel::SaveData(TuMemIniFile& AIniFile, const std::string& nam) {
    TuDrawXYZPanel::SaveData(AIniFile, nam);
    for (int32_t i = 0; i < GetNumSpeakers(); ++i) {
        const TuSpeakerShape* s = Speakers[size_t(i)];
        const std::string n = std::to_string(i);
        Speakers[size_t(i)]->SaveData(AIniFile, nam + "SP" + n);
        AIniFile.WriteData(nam, "SPX" + n, s->Position.X);
        AIniFile.WriteData(nam, "SPY" + n, s->Position.Y);
        AIniFile.WriteData(nam, "SPZ" + n, s->Position.Z);
        AIniFile.WriteBool(nam, "ENABLED" + n, s->GetEnabled());
        AIniFile.WriteData(nam, "AREA" + n, s->AreaFactor);
        AIniFile.WriteString(nam, "CAP" + n, s->GetCaption());
    }
}

void TuAudioPannerPanel::LoadData(TuMemIniFile& AIniFile, const std::string& nam) {
    TuDrawXYZPanel::LoadData(AIniFile, nam);
    for (int32_t i = 0; i < GetNumSpeakers(); ++i) {
        TuSpeakerShape* s = Speakers[size_t(i)];
        const std::string n = std::to_string(i);
        s->LoadData(AIniFile, nam + "SP" + n);
        // A missing key keeps the present value, except for the enabled state below, which then
        // becomes true.
        s->Position.X = AIniFile.ReadData(nam, "SPX" + n, s->Position.X);
        s->Position.Y = AIniFile.ReadData(nam, "SPY" + n, s->Position.Y);
        s->Position.Z = AIniFile.ReadData(nam, "SPZ" + n, s->Position.Z);
        s->SetEnabled(AIniFile.ReadBool(nam, "ENABLED" + n, true));
        s->AreaFactor = AIniFile.ReadData(nam, "AREA" + n, s->AreaFactor);
        s->SetCaption(AIniFile.ReadString(nam, "CAP" + n, s->GetCaption()));
    }
    // The base LoadData has already placed the speakers, but from the positions they had before
    // this loop, so they must be placed again.
    UpdateAllSizeAndPos();
    NotifyModule(idXYObjectsChanged, -1);
    EditSettingsCallBackProc();
}

} // namespace tarvo
