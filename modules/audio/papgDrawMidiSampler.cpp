/*
 * Shows a sampler's zones, each a range of keys and velocities, as a small painted map and as an
 * editor with one movable rectangle per zone. The ranges live in the sampler's elements: a
 * rectangle only points to its element, an edit writes the range there, and the editor then lays
 * the rectangles out again from those values. A drag runs through BeginEdit, EditTo and EndEdit,
 * the last of which snaps velocities to steps of 16. Deleting a rectangle goes through the main
 * message queue, and dropped files are handed to the sampler.
 */
#include "modules/audio/papgDrawMidiSampler.h"

#include <algorithm>
#include <cmath>

#include "controls/visual/uControlUnitRoutines.h"
#include "controls/visual/uHintManager.h"
#include "core/files/uFiles.h"
#include "core/model/uColors.h"
#include "core/model/uMIDIText.h"
#include "core/services/uMessages.h"
#include "modules/audio/pgMIDISampler.h"
#include "platform/ui/uUiCanvas.h"

namespace tarvo {

namespace {

// Clamps before narrowing; a plain cast would turn 256 into 0.
uint8_t Byte127(int32_t V) {
    return uint8_t(std::clamp(V, 0, 127));
}

// In the default rounding mode halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
int32_t RoundEven(double V) {
    return int32_t(std::nearbyint(V));
}

} // namespace

// Snaps the minimum to a multiple of 16 and the maximum to one below a multiple, at least 16
// values wide. 20..90 becomes 16..95. 50..50 first gives 48..47, which is too narrow, and is
// widened to 48..63. A minimum that rounds up to 128 falls back to 112..127.
void VerifVeloRange(uint8_t& AMin, uint8_t& AMax) {
    int32_t lo = 16 * RoundEven(AMin / 16.0);
    int32_t hi = 16 * RoundEven(AMax / 16.0) - 1;
    if (hi - lo < 15 || lo >= 127) {
        if (lo >= 127) lo = 112;
        hi = lo + 15;
    }
    AMin = Byte127(lo);
    AMax = Byte127(hi);
}

// The letter is fixed, so this suits multiples of 12 only, which is how DrawBasics calls it: 60
// gives "c3 (60)".
std::string MapNoteLabel(int32_t ANote) {
    return "c" + std::to_string(ANote / 12 - 2) + " (" + std::to_string(ANote) + ")";
}

// 61 gives "c#3", from remainder 1 and octave 5 - 2; 0 gives "c-2" and 127 gives "g8". The clamp
// also keeps a negative remainder from indexing before the table.
std::string ZoneNoteName(int32_t ANote) {
    static const char* const names[12] = {"c", "c#", "d", "d#", "e", "f", "f#", "g", "g#", "a", "a#", "b"};
    const int32_t n = std::clamp(ANote, 0, 127);
    return names[n % 12] + std::to_string(n / 12 - 2);
}

std::string ZoneSummary(uint8_t ANoteMin, uint8_t ANoteMax, uint8_t AVeloMin, uint8_t AVeloMax, uint8_t ARoot) {
    return "keys " + ZoneNoteName(ANoteMin) + ".." + ZoneNoteName(ANoteMax) + ", vel " +
           std::to_string(AVeloMin) + ".." + std::to_string(std::min<int32_t>(AVeloMax, 127)) + ", root " +
           ZoneNoteName(ARoot);
}

// The bank's commands, reaching the sampler.
void AddBankCommands(TuControlBase& C, TpgAudio_Sampler_MIDI* S, bool AClearFirst) {
    if (!S) return;
    // The commands are bound to the sampler rather than to C, so both panels that offer them end
    // in the same handler. A null sampler adds no commands at all.
    const TCallBackProc cb = MakeCallBack<&TuComponent::CallBack>(static_cast<TuComponent*>(S));
    C.AddCommSep("cmd_banks");
    // Exactly one of the two clear lines runs: the flag only decides whether clear stands before
    // open or after save.
    if (AClearFirst) C.AddCommand("cmd_clear", cb, idMSClear, 0, "cm-clear.png", false, false);
    C.AddCommand("cmd_open", cb, idMSOpen, 0, "cm-open.png", false, false);
    C.AddCommand("cmd_save_as", cb, idMSSaveAs, 0, "cm-save.png", false, false);
    if (!AClearFirst) C.AddCommand("cmd_clear", cb, idMSClear, 0, "cm-clear.png", false, false);
    C.AddCommand("cmd_clean", cb, idMSClean, 0, "", false, false);
}

// ---- drops on the display panel ----

TuBankDropTarget::TuBankDropTarget(TuComponent* AOwner, TpgAudio_Sampler_MIDI& ASampler)
    : TuControlBase(AOwner, 0, 0, 0, 0, "bank drop"), Sampler(ASampler) {}

void TuBankDropTarget::TestAndCreateCtrl() {
    if (!ControlVisual() && GetVisualFactory()) AdoptControlVisual(new TuBankDropTargetVisual(*this));
}

TuBankDropTargetVisual::TuBankDropTargetVisual(TuBankDropTarget& ATarget)
    : TuControlBaseVisual(ATarget), FTarget(ATarget) {}

bool TuBankDropTargetVisual::doAcceptDragOver(TControl* /*Sender*/, const TDragObject& Data,
                                              const TPointF& /*Point*/) {
    std::string name;
    if (!GetDragObjectFileName(Data, name)) return false;
    // Audio is tested before the bank type here and in doOnDragDrop, so the hint agrees with what
    // the drop will do.
    if (uFileIsAudio(name)) {
        SetDragHintText(this, "draghint_add_sampler_range", true);
        return true;
    }
    if (!uFileIsSamplerBank(name)) return false;
    SetDragHintText(this, "draghint_open_sampler_bank", true);
    return true;
}

void TuBankDropTargetVisual::doOnDragDrop(TControl* /*Sender*/, const TDragObject& Data,
                                          const TPointF& /*Point*/) {
    std::string name;
    if (GetDragObjectFileName(Data, name)) {
        // A sound dropped on the sampler's own panel sounds as recorded on c3.
        if (uFileIsAudio(name)) FTarget.Sampler.AddDroppedSound(name, DroppedSoundRootKey, 0);
        else if (uFileIsSamplerBank(name)) FTarget.Sampler.OpenName(name);
    }
    // Runs for a file of neither kind as well, so the hover state does not stay on after a drop.
    SetIsDragedOver(false);
}

// ---- the display panel ----

TuMIDISamplerDisplayPanel::TuMIDISamplerDisplayPanel(TuComponent* AOwner, float L, float T, float W, float H)
    : TuOscilloscopePanel(AOwner, L, T, W, H, 1) {
    CanRecord = 0;
    ShowCursor = 0;
    TToolBarSet tb;
    tb.Include(tbslist);
    SetToolBarSet(tb);
    PixelColor[0] = Palette(clg11);
    PixelSize = 1;
}

// The base class handles the message first. An LParam of 2 toggles the editor whatever WParam
// holds, while the list button needs LParam 0.
void TuMIDISamplerDisplayPanel::CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam,
                                         intptr_t LParam) {
    TuOscilloscopePanel::CallBack(Sender, Msg, WParam, LParam);
    // The list button shows or hides the range-map editor.
    if ((LParam == 0 && WParam == idToolBarList) || LParam == 2) doCallBackParent(idMSShowHide, 0, qtMain);
}

