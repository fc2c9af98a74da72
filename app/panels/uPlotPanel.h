#pragma once
// The light rig in the window. TuPlotPanel shows one plot of a workspace's
// light master (TuPlot) in a floating window: one TuFixturePanel per fixture
// or group, the plot's settings lines and commands, files dropped on it.
// TuMasterLightBar is the master's row in the main window: a show button per
// plot in use (TuShowPlotButton) and the panic button.
//
// Threads: main thread, but for the preset thread's preset stores and
// captions, which read the fixtures and the panel list under MainAudioLock
// (the main thread changes both under it). The panels own no engine object: a fixture
// panel names its fixture by id and looks it up in its plot, so a fixture
// freed by a load or an undo never leaves a panel pointing at it. What the
// engine reads (enabled, universe, master dimmer, network settings) is edited
// in the panel's own fields and handed over under MainAudioLock.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "controls/panels/uPanel.h"
#include "controls/standard/uButton.h"
#include "modules/light/uArtNetDMXManager.h"
#include "modules/light/uLightMaster.h"

namespace tarvo {

class TuPlot;
class TuPlotPanel;
class TUiTimer;
class TuFixture;
class TuMasterLightPanel;
class TuMasterLightBar;
class TuSwitch;
class TuPresetPanel;
class TuMemIniFile;

inline constexpr intptr_t idPlotClear = 65281;
inline constexpr intptr_t idPlotOpen = 65282;
inline constexpr intptr_t idPlotSaveAs = 65283;
inline constexpr intptr_t idPlotCreateGroup = 65284;
inline constexpr intptr_t idPlotChannelsList = 65285;
inline constexpr intptr_t idPlotPaste = 65286;
inline constexpr intptr_t idPlotDevicesList = 65472;
inline constexpr intptr_t idPlotResetChannels = 1030673;
inline constexpr intptr_t idPlotChannelsListReedit = 65479;
// Posted: the recalls another thread handed over run on the main thread.
inline constexpr intptr_t idPlotRecallPosted = 65480;
// The channels list's lines: + the channel's place in the plot's list.
inline constexpr intptr_t idPlotChannelValue = 0x10000000;
inline constexpr intptr_t idPlotChannelChan = 0x20000000;
inline constexpr intptr_t idPlotUniverse = 65473;
inline constexpr intptr_t idPlotReset = 65474;
inline constexpr intptr_t idPlotIPPerUniverse = 65476;
inline constexpr intptr_t idPlotMasterDimmer = 1047554;
inline constexpr intptr_t idPlotStartTest = 16755555;
inline constexpr intptr_t idPlotPing = 16755556;
inline constexpr intptr_t idPlotLock = 262918280;
inline constexpr intptr_t idPlotHasChanged = 262918284;
// Any other network line: the settings go to the engine.
inline constexpr intptr_t idPlotNetwork = 262918290;
inline constexpr intptr_t idLightClearSet = 0xFF01;
inline constexpr intptr_t idLightOpenSet = 0xFF02;
inline constexpr intptr_t idLightSaveSetAs = 0xFF03;
inline constexpr intptr_t idLightPanic = 0xBFFAFA;
inline constexpr intptr_t idLightShowPlot = 0xFFFF; // + plot index
inline constexpr const char* PlotFilter = "plot files (*.plot)| *.plot";
// The plot's open command: a plot, or a fixture definition to add.
inline constexpr const char* PlotOrFixtureFilter = "plot and fixture files | *.plot; *.dmx";
inline constexpr const char* PlotsSetFilter = "plots set files (*.plotsset)| *.plotsset";

inline constexpr intptr_t idFixtureDelete = 0xFFA00;
inline constexpr intptr_t idFixtureDuplicate = 0xFFA01;
inline constexpr intptr_t idFixtureDuplicateNth = 0xFFA02;
inline constexpr intptr_t idFixtureCopy = 0xFFA03;
inline constexpr intptr_t idFixturePaste = 0xFFA04;
inline constexpr intptr_t idFixtureReset = 0xFBA01;
inline constexpr intptr_t idFixtureRampCount = 0xFBA02;
inline constexpr intptr_t idGroupCompact = 0xFF06;
inline constexpr intptr_t idFixtureChannel = 0xFFC2;
inline constexpr intptr_t idFixtureCaption = 0xFFC4;
inline constexpr intptr_t idFixtureValue = 0xAA00; // + parameter index
inline constexpr intptr_t idFixtureVerbose = 0xFF07;
inline constexpr intptr_t idFixtureFile = 0xFFC3;
// The mapping lines (inverse, range) and the master switch of a parameter.
inline constexpr intptr_t idFixtureMapping = 0xFFC5;
inline constexpr intptr_t idFixtureMaster = 0xFAFFCB;
// Posted: the page is built anew once the line that asked for it is done.
inline constexpr intptr_t idFixtureRebuildSettings = 0xFFC6;
inline constexpr intptr_t idFixtureVCAChanged = 0xFFC7;
inline constexpr intptr_t idFixtureRecallPosted = 0xFFC8;
inline constexpr intptr_t idFixtureShowPresets = 0xFFC9;
inline constexpr intptr_t idGroupMasterDimmer = 0xFBA03;
inline constexpr intptr_t idFixtureFold = 0xAFFCA;      // + the "+" line's index on the page
inline constexpr intptr_t idFixtureSubValue = 0xAA0000; // + parameter index x 256 + sub-parameter index
inline constexpr int32_t PlotLevelsRefreshMs = 100;
inline constexpr float FixtureLightZoneHeight = 14, FixtureCaptionHeight = 28, FixtureBaseWidth = 85;
// A wheel step on a fixture moves its masters by this much of their range.
inline constexpr float FixtureWheelStep = 0.025f;

class TuItemFixtureGroupPanel;

// Preset recalls that another thread (the preset thread) hands to the main
// thread, where the fixture list changes and fixtures are freed: the recall's
// content is copied while its preset lock is held, then run in order.
class TMainThreadRecalls {
  public:
    using TRecallProc = std::function<void(TuMemIniFile&, const std::string&, float, int32_t)>;
    // False on the main thread (the caller recalls at once); otherwise the
    // recall is kept and AId posted to ATarget's callback.
    bool Handover(TuComponent* ATarget, const TCallBackProc& AProc, intptr_t AId, TuMemIniFile& AIniFile,
                  const std::string& AContext, float AFadeTime, int32_t AShape);
    // Every recall handed over, through ARecall (main thread).
    void Run(const TRecallProc& ARecall);
    size_t Pending() const;

