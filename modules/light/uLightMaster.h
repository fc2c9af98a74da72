#pragma once
// The light rig of a workspace: TuMasterLightPanel owns twenty plots
// (TuPlot, one universe each) of fixtures. Each block its initial step
// clears the plots' write marks; its final step lets the fixtures of every
// active plot write their changed parameters and queues each changed frame
// (or, with "always send", every frame once per light frame) into the plot's
// output slot of the light engine.
//
// Threads: ProcessInitial and ProcessFinal run on the engine thread under
// MainAudioLock; doClearChannel, doPanic and the lookups from module
// callbacks; everything else on the main thread. LockDirectDMX guards the
// clear list and the queueing of a frame with its sequence number.
#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/base/uPolicies.h"
#include "core/model/uLightPackets.h"
#include "engine/structure/uWorkspace.h"
#include "modules/light/uArtNetDMXManager.h"
#include "modules/light/uArtNetTest.h"
#include "modules/light/uFixture.h"

namespace tarvo {

class TuMasterLightPanel;
class TuMemIniFile;

// A value the pixel mapper leaves for a universe's slot (0..511).
struct TPixelMapperToken {
    int32_t universe = 0;
    int32_t channel = 0;
    uint8_t value = 0;
};
// What a plot keeps of them while light is off: 64 universes of 512 slots.
inline constexpr size_t PixelMapperTokensMax = 64 * DMXSlots;

// A plot's entry by caption.
struct TSortedFixturesListToken {
    std::string caption;
    int32_t index = 0; // in FixturesList
    int64_t fixtureID = 0;
    bool isGroup = false;
};

// One named channel of a plot. It names its fixture by id and its parameter
// by index, never by address: a token outlives the fixture's removal, a
// clear or an undo, and its users look the fixture up again.
struct TSortedChannelsListToken {
    std::string caption;          // plot number, "-", the name
    std::string uppercaseCaption; // the name upper-cased: the key
    int64_t fixtureID = 0;
    int32_t parameterIndex = 0;
    int32_t channel = 0; // the parameter's DMX channel when the list was built
    bool isGroup = false;
    uint64_t lastEngineCount = 0;
    bool operator==(const TSortedChannelsListToken& o) const {
        return fixtureID == o.fixtureID && parameterIndex == o.parameterIndex && isGroup == o.isGroup;
    }
};

class TuPlot {
  public:
    TuPlot(TuMasterLightPanel* AMaster, int32_t AIndex);
    ~TuPlot();
    TuPlot(const TuPlot&) = delete;
    TuPlot& operator=(const TuPlot&) = delete;

    // ---- fixtures (main thread) ----
    // A fixture from a definition's comma text after the channels in use;
    // null (traced) when the definition is refused.
    TuFixture* CreateFixtureFromCommaText(const std::string& ACommaText, int32_t ARampCount);
    // A fixture from a ".dmx" file: caption from the file name, model, after
    // the channels in use; null (traced, nothing added) for a refused file.
    TuFixture* CreateFixtureFromFile(const std::string& AFileName, float X, float Y);
    TuFixtureGroup* CreateGroup();
    // A fixture from a fixture file (the clipboard): its definition, values
    // and channels, a new id and the caption "FIX" + n; with AIncrementCH its
    // channels start after ABaseCH. Null (traced) when there is none.
    TuFixture* Paste(const std::string& AFileName, bool AIncrementCH, int32_t ABaseCH, int32_t AIndex,
                     bool AStoreForUndo);
    // Out of every group and of the list, then freed (under MainAudioLock).
    void RemoveFixture(TuFixture* AFixture);
    // No fixture left; master dimmer 1 and the plot's own universe again.
    void ClearAll();
    const std::vector<TuFixture*>& FixturesList() const { return FFixtures; }
    // Where the plot's fixtures keep their parameters' states.
    const std::shared_ptr<TFixtureStateArena>& StateArena() const { return FStateArena; }
    // Where they keep their heads.
    const std::shared_ptr<TFixtureHeadPool>& HeadPool() const { return FHeadPool; }
    bool IsEmpty() const { return FFixtures.empty(); }
    // The highest channel used by a fixture (0 for none).
    int32_t CalcPacketSize();
    TuFixture* GetFixtureByID(int64_t AID) const;
    // Captions compared with the ASCII letters upper-cased.
    TuFixture* GetFixtureByCaption(const std::string& ACaption) const;
    // Every group holding AFixture rebuilds its list / lets it go.
    void updateGroupChannels(TuFixture* AFixture);
    void updateGroups(TuFixture* AFixture);
    void postHasChangedMessage();
    uint64_t Changes() const { return FChanges; }