void TuMIDISamplerDisplayPanel::SetQuickColor(TAlphaColor Col) {
    TuOscilloscopePanel::SetQuickColor(Col);
    PixelColor[0] = AdjustColorLightSat(Col, 1.6f, 1, 0);
}

// Stacks two text lines, a velocity map 22 pixels high and a keyboard strip 6 high, measured up
// from the bottom border. The 128 keys share the width equally: with 256 pixels starting at 2,
// each key takes 2 pixels and key 60 starts at 122.
void TuMIDISamplerDisplayPanel::PaintOverTraces(TCanvas& Canvas) {
    auto* sampler = dynamic_cast<TpgAudio_Sampler_MIDI*>(FModuleParent);
    if (!sampler) return;
    const float B = FBorderWidth, W = GetWidth(), H = GetHeight(), top = GetRealCaptionHeight();
    const float left = B + 2, right = W - B - 2, keysH = 6, keysTop = H - B - 2 - keysH;
    const float mapH = 22, mapTop = keysTop - mapH;
    // On a panel too small for the map nothing is painted, the text included.
    if (right - left < 20 || mapTop < top + 12) return;
    const float op = FCurrentOpacity;
    auto keyX = [&](int32_t k) { return left + (right - left) * float(k) / 128.0f; };
    // Higher velocities lie higher: 0 sits on the keyboard's top edge and 127 on the top of the
    // map. Larger values are capped there so that a zone cannot reach into the text.
    auto veloY = [&](int32_t v) { return keysTop - mapH * float(std::min(v, 127)) / 127.0f; };
    // The keyboard: every c marked, so that a zone reads against the octaves.
    Canvas.Fill.Color = Palette(clg6);
    Canvas.FillRect(TRectF(left, keysTop, right, keysTop + keysH), 0, 0, 0, op);
    Canvas.Fill.Color = Palette(clg3);
    for (int32_t k = 0; k < 128; ++k)
        if (!IsWhiteKey(k)) Canvas.FillRect(TRectF(keyX(k), keysTop, keyX(k + 1), keysTop + keysH * 0.6f), 0, 0, 0, op);
    Canvas.Stroke.Kind = TBrushKind::Solid;
    Canvas.Stroke.Thickness = 1;
    Canvas.Stroke.Color = Palette(clFontLight);
    for (int32_t k = 0; k < 128; k += 12)
        Canvas.DrawLine(TPointF(keyX(k), keysTop - 2), TPointF(keyX(k), keysTop + keysH), op);
    const int32_t count = sampler->ElementCount();
    std::string text = "drop a sound here";
    for (int32_t i = 0; i < count; ++i) {
        const TRangeBytes r = sampler->Element(i)->Range();
        const uint8_t root = sampler->Element(i)->RootKey();
        Canvas.Fill.Color = GetCycledColor(i);
        // NoteMax + 1 takes the right edge of the last key; without it a zone of one key would
        // have no width.
        Canvas.FillRect(TRectF(keyX(r.NoteMin), veloY(r.VeloMax), keyX(r.NoteMax + 1), veloY(r.VeloMin)), 0, 0, 0,
                        op * 0.6f);
        Canvas.Fill.Color = claWhite;
        // The root mark crosses the whole map and the keyboard, so it can be seen even when the
        // root lies outside the zone's own keys.
        Canvas.FillRect(TRectF(keyX(root), veloY(127), keyX(root) + 2, keysTop + keysH), 0, 0, 0, op);
        if (i == 0) text = ZoneSummary(r.NoteMin, r.NoteMax, r.VeloMin, r.VeloMax, root);
    }
    // One zone shows its summary, several show their number, and an empty bank keeps the
    // invitation to drop a sound.
    if (count > 1) text = std::to_string(count) + " zones";
    Canvas.Font.Size = 9;
    Canvas.Font.Style = 0;
    Canvas.Fill.Color = Palette(clFontLight);
    const float lineH = 11;
    Canvas.FillText(TRectF(left, mapTop - 2 * lineH, right, mapTop - lineH), text, false, op, 0,
                    TTextAlign::Leading);
    // The hint needs at least one zone and room for both 11-pixel lines below the caption.
    if (count > 0 && mapTop - 2 * lineH >= top)
        Canvas.FillText(TRectF(left, mapTop - lineH, right, mapTop), ZoneEditHint, false, op, 0, TTextAlign::Leading);
}

