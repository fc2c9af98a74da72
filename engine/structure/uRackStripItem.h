#pragma once
// TuItemDeviceRackInOut: one source or destination of a rack strip: a device
// patch, another rack (the two racks' items form a linked pair of partners)
// or nothing yet (bound later by its saved source id). An item of an audio
// source carries a gain fader, and on an output strip the mute "M", pre-fader
// "PRE" and solo "S" switches; it turns them into the linear coefficient that
// the strip's block step applies to that source (GetCoeffGain).
//
// Solo: the process-wide SoloList of the settings record holds the items whose
// solo switch is on; while it is not empty, every item that has a solo switch
// and is not in it is silent. The list is changed under SoloListLock and read
// through SoloListCount / SoloListContains, which rack threads call.
//
// Threads: the strip's block step (engine or rack thread) reads GetCoeffGain,
// GetSmooth, OldCoeff, CurrCoeff and JustActivated. The gain fader and the
// solo switch report at once on the changing thread; the mute switch through
// the main queue. FCoeffGain is one atomic float. Everything else (creation,
// partners, enabling, saving) runs on the main thread.
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "controls/panels/uPanel.h"
#include "core/model/uEVT.h"
#include "engine/structure/uRackInOutTypes.h"

namespace tarvo {

class TuFader;
class TuSwitch;
class TuPatch;
class TuRackInOutPanel;
class TuRackStripHost;

// Callback ids of an item's controls.
inline constexpr intptr_t idItemDelete = 0xFF00;
inline constexpr intptr_t idItemGain = 0xEF54A;
inline constexpr intptr_t idItemMute = 0xEF54;
inline constexpr intptr_t idItemSolo = 0xEF56;
inline constexpr intptr_t idItemEnableSwitch = 0xFABD05C;
inline constexpr intptr_t idItemEnabledChanged = 0xFABD094;

// A grid line that sends its audio into racks (the grid's line header).
class TRackLineSource {
  public:
    virtual ~TRackLineSource() = default;
    virtual int32_t LineChannelCount() const = 0;
    virtual int32_t LineIndex() const = 0; // the line's number, from 0
    // AAdd(ACtx, k, channel k) for each channel (from 0) while the line
    // cannot change; nothing for a block in which it is being changed.
    // Block step (engine thread), real-time safe.
    virtual void ForEachLineChannel(void (*AAdd)(void* ACtx, int32_t AIndex, const TEVT& AChannel),
                                    void* ACtx) = 0;
};

class TuItemDeviceRackInOut : public TuPanel {
  public:
    // CreatePanelFrom: AOwner is the strip that lists the item; Ctrl the
    // source: a patch, a rack control (with a strip host), a grid line
    // (TRackLineSource) or null.
    TuItemDeviceRackInOut(TuRackInOutPanel* AOwner, TuControlBase* Ctrl);
    ~TuItemDeviceRackInOut() override;

    // The item's linear gain with the VCA and the solo rule (block step).
    float GetCoeffGain() const;
    // 0 right after activation (of the item or its rack), else 0.9995.
    float GetSmooth() const;
    // For a rack source: the partner item in that rack's opposite strip.
    void AddPendingItem(TuControlBase* ACtrl);

    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override;
    void SetEnabled(bool V) override;
    std::string GetCaption() const override;
    void SaveData(TuMemIniFile& AIniFile, const std::string& AName) override;
    void LoadData(TuMemIniFile& AIniFile, const std::string& AName) override;
    void GetPresetStrRecursif(TuMemIniFile& AIniFile, const std::string& AContext, int32_t AScope) override;
    void SetPresetStrRecursif(TuMemIniFile& AIniFile, const std::string& AContext, float AFadeTime,
                              int32_t AScope, int32_t AShape) override;

    // The rack source's host, when the source is a live rack.
    TuRackStripHost* SrcRackHost() const;
    // The device patch source, when alive.
    TuPatch* SrcPatch() const;
    // The grid line source, when alive.
    TRackLineSource* SrcLineSource() const;

    TRackInOutType typ = tisInput;
    TuRackInOutPanel* Strip = nullptr;
    TuFader* GainItem = nullptr;
    TuSwitch* Solo = nullptr;
    TuSwitch* Mute = nullptr;
    TuSwitch* PreFader = nullptr;
    std::atomic<float> FCoeffGain{1.0f};
    TuPatch* srcpatch = nullptr;
    TuControlBase* srcrack = nullptr;
    TuControlBase* srcGridHeader = nullptr;
    // The item takes a grid line (bound or waiting for it by srcUID).
    bool FromGridLine = false;
    TuItemDeviceRackInOut* PendingItem = nullptr;
    // Block-step state of the smoothing (engine or rack thread).
    float OldCoeff = 0;
    TEVT CurrCoeff;
    std::atomic<bool> JustActivated{false};
    int64_t srcUID = 0;

  private:
    void CreateGainFader();
    void CreatePreFaderAndMuteSwitch();
    void UpdateCoeffGain();
    void MirrorToPartner();
};

// ---- The solo list (any thread) ----
int32_t SoloListCount();
bool SoloListContains(const TObject* AItem);
// Appends / removes every occurrence; false without a list.
bool SoloListAdd(TObject* AItem);
void SoloListRemoveAll(const TObject* AItem);
// A copy of the list, in order.
std::vector<TObject*> SoloListItems();

} // namespace tarvo