    // ---- the named channels (main thread) ----
    // The entries sorted by caption (the locale's collation), then one token
    // per parameter: those of the fixtures in that order, then those of the
    // groups ("GROUP-" + caption + "-" [+ member caption + "-" unless
    // compact] + parameter caption).
    void CreateChannelsListSettings();
    const std::vector<TSortedFixturesListToken>& SortedFixturesList() const { return FSortedFixtures; }
    const std::vector<TSortedChannelsListToken>& SortedChannelsList() const { return FSortedChannels; }
    // The first channel whose key is AUpperCaseName (built first when stale); null when none.
    const TSortedChannelsListToken* GetChannelListByName(const std::string& AUpperCaseName);

    // ---- the block ----
    // The fixtures' writes; true when a level was written (the frame may
    // have changed: the hand-over compares it with the last one queued).
    bool ProcessFinal();
    // Asks for the lines the plot's next pass begins with (its settings,
    // gate, frame, first heads and first state groups) while the plot
    // before is worked; PrefetchPassStart asks for where they are noted,
    // one plot further ahead. They are where the last pass found them:
    // after a change of the rig some may be stale, which costs the asking
    // only (a prefetch never faults).
    void PrefetchPass() const;
    void PrefetchPassStart() const { __builtin_prefetch(&FPassStart); }
    void ClearAllMasterValues();
    void MainMasterChanged();

    // ---- files and history (main thread) ----
    // The plot under section AName: its own keys, then N + "S" + n for each
    // fixture (definition, ramp count, keys) and N + "SV" + m for each group.
    void SaveData(TuMemIniFile& AIniFile, const std::string& AName);
    // Empties the plot first; fixtures load before the groups that name them.
    void LoadData(TuMemIniFile& AIniFile, const std::string& AName);
    bool SaveName(const std::string& AFileName);
    // A ".plot" file; false (nothing changed) when missing or refused.
    bool OpenName(const std::string& AFileName, bool ANoPrompt);
    // Asked before a prompted open empties the plot; none: yes.
    std::function<bool()> ConfirmClear;
    // The keys of the plot's panel in the plot's section: written first,
    // read once the plot is loaded; Cleared once it is emptied (main thread;
    // set while a panel shows the plot).
    struct {
        std::function<void(TuMemIniFile&, const std::string&)> Save, Load;
        std::function<void()> Cleared;
    } PanelKeys;
    // Snapshots of the whole plot in temporary files that go with the plot.
    void StoreForUndo();
    bool Undo();
    bool Redo();

    // ---- pixel-mapper tokens (the caller holds LockDirectDMX) ----
    // Beyond PixelMapperTokensMax waiting tokens a token is dropped and counted.
    // Inline: the pixel mapper adds tens of thousands a light frame.
    void addPixelMapperToken(int32_t AUniverse, int32_t AChannel, uint8_t AValue) {
        if (FPixelTokens.size() >= PixelMapperTokensMax) {
            ++FDroppedPixelTokens;
            return;
        }
        if (FPixelTokens.capacity() == 0) FPixelTokens.reserve(1024);
        FPixelTokens.push_back({AUniverse, AChannel, AValue});
    }
    void addInUniversesList(int32_t AUniverse);
    // Once per light frame (DMX update thread; takes LockDirectDMX): the
    // tokens merged into one frame per universe (highest value of the pass
    // wins, unnamed slots keep their last value), each listed universe
    // queued as a direct frame of its own, then one ArtSync. Without tokens
    // and with "always send", the universes of the last pass again.
    void ProcessPixelMapperTokens(TuArtNetDMXManager* AEngine, int32_t ASlot);
    uint64_t DroppedPixelMapperTokens() const { return FDroppedPixelTokens; }
    size_t PixelMapperUniversesAssembled() const { return FPixelFinal.size(); }