  private:
    struct TRecall {
        std::string Text, Context;
        float FadeTime = 0;
        int32_t Shape = 0;
    };
    mutable std::mutex FGuard;
    std::vector<TRecall> FList;
};

// One fixture or group of a plot, at the fixture's place in the plot. A
// group lists its members as items; a fixture dropped on it joins it.
class TuFixturePanel : public TuPanel {
  public:
    TuFixturePanel(TuPlotPanel& APlotPanel, TuFixture& AFixture);
    ~TuFixturePanel() override;
    // Null once the fixture is gone from the plot.
    TuFixture* Fixture() const;
    int64_t FixtureID() const { return FID; }
    bool IsGroup() const { return FIsGroup; }
    // Caption, colour, place and (for a group) items from the fixture.
    void Sync();
    // The fixture's caption with its first channel and level, as painted.
    std::string GetCaption() const override;
    // Moving the panel moves the fixture (which saves its place).
    void SetLeft(float L) override;
    void SetTop(float T) override;
    void ProcessSendToTrash(TuControlBase* ACtrl) override;
    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override;
    void CreateCommands() override;
    void CreateSettings() override;
    // A group takes AMember (another fixture of the plot) as a member.
    bool AddMember(TuFixturePanel* AMember);
    // A group's member AMoved takes member AAt's place; those between shift by one.
    void SwapMembers(int64_t AAt, int64_t AMoved);
    const std::vector<TuItemFixtureGroupPanel*>& Items() const { return FItems; }
    // Asks how many copies; a cancelled or non-integer answer makes none.
    void DuplicateNth();
    // A fixture: a picture (when loaded) over the light zone over the caption area.
    void doReorganize(bool AForce) override;
    // The picture is shown above the light zone; the panel grows by its height.
    void SetUserBackGroundBitmapName1(const std::string& S) override;
    // The VCA name given on the page goes to the fixture, which saves it.
    void updateVCA() override;
    // The height the loaded picture takes, 0 without one.
    float PictureHeight() const;
    // One colour per cell of the light zone, left to right: a cell per RGB
    // triplet, else per parameter when each copy has one, else per copy lit
    // by its first master. Read without a lock: values are atomic.
    std::vector<TAlphaColor> LightZoneColors() const;
    // The fixture's own presets hold its values (a recall from another thread runs on the main thread).
    void GetPresetStrRecursif(TuMemIniFile& AIniFile, const std::string& AContext, int32_t AScope) override;
    void SetPresetStrRecursif(TuMemIniFile& AIniFile, const std::string& AContext, float AFadeTime,
                              int32_t AScope, int32_t AShape) override;
    size_t PendingRecalls() const { return FRecalls.Pending(); }
    // Shows or hides the preset panel below the fixture.
    void ShowPresets(bool AShow);