void TuMIDISamplerDisplayPanel::CreateCommands() {
    TuOscilloscopePanel::CreateCommands();
    AddBankCommands(*this, dynamic_cast<TpgAudio_Sampler_MIDI*>(FModuleParent), false);
}

// ---- a rectangle ----

TuRangeElement::TuRangeElement(TuMIDISamplerPanel& AEditor, TMIDI_Sampler_Element* ASampler)
    : TuPanel(&AEditor, 0, 0, 100, MapRowHeight), Editor(AEditor), Sampler(ASampler) {
    // The editor is the parent, so FLeft and FTop are in the editor's coordinates, which the
    // conversions between pixels, notes and velocities expect.
    SetParent(&AEditor);
    FShowCaption = 0;
    CanResize = CanEditDesign = 0;
    ForceQuickColorSet = LongBoolTrue;
    SetOpacity(0.6f);
    SetCanShow(true);
}

void TuRangeElement::TestAndCreateCtrl() {
    if (!ControlVisual() && GetVisualFactory()) AdoptControlVisual(new TuRangeElementVisual(*this));
}

void TuRangeElement::CreateCommands() {
    TuPanel::CreateCommands();
    AddCommSep("cmd_element");
    AddCommand("cmd_delete", MakeCallBack<&TuComponent::CallBack>(static_cast<TuComponent*>(this)),
               idRangeDelete, 8, "cm-delete.png", false, false);
}

void TuRangeElement::SetBackColor(TAlphaColor C) {
    TuPanel::SetBackColor(C);
    SetCaptionFontColor(ContrastFontColor(C));
}

// The name comes from the element's panel when it has one, otherwise from the element. It is empty
// once DestroyAndRemoveElement has cleared Sampler.
std::string TuRangeElement::GetCaption() const {
    if (!Sampler) return "";
    TuControlBase* p = Sampler->ElementPanel();
    return p ? p->GetCaption() : Sampler->GetCaption();
}