    // The output test of the plot ("start test"; made on first use).
    TuArtNetTest& ArtNetTest();

    void SetNetworkSettings(const TuArtNetSettings& ASettings);
    const PTuArtNetSettings& NetworkSettings() const { return FSettings; }

    TuMasterLightPanel* ParentMasterDMXPanel;
    // The plot's frame, whole words apart for its copy into the engine.
    alignas(64) TuArtNetDMXPacket ArtNetPacket{};
    TDMXByteArray ChannelModified{};
    // The slots a direct send set since a fixture last wrote them: there the
    // frame holds the direct value, and the plot shows that (any thread).
    bool SlotIsDirect(int32_t AChannel) const {
        return AChannel >= 1 && AChannel <= int32_t(DMXSlots) &&
               FDirectSlots[size_t(AChannel - 1)].load(std::memory_order_relaxed);
    }
    // A direct send set slot AChannel (1..512), or every slot (0).
    void MarkDirect(int32_t AChannel);
    // After the block's fixtures wrote: the slots they wrote, and those
    // cleared, are theirs again.
    void FixturesWroteSlots();
    float MasterDimmer = 1;
    int32_t Pasteincrement = 0;
    int32_t UniverseNum;
    int32_t NumDMXID = 0;
    int32_t PlotNumber;
    bool Enabled = true;
    uint8_t SequenceNum = 0;

  private:
    std::array<std::atomic<bool>, DMXSlots> FDirectSlots{};
    std::atomic<bool> FAnyDirect{false};
    std::vector<TuFixture*> FFixtures;
    std::vector<TFixtureHead*> FHeads; // FFixtures' heads, in the same order
    PTuArtNetSettings FSettings;
    std::shared_ptr<TFixtureStateArena> FStateArena = std::make_shared<TFixtureStateArena>();
    std::shared_ptr<TFixtureHeadPool> FHeadPool = std::make_shared<TFixtureHeadPool>();
    uint64_t FChanges = 0;
    // Where the last pass began (see PrefetchPass).
    struct {
        const void *Settings = nullptr, *Gate = nullptr, *Heads = nullptr, *Block = nullptr,
                   *Groups = nullptr;
    } FPassStart;
    std::unique_ptr<TuArtNetTest> FTest;
    std::vector<TPixelMapperToken> FPixelTokens;
    std::vector<int32_t> FPixelUniverses, FPixelOldUniverses;
    std::vector<TDMXByteArray> FPixelFinal, FPixelChanged;
    uint64_t FDroppedPixelTokens = 0;
    uint8_t FPixelSequence = 0;
    void SendPixelUniverse(TuArtNetDMXManager& AEngine, int32_t ASlot, int32_t AUniverse);
    std::vector<TSortedFixturesListToken> FSortedFixtures;
    std::vector<TSortedChannelsListToken> FSortedChannels;
    bool FChannelsStale = true;
    std::vector<std::string> FUndoFiles, FRedoFiles;
    std::string Snapshot(const char* ALabel);
    std::unique_ptr<TuFixture> MakeFixture(const std::string& ACommaText, int32_t ARampCount);
    // A new fixture switches the light output on when none is (VerifyLightActive).
    void WakeLight();
    // Into the list with its head (the caller holds MainAudioLock).
    void Enlist(TuFixture* AFixture);
    // Appended to the list, written in full by the next block.
    TuFixture* Adopt(std::unique_ptr<TuFixture> AFixture);
};

class TuMasterLightPanel : public TuWorkspaceLightStep {
  public:
    // AEngine null: the engine installed for the program (LightEngine()).
    // The plots of workspace AWorkspaceOrder use output slots from
    // AWorkspaceOrder * 20.
    explicit TuMasterLightPanel(int32_t AWorkspaceOrder = 0, TuArtNetDMXManager* AEngine = nullptr);
    ~TuMasterLightPanel() override;

    void ProcessInitial() override;
    void ProcessFinal() override;
    // Every active plot applies its pixel-mapper tokens (DMX update thread).
    void ProcessPixelMapperTokens() override;
    // The caller holds LockDirectDMX; an invalid plot index does nothing.
    void addPixelMapperToken(int32_t APlot, int32_t AUniverse, int32_t AChannel, uint8_t AValue) {
        if (APlot >= 0 && APlot < ActivePlots())
            FPlots[size_t(APlot)]->addPixelMapperToken(AUniverse, AChannel, AValue);
    }
    void addInUniversesList(int32_t APlot, int32_t AUniverse);
    void nbPlotsChanged() override;

