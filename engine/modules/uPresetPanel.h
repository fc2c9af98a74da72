#pragma once
// TuPresetPanel: the ordered list of presets of one target panel (a patch, a
// rack, the workspace's rack container, or the panel a preset module drives),
// with store, recall (at once or with a fade), next and previous, rename,
// reorder, delete and clear; its saved section and the preset files
// (uPresetPanelFiles.cpp); its strip of controls and its pop-up list of preset
// buttons (uPresetPanelView.cpp). TuPresetButton: one preset, its content held
// compressed and, beside it, parsed and ready for a recall.
//
// Threads, one rule: every change of a panel's list and every preset button's
// creation, content change and destruction happen on the main thread while
// holding the process-wide preset lock (TPresetListsScope); a recall, on any
// thread (the main thread, the preset thread), holds the same lock from the
// moment it picks its preset until the target has taken the values. So a
// recall never meets a list in the middle of a change nor a button being
// freed. Code that holds a patch lock never takes the preset lock (a patch's
// block reaches a preset panel only through the main queue), so the order is
// always: preset lock, then the locks the target's value setters take. Other
// threads name presets by id (FindPresetButtonByUID, FindPresetPanelByUID)
// and look them up under the lock.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "controls/standard/uButton.h"
#include "controls/standard/uListbox.h"
#include "controls/standard/uSwitch.h"
#include "core/ini/uMemIniFile.h"
#include "engine/modules/uModulePanel.h"
#include "engine/modules/uPresetContent.h"

namespace tarvo {

class TuPresetPanel;

// Holds the process-wide preset lock for its scope (re-entrant).
class TPresetListsScope {
  public:
    TPresetListsScope();
    ~TPresetListsScope();
    TPresetListsScope(const TPresetListsScope&) = delete;
    TPresetListsScope& operator=(const TPresetListsScope&) = delete;
};

// What a preset panel asks of the program above it; an empty entry skips the
// step (no message, every question answered no, every dialog cancelled).
struct TPresetServices {
    std::function<void(const std::string& AText, int32_t AMs)> InfoLine;
    std::function<bool(const std::string& AText)> Confirm;
    std::function<bool(std::string& AName, std::string& AFolder, const std::string& AFilter)> OpenFile;
    std::function<bool(std::string& AName, std::string& AFolder, const std::string& AFilter,
                       const std::string& ADefaultExt)>
        SaveFile;
    // The grid elements that point to a preset are deleted with it, and re-bound when it loads.
    std::function<void(TuControlBase* AButton)> DeleteGridElements;
    std::function<void(TuControlBase* AButton)> RebindGridElements;
    // The preset-file extension and dialog filter of a target that is not a
    // patch (racks, the workspace); false leaves both as they were.
    std::function<bool(const TuPanel* ATarget, std::string& AExt, std::string& AFilter)> TargetFileKind;
    // The save version of the workspace that holds AControl (its own, else
    // the current one); without it every panel reads its own keys.
    std::function<int32_t(const TuControlBase* AControl)> WorkspaceSaveVersion;
    // The panel-level cords AOwner (a patch, rack or workspace) owns, written
    // into a preset's section; recalling replaces them by the section's.
    std::function<void(TuControlBase* AOwner, TuMemIniFile& AIniFile, const std::string& ASection)>
        StorePresetCords;
    std::function<void(TuControlBase* AOwner, TuMemIniFile& AIniFile, const std::string& ASection)>
        RecallPresetCords;
};
// The cords step of a preset at one owner: scopes 0 and 2 carry cords, never
// in the kiosk mode without them; a recall without the section keeps them.
void StorePresetCordsOf(TuControlBase* AOwner, TuMemIniFile& AIniFile, const std::string& ASection,
                        int32_t AScope);
void RecallPresetCordsOf(TuControlBase* AOwner, TuMemIniFile& AIniFile, const std::string& ASection,
                         int32_t AScope);
TPresetServices& PresetServices();

// The callback ids of the panel's controls, commands and messages.
enum TPresetPanelIds : intptr_t {
    idPresetClick = 64003,
    idPresetDelete = 45043,
    idPresetRewrite = 1024000,
    idPresetRecallingOff = 1024001,
    idPresetStoreNew = 1024002,
    idPresetCombo = 1024004,
    idPresetShowList = 1024005,
    idPresetPrevious = 0xFABD063,
    idPresetNext = 0xFABD064,
    idPresetOpenFile = 0xAFF10,
    idPresetSaveFile = 0xAFF20,
    idPresetClearAll = 0xAFF30,
    idPresetClearRemotes = 0xAFF40,
    idPresetFileDone = 0xA2BF56,
    idPresetContentChanged = 0xFABD08A
};

// The fade-shape list of preset buttons (indexes 0 to 7).
inline constexpr const char* PresetFadeShapes =
    "\"linear\",\"exponential\",\"logarithmic\",\"quarter sine\",\"constant energy\",\"square root\","
    "\"square\",\"S-curve\"";

// What the module that owns a preset panel is told (the preset module).
class TPresetPanelClient {
  public:
    virtual ~TPresetPanelClient() = default;
    virtual void SetRecalling() = 0;
    virtual void SetSelectNum() = 0;
    virtual void RetrieveFromPanel() = 0;
};

class TuPresetButton : public TuButton {
  public:
    // CreatePresetButton: a preset named Capt, owned by the list panel AOwner.
    TuPresetButton(TuComponent* AOwner, const std::string& Capt, float L, float T);
    ~TuPresetButton() override;

