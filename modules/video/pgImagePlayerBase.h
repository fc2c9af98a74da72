#pragma once
// The base of the modules that make frames out of files: the pack of frames
// a decoder hands to its module, the ring that carries packs from the
// decoder thread to the engine block, the output size and its "size
// reduction factor", and the "video out" outlet.
//
// Threads: the producer (a decoder thread) fills packs and pushes them; the
// engine thread pops them in Process. The ring has its own lock, held only to
// move a pack in or out, so the engine never waits for decoding.
#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>

#include "engine/modules/uDroppedFile.h"
#include "engine/modules/uModuleWithCtrl.h"
#include "primitives/TuFrame.h"

namespace tarvo {

class TuButton;

class TuFileCollection;
class TuListBox;
class TuFramePoolNew;

// One decoded picture with the frames made from it.
struct BitMapFramePack {
    TuFrame* original = nullptr;         // the picture at OutWidth x OutHeight
    TuFrame* afterAspectRatio = nullptr; // the published frame (original itself unless letterboxed)
    TuFrame* thumbNail = nullptr;        // the panel's copy, or none
    int32_t frameFlag = 0;
    double pts = 0; // seconds
    int64_t frameNum = 0;
    float position = 0; // 0 to 1 of the whole file
    bool eof = false;   // the end-of-file marker, without frames
    // Bytes of pixels the pack holds (a frame shared by two fields counts once).
    int64_t Bytes() const;
    // Hands the pack's frames AHolder holds back to the pool.
    void Release(TuFramePoolNew* APool, const TObject* AHolder);
};

// A ring of at most 256 packs and a budget of pixel bytes. A push that finds
// no slot or no budget is refused and its frames freed.
class TFramePackRing {
  public:
    static constexpr int32_t Slots = 256;
    explicit TFramePackRing(int64_t ABudgetBytes) : FBudget(ABudgetBytes) {}
    bool Push(BitMapFramePack& APack, TuFramePoolNew* APool, const TObject* AHolder);
    bool Pop(BitMapFramePack& APack);
    // Every pack left is released.
    void Clear(TuFramePoolNew* APool, const TObject* AHolder);
    int32_t Count() const;
    int64_t Bytes() const;
    // Whether a pack of ABytes more would be taken.
    bool HasRoom(int64_t ABytes) const;
    std::atomic<int64_t> Refused{0};

  private:
    mutable std::mutex FLock;
    std::array<BitMapFramePack, Slots> FSlots{};
    int32_t FHead = 0, FCount = 0;
    int64_t FBytes = 0;
    const int64_t FBudget;
};

// The "size reduction factor" items and the size each gives.
int32_t ReducedSize(int32_t ASize, int32_t AFactorIndex);

// Holds the program-wide video-loading lock (one file or stream opened at a
// time), waiting for it unless AStop is raised meanwhile.
class TLoadVideoGuard {
  public:
    explicit TLoadVideoGuard(const std::atomic<bool>& AStop);
    ~TLoadVideoGuard();
    TLoadVideoGuard(const TLoadVideoGuard&) = delete;
    TLoadVideoGuard& operator=(const TLoadVideoGuard&) = delete;
    bool Held() const { return FHeld; }

  private:
    bool FHeld = false;
};

class TpgImage_Player_Base : public TuModuleWithCtrl, public TOpensDroppedFile {
  public:
    using TuModuleWithCtrl::TuModuleWithCtrl;
    ~TpgImage_Player_Base() override;

    // "dimmer" (0 to 1, default 1) with callback id AId (0: none).
    void CreateDimmerFader(intptr_t AId);
    // The players' plain terminals: a button inlet, and a text field (not
    // saved) with callback id AId (0: none).
    TuButton* CreatePlayerButton(const char* ACapt, intptr_t AId);
    TuFader* CreatePlayerText(const char* ACapt, bool AIn, bool AOut, intptr_t AId);
    // The player's panel in the patch's control panel, with these tool-bar buttons.
    void CreatePlayerPanel(const TToolBarSet& AButtons);
    // "size reduction factor" (callback 720390) and the "width" and "height" outlets.
    void CreateSizeReductionComboBox();
    void CreateSizeOutFader();
    // OutWidth x OutHeight from the source size and the reduction; producer thread.
    void doSizeReductionChanged(int32_t ASourceWidth, int32_t ASourceHeight);
    // The list that files dropped on the panel go to (none: the panel takes no files),
    // and what the player does once they are in (main thread).
    virtual TuFileCollection* FileCollection() const { return nullptr; }
    virtual void FilesDropped() {}
    // A file the person chose or dropped on the module: one of its list's
    // kinds joins the list once inside the allowed folders (or its folder
    // allowed) and plays; false when it was refused.
    bool AddChosenFile(const std::string& AName);
    bool TakesDroppedFile(const std::string& AFileName) const override;
    bool OpenDroppedFile(const std::string& AFileName) override { return AddChosenFile(AFileName); }

    TuFader* DimmerFader = nullptr;
    TuFader* LongFileName = nullptr;
    TuFader* ShortFileName = nullptr;
    TuListBox* SizeReductionComboBox = nullptr;
    TuFader* codecNameFader = nullptr;
    TuFader* OutWidthFader = nullptr;
    TuFader* OutHeightFader = nullptr;
    TuSwitch* FitAspectRatioToMain = nullptr;
    TuFader* BitMapFrameOut = nullptr;
    std::atomic<int32_t> OutWidth{0}, OutHeight{0};
    std::atomic<bool> SizeReductionChanged{false};
    // The reduction the producer applies (the list's index, read on the producer thread).
    std::atomic<int32_t> SizeReductionIndex{0};
    std::atomic<TuFrame*> ThumbNail{nullptr};
    std::atomic<bool> videoloaded{false};

  protected:
    void ForgetControl(const TuFader* AControl) override;
    // The shown frame as it goes out again with ADimmer: the frame itself when
    // it has that dimmer, else a new frame of APool with its pixels and that
    // dimmer (permanent, or leased for the standard time), AShown left as it
    // is: a published frame is never written, its readers may be at work on
    // it. None when no new frame can be had.
    TuFrame* ResendWithDimmer(TuFramePoolNew& APool, TuFrame* AShown, float ADimmer, bool APermanent);
};

} // namespace tarvo
