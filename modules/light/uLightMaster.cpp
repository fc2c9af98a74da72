/*
 * Runs a workspace's lighting plots: fixtures and groups are created, saved and reloaded here, and
 * their values become DMX frames queued on a TuArtNetDMXManager. The master panel owns
 * LightPlotsMax plots, and each plot owns its fixtures. For a block, ProcessInitial steps the
 * fades and clears the written marks; ProcessFinal then applies the requested channel clears, lets
 * each active plot fold its fixtures into its ArtNetPacket and hands the frames over together.
 * Direct sends and pixel-mapper tokens reach the engine by their own paths. Fixture lists change
 * under MainAudioLock and packets are handed over under LockDirectDMX; code that takes both takes
 * MainAudioLock first.
 */
#include "modules/light/uLightMaster.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <locale>
#include <optional>

#include "core/base/uPolicies.h"
#include "core/base/uPrefetch.h"
#include "core/base/uStringsUtils.h"
#include "core/files/uFolders.h"
#include "core/ini/uMemIniFile.h"
#include "core/ini/uSaveLoad.h"
#include "core/ini/uTranslate.h"
#include "core/log/uTrace.h"
#include "core/model/uGlobals.h"
#include "core/model/uLockers.h"
#include "engine/devices/uDriverGuards.h"
#include "modules/light/pgLightInput.h"
#include "modules/light/uFixtureDefinition.h"

