#pragma once
// The process-wide frame pool. Frames are leased until a time stamp rather
// than reference-counted: an expired frame goes to the next request of the
// same size class, a permanent one is never handed out, and the collector
// frees expired frames. Every operation may be called from any thread; lease
// data (time stamp, permanence, owner, holds) and the list are guarded by the
// pool's one lock. Pixels are not locked: the lease is the protocol, and a
// reader that works on another's frame longer than a moment holds it
// (TFrameHolds), which keeps the frame out of every new lease and of the
// collector whatever its time stamp.
#include <cstdint>
#include <limits>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/base/uObject.h"
#include "core/model/uLockers.h"
#include "primitives/TuFrame.h"

namespace tarvo {

inline constexpr double FrameDefaultLeaseMs = 600.0;
inline constexpr double FramePermanentStamp = std::numeric_limits<double>::max();
// A frame reference (an outlet's pointer and stamp) names its frame for as
// long as a lease lasts, and no longer: once the lease its publisher gave the
// frame has run out the pool may hand the frame to another producer, and an
// older reference would read that producer's pixels while they are written.
inline constexpr double FrameReferenceWindowMs = FrameDefaultLeaseMs;

class TuFramePoolNew;
class TEVT;

// The control branch of resolving a frame reference: the control layer paints
// a live, visible control into a frame leased from the pool. Until it installs
// itself, pointers that are not frames of the pool resolve to nothing.
class TFrameControlSource {
  public:
    virtual ~TFrameControlSource() = default;
    // A frame leased from APool with the control's picture, or none. APointer
    // must be checked against the component registry before any use.
    virtual TuFrame* FrameFromControl(TuFramePoolNew& APool, TObject* AOwner, const void* APointer) = 0;
    // The size of a live, visible control; false when APointer names none.
    virtual bool ControlSize(const void* APointer, int32_t& AWidth, int32_t& AHeight) = 0;
};
void SetFrameControlSource(TFrameControlSource* ASource);

class TuFramePoolNew : public TObject {
  public:
    TuFramePoolNew(); // CreateFramePool
    ~TuFramePoolNew() override;
    TuFramePoolNew(const TuFramePoolNew&) = delete;
    TuFramePoolNew& operator=(const TuFramePoolNew&) = delete;

    // A frame of W x H leased to AOwner until now + ALifeTime ms; none on failure.
    // A reused frame keeps its old pixels, a new one is opaque black.
    TuFrame* getNewFrame(TObject* AOwner, int32_t W, int32_t H, double ALifeTime = FrameDefaultLeaseMs);
    TuFrame* getNewFrame(TObject* AOwner, const TuFrame* AFrame, double ALifeTime = FrameDefaultLeaseMs);
    TuFrame* getNewFramePermanent(TObject* AOwner, int32_t W, int32_t H);
    TuFrame* getNewFramePermanent(TObject* AOwner, const TuFrame* AFrame);
    // Hands a frame AHolder holds or leased back with the standard lease. A
    // frame someone else has taken since is left as it is: a pointer kept
    // past its release cannot let go of a frame another job now holds.
    void ReleaseFrame(TuFrame* AFrame, const TObject* AHolder);
    // Holds a frame for AHolder until AHolder releases it.
    void SetPermanent(TuFrame* AFrame, TObject* AHolder);
    void ReserveFrame(TObject* AOwner, TuFrame* AFrame, double ALifeTime);

    // Holds: see TFrameHolds, which pairs each hold with its end.
    // The frame a reference (an outlet's pointer, and the time it was stamped
    // on the frame clock) names, held. A reference names its frame from its
    // stamp for as long as a lease lasts (FrameReferenceWindowMs), and only
    // while the frame is still the one stamped: not handed out again since.
    // Judged under the pool's lock, so that no producer is given the frame
    // between the judgement and the hold. None otherwise, or when it names no
    // frame of the pool (a control's picture is leased anew and held the
    // same way).
    TuFrame* HoldReferencedFrame(TObject* AOwner, const void* APointer, float AStamp);
    // The frame APointer names, held, when its lease (to AOwner, when one is
    // given) has not ended: no other can have taken it since. None otherwise.
    TuFrame* HoldLeasedFrame(const TObject* AOwner, const void* APointer);
    // A new frame as getNewFrame leases it, held before any other thread can
    // take it.
    TuFrame* getNewHeldFrame(TObject* AOwner, int32_t W, int32_t H);
    // Ends one hold; the frame then keeps the standard lease from now unless
    // its time stamp already lies further. A frame not in the list is left.
    void EndHold(TuFrame* AFrame);