// Only the request is made here; the editor does the removal when the message arrives, with the
// rectangle's address in LParam. Without a main queue handler the command has no effect.
void TuRangeElement::CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) {
    if (LParam == 0 && WParam == idRangeDelete) {
        // Freed from the queue, never inside its own call.
        if (TuMessagesHandler* h = MessagesHandler(qtMain))
            h->uPostMessage(this, &Editor,
                            MakeCallBack<&TuComponent::CallBack>(static_cast<TuComponent*>(&Editor)),
                            MsgControl, idRangeDelete, reinterpret_cast<intptr_t>(this), 0);
        return;
    }
    TuPanel::CallBack(Sender, Msg, WParam, LParam);
}

// The top and bottom edges are tested first, so corners belong to the notes: on a width of 100,
// the point (95, 2) is Top. Left goes before Right, and a rectangle 20 pixels wide or less has no
// body to grab, since the two side grips meet.
TRangeGrip TuRangeElement::GetSelectionState(float X, float Y) const {
    if (Y <= 3) return TRangeGrip::Top;
    if (Y >= GetHeight() - 3) return TRangeGrip::Bottom;
    if (X <= 10) return TRangeGrip::Left;
    if (X >= FWidth - 10) return TRangeGrip::Right;
    return TRangeGrip::Body;
}

// Keeps the pressed point, note and range, so that a body drag is always worked out from the start
// of the gesture and rounding does not add up over the moves.
void TuRangeElement::BeginEdit(float X, float Y) {
    SelectionState = GetSelectionState(X, Y);
    FDownX = X;
    FDownY = Y;
    mouseDownNote = Editor.YtoNote(FTop + Y);
    if (!Sampler) return;
    const TRangeBytes r = Sampler->Range();
    FDownNoteMin = r.NoteMin;
    FDownNoteMax = r.NoteMax;
    FDownVeloMin = r.VeloMin;
    FDownVeloMax = r.VeloMax;
    Editor.ShowElementPanel(this);
}

void TuRangeElement::EditTo(float X, float Y) {
    if (!Sampler) return;
    // X and Y are relative to the rectangle, which itself moves during the drag, so its current
    // position is added to get a stable point in the editor.
    const float x = FLeft + X, y = FTop + Y;
    TRangeBytes r = Sampler->Range();
    switch (SelectionState) {
    case TRangeGrip::Left:
        // The velocity grips let minimum and maximum cross during the drag. VerifVelo puts this
        // right on release by widening from the minimum: 80..40 ends as 80..95.
        r.VeloMin = Byte127(Editor.XtoVelo(x));
        break;
    case TRangeGrip::Right:
        r.VeloMax = Byte127(Editor.XtoVelo(x));
        break;
    case TRangeGrip::Top:
        // A note grip stops at the opposite edge, so at least one row remains.
        r.NoteMax = Byte127(std::max<int32_t>(r.NoteMin, Editor.YtoNote(y)));
        break;
    case TRangeGrip::Bottom:
        r.NoteMin = Byte127(std::min<int32_t>(r.NoteMax, Editor.YtoNote(y)));
        break;
    case TRangeGrip::Body: {
        // The whole range moves, its size kept, and stops at the ends of 0..127.
        const int32_t vw = std::max(0, int32_t(FDownVeloMax) - int32_t(FDownVeloMin));
        // Subtracting FDownX gives the rectangle's left edge, not the pointer. XtoVelo stops at 0
        // and the cap handles the other end: a span of 31 allows a minimum of 96 at most, giving
        // 96..127.
        const int32_t vmin = std::min(Editor.XtoVelo(x - FDownX), 127 - vw);
        // The shift is limited rather than the two notes, which would shrink the range at an end.
        // For 48..59 it stays within -48..68, so a move of 70 rows up ends at 116..127.
        const int32_t dn = std::clamp(Editor.YtoNote(y) - mouseDownNote, -int32_t(FDownNoteMin),
                                      127 - int32_t(std::max(FDownNoteMin, FDownNoteMax)));
        r.VeloMin = Byte127(vmin);
        r.VeloMax = Byte127(vmin + vw);
        r.NoteMin = Byte127(FDownNoteMin + dn);
        r.NoteMax = Byte127(FDownNoteMax + dn);
        break;
    }
    default:
        return;
    }
    Sampler->SetRange(r.NoteMin, r.NoteMax, r.VeloMin, r.VeloMax);
    Editor.UpdateElementPosition();
}