    void MainMasterChanged();
    void doPanic();
    void doClearChannel(int32_t AChan);
    // Direct writes of the patches (any thread). APlot counts from 0; nothing
    // happens while light is off or beyond the plots in use. The 512 bytes
    // (or one channel, 1..512) go into the plot's frame, which is queued at once.
    void SendByteArray(int32_t APlot, const TDMXByteArray& AArr);
    void SendByteValue(int32_t APlot, int32_t AChannel, uint8_t AByte);
    // The 512 bytes for universe AUniverse with the plot's network settings.
    // Another universe than the plot's own goes out from a frame of its own:
    // the plot's frame, and what its fixtures send next, stay as they were.
    void SendArtnetByteArray(int32_t APlot, int32_t AUniverse, const TDMXByteArray& AArr, bool AFlash);
    // The same from a frame of the caller's (its header made by Create): its
    // universe is set and its payload sent, with no copy of the bytes on the way.
    // The caller holds LockDirectDMX (the output pass of the pixel mapper).
    void SendArtnetFrame(int32_t APlot, int32_t AUniverse, TuArtNetDMXPacket& AFrame, bool AFlash);
    void SendArtnetSync(int32_t APlot);
    // The frame of the first active plot with fixtures on universe AUniverse
    // (takes LockDirectDMX); 512 zero bytes when there is none.
    void FillCurrentByteArray(int32_t AUniverse, TDMXByteArray& AArr) const;
    TuFixture* GetFixtureByID(int64_t AID) const;
    TuFixture* GetFixtureByCaption(const std::string& ACaption) const;
    std::string GetGoodCaption(const std::string& ACaption) const;
    bool IsEmpty() const override;
    void ClearAll() override;
    // [AName], then the twenty plots in [AName + "PLOT" + i].
    bool SaveData(TuMemIniFile& AIniFile, const std::string& AName) override;
    bool LoadData(TuMemIniFile& AIniFile, const std::string& AName) override;
    // A ".plotsset" file ("PF"). Opening asks ConfirmClear first; a refusal
    // leaves the plots as they were.
    bool SaveName(const std::string& AFileName);
    bool OpenName(const std::string& AFileName);
    std::function<bool()> ConfirmClear;

    TuPlot& Plot(int32_t AIndex) { return *FPlots[size_t(AIndex)]; }
    TuArtNetDMXManager* EngineInUse() const { return Engine(); }
    static int32_t ActivePlots() { return std::clamp<int32_t>(LightPolicy.LightnbPlots, 1, LightPlotsMax); }
    // Raised by a send of any thread (a video job's pixel mapper, the block),
    // lowered by the block's final pass.
    std::atomic<bool> Changed{false};
    std::function<void()> FlashOut;
    // The setup's number of plots changed (main thread): the panels follow it.
    std::function<void()> PlotsCountChanged;

  private:
    bool LightisActive() const;
    // The plot's own universe goes into its frame (AArr), another out from AFrame.
    void SendArtnetFrameChecked(int32_t APlot, int32_t AUniverse, TuArtNetDMXPacket* AFrame,
                                const TDMXByteArray* AArr, bool AFlash, bool ADirectHeld);
    void Enqueue(TuPlot& APlot, int32_t AIndex);
    TuArtNetDMXManager* Engine() const;
    int32_t FWorkspaceOrder;
    TuArtNetDMXManager* FEngine;
    std::array<std::unique_ptr<TuPlot>, LightPlotsMax> FPlots;
    std::vector<int32_t> FChannelToClearList;
    // Set with a clear asked (under LockDirectDMX): the block looks at the
    // list only then. The block's own copy of the list keeps its room.
    std::atomic<bool> FClearsWaiting{false};
    std::vector<int32_t> FClearsTaken;
    uint64_t FDroppedTraced = 0;
    double FLastDropTraceMs = -1e300;
};

// The light master of AControl's workspace; null outside a workspace with one.
TuMasterLightPanel* LightMasterOf(const TuControlBase* AControl);

} // namespace tarvo