namespace tarvo {

// ---- TuPlot ---------------------------------------------------------------------------

TuPlot::TuPlot(TuMasterLightPanel* AMaster, int32_t AIndex)
    : ParentMasterDMXPanel(AMaster), UniverseNum(AIndex), PlotNumber(AIndex + 1),
      FSettings(std::make_shared<const TuArtNetSettings>()) {
    // UniverseNum counts from 0 and PlotNumber from 1, so the plot of index 0 sends on universe 0
    // and shows as "1-" in channel captions. FSettings starts on a default object, so it can be
    // read before any SetNetworkSettings.
    ArtNetPacket.Create();
}

// The undo and redo snapshots are temporary files that belong to this plot, so they go with it.
// The error_code form of remove keeps a file that is already gone from throwing out of the
// destructor.
TuPlot::~TuPlot() {
    ClearAll();
    std::error_code ec;
    for (const auto* l : {&FUndoFiles, &FRedoFiles})
        for (const std::string& f : *l)
            std::filesystem::remove(f, ec);
}

namespace {
// Counts read from a file are held to what a plot can use.
constexpr int64_t PlotObjectsMax = 4096;

// A saved file of one or more plots under ASection: written whole or not at all.
bool SaveSections(const std::string& AFileName, const std::string& ASection,
                  const std::function<void(TuMemIniFile&)>& ASave) {
    try {
        std::unique_ptr<TuMemIniFile> f = InitSaveDataRewrite(AFileName, true);
        if (!f) return false;
        ASave(*f);
        // Reached only when ASave has run to its end: a throw on the way skips the final step and
        // gives false. The file object is moved in, so nothing here may touch it afterwards.
        return FinalSaveData(std::move(f), ASection, true);
    } catch (const std::exception& E) {
        TraceExceptionProc("SaveName", E);
        return false;
    }
}

// Reads AFileName when it exists and AConfirm (when any) agrees.
bool OpenSections(const std::string& AFileName, const std::function<bool()>& AConfirm,
                  const std::function<void(TuMemIniFile&)>& ALoad) {
    // The existence test comes before AConfirm, so the user is not asked to clear a plot for a
    // file that cannot be opened. An empty AConfirm means no question at all, which is how Undo
    // and Redo come through here.
    std::error_code ec;
    if (!std::filesystem::exists(AFileName, ec)) return false;
    if (AConfirm && !AConfirm()) return false;
    std::unique_ptr<TuMemIniFile> f;
    try {
        f = InitLoadData(AFileName, false);
        if (!f) return false;
        ALoad(*f);
    } catch (const std::exception& E) {
        TraceExceptionProc("OpenName", E);
    }
    // Placed after the try block so that it runs for a normal load and for one that threw and was
    // traced.
    FinalLoadData(f, false);
    return true;
}
} // namespace

// Writes the plot's own settings in section N, fixtures in N+"S0", N+"S1" and on, and groups in
// N+"SV0" and on. LoadData rebuilds these names from the two counts, so the keys and the naming
// must stay the same on both sides.
void TuPlot::SaveData(TuMemIniFile& F, const std::string& N) {
    const TuArtNetSettings& s = *FSettings;
    if (PanelKeys.Save) PanelKeys.Save(F, N);
    F.WriteString(N, "tarvo version", TarvoSettings.ApplicationDisplayName);
    F.WriteInteger(N, "date tarvo", SaveBuildDate);
    F.WriteInteger(N, "universe num", UniverseNum);
    F.WriteInteger(N, "DMX USB device", NumDMXID);
    F.WriteFloat(N, "master dimmer", MasterDimmer);
    F.WriteBool(N, "send ArtNet", s.ArtNetsend);
    F.WriteString(N, "ArtNet IP address", s.ArtNetIPAddress);
    F.WriteBool(N, "ArtNet broadcast", s.ArtNetBroadcast);
    F.WriteString(N, "ArtNet broadcast mask", s.ArtNetBroadcastMask);
    F.WriteString(N, "ArtNet IP addresses per universe", s.ArtNetIPAddressOverrideCommaText);
    F.WriteBool(N, "send sACN", s.sACNsend);
    F.WriteInteger(N, "sACN mode", s.sACNNetworkMode);
    F.WriteString(N, "sACN unicast IP", s.sACNUnicastIPAddress);
    F.WriteString(N, "sACN broadcast mask", s.sACNBroadcastMask);
    F.WriteInteger(N, "sACN priority", s.sACNPriority);
    F.WriteBool(N, "always send", s.AlwaysSend);
    // The numbers run over the fixtures written, not over positions in FFixtures: with fixture,
    // group, fixture the sections are S0, SV0 and S1. A gap in the numbering would make LoadData
    // stop short of the last fixture.
    int32_t n = 0, m = 0;
    for (TuFixture* f : FFixtures) {
        if (f->IsGroup) continue;
        const std::string sec = N + "S" + std::to_string(n++);
        F.WriteString(sec, "COMMATEXTFILE", f->CommatextFile);
        F.WriteInteger(sec, "RAMPCOUNT", f->RampCount);
        f->SaveData(F, sec);
    }
    F.WriteInteger(N, "NBOBJECTS", n);
    for (TuFixture* f : FFixtures)
        if (f->IsGroup) f->SaveData(F, N + "SV" + std::to_string(m++));
    F.WriteInteger(N, "NBVIRTUALS", m);
}

// Replaces the plot's whole content. Numbers from the file are clamped before use, and a missing
// key falls back to its default.
void TuPlot::LoadData(TuMemIniFile& F, const std::string& N) {
    // Must come first: it also resets UniverseNum to PlotNumber - 1, which is then the default for
    // a missing "universe num". Plot 3 without that key ends on universe 2, whatever it used
    // before.
    ClearAll();
    TuArtNetSettings s;
    UniverseNum = int32_t(std::clamp<int64_t>(F.ReadInteger(N, "universe num", UniverseNum), 0, 63999));
    NumDMXID = int32_t(F.ReadInteger(N, "DMX USB device", NumDMXID));
    MasterDimmer = std::clamp(float(F.ReadFloat(N, "master dimmer", 1)), 0.f, 2.f);
    s.ArtNetsend = F.ReadBool(N, "send ArtNet", s.ArtNetsend);
    s.ArtNetIPAddress = F.ReadString(N, "ArtNet IP address", s.ArtNetIPAddress);
    s.ArtNetBroadcast = F.ReadBool(N, "ArtNet broadcast", s.ArtNetBroadcast);
    s.ArtNetBroadcastMask = F.ReadString(N, "ArtNet broadcast mask", s.ArtNetBroadcastMask);
    s.ArtNetIPAddressOverrideCommaText = F.ReadString(N, "ArtNet IP addresses per universe", "");
    s.sACNsend = F.ReadBool(N, "send sACN", s.sACNsend);
    s.sACNNetworkMode = int32_t(std::clamp<int64_t>(F.ReadInteger(N, "sACN mode", 0), 0, 2));
    s.sACNUnicastIPAddress = F.ReadString(N, "sACN unicast IP", s.sACNUnicastIPAddress);
    s.sACNBroadcastMask = F.ReadString(N, "sACN broadcast mask", s.sACNBroadcastMask);
    s.sACNPriority = uint8_t(std::clamp<int64_t>(F.ReadInteger(N, "sACN priority", 100), 0, 200));
    s.AlwaysSend = F.ReadBool(N, "always send", false);
    // The settings are filled in a local object and published in one go, so no reader meets a
    // half-loaded set.
    SetNetworkSettings(s);
    // The clamp keeps a damaged count from driving a huge loop: -5 becomes 0 and 1000000 becomes
    // PlotObjectsMax.
    const int64_t n = std::clamp<int64_t>(F.ReadInteger(N, "NBOBJECTS", 0), 0, PlotObjectsMax);
    for (int64_t i = 0; i < n; ++i) {
        const std::string sec = N + "S" + std::to_string(i);
        const std::string text = F.ReadString(sec, "COMMATEXTFILE", "");
        // A fixture without its parameter text cannot be built, so its section is passed over and
        // the loop goes on with the next one.
        if (text.empty()) continue;
        const auto ramp =
            int32_t(std::clamp<int64_t>(F.ReadInteger(sec, "RAMPCOUNT", 1), 0, FixtureRampMax + 1));
        // Loaded before the block can see it.
        if (std::unique_ptr<TuFixture> f = MakeFixture(text, ramp)) {
            f->LoadData(F, sec);
            Adopt(std::move(f));
        }
    }
    // Groups come after the fixtures whose parameters they reference. Unlike a fixture, a group is
    // already enlisted in the plot when its LoadData runs.
    const int64_t m = std::clamp<int64_t>(F.ReadInteger(N, "NBVIRTUALS", 0), 0, PlotObjectsMax);
    for (int64_t i = 0; i < m; ++i)
        CreateGroup()->LoadData(F, N + "SV" + std::to_string(i));
    if (PanelKeys.Load) PanelKeys.Load(F, N);
}

bool TuPlot::SaveName(const std::string& AFileName) {
    return SaveSections(AFileName, "PLOT", [this](TuMemIniFile& F) { SaveData(F, "PLOT"); });
}

bool TuPlot::OpenName(const std::string& AFileName, bool ANoPrompt) {
    // ANoPrompt passes an empty function, which OpenSections takes as agreed. The change message
    // is posted only when the open went through, not when the file is missing or the user
    // declined.
    const bool ok = OpenSections(AFileName, ANoPrompt ? std::function<bool()>() : ConfirmClear,
                                 [this](TuMemIniFile& F) { LoadData(F, "PLOT"); });
    if (ok) postHasChangedMessage();
    return ok;
}

// Writes the whole plot to a fresh temporary file and returns its name, or an empty string when
// any step fails. Callers test for empty before they put the name on a stack; from then on the
// stack is responsible for deleting the file.
std::string TuPlot::Snapshot(const char* ALabel) {
    const std::string name = uFileGetTimestampedTempName("plotpanel", "grid");
    try {
        std::unique_ptr<TuMemIniFile> f = InitSaveDataRewrite(name, false);
        if (!f) return {};
        SaveData(*f, "PLOT");
        if (!FinalSaveData(std::move(f), ALabel, false)) return {};
    } catch (const std::exception& E) {
        TraceExceptionProc(std::string(ALabel) == "PLOT-UNDO" ? "StoreForUndo1" : "StoreForRedo1", E);
        return {};
    }
    return name;
}

// To be called before an edit. A new edit makes the undone states unreachable, so the redo files
// are deleted first; this is also why Undo and Redo use Snapshot directly and not this method.
void TuPlot::StoreForUndo() {
    std::error_code ec;
    for (const std::string& f : FRedoFiles)
        std::filesystem::remove(f, ec);
    FRedoFiles.clear();
    const std::string s = Snapshot("PLOT-UNDO");
    if (!s.empty()) FUndoFiles.push_back(s);
}

// Swaps the present state for the last stored one. Returns false, with a warning, only when there
// is nothing stored.
bool TuPlot::Undo() {
    if (FUndoFiles.empty()) {
        TraceWarning("warning_cant_undo");
        return false;
    }
    // Taken before OpenName, which clears the plot: afterwards the present state would be lost for
    // Redo. If this snapshot fails the undo still goes ahead, just without a redo entry.
    const std::string redo = Snapshot("PLOT-REDO");
    const std::string undo = FUndoFiles.back();
    FUndoFiles.pop_back();
    OpenName(undo, true);
    std::error_code ec;
    // The file was popped from the stack, so no one else would delete it; it must be loaded before
    // this point.
    std::filesystem::remove(undo, ec);
    if (!redo.empty()) FRedoFiles.push_back(redo);
    return true;
}

// Mirror of Undo: the present state goes to the undo stack and the last redo file is loaded. With
// states A then B, Undo brings back A and keeps B as redo, and Redo brings back B and keeps A as
// undo.
bool TuPlot::Redo() {
    if (FRedoFiles.empty()) {
        TraceWarning("warning_cant_redo");
        return false;
    }
    const std::string undo = Snapshot("PLOT-UNDO");
    const std::string redo = FRedoFiles.back();
    FRedoFiles.pop_back();
    OpenName(redo, true);
    std::error_code ec;
    std::filesystem::remove(redo, ec);
    if (!undo.empty()) FUndoFiles.push_back(undo);
    return true;
}

void TuPlot::SetNetworkSettings(const TuArtNetSettings& ASettings) {
    // Works on a copy and derives the per-universe addresses from its text before anyone else can
    // see it. The published object is const, and a holder of the previous pointer keeps that
    // object alive until it lets go.
    auto s = std::make_shared<TuArtNetSettings>(ASettings);
    s->IPAddressesOverrideChanged();
    // The block reads the settings under the main audio lock, the hand-over
    // to the light thread under the direct-DMX lock: both are held for the
    // swap, in the block's order (main audio lock first, then direct DMX).
    TLockedScope audio(Lockers.MainAudioLock);
    TLockedScope lock(Lockers.LockDirectDMX);
    FSettings = std::move(s);
}

// Builds a fixture without showing it to the plot, so the caller can still load into it without a
// lock. Returns null when the parameter text is refused. BaseChannel and RampCount are set before
// CreateParamsFromString runs.
std::unique_ptr<TuFixture> TuPlot::MakeFixture(const std::string& ACommaText, int32_t ARampCount) {
    auto f = std::make_unique<TuFixture>(this);
    // The new fixture is based after the ones already there: with fixture sizes 12 and 24 the base
    // is 24, and in an empty plot it is 0.
    f->BaseChannel = CalcPacketSize();
    f->RampCount = ARampCount;
    if (!f->CreateParamsFromString(ACommaText)) f.reset();
    return f;
}

TuFixture* TuPlot::CreateFixtureFromCommaText(const std::string& ACommaText, int32_t ARampCount) {
    std::unique_ptr<TuFixture> f = MakeFixture(ACommaText, ARampCount);
    return f ? Adopt(std::move(f)) : nullptr;
}

// Takes ownership and makes the fixture visible to the block. Everything that can be prepared is
// done before the lock, to hold up the audio side as briefly as possible; the returned pointer
// stays the plot's property until RemoveFixture or ClearAll deletes it.
TuFixture* TuPlot::Adopt(std::unique_ptr<TuFixture> AFixture) {
    AFixture->CountAdditionalChannels();
    AFixture->needSendDMX = true;
    TuFixture* r = AFixture.get();
    {
        TLockedScope lock(Lockers.MainAudioLock);
        Enlist(AFixture.release());
        FixtureRigChanged();
    }
    // Waking the engine and telling listeners happen after MainAudioLock is released, so neither
    // runs inside it.
    WakeLight();
    postHasChangedMessage();
    return r;
}

// Returns null when the file is refused or its parameters cannot be built; the unique_ptr then
// frees the unfinished fixture and the plot is unchanged.
TuFixture* TuPlot::CreateFixtureFromFile(const std::string& AFileName, float X, float Y) {
    std::vector<std::string> lines;
    std::string error;
    if (!ReadFixtureDefinitionFile(AFileName, lines, error)) {
        TraceError("fixture definition refused: " + error, true);
        return nullptr;
    }
    const std::string model = std::filesystem::path(AFileName).stem().string();
    auto f = std::make_unique<TuFixture>(this);
    f->BaseChannel = CalcPacketSize();
    // The caption: the name's first four characters, made unique over the plots.
    std::string head;
    for (size_t i = 0, n = 0; i < model.size() && n < 4; ++n) {
        // Counts characters, not bytes, so an accented letter is not cut in two. The max with 1
        // guarantees progress even when the sequence length comes back as 0.
        const size_t len = std::max<size_t>(1, UTF8SequenceLength(model, i));
        head += model.substr(i, len);
        i += len;
    }
    // "Spot350.txt" gives the head "Spot", then "Spot1" or the next free number over all the
    // plots.
    f->SetCaption(ParentMasterDMXPanel ? ParentMasterDMXPanel->GetGoodCaption(head) : head);
    f->Model = model;
    f->Left = X;
    f->Top = Y;
    // Its picture: a ".png" of the same name beside the file, else the bundle's picture of that model.
    const std::filesystem::path pictures[] = {
        std::filesystem::path(AFileName).replace_extension(".png"),
        std::filesystem::path(TarvoSettings.ApplicationPath) / "Contents/Resources/Images/Fixtures" / (model + ".png")};
    for (const std::filesystem::path& png : pictures) {
        std::error_code ec;
        if (std::filesystem::is_regular_file(png, ec)) {
            f->Picture = png.string();
            break;
        }
    }
    // The caption, model, position and picture are set before this call, and Adopt follows only
    // when it succeeds.
    if (!f->CreateParamsFromString(JoinCommaText(lines, true))) return nullptr;
    return Adopt(std::move(f));
}

// Adds a copy of the fixture stored in AFileName. An absent or empty file is refused before
// StoreForUndo, so a failed check leaves no undo entry and keeps the redo files.
TuFixture* TuPlot::Paste(const std::string& AFileName, bool AIncrementCH, int32_t ABaseCH, int32_t /*AIndex*/,
                         bool AStoreForUndo) {
    std::error_code ec;
    const std::string text = TuFixture::ReadCommaTextFile(AFileName);
    if (!std::filesystem::exists(AFileName, ec) || text.empty()) {
        TraceWarning(Translate("warning_clipboard_empty"));
        return nullptr;
    }
    if (AStoreForUndo) StoreForUndo();
    ++Pasteincrement;
    auto f = std::make_unique<TuFixture>(this);
    {
        // Only the ramp count is read in this pass, because CreateParamsFromString needs it before
        // OpenName can load the rest onto existing parameters.
        std::unique_ptr<TuMemIniFile> ini = InitLoadData(AFileName, false);
        f->RampCount = ini ? int32_t(ini->ReadInteger("SP", "RAMPCOUNT", 1)) : 1;
        FinalLoadData(ini, false);
    }
    if (!f->CreateParamsFromString(text)) return nullptr;
    f->OpenName(AFileName);
    // Must follow OpenName, so that whatever ID the load leaves is replaced: GetFixtureByID
    // returns the first match, and two fixtures with one ID could not be told apart. The caption
    // is renewed after the load too.
    f->RecreateID();
    // Each paste lands a little further right so copies do not cover each other: with
    // Pasteincrement at 3 the shift is 85 + 6 = 91.
    f->Left += 85 + 2.f * float(Pasteincrement);
    if (AIncrementCH && !f->Params().empty()) {
        // ABaseCH counts from 0 and Channel from 1, so a base of 0 puts the first parameter on
        // channel 1; the others are renumbered from it. OldChannel is then brought level, so the
        // move is not left looking like a pending channel change.
        f->Params().front()->Channel = ABaseCH + 1;
        f->IncrementChannelsFromFirst();
        for (TuFixtureParameter* p : f->Params())
            p->OldChannel = p->Channel;
    }
    f->SetCaption(ParentMasterDMXPanel ? ParentMasterDMXPanel->GetGoodCaption("FIX") : "FIX1");
    TuFixture* r = Adopt(std::move(f));
    r->Copy();
    TraceToPanel(Translate("trace_paste_clipboard"), false, tmTraceOnly);
    return r;
}

// Keeps each universe once, in order of first arrival. Only universes listed here are sent by
// ProcessPixelMapperTokens, so a token alone does not get its universe out.
void TuPlot::addInUniversesList(int32_t AUniverse) {
    if (std::find(FPixelUniverses.begin(), FPixelUniverses.end(), AUniverse) == FPixelUniverses.end())
        FPixelUniverses.push_back(AUniverse);
}

// The caller holds LockDirectDMX and has checked that AUniverse is an index within FPixelFinal.
// FPixelSequence is one counter for all the pixel universes of the plot, separate from SequenceNum
// of the fixtures' frame.
void TuPlot::SendPixelUniverse(TuArtNetDMXManager& AEngine, int32_t ASlot, int32_t AUniverse) {
    // A frame of its own: the fixtures' frame of the plot stays untouched.
    TuArtNetDMXPacket f;
    f.Create();
    f.SetUniverseNum(AUniverse);
    f.Sequence = ++FPixelSequence;
    f.Payload = FPixelFinal[size_t(AUniverse)];
    AEngine.EnqueueDMX(FSettings, ASlot, NumDMXID, AUniverse, &f, true, TTARTNETDMX);
    if (LightPolicy.LightDMXTraceOut)
        TraceToPanel("ArtNet array out " + std::to_string(AUniverse), false, tmTraceOnly);
}

// Merges the queued pixel tokens into one full frame per universe and queues those frames, then
// one sync. Without tokens it returns, unless AlwaysSend is on: then the last universes are sent
// again with their stored bytes.
void TuPlot::ProcessPixelMapperTokens(TuArtNetDMXManager* AEngine, int32_t ASlot) {
    if (!AEngine || KioskPolicy.ModeNoLight.IsOn()) return;
    // Held to the end, so the tokens, the universe list and the frames cannot change between the
    // merge and the hand-over.
    TLockedScope lock(Lockers.LockDirectDMX);
    const bool always = FSettings && FSettings->AlwaysSend;
    if (FPixelTokens.empty() && !always) return;
    const auto valid = [](int32_t u) { return u >= 0 && u <= ArtNetUniverseMax; };
    if (FPixelTokens.empty()) {
        // A negative universe becomes a huge number as size_t and fails this test too, so both
        // ends of the range are covered.
        for (int32_t u : FPixelOldUniverses)
            if (size_t(u) < FPixelFinal.size())
                GuardedStep("ProcessPixelMapperTokens", [&] { SendPixelUniverse(*AEngine, ASlot, u); });
    } else {
        if (always) FPixelOldUniverses = FPixelUniverses;
        int32_t umax = -1;
        for (int32_t u : FPixelUniverses)
            if (valid(u)) umax = std::max(umax, u);
        // The universe number is the index, so universes 3 and 7 need 8 entries. The arrays only
        // grow, and existing frames keep their bytes.
        if (FPixelFinal.size() < size_t(umax + 1)) {
            FPixelFinal.resize(size_t(umax + 1), TDMXByteArray{});
            FPixelChanged.resize(size_t(umax + 1), TDMXByteArray{});
        }
        // The marks are per pass: they tell whether a slot was already written by this batch of
        // tokens. The frames themselves are not cleared, so a slot without a token keeps its last
        // value.
        for (int32_t u : FPixelUniverses)
            if (valid(u)) FPixelChanged[size_t(u)].fill(0);
        for (const TPixelMapperToken& t : FPixelTokens) {
            if (!valid(t.universe) || size_t(t.universe) >= FPixelFinal.size() || t.channel < 0 ||
                t.channel >= int32_t(DMXSlots))
                continue;
            uint8_t& v = FPixelFinal[size_t(t.universe)][size_t(t.channel)];
            uint8_t& changed = FPixelChanged[size_t(t.universe)][size_t(t.channel)];
            // The first token of a pass replaces the stored value, later ones on the same slot win
            // only when higher. With 200 stored and tokens 40 then 90, the slot goes to 40 and
            // ends at 90; a plain max would keep it stuck at 200.
            v = changed ? std::max(v, t.value) : t.value;
            changed = 1;
        }
        for (int32_t u : FPixelUniverses)
            if (valid(u))
                GuardedStep("ProcessPixelMapperTokens", [&] { SendPixelUniverse(*AEngine, ASlot, u); });
        FPixelTokens.clear();
        FPixelUniverses.clear();
    }
    // Queued after the data frames: Art-Net nodes use the sync to output the universes they have
    // received at the same moment.
    TuArtNetDMXPacket sync;
    sync.Create();
    AEngine->EnqueueDMX(FSettings, 0, 0, 0, &sync, true, TTARTNETSYNC);
    if (LightPolicy.LightDMXTraceOut) TraceToPanel("ArtNetSync out", false, tmTraceOnly);
    if (ParentMasterDMXPanel && ParentMasterDMXPanel->FlashOut) ParentMasterDMXPanel->FlashOut();
}

// Made on first use and kept. The engine is chosen at that moment, and later calls return the same
// object.
TuArtNetTest& TuPlot::ArtNetTest() {
    if (!FTest)
        FTest = std::make_unique<TuArtNetTest>(
            *this, ParentMasterDMXPanel ? ParentMasterDMXPanel->EngineInUse() : LightEngine());
    return *FTest;
}

// Marks the channel list stale without rebuilding it; GetChannelListByName does that on the next
// lookup. A series of edits thus costs one rebuild.
void TuPlot::postHasChangedMessage() {
    ++FChanges;
    FChannelsStale = true;
    NotifyRigChanged();
}

// Rebuilds both sorted lists from FFixtures: fixtures by caption, then their channels, plain
// fixtures before groups. The tokens hold positions and IDs rather than pointers, and a position
// is good only until the plot changes.
void TuPlot::CreateChannelsListSettings() {
    FSortedFixtures.clear();
    FSortedChannels.clear();
    FChannelsStale = false;
    const std::string prefix = std::to_string(PlotNumber) + "-";
    for (size_t i = 0; i < FFixtures.size(); ++i)
        FSortedFixtures.push_back(
            {FFixtures[i]->Caption(), int32_t(i), FFixtures[i]->FUID, FFixtures[i]->IsGroup});
    std::locale loc;
    try {
        // Throws when the system's configured locale is not available; the classic locale then
        // still gives a usable order.
        loc = std::locale("");
    } catch (const std::exception&) {
        loc = std::locale::classic();
    }
    const auto& coll = std::use_facet<std::collate<char>>(loc);
    // Stable, so fixtures with equal captions stay in plot order.
    std::stable_sort(FSortedFixtures.begin(), FSortedFixtures.end(),
                     [&](const TSortedFixturesListToken& a, const TSortedFixturesListToken& b) {
                         return coll.compare(a.caption.data(), a.caption.data() + a.caption.size(),
                                             b.caption.data(), b.caption.data() + b.caption.size()) < 0;
                     });
    auto add = [&](const TuFixture& f, size_t j, const std::string& AName, bool AGroup) {
        TSortedChannelsListToken t;
        // The caption shown carries the plot number, the search key does not: in plot 1, parameter
        // "Red" of "Par" gives "1-Par-Red" and the key "PAR-RED". GetChannelListByName compares
        // with the key.
        t.caption = prefix + AName;
        t.uppercaseCaption = UpperCaseASCII(AName);
        t.fixtureID = f.FUID;
        t.parameterIndex = int32_t(j);
        t.channel = f.Params()[j]->Channel;
        t.isGroup = AGroup;
        FSortedChannels.push_back(std::move(t));
    };
    for (bool groups : {false, true})
        for (const TSortedFixturesListToken& e : FSortedFixtures) {
            if (e.isGroup != groups) continue;
            const TuFixture& f = *FFixtures[size_t(e.index)];
            const auto* g = dynamic_cast<const TuFixtureGroup*>(&f);
            for (size_t j = 0; j < f.Params().size(); ++j) {
                const TuFixtureParameter* p = f.Params()[j];
                if (!g) {
                    add(f, j, f.Caption() + "-" + p->Caption, false);
                    continue;
                }
                // A group that is not compact lists its members' own parameters, so the member
                // holding this very pointer gives its name: "GROUP-Wash-Par1-Red". In compact mode
                // the owner stays empty, giving "GROUP-Wash-Red".
                std::string owner;
                if (!g->CompactMode())
                    for (const TuFixture* m : g->Members())
                        if (std::find(m->Params().begin(), m->Params().end(), p) != m->Params().end())
                            owner = m->Caption() + "-";
                add(f, j, "GROUP-" + f.Caption() + "-" + owner + p->Caption, true);
            }
        }
}

// The name must already be in upper case and without the plot prefix. When names repeat the first
// in sorted order is returned, and the pointer is good only until the next rebuild of the list.
const TSortedChannelsListToken* TuPlot::GetChannelListByName(const std::string& AUpperCaseName) {
    if (FChannelsStale) CreateChannelsListSettings();
    for (const TSortedChannelsListToken& t : FSortedChannels)
        if (t.uppercaseCaption == AUpperCaseName) return &t;
    return nullptr;
}

// Enlists an empty group and returns it for the caller to fill; the plot keeps the ownership.
TuFixtureGroup* TuPlot::CreateGroup() {
    auto* g = new TuFixtureGroup(this);
    {
        TLockedScope lock(Lockers.MainAudioLock);
        Enlist(g);
        FixtureRigChanged();
    }
    WakeLight();
    postHasChangedMessage();
    return g;
}

// Keeps FHeads[i] the head of FFixtures[i], which ProcessFinal relies on. Both reserves come
// first, so neither push_back can fail and leave the lists with different lengths. The caller
// holds MainAudioLock.
void TuPlot::Enlist(TuFixture* AFixture) {
    FFixtures.reserve(FFixtures.size() + 1);
    FHeads.reserve(FFixtures.size() + 1);
    FFixtures.push_back(AFixture);
    FHeads.push_back(&AFixture->Head());
}

void TuPlot::WakeLight() {
    if (TuArtNetDMXManager* e = ParentMasterDMXPanel ? ParentMasterDMXPanel->EngineInUse() : nullptr)
        e->VerifyLightActive();
}

// A fixture that is not in this plot is left alone and not deleted.
void TuPlot::RemoveFixture(TuFixture* AFixture) {
    TFixtureEditScope scope;
    {
        TLockedScope lock(Lockers.MainAudioLock);
        auto it = std::find(FFixtures.begin(), FFixtures.end(), AFixture);
        if (it == FFixtures.end()) return;
        // The groups must let go of the fixture while it still exists, or they would keep pointers
        // to deleted parameters.
        if (!AFixture->IsGroup) updateGroups(AFixture);
        // The head goes first, because its position is computed from the iterator that the next
        // erase invalidates.
        FHeads.erase(FHeads.begin() + (it - FFixtures.begin()));
        FFixtures.erase(it);
        delete AFixture;
    }
    postHasChangedMessage();
}

void TuPlot::ClearAll() {
    TFixtureEditScope scope;
    {
        TLockedScope lock(Lockers.MainAudioLock);
        // Groups first: they reference their members' parameters.
        std::stable_partition(FFixtures.begin(), FFixtures.end(),
                              [](const TuFixture* f) { return f->IsGroup; });
        for (TuFixture* f : FFixtures)
            delete f;
        FFixtures.clear();
        FHeads.clear();
        ++FChanges;
        // An emptied plot starts over at full level on its own universe.
        MasterDimmer = 1;
        UniverseNum = PlotNumber - 1;
        ArtNetPacket.SetUniverseNum(UniverseNum);
    }
    if (PanelKeys.Cleared) PanelKeys.Cleared();
}

// The largest size any fixture reports, not the sum: 12 and 24 give 24, an empty plot gives 0. A
// result above DMXSlots is warned about but returned uncut.
int32_t TuPlot::CalcPacketSize() {
    int32_t size = 0;
    for (TuFixture* f : FFixtures)
        size = std::max(size, f->CalcPacketSize());
    if (size > int32_t(DMXSlots)) TraceWarning("warning_artnet_limit");
    return size;
}

TuFixture* TuPlot::GetFixtureByID(int64_t AID) const {
    for (TuFixture* f : FFixtures)
        if (f->FUID == AID) return f;
    return nullptr;
}

// Compares without regard to ASCII case, so "par1" finds "PAR1". GetGoodCaption depends on this to
// keep captions apart.
TuFixture* TuPlot::GetFixtureByCaption(const std::string& ACaption) const {
    const std::string c = UpperCaseASCII(ACaption);
    for (TuFixture* f : FFixtures)
        if (UpperCaseASCII(f->Caption()) == c) return f;
    return nullptr;
}

void TuPlot::updateGroupChannels(TuFixture* AFixture) {
    for (TuFixture* f : FFixtures)
        if (f->IsGroup) {
            auto* g = static_cast<TuFixtureGroup*>(f);
            if (g->FixtureAlreadyExists(AFixture)) g->updateParametersList();
        }
}

// Takes the fixture out of each group that holds it. RemoveFixture calls it under MainAudioLock,
// before the delete.
void TuPlot::updateGroups(TuFixture* AFixture) {
    for (TuFixture* f : FFixtures)
        if (f->IsGroup) {
            auto* g = static_cast<TuFixtureGroup*>(f);
            if (g->FixtureAlreadyExists(AFixture)) g->removeFixture(AFixture);
        }
}

// Folds the queued fixture values into the plot's frame and returns true when something was
// written. A disabled plot does nothing, so what is queued stays queued.
bool TuPlot::ProcessFinal() {
    if (!Enabled) return false;
    bool r = false;
    // The pass reads the fixtures' heads, side by side, and their states,
    // which follow one another too, inside the closed gate of their locks:
    // it waits for a writer still inside, but takes no lock (see
    // TTokensGate). A fixture with nothing queued is passed over. The
    // fixture's own step takes the rest: the trace, clearing on stop, a
    // flag set, a group.
    const TTokensGate::TFold fold(FHeadPool->Gate());
    const bool own = LightPolicy.LightClearOnStop.IsOn() || LightPolicy.LightDMXTraceOut.IsOn();
    TFixtureHead* const* h = FHeads.data();
    const size_t n = FHeads.size();
    // The addresses this pass starts from are noted for the prefetch ahead of the next one, which
    // can then ask for them without following the fixture list.
    FPassStart.Settings = FSettings ? &FSettings->AlwaysSend : nullptr;
    FPassStart.Gate = &FHeadPool->Gate();
    FPassStart.Heads = n ? h[0] : nullptr;
    FPassStart.Block = n && h[0]->States ? h[0]->States.Block : nullptr;
    FPassStart.Groups = n && h[0]->States ? &h[0]->States.Group() : nullptr;
    const uint32_t plainFlags = own ? ~uint32_t(0) : TFixtureHead::PassFlags; // own: none is plain
    const auto plain = [plainFlags](const TFixtureHead& H) { return H.Flags() == plainFlags; };
    const auto queued = [](const TFixtureHead& H) {
        H.Lock.WaitFree();
        return H.Lock.MayHoldTokens();
    };
    for (size_t i = 0; i < n;) {
        TFixtureHead& H = *h[i];
        if (!plain(H)) [[unlikely]] {
            // The call stands left of the "||" on purpose: with r first, a true r would skip the
            // remaining fixtures' steps.
            r = FFixtures[i]->ProcessFinal() || r;
            ++i;
            continue;
        }
        // Moved on before the checks, so the inner loop starts at the fixture after H.
        ++i;
        if (!queued(H)) continue;
        // The fixtures after it whose states follow on, with the same VCA
        // and something queued, go in the same pass.
        H.Lock.ClearQueuedHeld();
        size_t states = H.N;
        if (H.States)
            for (; i < n; ++i) {
                TFixtureHead& G = *h[i];
                // A run goes on only while the states are adjacent: if H starts at index 10 and
                // holds 4 states, the next must start at 14, and after its 2 states the one
                // following at 16. VCACoeff must match because only H is passed to
                // ProcessHeadsFinal. At a break, i stays on the fixture that did not fit and the
                // outer loop takes it up.
                if (!plain(G) || G.States.Block != H.States.Block ||
                    G.States.Index != H.States.Index + states || G.VCACoeff != H.VCACoeff || !queued(G))
                    break;
                G.Lock.ClearQueuedHeld();
                states += G.N;
            }
        r = ProcessHeadsFinal(H, states, *this) || r;
    }
    return r;
}

// Asks for the memory that ProcessFinal touches first, from the addresses noted by the previous
// pass. It affects timing only, not results.
void TuPlot::PrefetchPass() const {
    PrefetchForWrite(FPassStart.Settings, 1);
    PrefetchForWrite(FPassStart.Gate, 1);
    PrefetchForWrite(FPassStart.Block, sizeof(TFixtureStateBlock));
    constexpr size_t Heads = 8, Groups = 8; // the eight-wide pass asks for the groups after these
    PrefetchForWrite(FPassStart.Heads, Heads * sizeof(TFixtureHead));
    PrefetchForWrite(FPassStart.Groups, Groups * sizeof(TFixtureStateLanes));
    PrefetchForWrite(ArtNetPacket.Payload.data(), DMXSlots);
}

void TuPlot::ClearAllMasterValues() {
    for (TuFixture* f : FFixtures)
        f->ClearAllMasterValues();
}

void TuPlot::MainMasterChanged() {
    for (TuFixture* f : FFixtures)
        f->MainMasterChanged();
}

// ---- TuMasterLightPanel ---------------------------------------------------------------

TuMasterLightPanel::TuMasterLightPanel(int32_t AWorkspaceOrder, TuArtNetDMXManager* AEngine)
    : FWorkspaceOrder(std::clamp(AWorkspaceOrder, 0, 1)), FEngine(AEngine) {
    // All the plots exist from the start, so FPlots[i] is never null; ActivePlots decides how many
    // of them are worked in a block.
    for (int32_t i = 0; i < LightPlotsMax; ++i)
        FPlots[size_t(i)] = std::make_unique<TuPlot>(this, i);
    // Room set aside up front, so that up to 64 pending clears need no allocation during a block.
    FChannelToClearList.reserve(64);
    FClearsTaken.reserve(64);
    nbPlotsChanged();
}

TuMasterLightPanel::~TuMasterLightPanel() {
    ClearAll();
}

// Without an engine given at construction the shared one is asked for at each call, so it may be
// null or change between calls; callers test the result.
TuArtNetDMXManager* TuMasterLightPanel::Engine() const {
    return FEngine ? FEngine : LightEngine();
}

bool TuMasterLightPanel::LightisActive() const {
    TuArtNetDMXManager* e = Engine();
    return e && e->LightisActive();
}

void TuMasterLightPanel::nbPlotsChanged() {
    if (PlotsCountChanged) PlotsCountChanged();
}

// Fades are stepped even when the light is not active. ChannelModified must be zero before the
// fixtures run, since FixturesWroteSlots reads a non-zero mark as written in this block.
void TuMasterLightPanel::ProcessInitial() {
    // Preset fades move on with the blocks, ahead of the fixtures' folds.
    StepFixtureFades(FixtureFadeNowMs());
    if (!LightisActive()) return;
    const int32_t n = ActivePlots();
    for (int32_t i = 0; i < n; ++i) {
        // The next plot's marks on their way while these are cleared.
        if (i + 1 < n) PrefetchForWrite(FPlots[size_t(i + 1)]->ChannelModified.data(), DMXSlots);
        FPlots[size_t(i)]->ChannelModified.fill(0);
    }
}

// The callers already hold LockDirectDMX when they come here, so the lock has to allow a second
// entry by the same thread. The slot number keeps workspaces apart: workspace order 1, plot index
// 2 gets LightPlotsMax + 2.
void TuMasterLightPanel::Enqueue(TuPlot& P, int32_t AIndex) {
    TLockedScope lock(Lockers.LockDirectDMX);
    P.ArtNetPacket.Sequence = ++P.SequenceNum;
    if (TuArtNetDMXManager* e = Engine())
        e->EnqueueDMX(P.NetworkSettings(), FWorkspaceOrder * LightPlotsMax + AIndex, P.NumDMXID,
                      P.UniverseNum, &P.ArtNetPacket, false, TTARTNETDMX);
    if (FlashOut) FlashOut();
    Changed = true;
}

// One block's output for all active plots: take the clears, fold each plot, then queue the
// gathered frames under a single lock.
void TuMasterLightPanel::ProcessFinal() {
    if (!LightisActive()) return;
    // The clears asked since the last block, into a list that keeps its room.
    FClearsTaken.clear();
    // The flag spares the lock in the usual block without clears. A request that comes just after
    // the test is picked up in the next block.
    if (FClearsWaiting.load(std::memory_order_acquire)) {
        TLockedScope lock(Lockers.LockDirectDMX);
        FClearsTaken.assign(FChannelToClearList.begin(), FChannelToClearList.end());
        FChannelToClearList.clear();
        FClearsWaiting.store(false, std::memory_order_relaxed);
    }
    // The frames that may go are gathered, then handed over together: the
    // engine keeps out those equal to the last one their slot took.
    std::array<TPlotFrameOut, LightPlotsMax> out;
    size_t count = 0;
    Changed = false;
    try {
        // A plot with AlwaysSend and nothing new is gathered only in blocks where this counter is
        // 0, not in each block.
        const bool frameStart = double(LightPolicy.LightFPScpt) == 0.0;
        const int32_t n = ActivePlots();
        TuArtNetDMXManager* const engine = Engine();
        // A cleared channel moves a plot's frame even where no fixture
        // wrote: the hand-over's compare then says whether it went.
        const bool cleared = !FClearsTaken.empty();
        for (int32_t i = 0; i < n; ++i) {
            TuPlot& p = *FPlots[size_t(i)];
            // The next plots' first lines on their way while this one is
            // worked, and this one's slot for the hand-over.
            if (i + 1 < n) FPlots[size_t(i + 1)]->PrefetchPass();
            if (i + 2 < n) FPlots[size_t(i + 2)]->PrefetchPassStart();
            if (engine) engine->PrefetchPlotSlot(FWorkspaceOrder * LightPlotsMax + i);
            // Done before the plot's own pass, so a fixture that writes the channel in this block
            // has the last word. Channels count from 1: 1 clears Payload[0], and 0 or a number
            // above DMXSlots is ignored.
            for (int32_t c : FClearsTaken)
                if (c >= 1 && c <= int32_t(DMXSlots)) p.ArtNetPacket.Payload[size_t(c - 1)] = 0;
            const bool always = p.NetworkSettings() && p.NetworkSettings()->AlwaysSend;
            const bool wrote = p.ProcessFinal();
            // Must follow the pass, because it reads the marks the fixtures have just left.
            if (wrote) p.FixturesWroteSlots();
            if (!wrote && !cleared && !(always && frameStart)) continue;
            // Holds addresses inside the plots, not copies, so the plots must stay in place until
            // EnqueuePlotFrames returns.
            out[count++] = {&p.NetworkSettings(), &p.ArtNetPacket, &p.SequenceNum,
                            FWorkspaceOrder * LightPlotsMax + i, p.NumDMXID, p.UniverseNum, always};
        }
    } catch (const std::exception& E) {
        TraceExceptionProc("ProcessFinal", E);
        TLockedScope lock(Lockers.LockDirectDMX);
        // The clears go back in front of any that arrived meanwhile, so the next block applies
        // them again in order. Applying one twice does no harm, as it only writes a zero. Plots
        // gathered before the throw are still sent below.
        FChannelToClearList.insert(FChannelToClearList.begin(), FClearsTaken.begin(), FClearsTaken.end());
        FClearsWaiting.store(true, std::memory_order_relaxed);
    }
    if (count) {
        TLockedScope lock(Lockers.LockDirectDMX);
        // Counts only frames the engine really took, so FlashOut stays quiet when they all
        // equalled the last ones sent.
        if (TuArtNetDMXManager* e = Engine()) Changed = e->EnqueuePlotFrames(out.data(), count) > 0;
    }
    if (Changed && FlashOut) FlashOut();
    // A full token queue drops values: said once a second at most.
    const uint64_t dropped = TuFixtureParameter::DroppedTokens();
    // Compares running totals. FDroppedTraced moves only when a message goes out, so drops in the
    // quiet second are kept: 5 reported, 3 more after 200 ms, and the message after the full
    // second says 3.
    if (dropped != FDroppedTraced) {
        const double now =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch())
                .count();
        if (now - FLastDropTraceMs >= 1000) {
            TraceError("fixture value queue full: " + std::to_string(dropped - FDroppedTraced) +
                           " values dropped",
                       false);
            FDroppedTraced = dropped;
            FLastDropTraceMs = now;
        }
    }
}