    int32_t GetNumber() const;
    TuPresetPanel* GetPresetPanel() const;
    // Its number, "-" and its name; the name alone is FCaption.
    std::string GetCaption() const override;
    void SetCaption(const std::string& C) override;
    std::string GetTargetCaption() const;
    // A click at this fade (ms) and shape.
    void doRecall(float AFadeTime, int32_t AShape);
    // InifileTmp from ZippedArray (main thread, under the preset lock).
    void CreateInifileTmp();
    // Stores ready content (a text and its compressed form).
    void SetContent(const std::string& AText);
    bool IsEmpty() const { return ZippedArray.empty(); }
    // The preset text; empty for an empty or damaged preset.
    std::string ContentText() const;

    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override;
    void ProcessSendToTrash(TuControlBase* ACtrl) override;
    void SetQuickColor(TAlphaColor Col) override;
    void CreateSettings() override;
    void CreateCommands() override;
    // The ids (nam), which grid elements find their preset by, and the
    // button's own lines (nam + "SE"); the list saves the content and name.
    void SaveData(TuMemIniFile& AIniFile, const std::string& nam) override;
    void LoadData(TuMemIniFile& AIniFile, const std::string& nam) override;

    float FadeDuration = 0; // seconds, 0 to 6000
    int32_t FadeShape = 0;  // 0 to 7
    TPresetBytes ZippedArray;
    std::string presetString;                 // the text of the last store (not saved)
    std::unique_ptr<TuMemIniFile> InifileTmp; // the content, parsed
};

// The panel that holds the preset buttons (shown as a pop-up).
class TuPresetListPanel : public TuPanel {
  public:
    TuPresetListPanel(TuComponent* AOwner, float L, float T, float W, float H);
    // Moves ATarg to ASrc's place in the preset order (a drag in the list).
    void SwapComponentIndex(TuControlBase* ASrc, TuControlBase* ATarg);
};

// The combo box of presets: renaming it renames the current preset.
class TuPresetListbox : public TuListBox {
  public:
    using TuListBox::TuListBox;
    TuControlBase* GetRenameTarget() override;
};

class TuPresetPanel : public TuModulePanel {
  public:
    // CreatePresetPanel. AModParent: the preset module that drives the panel
    // (null for patches, racks and the workspace). ADeferStrip: a panel made
    // hidden (a patch's) makes its strip of controls and its pop-up list when
    // first shown, given a preset, saved or loaded: most patches never show
    // theirs, and an open makes thousands.
    TuPresetPanel(TuComponent* AOwner, float L, float T, float W, float H, TuComponent* AModParent = nullptr,
                  bool ARndButton = false, bool ADeferStrip = false);
    ~TuPresetPanel() override;

    // ---- The list (main thread) ----
    void StorePreset(int32_t n);
    void AddNewPreset();
    TuPresetButton* CreateNewPreset();
    void DestroyPreset(int32_t n, bool Silent);
    void ClearAll();
    void ClearAllRemotes();
    void SwapPresetButton(TuControlBase* src, TuControlBase* targ);
    void CreateCommaText();
    void SetCurrentPreset(int32_t N);
    void RepaintBtn(int32_t selected);
    void RetrieveFromPanel();

    // ---- Recalls (any thread) ----
    void RecallPreset(int32_t n, float AFadeTime, int32_t AShape);
    void ClickBtn(int32_t n, float AFadeTime, int32_t AShape);
    void RecallNext();
    void RecallPrevious();

