// TuGridElement: binding, positions, captions and the saved record.
#include "app/grid/uGridElement.h"

#include "core/model/uColors.h"
#include "core/model/uFlowTypes.h"

#include <algorithm>
#include <cmath>

#include "app/grid/uGridLineHeader.h"
#include "app/grid/uGridPanel.h"
#include "app/grid/uGridSection.h"
#include "app/panels/uPlotPanel.h"
#include "audio/files/uAudioFile.h"
#include "controls/base/uControlMessages.h"
#include "controls/base/uCurveRecord.h"
#include "controls/standard/uButton.h"
#include "controls/standard/uFader.h"
#include "controls/standard/uListbox.h"
#include "controls/standard/uSwitch.h"
#include "core/base/uPolicies.h"
#include "core/files/uFiles.h"
#include "core/ini/uMemIniFile.h"
#include "core/ini/uTranslate.h"
#include "core/log/uTrace.h"
#include "core/model/uGlobals.h"
#include "core/model/uLockers.h"
#include "core/model/uMix.h"
#include "core/services/uIDList.h"
#include "engine/modules/uModule.h"
#include "engine/modules/uPresetPanel.h"
#include "engine/modules/uWaveCurve.h"
#include "engine/patch/uPatch.h"
#include "engine/structure/uClusterRegistry.h"
#include "engine/structure/uRack.h"
#include "engine/structure/uRackStripItem.h"
#include "modules/light/uFixture.h"
#include "modules/light/uLightMaster.h"