void TuMasterLightPanel::MainMasterChanged() {
    if (!LightisActive()) return;
    const int32_t n = ActivePlots();
    for (int32_t i = 0; i < n; ++i)
        FPlots[size_t(i)]->MainMasterChanged();
}

void TuMasterLightPanel::doPanic() {
    if (!LightisActive()) return;
    const int32_t n = ActivePlots();
    for (int32_t i = 0; i < n; ++i)
        GuardedStep("doPanic", [&] { FPlots[size_t(i)]->ClearAllMasterValues(); });
}

// Notes that a slot was set by a direct send and not by a fixture. Channel 0 stands for all the
// slots, others count from 1.
void TuPlot::MarkDirect(int32_t AChannel) {
    if (AChannel == 0)
        for (std::atomic<bool>& d : FDirectSlots)
            d.store(true, std::memory_order_relaxed);
    else if (AChannel >= 1 && AChannel <= int32_t(DMXSlots))
        FDirectSlots[size_t(AChannel - 1)].store(true, std::memory_order_relaxed);
    // Stored last with release: a reader that sees this flag with acquire also sees the slot marks
    // written before it.
    FAnyDirect.store(true, std::memory_order_release);
}

// Gives slots back to the fixtures: each slot they wrote in this block loses its direct mark. When
// no mark is left FAnyDirect drops, and later blocks return at once.
void TuPlot::FixturesWroteSlots() {
    if (!FAnyDirect.load(std::memory_order_acquire)) return;
    bool any = false;
    for (size_t k = 0; k < DMXSlots; ++k) {
        if (ChannelModified[k] != 0) FDirectSlots[k].store(false, std::memory_order_relaxed);
        any = any || FDirectSlots[k].load(std::memory_order_relaxed);
    }
    if (!any) FAnyDirect.store(false, std::memory_order_release);
}