// Snaps the velocities of all the editor's zones, not just this one, and then lays the rectangles
// out on the snapped values.
void TuRangeElement::EndEdit() {
    SelectionState = TRangeGrip::None;
    Editor.VerifVelo();
    Editor.UpdateElementPosition();
}

TuRangeElementVisual::TuRangeElementVisual(TuRangeElement& AElement)
    : TuPanelVisual(AElement), FElement(AElement) {}

void TuRangeElementVisual::MouseDown(TMouseButton Button, TShiftState Shift, float X, float Y) {
    TuPanelVisual::MouseDown(Button, Shift, X, Y);
    // Any button starts BeginEdit and so brings up the zone's panel, but only the left one lets
    // later moves change the range.
    FDown = Button == TMouseButton::mbLeft;
    FElement.BeginEdit(X, Y);
}

void TuRangeElementVisual::MouseMove(TShiftState Shift, float X, float Y) {
    if (TouchMoveProtect()) return;
    TuPanelVisual::MouseMove(Shift, X, Y);
    if (FDown)
        FElement.EditTo(X, Y);
    else
        FElement.SelectionState = FElement.GetSelectionState(X, Y);
}

void TuRangeElementVisual::MouseUp(TMouseButton Button, TShiftState Shift, float X, float Y) {
    if (TouchProtectUp()) return;
    TuPanelVisual::MouseUp(Button, Shift, X, Y);
    FDown = false;
    FElement.EndEdit();
    FElement.uFullPaint();
}

// ---- the editor ----

TuMIDISamplerPanel::TuMIDISamplerPanel(TpgAudio_Sampler_MIDI& ASampler, float L, float T, float W, float H)
    : TuModulePanel(nullptr, L, T, W, H), Sampler(ASampler) {
    FModuleParent = &ASampler;
    SetCaption("MIDI Sampler");
    CanResize = CanEditDesign = 0;
    FAutoReorganization = 0;
    SetFloatingWindow(true);
    SetVisible(false);
    SetCanShow(false);
}

TuMIDISamplerPanel::~TuMIDISamplerPanel() {
    // A delete posted by a rectangle names the editor.
    if (TuMessagesHandler* h = MessagesHandler(qtMain)) h->DeleteAllMessages(this);
    for (TuRangeElement* r : Elements)
        delete r;
    Elements.clear();
}

void TuMIDISamplerPanel::TestAndCreateCtrl() {
    if (!ControlVisual() && GetVisualFactory()) AdoptControlVisual(new TuMIDISamplerPanelVisual(*this));
}

void TuMIDISamplerPanel::CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) {
    // LParam is compared with the listed rectangles as a plain number and never dereferenced, so a
    // message for a rectangle that is already gone matches nothing and is dropped.
    if (WParam == idRangeDelete && LParam != 0) {
        for (TuRangeElement* r : Elements)
            if (reinterpret_cast<intptr_t>(r) == LParam) return DestroyAndRemoveElement(r->Sampler);
        return;
    }
    if (LParam == 0 &&
        (WParam == idMSOpen || WParam == idMSSaveAs || WParam == idMSClear || WParam == idMSClean))
        return Sampler.CallBack(Sender, Msg, WParam, 0);
    TuModulePanel::CallBack(Sender, Msg, WParam, LParam);
}

void TuMIDISamplerPanel::CreateCommands() {
    TuModulePanel::CreateCommands();
    AddBankCommands(*this, &Sampler, true);
}

void TuMIDISamplerPanel::SetVisible(bool v) {
    TuModulePanel::SetVisible(v);
    // Lays the rectangles out on showing, which picks up ranges changed while the editor was
    // hidden.
    if (v) UpdateElementPosition();
}

// Gives the top edge of a note's row, with startDisplayNote just below the band. Notes outside the
// view land on the nearest edge, which UpdateElementPosition uses to find hidden zones. The inner
// max keeps the clamp's bounds in order when the panel is lower than the band.
float TuMIDISamplerPanel::NoteToY(int32_t note) const {
    return std::clamp(MapBandHeight + MapRowHeight * float(startDisplayNote - note), MapBandHeight,
                      std::max(MapBandHeight, GetHeight()));
}

// Truncation gives one note for the whole height of a row: with 72 at the top, 2.5 rows below the
// band is note 70.
int32_t TuMIDISamplerPanel::YtoNote(float y) const {
    return std::clamp(startDisplayNote - int32_t(std::trunc((y - MapBandHeight) / MapRowHeight)), 0, 127);
}

float TuMIDISamplerPanel::VelotoX(int32_t velo) const {
    const float W = std::max(MapLabelsWidth, FWidth);
    return std::clamp(MapLabelsWidth + (W - MapLabelsWidth) * float(velo) / 127.0f, MapLabelsWidth, W);
}

