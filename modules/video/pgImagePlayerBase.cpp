/*
 * Gives image players their shared base: packs of pooled frames, a ring that queues them, a guard
 * for the video loading lock, and a module class that builds the common controls. A pack goes
 * through the ring by Push and Pop, and its frames return to the pool through Release under the
 * holder they were taken for. The ring's methods share one lock and keep a running byte total
 * beside the slot count. The module class also scales output sizes, makes copies of a frame with
 * another dimmer and adds chosen files to the list of the derived class.
 */
#include "modules/video/pgImagePlayerBase.h"

#include <chrono>
#include <cmath>
#include <thread>

#include "controls/standard/uButton.h"
#include "controls/standard/uListbox.h"
#include "controls/standard/uSwitch.h"
#include "core/model/uLockers.h"
#include "engine/modules/uModuleOwner.h"
#include "modules/filelists/uFileCollection.h"
#include "modules/video/uVideoPlayerPanel.h"
#include "primitives/uFramePool.h"

namespace tarvo {

int64_t BitMapFramePack::Bytes() const {
    int64_t n = 0;
    for (const TuFrame* f : {original, afterAspectRatio, thumbNail})
        if (f && (f != afterAspectRatio || afterAspectRatio != original)) n += int64_t(f->NbPixels()) * 4;
    return n;
}

// Pointers are cleared even without a pool, so a second call finds nothing to release. A frame the
// pool does not contain is dropped without a release.
void BitMapFramePack::Release(TuFramePoolNew* APool, const TObject* AHolder) {
    if (APool) {
        if (original && APool->Contains(original)) APool->ReleaseFrame(original, AHolder);
        // Both members may point to one frame, which must go back only once.
        if (afterAspectRatio && afterAspectRatio != original && APool->Contains(afterAspectRatio))
            APool->ReleaseFrame(afterAspectRatio, AHolder);
        if (thumbNail && APool->Contains(thumbNail)) APool->ReleaseFrame(thumbNail, AHolder);
    }
    original = afterAspectRatio = thumbNail = nullptr;
}

// Takes the pack over in both outcomes: stored in a slot or released to the pool, APack comes back
// empty, so the caller must not use its frames afterwards.
bool TFramePackRing::Push(BitMapFramePack& APack, TuFramePoolNew* APool, const TObject* AHolder) {
    const int64_t bytes = APack.Bytes();
    {
        std::lock_guard<std::mutex> g(FLock);
        // An empty ring takes a pack of whatever size, otherwise one larger than the budget could
        // never pass. With a budget of 100 and 80 in use, a pack of 30 is refused until enough is
        // popped.
        if (FCount < Slots && (FBytes + bytes <= FBudget || FCount == 0)) {
            // The free slot follows the last used one and wraps: with 4 slots, head 3 and count 2,
            // it is (3 + 2) % 4 = 1.
            FSlots[size_t((FHead + FCount) % Slots)] = APack;
            ++FCount;
            FBytes += bytes;
            APack = BitMapFramePack{};
            return true;
        }
    }
    ++Refused;
    APack.Release(APool, AHolder);
    return false;
}

bool TFramePackRing::Pop(BitMapFramePack& APack) {
    std::lock_guard<std::mutex> g(FLock);
    if (FCount == 0) return false;
    APack = FSlots[size_t(FHead)];
    FSlots[size_t(FHead)] = BitMapFramePack{};
    FHead = (FHead + 1) % Slots;
    --FCount;
    // Subtracts what Push added, which holds only while the queued frames keep their size.
    FBytes -= APack.Bytes();
    return true;
}

// Pop takes the lock for one pack at a time, so frames are released outside it.
void TFramePackRing::Clear(TuFramePoolNew* APool, const TObject* AHolder) {
    BitMapFramePack p;
    while (Pop(p))
        p.Release(APool, AHolder);
}

int32_t TFramePackRing::Count() const {
    std::lock_guard<std::mutex> g(FLock);
    return FCount;
}

int64_t TFramePackRing::Bytes() const {
    std::lock_guard<std::mutex> g(FLock);
    return FBytes;
}

// Same test as Push, but the answer can be outdated once the lock is dropped; Push decides again.
bool TFramePackRing::HasRoom(int64_t ABytes) const {
    std::lock_guard<std::mutex> g(FLock);
    return FCount < Slots && (FCount == 0 || FBytes + ABytes <= FBudget);
}

// An index outside 0 to 5 means full size, and the result is at least 1: 1080 at index 2 gives
// 720, while 1 at index 5 gives 0.25, rounded to 0 and raised to 1.
int32_t ReducedSize(int32_t ASize, int32_t AFactorIndex) {
    static const double factors[] = {1.0, 0.75, 2.0 / 3.0, 0.5, 1.0 / 3.0, 0.25};
    const int32_t i = AFactorIndex >= 0 && AFactorIndex < 6 ? AFactorIndex : 0;
    return std::max(1, int32_t(std::nearbyint(double(ASize) * factors[i])));
}

TLoadVideoGuard::TLoadVideoGuard(const std::atomic<bool>& AStop) {
    TuLocker* lock = Lockers.LockLoadVideo;
    if (!lock) {
        FHeld = true;
        return;
    }
    // Polls instead of blocking so that a stop request ends the wait; the guard then exists
    // without the lock, and FHeld stays false.
    while (!lock->TryEnter()) {
        if (AStop.load()) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    FHeld = true;
}

TLoadVideoGuard::~TLoadVideoGuard() {
    if (FHeld && Lockers.LockLoadVideo) Lockers.LockLoadVideo->Release();
}

void TpgImage_Player_Base::CreateDimmerFader(intptr_t AId) {
    DimmerFader = TuFader::CreateFloatSlider(this, "dimmer", 0, 0, "%", "%.3f");
    registerControl(DimmerFader, true, true, true);
    DimmerFader->SetMinMax(0, 1);
    DimmerFader->SetValueNoCallBack(1);
    DimmerFader->DefaultValue = 1;
    if (AId) DimmerFader->CallBackID = AId;
}

TuButton* TpgImage_Player_Base::CreatePlayerButton(const char* ACapt, intptr_t AId) {
    TuButton* b = TuButton::CreateButton(this, ACapt, 0, 0, false);
    registerControl(b, true, false, true);
    b->CallBackID = AId;
    return b;
}

TuFader* TpgImage_Player_Base::CreatePlayerText(const char* ACapt, bool AIn, bool AOut, intptr_t AId) {
    TuFader* f = TuFader::CreateTextField(this, ACapt, "", 0, 0);
    registerControl(f, AIn, AOut, true);
    f->DontNeedSave = LongBoolTrue;
    if (AId) f->CallBackID = AId;
    return f;
}

void TpgImage_Player_Base::CreatePlayerPanel(const TToolBarSet& AButtons) {
    float L = 2, T = 0;
    if (TuModuleOwner* patch = Patch()) {
        L = patch->GetControlPanelBestXPos();
        T = patch->GetControlPanelBestYPos();
    }
    auto* panel = new TuVideoPlayerPanel(this, L, T, 160, 160);
    panel->FModuleParent = this;
    panel->SetToolBarSet(AButtons);
    panel->SetVisible(true);
    panCtrl = panel;
}

// Returns AShown itself when the dimmer already matches, so the result is not always a new frame.
// Otherwise AShown stays untouched and a copy carries the new dimmer; null means there was no
// frame to show or the pool gave none.
TuFrame* TpgImage_Player_Base::ResendWithDimmer(TuFramePoolNew& APool, TuFrame* AShown, float ADimmer,
                                                bool APermanent) {
    if (!AShown || AShown->Dimmer == ADimmer) return AShown;
    TuFrame* f = APermanent ? APool.getNewFramePermanent(this, AShown) : APool.getNewFrame(this, AShown);
    if (!f) return nullptr;
    f->CopyFrom(AShown);
    f->HasAlpha = AShown->HasAlpha;
    f->Dimmer = ADimmer;
    return f;
}

// Runs after the derived destructor, which must already have ended its threads that use frames
// held for this module.
TpgImage_Player_Base::~TpgImage_Player_Base() {
    if (TuFramePoolNew* pool = MainFramePool()) pool->GarbageCollector(this);
}

void TpgImage_Player_Base::CreateSizeReductionComboBox() {
    // The entries must keep the order of the factors in ReducedSize, as the index picks from both:
    // entry 2 is "2/3" here and 2.0 / 3.0 there.
    SizeReductionComboBox =
        TuListBox::CreateComboBox(this, "size reduction factor", 0, 0, "1,3/4,2/3,1/2,1/3,1/4");
    registerControl(SizeReductionComboBox, true, false, true);
    SetSeparator(SizeReductionComboBox, true, "size & aspect ratio");
    SizeReductionComboBox->CallBackID = 720390;
    SizeReductionComboBox->ForceItemIndexNoCallBack(0);
    FitAspectRatioToMain = TuSwitch::CreateRightLed(this, "fit aspect ratio to setup out format", 0, 0);
    registerControl(FitAspectRatioToMain, true, false, false);
    FitAspectRatioToMain->SetValueNoCallBack(1);
    FitAspectRatioToMain->DefaultValue = 1;
}

void TpgImage_Player_Base::CreateSizeOutFader() {
    for (TuFader** f : {&OutWidthFader, &OutHeightFader}) {
        *f = TuFader::CreateIntValue(this, f == &OutWidthFader ? "width" : "height", 0, 0, "pix");
        registerControl(*f, false, true, false);
        (*f)->EVT->MinMaxNoLimit = LongBoolTrue;
        (*f)->DontNeedSave = LongBoolTrue;
    }
}

void TpgImage_Player_Base::doSizeReductionChanged(int32_t ASourceWidth, int32_t ASourceHeight) {
    // Read once, so width and height get the same factor even if the index changes meanwhile: 1920
    // x 1080 at index 3 gives 960 x 540.
    const int32_t i = SizeReductionIndex.load();
    OutWidth = ReducedSize(ASourceWidth, i);
    OutHeight = ReducedSize(ASourceHeight, i);
}

// Clears the members that point to AControl, then lets the parent class do the same for its own. A
// derived class with further control pointers has to override this and call it.
void TpgImage_Player_Base::ForgetControl(const TuFader* AControl) {
    for (TuFader** f : {&DimmerFader, &LongFileName, &ShortFileName, &codecNameFader, &OutWidthFader,
                        &OutHeightFader, &BitMapFrameOut})
        if (*f == AControl) *f = nullptr;
    if (AControl == SizeReductionComboBox) SizeReductionComboBox = nullptr;
    if (AControl == FitAspectRatioToMain) FitAspectRatioToMain = nullptr;
    TuModuleWithCtrl::ForgetControl(AControl);
}

bool TpgImage_Player_Base::TakesDroppedFile(const std::string& AFileName) const {
    const TuFileCollection* list = FileCollection();
    return list && !AFileName.empty() && list->Accepts(AFileName);
}

bool TpgImage_Player_Base::AddChosenFile(const std::string& AName) {
    TuFileCollection* list = FileCollection();
    // Also covers a missing list, so the pointer is not used before this check.
    if (!TakesDroppedFile(AName)) return false;
    // Comes before MayAdd, so the folder is remembered even when the file is then refused.
    list->RememberDialogFolder(AName);
    if (!list->MayAdd(AName)) return false;
    list->addItem(AName);
    FilesDropped();
    return true;
}

} // namespace tarvo