// Only queues the request; ProcessFinal zeroes the channel in each active plot. The flag is raised
// under the lock, after the push, so whoever sees it finds the entry.
void TuMasterLightPanel::doClearChannel(int32_t AChan) {
    GuardedStep("doClearChannel", [&] {
        TLockedScope lock(Lockers.LockDirectDMX);
        FChannelToClearList.push_back(AChan);
        FClearsWaiting.store(true, std::memory_order_release);
    });
    MainMasterChanged();
}

void TuMasterLightPanel::ProcessPixelMapperTokens() {
    TuArtNetDMXManager* e = Engine();
    if (!e || !e->LightisActive()) return;
    const int32_t n = ActivePlots();
    for (int32_t i = 0; i < n; ++i)
        FPlots[size_t(i)]->ProcessPixelMapperTokens(e, FWorkspaceOrder * LightPlotsMax + i);
}

void TuMasterLightPanel::addInUniversesList(int32_t APlot, int32_t AUniverse) {
    if (APlot >= 0 && APlot < ActivePlots()) FPlots[size_t(APlot)]->addInUniversesList(AUniverse);
}

// Replaces the plot's whole frame and marks all the slots direct. The copy and the Enqueue share
// one lock, so no other sender can change the payload in between.
void TuMasterLightPanel::SendByteArray(int32_t APlot, const TDMXByteArray& AArr) {
    if (!LightisActive() || APlot < 0 || APlot >= ActivePlots()) return;
    TuPlot& p = *FPlots[size_t(APlot)];
    {
        TLockedScope lock(Lockers.LockDirectDMX);
        p.ArtNetPacket.Payload = AArr;
        p.MarkDirect(0);
        Enqueue(p, APlot);
    }
    if (LightPolicy.LightDMXTraceOut)
        TraceToPanel("DMX out PLOT=" + std::to_string(APlot + 1), false, tmTraceOnly);
}