namespace tarvo {

// Ties one element of a grid to what it plays or drives, works out its place in sections and in
// samples, and saves and reloads it. A target comes in through SetTargetObject, setAudioFile or
// MakeModule, and its kind is stored with it; later code branches on that kind and casts by it.
// The place is kept as fractional sections, from which RecalcSamplePos derives the sample
// positions under the grid's lock. After a change of start, duration or file, ApplyMove brings the
// derived values back in step. LoadData runs in a fixed order: target, settings, base record, then
// place.
TGridTargetKind GridTargetKindOf(const TuComponent* ATarget) {
    if (!ATarget) return gtkNone;
    // The first match wins, so a class derived from another one tested here has to come before its
    // base, or it would get the base's kind.
    if (dynamic_cast<const TuAudioFile*>(ATarget)) return gtkAudio;
    if (dynamic_cast<const TuModule*>(ATarget)) return gtkModule;
    if (dynamic_cast<const TuPresetButton*>(ATarget)) return gtkPreset;
    if (dynamic_cast<const TuListBox*>(ATarget)) return gtkListBox;
    if (dynamic_cast<const TuSwitch*>(ATarget)) return gtkSwitch;
    if (dynamic_cast<const TuButton*>(ATarget)) return gtkButton;
    if (dynamic_cast<const TuFader*>(ATarget)) return gtkFader;
    if (dynamic_cast<const TuRack*>(ATarget)) return gtkRack;
    if (dynamic_cast<const TuPatch*>(ATarget)) return gtkPatch;
    if (dynamic_cast<const TuItemDeviceRackInOut*>(ATarget)) return gtkDeviceItem;
    if (dynamic_cast<const TuCurveRecord*>(ATarget)) return gtkCurveRecord;
    return gtkOther;
}

TuGridElement::TuGridElement(TuGridPanel* AGrid, float L, float T, float W, float H)
    : TuCurvePanel(AGrid, L, T, std::max(W, 10.0f), H), gridPanel(AGrid) {
    CanEditSettings = CanEditCommands = CanSendToTrash = CanDrag = LongBoolTrue;
    CallBackProc = MakeCallBack<&TuGridElement::CallBack>(this);
    SetEnabled(true);
    // Sized for the larger of the two block settings and never below 1: with 512 and 2048 the
    // buffers get 2048 entries, with both at 0 they get 1.
    const int32_t n = std::max<int32_t>(TarvoSettings.MAXBLOC, std::max<int32_t>(TarvoSettings.BLOC, 1));
    WaveEvtTmp.create(this, n);
    CurrCoeffAmp.create(this, n);
    currentFaderValue.create(this, 1);
    GridFadeCoeff = 1;
    LastFadeInCoeff = 1;
}

TuGridElement::~TuGridElement() {
    BeforeDestruction();
    FreeSubObjects();
    if (Wave) {
        // The element owns its audio file, unlike a button or fader target, which it only points
        // to. The member is cleared before the delete, so nothing reaches a half-destroyed file
        // through it.
        TuAudioFile* w = Wave;
        Wave = nullptr;
        delete w;
    }
    // These are owned raw pointers; CreateSubObjects allocates the one used by the value fader.
    for (TEVT* e : ObjectInitialValues)
        delete e;
    ObjectInitialValues.clear();
}

// Drops the helper controls that CreateSubObjects and LoadData made, and a module target with
// them. Each pointer is cleared after its Free, so a later call skips it.
void TuGridElement::FreeSubObjects() {
    if (FaderSimpleObject) {
        FaderSimpleObject->Free();
        SetShowCaption(true);
    }
    if (ListBoxObject) ListBoxObject->Free();
    if (FPlaceholder) FPlaceholder->Free();
    FaderSimpleObject = nullptr;
    ListBoxObject = nullptr;
    FPlaceholder = nullptr;
    // Only forgotten here, not freed: the curve belongs to the panel's own curve list.
    FaderCurve = nullptr;
    // MakeModule puts modules into the grid's DummyPatch, so that patch takes them out again,
    // provided neither the patch nor the module is already destroyed.
    if (FTargetKind == gtkModule && FTargetObject && gridPanel && gridPanel->DummyPatch &&
        !gridPanel->DummyPatch->IsDestroyed())
        if (auto* m = dynamic_cast<TuModule*>(FTargetObject); m && !m->IsDestroyed())
            gridPanel->DummyPatch->delModule(m);
}

// Binds the element to a component. Fixture panels and group items are turned into the fixture
// they show and return early; anything else is stored as the target. A null target is accepted and
// gives gtkNone, with no helper control.
void TuGridElement::SetTargetObject(TuComponent* ATarget) {
    // A fixture's panel stands for the fixture, which the element keeps by id.
    if (auto* p = dynamic_cast<TuFixturePanel*>(ATarget)) {
        if (const TuFixture* f = p->Fixture()) SetFixture(*f);
        return;
    }
    if (auto* item = dynamic_cast<TuItemFixtureGroupPanel*>(ATarget)) {
        // A group's item stands for its member.
        const TuFixture* g = item->Group().Fixture();
        // Any missing link (group fixture, plot or member) gives null, and the element then keeps
        // the target it had.
        if (const TuFixture* m = g && g->Plot() ? g->Plot()->GetFixtureByID(item->MemberID()) : nullptr)
            SetFixture(*m);
        return;
    }
    // Pointer, kind and cluster interface change within one hold of the lock, so code running
    // under that lock never pairs a new pointer with an old kind and casts it wrongly.
    CallLocked(gridPanel->GridLocker, gridPanel, [&] {
        FTargetObject = ATarget;
        FTargetKind = GridTargetKindOf(ATarget);
        // A cross cast: it gives null for a module without the cluster interface, and
        // CreateSettings then leaves out the fades per member.
        FCluster = FTargetKind == gtkModule
                       ? dynamic_cast<TClusterModuleIntf*>(static_cast<TuModule*>(ATarget))
                       : nullptr;
    });
    // Must follow the binding, as both calls read the new kind and pointer.
    CreateSubObjects();
    ShowTargetIcon();
}

void TuGridElement::ShowTargetIcon() {
    const char* icon = "";
    switch (FTargetKind) {
    case gtkDeviceItem:
        icon = "device ico.png";
        break;
    case gtkPreset:
        icon = "preset ico.png";
        break;
    case gtkFixture:
        icon = "fixture ico.png";
        break;
    case gtkRack:
        icon = "rack ico.png";
        break;
    case gtkPatch:
        icon = "patch ico.png";
        break;
    case gtkModule:
        // The cast relies on the kind: gtkModule is stored only after a dynamic_cast to TuModule
        // has succeeded.
        icon = static_cast<const TuModule*>(FTargetObject)->Num == GridModuleNum ? "module in grid.png"
                                                                                 : "module ico.png";
        break;
    case gtkCurveRecord:
        icon = "curve ico.png";
        break;
    default:
        break;
    }
    SetUserBackGroundBitmapName2(icon);
}

// Makes the control or curve through which the element drives a fader or list box. Other kinds
// need none. Helpers that exist already are kept, so it can be called again for the same target.
void TuGridElement::CreateSubObjects() {
    if (!FTargetObject) return;
    if (FTargetKind == gtkFader) {
        auto* target = static_cast<TuFader*>(FTargetObject);
        // FaderSimpleMode chooses between one fixed value and a curve, so it has to be set before
        // the target is bound, as LoadData does.
        if (FaderSimpleMode) {
            if (!FaderSimpleObject) {
                FaderSimpleObject = TuFader::CreateFloatSlider(this, "value", 0, 0, "", "%.3f");
                FaderSimpleObject->CallBackID = -1;
                // Over the element's colour: its cursor and texts only, and
                // the element's own caption gives way to it.
                FaderSimpleObject->SetBackColor(0);
                FaderSimpleObject->ValueFontColor = Palette(clWhite);
                FaderSimpleObject->ShowFader = 0;
                FaderSimpleObject->ShowCursor = LongBoolTrue;
                FaderSimpleObject->CursorColor = 0xCCFFFFFF;
                SetShowCaption(false);
                PlaceSubObject();
            }
            // The range is copied on each call, also when the fader already existed, so both
            // faders work between the same limits.
            FaderSimpleObject->EVT->FMin = target->EVT->FMin;
            FaderSimpleObject->EVT->FMax = target->EVT->FMax;
            // The start of the value fade, made here so that the block never allocates.
            if (ObjectInitialValues.empty()) ObjectInitialValues.push_back(new TEVT(this, 1));
        } else if (!FaderCurve && CurveCount() == 0) {
            // A curve is made from the target only when the panel has none; otherwise the first
            // existing curve is adopted, which keeps its points.
            FaderCurve = CreateCurveFromControl(target, "");
        } else if (CurveCount() > 0) {
            FaderCurve = &Curve(0);
        }
    } else if (FTargetKind == gtkListBox && !ListBoxObject) {
        auto* target = static_cast<TuListBox*>(FTargetObject);
        ListBoxObject = new TuListBox(this, 0, 0, 100, 14, "item");
        ListBoxObject->CallBackID = -1;
        // The items are copied once, on creation; later changes to the target's list do not reach
        // this box.
        ListBoxObject->SetCommaText(target->GetCommaText());
    }
}

// Fits the helper control inside the border and keeps its height. With a width of 100 and a border
// of 2 it gets 96; with a width of 3 the result would be -1, so 1 is used.
void TuGridElement::PlaceSubObject() {
    TuControlBase* sub = ListBoxObject ? static_cast<TuControlBase*>(ListBoxObject) : FaderSimpleObject;
    if (!sub) return;
    const float b = FBorderWidth;
    sub->SetBoundsFast(b, b, std::max(1.0f, GetWidth() - 2 * b), sub->GetHeight());
}

// Loads a file and makes it the target. The path is stored before anything can fail, so SaveData
// still writes it when the file is missing. On failure it returns false, the former Wave stays in
// place and the short name gets an "Error:" prefix for the caption.
bool TuGridElement::setAudioFile(const std::string& APath) {
    WaveFileName = APath;
    WaveShortFileName = uFileRemoveExt(uFileExtractName(APath));
    if (!uFileExists(APath)) {
        TraceError(tarvo::Translate("error_file_not_found") + "\ngrid : " + gridPanel->GetCaption() +
                       "\nfile : " + APath,
                   true);
        WaveShortFileName = "Error:" + WaveShortFileName;
        return false;
    }
    // Made only once: loading another file into the element keeps the volume curve already drawn.
    if (!FaderCurve) {
        auto c = std::make_unique<TuWaveCurve>();
        c->caption = "volume";
        c->MinValue = c->AllowedMinValue = -80;
        c->MaxValue = c->AllowedMaxValue = 12;
        c->Default = 0;
        c->ResetCurve();
        c->SetVisible(false);
        FaderCurve = AddCurve(std::move(c));
    }
    // An index into the shape lists of CreateSettings; counted from 0, as the fade units are, 1 is
    // "exponential".
    FadeInShape = FadeOutShape = 1;
    // Multichannel: the element draws each channel's waveform.
    TuAudioFile* fresh = TuAudioFile::CreateForRead(nullptr, twmMultichannel);
    std::string name = APath;
    // The slow load runs before the lock is taken; the lock then covers only the exchange of
    // pointers.
    if (!fresh->LoadSample(name, WaveLocation, false, false, false, nullptr)) {
        delete fresh;
        WaveShortFileName = "Error:" + WaveShortFileName;
        return false;
    }
    TuAudioFile* old = nullptr;
    CallLocked(gridPanel->GridLocker, gridPanel, [&] {
        old = Wave;
        Wave = fresh;
        FTargetObject = fresh;
        FTargetKind = gtkAudio;
        WaveSampleRateFactor = fresh->SampleRateFactor();
    });
    // Deleted after the lock is released: code running under the lock can no longer reach the old
    // file and does not have to wait for its destruction.
    delete old;
    ShowTargetIcon();
    FadeOutInside = true;
    WaveFormNbPoints = -1;
    if (TuLineHeader* h = gridPanel->LineHeader(FLine)) h->SetNbChannels(fresh->NBChannels());
    // A first length of one section for an element that has none yet; ApplyMove then replaces it
    // with the length of the file.
    if (FDurationSample == 0) SetDuration(1);
    ApplyMove();
    // The fractions stay the same, but their sample positions must be worked out again from the
    // length of the new file.
    SetWaveStartPos(FWaveStartPos);
    SetWaveEndPos(FWaveEndPos);
    if (WaveSampleRateFactor != 1)
        TraceWarning(tarvo::Translate("warning_audiofile_resampled") + ":" + WaveShortFileName);
    return true;
}

// Adds a module of the given type and links it back to this element. SetScript goes the same way
// but sets no such link.
bool TuGridElement::SetModule(int32_t ANum, const std::string& AFileName) {
    TuModule* m = MakeModule(ANum, AFileName, 8);
    if (!m) return false;
    m->GridElementParent = this;
    return true;
}

bool TuGridElement::SetScript(const std::string& AFileName) {
    return MakeModule(GridScriptModuleNum, AFileName, 0) != nullptr;
}

// Creates a module in the grid's DummyPatch, binds it as the target and has it build its grid
// controls. Returns null, with the element's target unchanged, when there is no patch or the type
// cannot be made.
TuModule* TuGridElement::MakeModule(int32_t ANum, const std::string& AFileName, int32_t AQuery) {
    if (!gridPanel->DummyPatch) return nullptr;
    // Only what the module factory makes: no placeholder for an unknown type.
    TuModule* m = gridPanel->DummyPatch->AddModule(ANum, 0, 0, AFileName, "", false, AQuery, -1, false);
    if (!m) {
        TraceWarning("grid: no module of type " + std::to_string(ANum));
        return nullptr;
    }
    SetTargetObject(m);
    m->SetIsInGrid(true);
    m->CreateGridControls();
    return m;
}

// The flag comes before any target in GetCaption, and it tells LoadData that an element without a
// target is complete and needs no placeholder.
void TuGridElement::SetAbstract(const std::string& ACaption, const std::string& ASourceCaption) {
    isAbstract = true;
    FAbstractCaption = ACaption;
    FAbstractSourceCaption = ASourceCaption;
}

// ---- Positions ----

TAlphaColor TuGridElement::GetBackColor() const {
    if (Wave) return Palette(clg4);
    if (!FTargetObject || tarvo::IsDestroyed(FTargetObject)) return TuCurvePanel::GetBackColor();
    const auto* c = dynamic_cast<const TuControlBase*>(FTargetObject);
    // The mask keeps the lower three bytes and thins the top one: 0xFF102030 becomes 0x55102030.
    return c ? c->GetQuickColor() & 0x55FFFFFF : TuCurvePanel::GetBackColor();
}

// Moves the start and the end but not the sample positions, so the caller has to follow with
// SetDuration or ApplyMove. The grid must have at least one section, because the upper limit is
// the section count minus 0.1.
void TuGridElement::SetStartSection(double X) {
    // Snaps a start just short of a boundary onto it: 2.9995 becomes 3, while 2.5 stays.
    if (X - std::trunc(X) > 0.999) X = std::nearbyint(X);
    const int32_t n = gridPanel->NbSections();
    // With 8 sections the latest start is 7.9, so the whole part is always the index of an
    // existing section.
    X = std::clamp(X, 0.0, double(n) - 0.1);
    FStartSection = X;
    FStartSectionInt = int32_t(std::trunc(X));
    // Only the end is capped; the duration is kept. With 8 sections, a start of 7 and a duration
    // of 3, the end is 8, and moving the element back to 2 gives an end of 5 again.
    FEndSection = std::min(X + FDuration, double(n));
    FEndSectionInt = int32_t(std::trunc(FEndSection));
    if (Wave) CalcWaveSectionsSamplePos();
}

// Sets the length in sections and, unlike SetStartSection, also refreshes the sample positions.
// The end is not capped here; RecalcSamplePosLocked treats an end past the last section as the end
// of the grid.
void TuGridElement::SetDuration(double X) {
    X = std::clamp(X, 0.0, double(gridPanel->NbSections()));
    FDuration = X;
    FDurationInt = int32_t(std::trunc(X));
    FEndSection = FStartSection + X;
    FEndSectionInt = int32_t(std::trunc(FEndSection));
    RecalcSamplePos();
}

// Keeps the line within the grid, or at 0 when there are no lines. An audio element also passes
// its channel count to the new line's header, as setAudioFile does for the current line.
void TuGridElement::SetLine(int32_t N) {
    FLine = std::clamp(N, 0, std::max(gridPanel->NbLines() - 1, 0));
    if (Wave)
        if (TuLineHeader* h = gridPanel->LineHeader(FLine)) h->SetNbChannels(Wave->NBChannels());
}

void TuGridElement::RecalcSamplePos() {
    // The block plays from these positions under the grid's lock (re-entrant:
    // a section change recalculates them with it held).
    CallLocked(gridPanel->GridLocker, gridPanel, [this] { RecalcSamplePosLocked(); });
}

// Turns section positions into samples; the caller holds the grid's lock. The fraction is taken
// within its own section, as sections differ in length: a start of 2.25, in a section that begins
// at 96000 and lasts 48000 samples, gives 108000.
void TuGridElement::RecalcSamplePosLocked() {
    const int32_t n = gridPanel->NbSections();
    const TuGridSection* s = gridPanel->Section(std::clamp(FStartSectionInt, 0, n - 1));
    if (!s) return;
    FStartPosSample = int64_t(std::nearbyint(
        (FStartSection - FStartSectionInt) * double(s->PosDurationSample) + double(s->PosStartSample)));
    // An element that reaches the end of the grid has an end index equal to the section count,
    // where no section exists, so the end of the last section is used.
    if (FEndSectionInt < n) {
        const TuGridSection* e = gridPanel->Section(FEndSectionInt);
        FEndPosSample = int64_t(std::nearbyint((FEndSection - FEndSectionInt) * double(e->PosDurationSample) +
                                               double(e->PosStartSample)));
    } else {
        const TuGridSection* last = gridPanel->Section(n - 1);
        FEndPosSample = last->PosDurationSample + last->PosStartSample;
    }
    FDurationSample = FEndPosSample - FStartPosSample;
    const double sr = TarvoSettings.SampleRate;
    // Milliseconds to samples: 500 ms at 48000 Hz gives 24000. Units tied to tempo use the section
    // where the element starts.
    FadeInDurationSample = int64_t(std::nearbyint(
        GetFadeDurationMS(FStartSectionInt, FadeInDurationFormat, FadeInDuration) * sr / 1000));
    // The fade out takes its tempo from the section where the element ends, limited to the last
    // one when the element runs to the end of the grid.
    FadeOutDurationSample = int64_t(std::nearbyint(
        GetFadeDurationMS(std::min(FEndSectionInt, n - 1), FadeOutDurationFormat, FadeOutDuration) * sr /
        1000));
}

// The start is a fraction of the file: 0.25 of 480000 samples gives 120000. Without a loaded file
// only the fraction is kept, and setAudioFile calls this again once there is one.
void TuGridElement::SetWaveStartPos(double F) {
    FWaveStartPos = std::clamp(F, 0.0, 1.0);
    if (Wave)
        WaveStartPosSample =
            int64_t(std::nearbyint(FWaveStartPos * double(Wave->NumSamplesSampleRateCorrected())));
}

void TuGridElement::SetWaveEndPos(double F) {
    FWaveEndPos = std::clamp(F, 0.0, 1.0);
    if (Wave)
        WaveEndPosSample =
            int64_t(std::nearbyint(FWaveEndPos * double(Wave->NumSamplesSampleRateCorrected())));
}

// Sets the duration to the part of the file in use. It needs a current FStartPosSample and leaves
// the sample positions alone, so ApplyMove recalculates before and after it.
void TuGridElement::FixWaveDuration() {
    if (!Wave) return;
    // Counted in samples first, because the same length covers a different number of sections
    // depending on where it starts. A 480000 sample file used from 0.25 to 0.75 gives 240000.
    const int64_t len =
        int64_t(std::trunc(double(Wave->NumSamplesSampleRateCorrected()) * (FWaveEndPos - FWaveStartPos)));
    const double pos = gridPanel->SampleToPos(FStartPosSample + len);
    FDuration = std::clamp(pos - FStartSection, 0.0, double(gridPanel->NbSections()));
    FDurationInt = int32_t(std::trunc(FDuration));
    FEndSection = FStartSection + FDuration;
    FEndSectionInt = int32_t(std::trunc(FEndSection));
}

// Lists the file position at each section boundary the element crosses. Starting at 2.5 with
// sections of 1000 ms at 48000 Hz, a 2200 ms file played whole gives 0, 24000, 72000 and 105600:
// its start, sections 3 and 4, and its end.
void TuGridElement::CalcWaveSectionsSamplePos() {
    WaveSectionsSamplePos.clear();
    if (!Wave) return;
    const double len = double(Wave->NumSamplesSampleRateCorrected());
    double remaining = Wave->RealDurationMs() * (FWaveEndPos - FWaveStartPos);
    int64_t p = int64_t(std::nearbyint(FWaveStartPos * len));
    WaveSectionsSamplePos.push_back(p);
    double f = FStartSection - FStartSectionInt;
    for (int32_t i = FStartSectionInt; i < gridPanel->NbSections() && remaining > 0; ++i) {
        const double u = (1 - f) * gridPanel->Section(i)->GetRealDurationMS();
        p += int64_t(std::nearbyint(u * TarvoSettings.SampleRate / 1000));
        WaveSectionsSamplePos.push_back(p);
        remaining -= u;
        // Only the first section is entered part of the way through; the following ones count in
        // full.
        f = 0;
    }
    // The last step usually runs past the end of the file (120000 in the example above), so it is
    // replaced by the real end position.
    WaveSectionsSamplePos.back() = int64_t(std::nearbyint(FWaveEndPos * len));
}

// Gives the file position at which a section begins, or -1 when the element does not cover it. The
// end is exclusive: an element ending at exactly 5.0 does not cover section 5.
int64_t TuGridElement::WaveSamplePosAtSection(int32_t ASection) const {
    if (ASection < FStartSectionInt || double(ASection) >= FEndSection) return -1;
    const size_t i = size_t(ASection - FStartSectionInt);
    if (ASection == FStartSectionInt) return WaveStartPosSample; // the element starts inside that section
    return i < WaveSectionsSamplePos.size() ? WaveSectionsSamplePos[i] : -1;
}

// The order matters. The first pass gives the start sample that FixWaveDuration needs, the second
// moves the end to the corrected duration, and the boundary table is built last. An audio element
// therefore always takes its duration from the file, whatever SetDuration was given.
void TuGridElement::ApplyMove() {
    RecalcSamplePos();
    if (!Wave) return;
    FixWaveDuration();
    RecalcSamplePos();
    CalcWaveSectionsSamplePos();
}

void TuGridElement::SetSamplerate(double ASampleRate) {
    TuCurvePanel::SetSamplerate(ASampleRate);
    ApplyMove();
}

// Converts a fade length to milliseconds. The format numbers follow the unit lists in
// CreateSettings, so a new unit has to be added in both places. A value of 0.5 gives 500 in
// seconds and 30000 in minutes; an unknown format gives 0.
double TuGridElement::GetFadeDurationMS(int32_t ASection, int32_t AFormat, float AValue) const {
    switch (AFormat) {
    case 0:
        return double(AValue) * 1000;
    case 1:
        return double(AValue) * 60000;
    case 2:
        return AValue;
    case 3:
    case 4:
    case 5: {
        // Cycles, bars and beats depend on the bar list and tempo of the given section, so the
        // same setting lasts longer in a slower one.
        const TSynchroInfo si =
            GetSyncInfo(gridPanel->GetCurrentBarList(ASection), gridPanel->GetCurrentTempo(ASection));
        return AValue * (AFormat == 3   ? si.cycledurationMs
                         : AFormat == 4 ? si.bardurationMs
                                        : si.BeatDurationMs);
    }
    default:
        return 0;
    }
}

// ---- Caption ----

std::string TuGridElement::GetCaption() const {
    std::string first, second;
    if (isAbstract) {
        first = FAbstractSourceCaption;
        second = FAbstractCaption;
    } else if (FTargetKind == gtkFixture) {
        first = FixtureCaption;
    } else if (FTargetObject && !FTargetObject->IsDestroyed()) {
        if (FTargetKind == gtkAudio)
            first = WaveShortFileName;
        else if (auto* c = dynamic_cast<TuControlBase*>(FTargetObject))
            first = c->GetCaption();
        if (FTargetKind == gtkPreset)
            second = static_cast<TuPresetButton*>(FTargetObject)->GetTargetCaption();
    } else if (!WaveShortFileName.empty()) {
        // Reached when there is no live target, as after a failed load, so the "Error:" name still
        // shows.
        first = WaveShortFileName;
    }
    // The state words go onto the first part, before the second is joined: "Name DISABLED LOCKED /
    // Target".
    if (!GetEnabled()) first = first.empty() ? "DISABLED" : first + " DISABLED";
    if (Locked) first = first.empty() ? "LOCKED" : first + " LOCKED";
    if (second.empty()) return first;
    return first + (GetHeight() > 30 ? "\n" : " / ") + second;
}

// ---- Saved record ----

void TuGridElement::SaveData(TuMemIniFile& AIniFile, const std::string& AName) {
    AIniFile.WriteInteger(AName, "LINE", FLine);
    AIniFile.WriteFloat(AName, "SROW", FStartSection);
    AIniFile.WriteFloat(AName, "DUR", FDuration);
    // A fixture has its own keys, so none of the target keys below are written for it.
    if (FTargetKind == gtkFixture) {
        SaveFixture(AIniFile, AName);
        TuCurvePanel::SaveData(AIniFile, AName);
        return;
    }
    // The placeholder switch made by LoadData does not count as a target, so its own id never gets
    // into the record.
    const bool hasTarget = FTargetObject && !FTargetObject->IsDestroyed() && !TargetIDNotFound;
    // For a target that was not found, the id read earlier is written back, so the element can
    // bind to it at a later load.
    if (hasTarget && FTargetKind != gtkAudio)
        AIniFile.WriteInteger(AName, "TARGETUID", FTargetObject->UID());
    else if (TargetIDNotFound)
        AIniFile.WriteInteger(AName, "TARGETUID", TargetID);
    if (hasTarget)
        if (auto* c = dynamic_cast<TuControlBase*>(FTargetObject); c && FTargetKind != gtkModule)
            AIniFile.WriteString(AName, "TARGETCAPTION", c->GetCaption());
    // Tests the stored path and not Wave, so an element whose file could not be loaded keeps its
    // path and its start and end.
    if (!WaveFileName.empty()) {
        AIniFile.WriteFloat(AName, "WAVESTARTPOS", FWaveStartPos);
        AIniFile.WriteFloat(AName, "WAVEENDPOS", FWaveEndPos);
        AIniFile.WriteString(AName, "WAVEFILENAME", WaveFileName);
    } else if (hasTarget && FTargetKind == gtkModule) {
        auto* m = static_cast<TuModule*>(FTargetObject);
        AIniFile.WriteInteger(AName, "MODULENUM", m->Num);
        // LoadData builds the same section name; the two suffixes must stay equal.
        m->SaveData(AIniFile, AName + "-MODULE");
    } else if (ListBoxObject) {
        ListBoxObject->SaveData(AIniFile, AName + "LISTBOXOBJECT");
    } else if (FaderSimpleObject) {
        FaderSimpleObject->SaveData(AIniFile, AName + "FADERSIMPLEOBJECT");
    } else if (isAbstract) {
        AIniFile.WriteInteger(AName, "ABSTRACT", 1);
    }
    TuCurvePanel::SaveData(AIniFile, AName);
}

void TuGridElement::LoadData(TuMemIniFile& AIniFile, const std::string& AName) {
    // The key found in the record decides what is rebuilt, and the file name is tested first, as
    // in SaveData.
    FTargetObject = nullptr;
    FTargetKind = gtkNone;
    // The line first: an audio element sizes its line's outputs.
    SetLine(int32_t(AIniFile.ReadInteger(AName, "LINE", 0)));
    if (AIniFile.ValueExists(AName, "WAVEFILENAME")) {
        setAudioFile(AIniFile.ReadString(AName, "WAVEFILENAME", ""));
        // Set after the load, so the fractions are applied to the new file's length.
        SetWaveStartPos(AIniFile.ReadFloat(AName, "WAVESTARTPOS", 0));
        SetWaveEndPos(AIniFile.ReadFloat(AName, "WAVEENDPOS", 1));
    } else if (AIniFile.ValueExists(AName, "MODULENUM")) {
        if (SetModule(int32_t(AIniFile.ReadInteger(AName, "MODULENUM", -1)))) {
            auto* m = static_cast<TuModule*>(FTargetObject);
            m->LoadData(AIniFile, AName + "-MODULE");
            m->LoadDataAtTheEnd();
        }
    } else if (AIniFile.ValueExists(AName, "ABSTRACT")) {
        isAbstract = true;
    } else if (AIniFile.ValueExists(AName, "FIXTUREUID")) {
        LoadFixture(AIniFile, AName);
    } else {
        // Kept in a member because SaveData needs it if the lookup fails. Ids of 0 or below are
        // not looked up.
        TargetID = AIniFile.ReadInteger(AName, "TARGETUID", -1);
        // Has to be known before SetTargetObject, which creates either the value fader or the
        // curve according to it.
        FaderSimpleMode = AIniFile.SectionExists(AName + "FADERSIMPLEOBJECT") ||
                          AIniFile.SectionExists(AName + "FADERSIMPLEOBJECTSE");
        TuComponent* c =
            GetGlobalIDList() && TargetID > 0 ? GetGlobalIDList()->GetComponent(TargetID) : nullptr;
        if (c && !c->IsDestroyed()) SetTargetObject(c);
    }
    if (!FTargetObject && !isAbstract && WaveFileName.empty() && FTargetKind != gtkFixture) {
        // Held in place of a target that is not there (yet): hidden, red.
        auto* sw = TuSwitch::CreateSwitch(this, "error", 0, 0);
        sw->SetCanShow(false);
        sw->SetVisible(false);
        sw->CallBackID = -1;
        FPlaceholder = sw;
        FTargetObject = sw;
        FTargetKind = gtkSwitch;
        // Makes SaveData write TargetID in place of the id of this switch.
        TargetIDNotFound = true;
        ShowTargetIcon();
    }
    if (ListBoxObject && AIniFile.SectionExists(AName + "LISTBOXOBJECT"))
        ListBoxObject->LoadData(AIniFile, AName + "LISTBOXOBJECT");
    else if (FaderSimpleObject)
        FaderSimpleObject->LoadData(AIniFile, AName + "FADERSIMPLEOBJECT");
    // Comes after the target is bound, since the lines depend on its kind, and before the base
    // reads the record, since fields such as FLocalToppc are carried by these settings.
    CreateSettings();
    TuCurvePanel::LoadData(AIniFile, AName);
    // The value fader shows in place of the element's caption, whatever was saved.
    if (FaderSimpleObject) SetShowCaption(false);
    // Adopts the first curve if binding the target gave none.
    if (CurveCount() > 0 && !FaderCurve) FaderCurve = &Curve(0);
    if (FTargetKind == gtkFixture) ResetFixtureGroup();
    SetLine(int32_t(AIniFile.ReadInteger(AName, "LINE", 0)));
    // Start before duration, because SetDuration derives the end and the sample positions from the
    // start.
    SetStartSection(AIniFile.ReadFloat(AName, "SROW", 0));
    SetDuration(AIniFile.ReadFloat(AName, "DUR", 1));
    // In these older records a duration just short of a whole section is moved closer to it:
    // 1.99995 becomes 1.9999999.
    if (AIniFile.SaveVersion < 114 && AIniFile.SaveVersion > 0 && FDuration - FDurationInt >= 0.9999)
        SetDuration(FDurationInt + 0.9999999);
    ApplyMove();
    HideAllCurves();
}

// ---- Settings and commands ----

void TuGridElement::CreateClusterFadeSettings(int32_t ATab) {
    const int32_t n = FCluster->ClusterControlCount();
    CallLocked(gridPanel->GridLocker, gridPanel, [&] {
        // A new member fades unless the user says otherwise.
        ObjectSettingsFades.resize(size_t(n), LongBoolTrue);
        // Unlike the fade choices, which keep their entries when the count changes, the start
        // values are all rebuilt.
        if (ClusterInitialValues.size() != size_t(n)) {
            ClusterInitialValues.clear();
            ClusterInitialValues.resize(size_t(n));
            for (TEVT& e : ClusterInitialValues)
                e.create(this, 1);
        }
    });
    AddLineCaption(ATab, "fade applied to", 0);
    // The lines receive addresses inside ObjectSettingsFades, so they are added after the resize,
    // which may move its storage. A control that is skipped still uses up its index, so flag i
    // always belongs to control i.
    for (int32_t i = 0; i < n; ++i)
        if (TuFader* c = FCluster->ClusterControl(i))
            if (const TFlowType ft{c->GetFlowType()}; ft.isType(ALL_DATA) || ft.isType(COLOR))
                AddLineLongBool(ATab, &ObjectSettingsFades[size_t(i)], "fade on : " + c->GetCaption());
}

void TuGridElement::CreateSettings() {
    TuCurvePanel::CreateSettings();
    const TCallBackProc own = MakeCallBack<&TuGridElement::CallBack>(this);
    const int32_t t = AddSettingsTab("tab_properties");
    if (FTargetKind == gtkFixture) CreateFixtureSettings(t);
    if (isAbstract) {
        AddLineCaption(t, "content", 0);
        AddLineString(t, &FAbstractSourceCaption, "source caption");
        AddLineString(t, &FAbstractCaption, "caption");
    }
    // Values, presets and captions fade in only; what plays or runs also fades out.
    const bool fadeOut = FadesOut();
    AddLineCaption(t, "fade", 0);
    AddLineFloat(t, &FadeInDuration, "fade in", 0, "s", 0, 6000, 0, "%.4f");
    // Applies to the line just added, so it has to follow it directly. The message makes CallBack
    // recalculate the fade lengths in samples; without it the old lengths would remain.
    SetLastSettingCallback(this, own, idElementFades);
    AddLineListBox(t, &FadeInDurationFormat, "fade in unit",
                   "seconds,minutes,milliseconds,cycles,bars,beats");
    SetLastSettingCallback(this, own, idElementFades);
    // Needs no callback for the fades, as the shape plays no part in the sample lengths.
    AddLineListBox(t, &FadeInShape, "fade in shape",
                   "linear,exponential,logarithmic,quarter sine,constant energy,square root,square,S-curve");
    if (fadeOut) {
        AddLineFloat(t, &FadeOutDuration, "fade out", 0, "s", 0, 6000, 0, "%.4f");
        SetLastSettingCallback(this, own, idElementFades);
        AddLineListBox(t, &FadeOutDurationFormat, "fade out unit",
                       "seconds,minutes,milliseconds,cycles,bars,beats");
        SetLastSettingCallback(this, own, idElementFades);
        AddLineListBox(
            t, &FadeOutShape, "fade out shape",
            "linear,exponential,logarithmic,quarter sine,constant energy,square root,square,S-curve");
    }
    if (FTargetKind == gtkAudio || FTargetKind == gtkModule || FTargetKind == gtkRack ||
        FTargetKind == gtkPatch || FTargetKind == gtkDeviceItem) {
        AddLineFloat(t, &AudioLevel, "volume gain", 0, "dB", -80, 12, 0, "%.2f");
        // CallBack turns the dB value into AudioVolumeCoeff when this setting reports a change.
        SetLastSettingCallback(this, own, idElementGain);
    }
    if (FCluster) CreateClusterFadeSettings(t);
    if (FTargetKind == gtkAudio) {
        AddLineLongBool(t, &FadeOutOnlyOnExit, "fade out only on exit");
        AddLineListBox(t, &WaveLocation, "file location", "disk,memory");
        if (!KioskPolicy.ModeNoAudio.IsOn()) {
            AddLineCaption(t, "caption_stretch", 0);
            AddLineButton(t, "cmd_stretch_file", own, idElementStretch);
            AddLineButton(t, "cmd_split_element", own, idElementSplit);
            AddLineButton(t, "cmd_adapt_section_duration", own, idElementAdaptSection);
        }
    }
    AddLineLongBool(t, &Locked, "locked");
    // Hidden: they carry the place inside the line into the saved element.
    AddLineFloat(t, &FLocalHeightpc, "local height pc", 0, "", 0, 1, 1, "%g");
    SetLastSettingInvisible();
    AddLineFloat(t, &FLocalToppc, "local top pc", 0, "", 0, 1, 1, "%g");
    SetLastSettingInvisible();
}

// The menu uses the same ids as the buttons in the settings, so both end in the same branch of
// CallBack.
void TuGridElement::CreateCommands() {
    TuCurvePanel::CreateCommands();
    const TCallBackProc own = MakeCallBack<&TuGridElement::CallBack>(this);
    AddCommand("cmd_undo", own, idElementUndo, 0, "cm-undo.png", false, false);
    AddCommand("cmd_redo", own, idElementRedo, 0, "cm-redo.png", false, false);
    AddCommSep("cmd_edit");
    AddCommand("cmd_copy", own, idElementCopy, 0, "cm-copy.png", false, false);
    AddCommand("cmd_cut", own, idElementCut, 0, "cm-cut.png", false, false);
    AddCommand("cmd_duplicate", own, idElementDuplicate, 0, "", false, false);
    AddCommand("cmd_split_element", own, idElementSplit, 0, "", false, false);
    AddCommand("cmd_delete", own, idElementDelete, 0, "cm-delete.png", false, false);
    if (FTargetKind == gtkAudio && !KioskPolicy.ModeNoAudio.IsOn()) {
        AddCommSep("cmd_edition_file");
        AddCommand("cmd_stretch_file", own, idElementStretch, 0, "", false, false);
        AddCommand("cmd_adapt_section_duration", own, idElementAdaptSection, 0, "", false, false);
    }
}

void TuGridElement::CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) {
    if (IsDestroyed()) return;
    // Only control messages with a zero LParam are handled here; all others, and ids not known
    // here, go on to the base class.
    if (Msg == MsgControl && LParam == 0) {
        switch (WParam) {
        case idElementFades:
            CallLocked(gridPanel->GridLocker, gridPanel, [this] { RecalcSamplePos(); });
            return;
        case idElementGain:
            AudioVolumeCoeff = DBToGain(AudioLevel);
            return;
        case idElementFixtureColor:
            SetFixtureColor();
            return;
        case idElementStretch:
            Stretch();
            return;
        case idElementAdaptSection:
            AdaptSectionDuration();
            return;
        case idElementUndo:
            gridPanel->Undo();
            return;
        case idElementRedo:
            gridPanel->Redo();
            return;
        case idElementCopy:
        case idElementCut:
        case idElementDuplicate:
        case idElementSplit:
        case idElementDelete:
            // The command acts on the selection, which holds this element.
            if (!GetSelected()) SetSelected(true);
            if (WParam == idElementCopy) gridPanel->CopySelection();
            if (WParam == idElementDuplicate) gridPanel->DuplicateSelection();
            if (WParam == idElementSplit) gridPanel->SplitSelection();
            // This element may go: the grid cuts or deletes from the main queue.
            if (WParam == idElementCut) gridPanel->PostEdit(geoCutSelection, 0);
            if (WParam == idElementDelete) gridPanel->PostEdit(geoDeleteSelection, 0);
            return;
        default:
            // An "active" switch: the page shows or hides that value line.
            if (WParam >= idElementFixtureActive && WParam <= idElementFixtureActive + 255) {
                TryRefreshEditSettings();
                return;
            }
            break;
        }
    }
    TuCurvePanel::CallBack(Sender, Msg, WParam, LParam);
}

// The grid does the removal, so nothing may touch this element after the call.
void TuGridElement::ProcessSendToTrash(TuControlBase*) {
    if (gridPanel && !gridPanel->IsDestroyed()) gridPanel->RemoveElement(this);
}

} // namespace tarvo