// Inverse of VelotoX, to whole values: 100 pixels into an area of 254 is velocity 50. The width is
// kept at 1 or more to avoid dividing by zero.
int32_t TuMIDISamplerPanel::XtoVelo(float x) const {
    const float w = std::max(1.0f, FWidth - MapLabelsWidth);
    return std::clamp(int32_t(std::trunc((x - MapLabelsWidth) * 127 / w)), 0, 127);
}

// Picks one of eight velocity columns of 16 values. 100 pixels into an area of 254 is column 3,
// which starts at velocity 48; the right edge would give 8 and is clamped to 7.
int32_t TuMIDISamplerPanel::XtoRange(float x) const {
    const float w = std::max(1.0f, FWidth - MapLabelsWidth);
    return std::clamp(int32_t(std::trunc((x - MapLabelsWidth) * 8 / w)), 0, 7);
}

// The lowest top note that still fills the view down to note 0: with room for 20 rows it is 19.
int32_t TuMIDISamplerPanel::getMinStartDisplayNote() const {
    return RoundEven((GetHeight() - MapBandHeight) / MapRowHeight) - 1;
}

void TuMIDISamplerPanel::ScrollTo(int32_t AStartNote) {
    // The limit of 127 is applied last, so it wins when the panel is tall enough for the computed
    // minimum to exceed it.
    startDisplayNote = std::min(127, std::max(getMinStartDisplayNote(), AStartNote));
    UpdateElementPosition();
    uFullPaint();
}

TuRangeElement* TuMIDISamplerPanel::CreateAndAddElement(TMIDI_Sampler_Element* ASampler) {
    auto* r = new TuRangeElement(*this, ASampler);
    // The size before the push is the new index, so rectangles made in bank order get the same
    // cycled colours as the zones on the display panel.
    r->SetBackColor(GetCycledColor(int32_t(Elements.size())));
    r->SetVisible(true);
    Elements.push_back(r);
    UpdateElementPosition();
    return r;
}

// Hides the zones' panels first, so none stays open for an element about to go. The rectangle
// leaves the list before the sampler drops the element, so by then this rectangle no longer refers
// to it. An element without a rectangle is not removed from the bank.
void TuMIDISamplerPanel::DestroyAndRemoveElement(TMIDI_Sampler_Element* ASampler) {
    for (TuRangeElement* r : Elements)
        if (r->Sampler)
            if (TuControlBase* p = r->Sampler->ElementPanel()) p->SetVisible(false);
    auto it = std::find_if(Elements.begin(), Elements.end(),
                           [&](TuRangeElement* r) { return r->Sampler == ASampler; });
    if (it == Elements.end()) return UpdateElementPosition();
    TuRangeElement* r = *it;
    Elements.erase(it);
    // ASampler is a separate copy of this pointer, so it stays usable for removeSampler below.
    r->Sampler = nullptr;
    delete r;
    Sampler.removeSampler(ASampler);
    UpdateElementPosition();
}

// Brings the rectangles in line with the bank. When both hold the same elements in the same order,
// the existing rectangles are kept and only moved; any difference rebuilds them all, so pointers
// to rectangles do not survive that case.
void TuMIDISamplerPanel::SyncElements() {
    std::vector<TMIDI_Sampler_Element*> bank;
    for (int32_t i = 0; i < Sampler.ElementCount(); ++i)
        bank.push_back(Sampler.Element(i));
    bool same = bank.size() == Elements.size();
    // The size comparison in same guards the index, since the loop does not start when the counts
    // differ.
    for (size_t i = 0; same && i < bank.size(); ++i)
        same = Elements[i]->Sampler == bank[i];
    if (same) return UpdateElementPosition();
    for (TuRangeElement* r : Elements)
        delete r;
    Elements.clear();
    for (TMIDI_Sampler_Element* e : bank)
        CreateAndAddElement(e);
    UpdateElementPosition();
}

TuRangeElement* TuMIDISamplerPanel::AddFile(const std::string& AFileName, int32_t note, int32_t range) {
    // An empty name asks for a zone without a sound: one key, from the chosen column up to 127, so
    // column 3 gives velocities 48..127.
    if (AFileName.empty())
        Sampler.addSample("", Byte127(note), Byte127(note), Byte127(16 * std::clamp(range, 0, 7)), 127);
    else
        Sampler.AddDroppedSound(AFileName, note, range);
    UpdateElementPosition();
    // No rectangle is made here; the result is simply the last one in the list, or null when there
    // is none.
    return Elements.empty() ? nullptr : Elements.back();
}