// Changes one slot and sends the full frame, so the other slots go out with their present values.
// AChannel counts from 1: channel 10 is Payload[9].
void TuMasterLightPanel::SendByteValue(int32_t APlot, int32_t AChannel, uint8_t AByte) {
    if (!LightisActive() || APlot < 0 || APlot >= ActivePlots() || AChannel < 1 ||
        AChannel > int32_t(DMXSlots))
        return;
    TuPlot& p = *FPlots[size_t(APlot)];
    {
        TLockedScope lock(Lockers.LockDirectDMX);
        p.ArtNetPacket.Payload[size_t(AChannel - 1)] = AByte;
        p.MarkDirect(AChannel);
        Enqueue(p, APlot);
    }
    if (LightPolicy.LightDMXTraceOut)
        TraceToPanel("DMX out PLOT=" + std::to_string(APlot + 1) + " CH=" + std::to_string(AChannel) + ":" +
                         std::to_string(AByte),
                     false, tmTraceOnly);
}

void TuMasterLightPanel::SendArtnetByteArray(int32_t APlot, int32_t AUniverse, const TDMXByteArray& AArr,
                                             bool AFlash) {
    if (!LightisActive() || APlot < 0 || APlot >= ActivePlots()) return;
    if (AUniverse == FPlots[size_t(APlot)]->UniverseNum) {
        // On the plot's own universe no separate frame is needed, and null is allowed there
        // because that branch reads only the byte array.
        SendArtnetFrameChecked(APlot, AUniverse, nullptr, &AArr, AFlash, false);
        return;
    }
    TuArtNetDMXPacket f;
    f.Create();
    f.Payload = AArr;
    SendArtnetFrameChecked(APlot, AUniverse, &f, &AArr, AFlash, false);
}