    TuPlotPanel& PlotPanel;
    // A fixture's preset panel, hidden until the tool bar shows it; null for
    // a group and in the kiosk mode without presets.
    TuPresetPanel* Presets = nullptr;
    // The settings' values, handed to the parameters when a line changes.
    std::vector<float> Values;
    // The "chan" lines' channels, handed to the parameters under the engine's lock.
    std::vector<int32_t> Channels;
    // A parameter's additional settings, handed over the same way.
    struct TAdditional {
        TLongBool Shown = 0, Master = 0, Inverse = 0;
        float RangeMin = 0, RangeMax = 1;
        std::array<int32_t, 8> Channels{};
    };
    std::vector<TAdditional> Additional;
    // The sub-parameter lines of each parameter ("see all parameters").
    struct TSubLine {
        TLongBool On = 0;
        float Position = 0;
    };
    std::vector<std::vector<TSubLine>> SubLines;
    int32_t RampCount = 1;
    TLongBool Compact = LongBoolTrue;
    TLongBool Verbose = 0;
    float GroupMasterDimmer = 1;
    // The definition's comma text; an edit rebuilds the fixture from it.
    std::string DefinitionText;

  private:
    void SyncItems();
    void ApplyChannels(TuFixture& F);
    void ApplyAdditional(TuFixture& F, size_t AIndex);
    void ApplySubValue(TuFixture& F, size_t AIndex, size_t ASub);
    void Fold(TuFixture& F, intptr_t ALine);
    void ApplyDefinition(TuFixture& F);
    void RebuildSettings();
    void RecallNow(TuMemIniFile& AIniFile, const std::string& AContext, float AFadeTime, int32_t AShape);
    TMainThreadRecalls FRecalls;
    TuPlot& FPlot;
    int64_t FID;
    bool FIsGroup;
    std::vector<TuItemFixtureGroupPanel*> FItems;
};

// One member of a group, shown in the group with the member's caption and colour.
class TuItemFixtureGroupPanel : public TuPanel {
  public:
    TuItemFixtureGroupPanel(TuFixturePanel& AGroup, int64_t AMemberID);
    int64_t MemberID() const { return FMember; }
    TuFixturePanel& Group() const { return FGroup; }
    std::string GetCaption() const override;
    TAlphaColor GetBackColor() const override;
    void CreateCommands() override;
    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override;
    // The member leaves the group.
    void ProcessSendToTrash(TuControlBase* ACtrl) override;
    void RemoveFromGroup();

  private:
    TuFixturePanel& FGroup;
    int64_t FMember;
};

// The plot's "channels list" button: its settings page lists every fixture
// channel of the plot, a value line and a channel line each.
class TuChannelsListButton : public TuButton {
  public:
    using TuButton::TuButton;
    void CreateSettings() override;
    TuPlotPanel* Plot = nullptr;
};

class TuPlotPanel : public TuPanel {
  public:
    TuPlotPanel(TuComponent* AOwner, TuPlot& APlot, TuMasterLightBar* AMaster);
    ~TuPlotPanel() override;

    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override;
    void CreateSettings() override;
    void CreateCommands() override;
    bool CanShowCommentText() const override;
    // Shown: the fixtures are brought up to date; a rig wholly out of view is centred.
    void SetVisible(bool V) override;
    void SetEnabled(bool V) override;
    // Zooming keeps the rig centred.
    void SetZoomScale(float S) override;
    std::string GetTarvoObjectCaption() const override;