    // Turns a frame reference back into a frame and renews its lease. The
    // pointer is used only once it is found in the pool's list (or accepted by
    // the control source); anything else gives none.
    void getFrameFromPointer(TObject* AOwner, const void* Apointer, TuFrame*& result);
    void getFrameFromPointerAsControlbase(TObject* AOwner, const void* Apointer, TuFrame*& result);
    // The size behind a pointer without leasing; outputs unchanged for none.
    void getFrameSizeFromPointer(const void* Apointer, int32_t& OutWidth, int32_t& OutHeight);

    void TraceUsedMemory();
    // Frees expired frames that are not permanent or that AOwner owns.
    void GarbageCollector(const TObject* AOwner);

    // Statistics, filled by TraceUsedMemory.
    int64_t usedMemory = 0;
    int32_t numberOfPermanent = 0;
    int32_t numberOfNonPermanent = 0;
    int32_t numberOfNonUsed = 0;
    int32_t numberOfFrames = 0;

    // Frames in the list (a snapshot; for statistics and tests).
    int32_t Count();
    bool Contains(const TuFrame* AFrame);

  private:
    // Under the lock: the frame named by APointer when it is in the list.
    TuFrame* FindLocked(const void* APointer) const;
    // Under the lock, the one rule of a frame's life: a frame is read (found
    // by a reference, held) only while it is leased, permanent or held, and
    // handed out again or freed only when it is none of these.
    static bool InUseLocked(const TuFrame* AFrame, double ANow);
    // Under the lock: a frame of W x H leased to AOwner (getNewFrame).
    TuFrame* NewFrameLocked(TObject* AOwner, int32_t W, int32_t H, double ALifeTime);

    TuLocker* Locker = nullptr;
    std::vector<TuFrame*> FList;
    int32_t lastSearchIdx = -1;
};

// The frames one reader works on, held from the pool for the reader's scope:
// a lease that runs out meanwhile cannot let the pool hand one of them to a
// producer that would write it while it is read. A frame another published
// is only read through its hold (a published frame is never written again);
// the holder's own frames stay its to write. Used by one thread.
class TFrameHolds {
  public:
    explicit TFrameHolds(TuFramePoolNew& APool) : FPool(APool) {}
    ~TFrameHolds();
    TFrameHolds(const TFrameHolds&) = delete;
    TFrameHolds& operator=(const TFrameHolds&) = delete;
    // The frame a reference names, held (TuFramePoolNew::HoldReferencedFrame).
    const TuFrame* FromReference(TObject* AOwner, const void* APointer, float AStamp);
    // The frame APointer names while it is still leased (to AOwner, when one
    // is given), held (TuFramePoolNew::HoldLeasedFrame).
    const TuFrame* LeasedTo(const TObject* AOwner, const void* APointer);
    const TuFrame* Leased(const void* APointer) { return LeasedTo(nullptr, APointer); }
    // A frame AOwner leased itself and still has, held so that it stays
    // AOwner's to read and write until the scope ends; none when its lease
    // has ended.
    TuFrame* Own(const TObject* AOwner, TuFrame* AFrame);
    // A new frame of the pool like ALike (or of W x H), held; none on failure.
    TuFrame* NewFrame(TObject* AOwner, const TuFrame* ALike);
    TuFrame* NewFrame(TObject* AOwner, int32_t W, int32_t H);

  private:
    TuFrame* Keep(TuFrame* AFrame);
    TuFramePoolNew& FPool;
    std::vector<TuFrame*> FHeld;
};

// The pool held by the main form: installed when the form creates it, at the
// start of the start-up, and removed before the form frees it; none outside.
TuFramePoolNew* MainFramePool();
void SetMainFramePool(TuFramePoolNew* APool);
// The main pool for a frame producer or consumer. When there is none, what
// passes through AFunction (the caller's name, filled in by the compiler) is
// dropped, and the trace says so once for that function rather than for
// every frame. Real-time safe.
TuFramePoolNew* LeasingFramePool(const char* AFunction = __builtin_FUNCTION());

// True when the reference starting at cell AIndex of AData (ALength cells) is
// complete and its stamp lies strictly within the reference window of now.
bool FrameTimeIsRecent(const float* AData, int32_t ALength, int32_t AIndex);
// The same on the cells of an event.
bool EVTFrameTimeIsRecent(const TEVT& AEvent, int32_t AIndex);

// Image files cached as permanent frames of the main pool, by exact file name.
// No lock: used by the module that owns it.
class TuFrameDictionary : public TObject {
  public:
    TuFrameDictionary(); // CreateFrameDictionaryPool
    ~TuFrameDictionary() override;
    TuFrame* AddFrame(const std::string& fname);
    TuFrame* AddInthePool(const std::string& fname);
    bool IsInPool(const std::string& fname) const;
    void Clear();

  private:
    std::unordered_map<std::string, TuFrame*> FramePoolDictionary;
};

} // namespace tarvo