// The caller must already hold LockDirectDMX, since the last argument tells the next step not to
// take it. On a foreign universe AFrame's universe number is overwritten.
void TuMasterLightPanel::SendArtnetFrame(int32_t APlot, int32_t AUniverse, TuArtNetDMXPacket& AFrame,
                                         bool AFlash) {
    if (!LightisActive() || APlot < 0 || APlot >= ActivePlots()) return;
    SendArtnetFrameChecked(APlot, AUniverse, &AFrame, &AFrame.Payload, AFlash, true);
}

// Expects a checked APlot. The plot's own universe goes through SendByteArray, so the stored frame
// stays in step with what was sent; other universes are queued without touching it. AFlash counts
// only for those, as Enqueue always flashes.
void TuMasterLightPanel::SendArtnetFrameChecked(int32_t APlot, int32_t AUniverse, TuArtNetDMXPacket* AFrame,
                                                const TDMXByteArray* AArr, bool AFlash, bool ADirectHeld) {
    TuPlot& p = *FPlots[size_t(APlot)];
    if (AUniverse == p.UniverseNum) {
        SendByteArray(APlot, *AArr);
    } else {
        AFrame->SetUniverseNum(AUniverse);
        // Optional, so the lock is taken only when the caller lacks it and still lasts until the
        // end of this branch.
        std::optional<TLockedScope> lock;
        if (!ADirectHeld) lock.emplace(Lockers.LockDirectDMX);
        if (TuArtNetDMXManager* e = Engine())
            e->EnqueueDMX(p.NetworkSettings(), FWorkspaceOrder * LightPlotsMax + APlot, p.NumDMXID, AUniverse,
                          AFrame, true, TTARTNETDMX);
        if (AFlash && FlashOut) FlashOut();
    }
    if (LightPolicy.LightDMXTraceOut)
        TraceToPanel("ArtNet array out " + std::to_string(AUniverse), false, tmTraceOnly);
}