    // Empties the plot, asking first unless ANoPrompt or empty; false when
    // declined. Caption, master dimmer 1 and universe back to the plot's own.
    bool ClearAll(bool ANoPrompt);
    // The fixture panels follow the plot's list (made, freed, moved).
    void SyncFixtures();
    // Pastes the fixture clipboard (with an undo step) and places the copy on a free spot.
    TuFixture* PasteFixture();
    // Repaints the fixtures (and the channels list's values) when the frame that goes out moved.
    void RepaintMovedLevels();
    // The level the plot shows for a parameter: what goes out on its channel
    // where a direct send set it since the fixture last wrote there (the
    // frame as last painted), else the parameter's value.
    float ShownLevel(const TuFixtureParameter& AParam) const;
    // A copy pasted beside the fixture it came from lands there when that
    // spot is free, else on the next free spot of the row, then of the rows
    // below, so that it never hides another fixture.
    void PlaceOnFreeSpot(TuFixture& AFixture);
    const std::vector<TuFixturePanel*>& FixturePanels() const { return FPanels; }
    TuFixturePanel* PanelOf(const TuFixture* AFixture) const;
    void addFixtureGroup();
    void resetPlot();
    void MoveALLFixtures(float DX, float DY);
    // The mean of the entries' top-left corners, (0, 0) for an empty plot.
    void CalcFixturesBarycenter(float& X, float& Y) const;
    // What a dropped file does: "dmx" adds a fixture, "plot" opens it into
    // this plot, "plotsset" into the master (both after a confirmed clear).
    // The drag hint key for an accepted file; empty when refused.
    static std::string DropHint(const std::string& AFileName);
    void DropFile(const std::string& AFileName, float X, float Y);
    void Open();
    void SaveAs();
    // The plot's own history, then the panels follow it.
    void StoreForUndo() override;
    void Undo() override;
    void Redo() override;
    // The engine's values into the settings' fields (before editing them).
    void PullFromPlot();
    // The channels list: built from the plot's fixtures and opened; its lines.
    void ShowChannelsList(bool AForceReedit = false);
    void AddChannelsListLines(TuControlBase& APage);
    // Every fixture channel (and additional channel) to 0, after asking; groups keep theirs.
    bool ResetChannelsTo0();
    // The polled node chosen in "ArtNet devices list" becomes the Art-Net address.
    void AffectDevicesListChange();
    // Pings the destination of the plot's universe and traces the answer
    // ("ping " address " : " reply); the trace panel shows it.
    void Ping();
    // A preset holds every fixture's values (groups never), by the fixture's
    // place in the plot. The fixture list changes on the main thread only, so
    // a recall from another thread (the preset thread) is copied and run there.
    void GetPresetStrRecursif(TuMemIniFile& AIniFile, const std::string& AContext, int32_t AScope) override;
    void SetPresetStrRecursif(TuMemIniFile& AIniFile, const std::string& AContext, float AFadeTime,
                              int32_t AScope, int32_t AShape) override;
    // Recalls handed over and not run yet.
    size_t PendingRecalls() const;
    // The panel's keys in the plot's section AName (caption, enabled, the
    // preset list in AName + "PRESETS"): written before the plot's own, read
    // once the plot is loaded (the panel then follows it); KeysCleared once
    // the plot is emptied.
    void SaveKeys(TuMemIniFile& AIniFile, const std::string& AName);
    void LoadKeys(TuMemIniFile& AIniFile, const std::string& AName);
    void KeysCleared();

    TuPlot& Plot;
    TuMasterLightBar* Master;
    TuSwitch* LockSwitch = nullptr;
    TuChannelsListButton* ChannelsList = nullptr;
    // Null in the kiosk mode without presets.
    TuPresetPanel* Presets = nullptr;
    // Edited here, handed to the plot.
    TuArtNetSettings Net;
    int32_t UniverseNum = 0;
    int32_t NumDMXID = 1;
    int32_t selectedDevice = -1;
    float MasterDimmer = 1;
    TLongBool FAlwaysSend = 0, FArtNetsend = 0, FArtNetBroadcast = 0, FsACNsend = 0;
    int32_t FsACNPriority = 100;