void TuMIDISamplerPanel::UpdateElementPosition() {
    for (TuRangeElement* r : Elements) {
        if (!r->Sampler) continue;
        const TRangeBytes g = r->Sampler->Range();
        // The row below NoteMin supplies the bottom edge, so a zone of one note is one row high.
        // When both edges are clamped to the same place the zone lies outside the view and is
        // hidden.
        const float top = NoteToY(g.NoteMax), bottom = NoteToY(int32_t(g.NoteMin) - 1);
        const float left = VelotoX(g.VeloMin), right = VelotoX(g.VeloMax);
        if (top != bottom) {
            // The width is held at 0 while a drag has the velocities crossed.
            r->SetBoundsFast(left, top, std::max(0.0f, right - left), bottom - top);
            r->SetVisible(true);
        } else {
            r->SetVisible(false);
        }
    }
}

// Writes only the two velocity fields and leaves the notes alone. Ranges already on the steps stay
// as they are, 16..95 for instance, so running it over all zones after each edit does no harm.
void TuMIDISamplerPanel::VerifVelo() {
    for (TuRangeElement* r : Elements) {
        if (!r->Sampler) continue;
        const TRangeBytes g = r->Sampler->Range();
        uint8_t lo = g.VeloMin, hi = g.VeloMax;
        VerifVeloRange(lo, hi);
        r->Sampler->RangeVeloMin.store(lo, std::memory_order_relaxed);
        r->Sampler->RangeVeloMax.store(hi, std::memory_order_relaxed);
    }
}

// Keeps at most one zone's panel open. A null R, or one without an element, just closes them all.
void TuMIDISamplerPanel::ShowElementPanel(TuRangeElement* R) {
    for (TuRangeElement* r : Elements)
        if (r->Sampler)
            if (TuControlBase* p = r->Sampler->ElementPanel(); p && r != R) p->SetVisible(false);
    if (!R || !R->Sampler) return;
    TuControlBase* p = R->Sampler->ElementPanel();
    if (!p) return;
    p->SetParent(this);
    p->SetQuickColor(R->GetBackColor());
    // The panel fills the band above the map, which no row or rectangle uses.
    p->SetBoundsFast(0, 0, FWidth, MapBandHeight);
    p->SetCanShow(true);
    p->SetVisible(true);
}

// ---- the editor's visual ----

TuMIDISamplerPanelVisual::TuMIDISamplerPanelVisual(TuMIDISamplerPanel& APanel)
    : TuPanelVisual(APanel), FPanel(APanel) {}

void TuMIDISamplerPanelVisual::MouseDown(TMouseButton Button, TShiftState Shift, float X, float Y) {
    TuPanelVisual::MouseDown(Button, Shift, X, Y);
    startDisplayNoteMousseDown = FPanel.startDisplayNote;
    FDownY = Y;
    // A double click adds an empty zone at the pointer and ends scrolling, so that moving before
    // the release does not shift the map.
    if (Shift & ssDouble) {
        FScrolling = false;
        FPanel.AddFile("", FPanel.YtoNote(Y), FPanel.XtoRange(X));
        return;
    }
    FScrolling = Button == TMouseButton::mbLeft && FPanel.GetEditEnabled() && !(Shift & ssAlt);
}

void TuMIDISamplerPanelVisual::MouseMove(TShiftState Shift, float X, float Y) {
    TuPanelVisual::MouseMove(Shift, X, Y);
    if (!FScrolling) return;
    // Counted from the values saved at the press, so the map follows the pointer: three rows down
    // from a top note of 72 gives 75. ScrollTo applies the limits.
    FPanel.ScrollTo(RoundEven((Y - FDownY) / MapRowHeight + startDisplayNoteMousseDown));
}

void TuMIDISamplerPanelVisual::MouseUp(TMouseButton Button, TShiftState Shift, float X, float Y) {
    TuPanelVisual::MouseUp(Button, Shift, X, Y);
    FScrolling = false;
    FPanel.uFullPaint();
}

void TuMIDISamplerPanelVisual::doOnResize() {
    TuPanelVisual::doOnResize();
    // Zone positions depend on the panel's size, so they are computed again here.
    FPanel.UpdateElementPosition();
}