void TuMasterLightPanel::SendArtnetSync(int32_t APlot) {
    if (!LightisActive() || APlot < 0 || APlot >= ActivePlots()) return;
    TuPlot& p = *FPlots[size_t(APlot)];
    TuArtNetDMXPacket none;
    none.Create();
    {
        TLockedScope lock(Lockers.LockDirectDMX);
        if (TuArtNetDMXManager* e = Engine())
            e->EnqueueDMX(p.NetworkSettings(), FWorkspaceOrder * LightPlotsMax + APlot, p.NumDMXID,
                          p.UniverseNum, &none, true, TTARTNETSYNC);
        if (FlashOut) FlashOut();
    }
    if (LightPolicy.LightDMXTraceOut) TraceToPanel("ArtNetSync out", false, tmTraceOnly);
}

// Gives the bytes of the first active, non-empty plot on AUniverse, or zeros when there is none.
// The copy is made under the lock that the senders hold while changing the payload.
void TuMasterLightPanel::FillCurrentByteArray(int32_t AUniverse, TDMXByteArray& AArr) const {
    const int32_t n = ActivePlots();
    for (int32_t i = 0; i < n; ++i) {
        const TuPlot& p = *FPlots[size_t(i)];
        // An empty plot on that universe holds no rig's bytes: a later one may.
        if (p.UniverseNum != AUniverse || p.IsEmpty()) continue;
        TLockedScope lock(Lockers.LockDirectDMX);
        AArr = p.ArtNetPacket.Payload;
        return;
    }
    AArr.fill(0);
}