    // The channels list's fields, one per fixture channel of the plot's list.
    std::vector<float> ChannelValues;
    std::vector<int32_t> ChannelNumbers;

  private:
    void RecallNow(TuMemIniFile& AIniFile, const std::string& AContext, float AFadeTime, int32_t AShape);
    // The preset panel not shown yet: shows it (and so makes its strip) once.
    void ShowWaitingPresets();
    TMainThreadRecalls FRecalls;
    void PushToPlot(bool ANetwork);
    void ChannelListEdited(intptr_t AId);
    TuArtNetDMXManager* Engine() const;
    std::vector<TuFixturePanel*> FPanels;
    std::unique_ptr<TUiTimer> FLevelsTimer;
    TDMXByteArray FPaintedFrame{};
    bool FEngineOffShown = false;
    // The tokens the channels list shows, in its lines' order.
    std::vector<TSortedChannelsListToken> FListed;
    uint64_t FSeenChanges = ~uint64_t(0);
    bool FPresetsWaiting = false;
};

// The light master's button that shows and hides one plot.
class TuShowPlotButton : public TuButton {
  public:
    using TuButton::TuButton;
    // "show-plot01" to "show-plot20".
    std::string GetTarvoObjectCaption() const override;
    // The plot's caption.
    std::string GetCaption() const override;
    TuMasterLightBar* Bar = nullptr;
    int32_t Index = 0;
};

class TuMasterLightBar : public TuPanel {
  public:
    // The plots' panels are owned by APlotsOwner (the main window's back panel).
    TuMasterLightBar(TuComponent* AOwner, TuComponent* APlotsOwner, TuMasterLightPanel& AMaster);
    ~TuMasterLightBar() override;

    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override;
    void CreateSettings() override;
    void CreateCommands() override;
    void SetVisible(bool V) override;
    // The buttons of the plots in use show (40 wide beyond ten plots); the others hide.
    void nbPlotsChanged();
    // Shows plot AIndex when hidden, hides it when shown.
    void ToggleShowPlot(int32_t AIndex);
    // Every plot emptied, after asking unless ANoPrompt; false when declined.
    bool ClearAll(bool ANoPrompt);
    void HideAllPlots();
    void Open();
    void SaveAs();
    // A ".plotsset" file into every plot (the caller asked already).
    bool OpenName(const std::string& AFileName);
    // Every plot panel follows its plot again (after a load).
    void SyncAll();
    // Plot AIndex's panel, made when first asked for: most plots are never
    // shown. Null beyond the plots.
    TuPlotPanel* PlotPanel(size_t AIndex);
    // The panel when it is made, else null.
    TuPlotPanel* MadePlotPanel(size_t AIndex) const;
    // The panel's caption, or the one read for a panel not made yet.
    std::string PlotCaption(size_t AIndex) const;

    TuMasterLightPanel& Master;
    TuButton* Panic = nullptr;
    std::array<TuShowPlotButton*, LightPlotsMax> ShowPlot{};

  private:
    // The plot's panel keys, for a panel not made: an empty plot read with
    // an empty preset list keeps what was read (Read) until its panel is
    // made, and writes it back as it was; a plot never read makes its panel
    // to write what a new one does.
    struct TWaitingKeys {
        bool Read = false;
        std::string Caption;
        std::string Enabled;  // as read, empty when the key was missing
        std::string Sections; // "PRESETS..." sections, as read
    };
    void SavePlotKeys(size_t AIndex, TuMemIniFile& AIniFile, const std::string& AName);
    void LoadPlotKeys(size_t AIndex, TuMemIniFile& AIniFile, const std::string& AName);
    void PlotKeysCleared(size_t AIndex);
    TuComponent* FPlotsOwner;
    std::array<TuPlotPanel*, LightPlotsMax> FPlots{};
    std::array<TWaitingKeys, LightPlotsMax> FWaiting{};
};

// The row of light master AMaster, or null (main thread).
TuMasterLightBar* MasterLightBarOf(const TuMasterLightPanel* AMaster);

} // namespace tarvo