    // Makes the strip of controls and the pop-up list if they are not there yet.
    void EnsureStrip();
    bool StripBuilt() const { return FStripBuilt; }

    // ---- Queries ----
    int32_t GetNbPresets() const { return int32_t(Presets.size()); }
    int32_t GetPresetNum(const TuControlBase* ABtn) const;
    std::string GetPresetName(int32_t ANum) const;
    bool IsEmpty(int32_t num) const;
    float GetPresetFadeTimeMs(int32_t ABtnNum) const;
    int32_t GetPresetFadeShape(int32_t ABtnNum) const;
    TuPresetButton* GetCurrentButton() const;
    TuPresetButton* GetCurrentPresetBtn();
    TuPresetButton* PresetAt(int32_t n) const {
        return n >= 0 && n < GetNbPresets() ? Presets[size_t(n)] : nullptr;
    }
    TPresetPanelClient* Client() const;

    // ---- Saved data and preset files (uPresetPanelFiles.cpp, main thread) ----
    void SaveData(TuMemIniFile& AIniFile, const std::string& nam) override;
    void doSaveData(TuMemIniFile& AIniFile, const std::string& nam, bool AFullSave);
    void LoadData(TuMemIniFile& AIniFile, const std::string& nam) override;
    void GetPresetFileExt();
    void SavePresetToFile(const std::string& AFileName);
    void LoadPresetFromFile(const std::string& AFileName);
    // False, with the reason traced, when nothing was written or read.
    bool doSavePresetToFile(const std::string& AFileName);
    bool doLoadPresetFromFile(const std::string& AFileName);

    // ---- View (uPresetPanelView.cpp) ----
    void DoOnResize() override;
    void AffectLayout();
    void ShowHidePopupList();
    void SetVisible(bool v) override;
    void EditSettingsCallBackProc() override;
    void CreateSettings() override;
    void CreateCommands() override;
    void Minimize() override {}
    void Maximize() override {}
    bool GetAlignAtBottom() const override { return AlignAtBottom; }
    void SetGlobalColor(TAlphaColor Col, int32_t RecursiveIndex) override;
    TuControlBase* GetRenameTarget() override;
    void Randomize() override;
    void ProcessSendToTrash(TuControlBase* ACtrl) override;

    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override;

    // ---- Fields ----
    int32_t SaveVersion = 0;
    TLongBool recallingPreset = 0;
    int32_t FCurrentPreset = 0;
    TuPanel* Target = nullptr;
    std::vector<TuPresetButton*> Presets; // changed under the preset lock only
    TLongBool CommandShow = LongBoolTrue;
    std::string CommaTextNames;
    TLongBool SilentEdit = 0;
    std::string LastFileName;
    TuButton *StoreNewBtn = nullptr, *StoreNew2Btn = nullptr, *RewriteCurrBtn = nullptr,
             *RewriteCurr2Btn = nullptr, *ShowPresetListBtn = nullptr, *NextBtn = nullptr,
             *PreviousBtn = nullptr;
    TuPresetListbox* ListPresetCB = nullptr;
    TuSwitch* RewriteSw = nullptr;
    std::string ModulePresetExt, PresetExt, PresetFilter;
    TuPresetListPanel* PresetListPanel = nullptr;
    int32_t presetScope = 0;
    float GlobalFadeDuration = 0; // seconds, 0 to 180
    bool AlignAtBottom = false;

  private:
    void Message(const char* AKey, const std::string& ABtnCaption, bool AWithTarget, int32_t AMs) const;
    bool TargetAlive() const;
    bool TargetLoading() const;
    void BuildStrip();
    TuComponent* FModParent = nullptr;
    bool FClearing = false;
    bool FStripBuilt = false;
    // The colour last given while the strip was not there, for the strip made later.
    bool FHasStripColor = false;
    TAlphaColor FStripColor = 0;
};

// Every live preset button of the process (main thread; read under the preset lock).
const std::vector<TuPresetButton*>& AllPresetButtons();
// The first live button / panel with that id; null when none (hold the preset
// lock while using the answer off the main thread).
TuPresetButton* FindPresetButtonByUID(int64_t uid);
TuPresetPanel* FindPresetPanelByUID(int64_t uid);
// Every live preset panel (changed and read under the preset lock).
std::vector<TuPresetPanel*>& PresetPanelsList();
// The folder the preset file dialogs start in (shared by every panel).
std::string& PresetDialogFolder();

} // namespace tarvo