// Searches all the plots, also those beyond ActivePlots. GetFixtureByCaption does the same, so a
// new caption cannot clash with one in a plot that is not active.
TuFixture* TuMasterLightPanel::GetFixtureByID(int64_t AID) const {
    for (const auto& p : FPlots)
        if (TuFixture* f = p->GetFixtureByID(AID)) return f;
    return nullptr;
}

TuFixture* TuMasterLightPanel::GetFixtureByCaption(const std::string& ACaption) const {
    if (ACaption.empty()) return nullptr;
    for (const auto& p : FPlots)
        if (TuFixture* f = p->GetFixtureByCaption(ACaption)) return f;
    return nullptr;
}

// Strips the old number and its separators, then tries 1, 2, 3 until no fixture has the name.
// "PAR-12" becomes "PAR", then "PAR1", or "PAR2" if "par1" exists. A caption of digits alone
// leaves an empty base and yields "1".
std::string TuMasterLightPanel::GetGoodCaption(const std::string& ACaption) const {
    std::string base = ACaption;
    // The cast to uint8_t matters: isdigit is undefined for negative values, which the bytes of a
    // UTF-8 letter can be where char is signed.
    while (!base.empty() && (std::isdigit(uint8_t(base.back())) || base.back() == '-' || base.back() == '_' ||
                             base.back() == ' '))
        base.pop_back();
    size_t a = 0, b = base.size();
    while (a < b && uint8_t(base[a]) <= 32)
        ++a;
    while (b > a && uint8_t(base[b - 1]) <= 32)
        --b;
    base = base.substr(a, b - a);
    for (int64_t n = 1;; ++n) {
        std::string c = base + std::to_string(n);
        if (!GetFixtureByCaption(c)) return c;
    }
}

bool TuMasterLightPanel::IsEmpty() const {
    const int32_t n = ActivePlots();
    for (int32_t i = 0; i < n; ++i)
        if (!FPlots[size_t(i)]->IsEmpty()) return false;
    return true;
}

void TuMasterLightPanel::ClearAll() {
    for (auto& p : FPlots)
        p->ClearAll();
}

// Saves all LightPlotsMax plots, active or not. With the name "PF" the first plot is section
// "PFPLOT0" and its first fixture "PFPLOT0S0".
bool TuMasterLightPanel::SaveData(TuMemIniFile& F, const std::string& AName) {
    F.WriteString(AName, "tarvo version", TarvoSettings.ApplicationDisplayName);
    F.WriteInteger(AName, "date tarvo", SaveBuildDate);
    for (int32_t i = 0; i < LightPlotsMax; ++i)
        FPlots[size_t(i)]->SaveData(F, AName + "PLOT" + std::to_string(i));
    return true;
}

// A plot whose section is missing from the file comes out empty with default settings, because its
// LoadData finds no counts.
bool TuMasterLightPanel::LoadData(TuMemIniFile& F, const std::string& AName) {
    ClearAll();
    for (int32_t i = 0; i < LightPlotsMax; ++i)
        FPlots[size_t(i)]->LoadData(F, AName + "PLOT" + std::to_string(i));
    return true;
}

bool TuMasterLightPanel::SaveName(const std::string& AFileName) {
    return SaveSections(AFileName, "PF", [this](TuMemIniFile& F) { SaveData(F, "PF"); });
}

bool TuMasterLightPanel::OpenName(const std::string& AFileName) {
    return OpenSections(AFileName, ConfirmClear, [this](TuMemIniFile& F) { LoadData(F, "PF"); });
}

// Returns null when the control is null, has no workspace of this kind, or that workspace holds
// another type of panel, so callers must test the result.
TuMasterLightPanel* LightMasterOf(const TuControlBase* AControl) {
    auto* w = AControl ? dynamic_cast<TuWorkspace_panel*>(AControl->GetParentWorkspace()) : nullptr;
    return w ? dynamic_cast<TuMasterLightPanel*>(w->DMXPanel) : nullptr;
}

} // namespace tarvo