void TuMIDISamplerPanelVisual::DrawBasics(TCanvas& Canvas) {
    TuPanelVisual::DrawBasics(Canvas);
    const float W = FPanel.FWidth, H = FPanel.GetHeight();
    const float op = FPanel.FCurrentOpacity;
    Canvas.Stroke.Thickness = 2;
    Canvas.Stroke.Color = Palette(clFontLight);
    Canvas.Font.Size = 13;
    int32_t note = FPanel.startDisplayNote;
    for (float y = MapBandHeight; y <= H && note >= 0; y += MapRowHeight, --note) {
        Canvas.Fill.Color = Palette(IsWhiteKey(note) ? clg6 : clg3);
        Canvas.FillRect(TRectF(0, std::round(y), std::round(W), std::round(y + 13)), 0, 0, 0, op);
        if (note % 12 == 0) {
            // The line goes under the c row, which separates each octave from the b below it.
            Canvas.DrawLine(TPointF(0, y + MapRowHeight), TPointF(W, y + MapRowHeight), op);
            Canvas.Fill.Color = Palette(clFontLight);
            Canvas.FillText(TRectF(2, y, MapLabelsWidth + 40, y + MapRowHeight), MapNoteLabel(note), false,
                            op, 0, TTextAlign::Leading);
        }
    }
    Canvas.Stroke.Color = 0xFF000000;
    const float lw = std::round((W - MapLabelsWidth) / 8);
    for (int32_t k = 1; k <= 7; ++k)
        Canvas.DrawLine(TPointF(MapLabelsWidth + lw * k, MapBandHeight), TPointF(MapLabelsWidth + lw * k, H),
                        op);
    // This dark layer covers the rows and column lines drawn so far. The note cursors and the drop
    // mark come after it to keep their full colour.
    Canvas.Fill.Color = 0xAA000000;
    Canvas.FillRect(TRectF(MapLabelsWidth, MapBandHeight, W, H), 0, 0, 0, 1);
    Canvas.Fill.Color = 0xFFFF0000;
    for (const auto& [n, v] : FPanel.Sampler.NoteCursors()) {
        const float x = FPanel.VelotoX(v) - 5, y = FPanel.NoteToY(n);
        Canvas.FillRect(TRectF(x, y, x + 5, y + MapRowHeight), 0, 0, 0, 1);
    }
    if (IsDragedOver() && FPanel.CurDragX >= 0) {
        // Uses the same column and row conversions as the drop itself, so the mark shows where the
        // new zone will start.
        const float x = FPanel.VelotoX(16 * FPanel.XtoRange(FPanel.CurDragX));
        const float y = FPanel.NoteToY(FPanel.YtoNote(FPanel.CurDragY));
        Canvas.Fill.Color = Palette(clDragOver);
        Canvas.FillRect(TRectF(x, y, x + (W - MapLabelsWidth) / 8, y + MapRowHeight), 0, 0, 0, 1);
    }
}

bool TuMIDISamplerPanelVisual::doAcceptDragOver(TControl* Sender, const TDragObject& Data,
                                                const TPointF& Point) {
    // The base class is asked first; when it accepts the object, the file hints are skipped.
    if (TuPanelVisual::doAcceptDragOver(Sender, Data, Point)) return true;
    std::string name;
    if (!GetDragObjectFileName(Data, name)) return false;
    if (uFileIsAudio(name)) {
        SetDragHintText(this, "draghint_add_sampler_range", true);
        return true;
    }
    if (uFileIsSamplerBank(name)) {
        SetDragHintText(this, "draghint_open_sampler_bank", true);
        return true;
    }
    return false;
}

bool TuMIDISamplerPanelVisual::doOnDragOver(TControl* Sender, const TDragObject& Data, const TPointF& Point) {
    const bool r = TuPanelVisual::doOnDragOver(Sender, Data, Point);
    // Stored for the drop mark in DrawBasics, hence the repaint at each move. A negative CurDragX
    // means there is no position to mark.
    FPanel.CurDragX = Point.X;
    FPanel.CurDragY = Point.Y;
    FPanel.uFullPaint();
    return r;
}

void TuMIDISamplerPanelVisual::doOnDragDrop(TControl* Sender, const TDragObject& Data, const TPointF& Point) {
    std::string name;
    if (!GetDragObjectFileName(Data, name)) {
        // Objects that carry no file name are left to the base class.
        TuPanelVisual::doOnDragDrop(Sender, Data, Point);
    } else if (uFileIsAudio(name)) {
        FPanel.AddFile(name, FPanel.YtoNote(Point.Y), FPanel.XtoRange(Point.X));
    } else if (uFileIsSamplerBank(name)) {
        FPanel.Sampler.OpenName(name);
    }
    // Done whatever was dropped, so the hover state and the drop mark do not outlive the drag.
    SetIsDragedOver(false);
    FPanel.CurDragX = FPanel.CurDragY = -1;
}

} // namespace tarvo
