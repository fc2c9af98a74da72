/*
 * Leases video frames from one shared list: a free frame of the right size class is handed out
 * again, and a new one is allocated when there is none. A frame stays in use while it is
 * permanent, held by a reader, or within its lease. Readers pass in raw pointers, which are looked
 * up in the list before they are followed; TFrameHolds then keeps the holds for a scope and ends
 * them in its destructor, each end leaving a fresh lease. A pointer the list does not know is
 * offered to the control source, without the pool lock. The dictionary at the end maps file names
 * to permanent frames that it owns until Clear.
 */
#include "primitives/uFramePool.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <stdexcept>

#include "core/files/uFiles.h"
#include "core/ini/uTranslate.h"
#include "core/log/uTrace.h"
#include "core/model/uEVT.h"
#include "primitives/uImageCodec.h"
#include "primitives/uPixelOps.h"

namespace tarvo {

namespace {

std::atomic<TuFramePoolNew*> gMainPool{nullptr};

// A reference's stamp against the frame clock: strictly within one reference
// window (one lease) of now.
bool StampIsRecent(double AStamp, double ANow) {
    return AStamp > ANow - FrameReferenceWindowMs && AStamp < ANow + FrameReferenceWindowMs;
}
// Null turns the control branch off. Callers load the pointer and then use it with no lock, so a
// source has to outlive calls already under way.
std::atomic<TFrameControlSource*> gControlSource{nullptr};
// The functions that found no main pool and said so, each once.
std::atomic<const char*> gSaidNoPool[64];

// Holds the pool lock for one scope, released also when an exception leaves it.
class TPoolLock {
  public:
    // Keeps a reference to the pool's locker pointer, so the guard must end before the pool frees
    // its locker.
    TPoolLock(TuLocker*& L, const TObject* AContext) : FLocker(L) { Lock(FLocker, AContext); }
    ~TPoolLock() { UnLock(FLocker); }
    TPoolLock(const TPoolLock&) = delete;
    TPoolLock& operator=(const TPoolLock&) = delete;

  private:
    TuLocker*& FLocker;
};

} // namespace

void SetFrameControlSource(TFrameControlSource* ASource) {
    gControlSource.store(ASource);
}

TuFramePoolNew* MainFramePool() {
    return gMainPool.load();
}
void SetMainFramePool(TuFramePoolNew* APool) {
    gMainPool.store(APool);
}

// Logs a missing pool once per function name. Names are compared by text, but the slot keeps the
// caller's pointer, so AFunction must stay valid for good, as a string literal does. Once all 64
// slots are taken, further names get nullptr without a log line.
TuFramePoolNew* LeasingFramePool(const char* AFunction) {
    if (TuFramePoolNew* pool = gMainPool.load()) return pool;
    const char* who = AFunction ? AFunction : "?";
    for (std::atomic<const char*>& slot : gSaidNoPool) {
        const char* said = slot.load();
        if (!said && slot.compare_exchange_strong(said, who)) {
            // The log line is queued when the engine block asks.
            TraceLog(std::string("no video frame pool: the frames of ") + who + " are dropped", false);
            return nullptr;
        }
        if (said && std::strcmp(said, who) == 0) return nullptr;
    }
    return nullptr;
}

TuFramePoolNew::TuFramePoolNew() {
    CreateLocker(Locker, this, "");
}

// Deletes the frames whatever their leases or holds, and without taking the lock, so no other
// thread may still be using the pool. A throwing frame destructor does not stop the rest from
// being deleted.
TuFramePoolNew::~TuFramePoolNew() {
    for (TuFrame* f : FList) {
        try {
            delete f;
        } catch (...) {
        }
    }
    FList.clear();
    FreeLocker(Locker);
}

TuFrame* TuFramePoolNew::getNewFrame(TObject* AOwner, int32_t W, int32_t H, double ALifeTime) {
    try {
        TPoolLock guard(Locker, this);
        return NewFrameLocked(AOwner, W, H, ALifeTime);
    } catch (const std::exception& e) {
        TraceExceptionObjProc(this, "GetNewFrame", e);
        return nullptr;
    }
}

// The caller must hold the pool lock. The result is leased from now for ALifeTime; a reused frame
// keeps its old pixels, while a newly allocated one is erased.
TuFrame* TuFramePoolNew::NewFrameLocked(TObject* AOwner, int32_t W, int32_t H, double ALifeTime) {
    W = std::max(W, 0); // as a new frame would hold them
    H = std::max(H, 0);
    // Multiplied in 64 bits: 65536 x 65536 would overflow an int32_t.
    const int64_t n = static_cast<int64_t>(W) * H;
    const int32_t wanted = FrameSizeClass(n);
    const double now = FrameNowMs();
    const int32_t count = static_cast<int32_t>(FList.size());
    int32_t index = lastSearchIdx;
    for (int32_t step = 0; step < count; ++step) {
        // The search starts after the last reused frame and goes round the list once. With 5
        // frames and lastSearchIdx 4 it tries 0, 1, 2, 3, 4. The modulo also brings back an index
        // left beyond the end after a collection has shortened the list.
        index = (index + 1) % count;
        if (index < 0) index = 0;
        TuFrame* f = FList[static_cast<size_t>(index)];
        // Besides being large enough, the frame must be of the same size class, so a small request
        // does not take up a much larger frame of another class.
        if (!InUseLocked(f, now) && f->FRealSize >= n && f->resolutionIndex == wanted) {
            lastSearchIdx = index;
            f->TimeStamp = now + ALifeTime;
            // References stamped before this moment belong to the previous user of the same
            // address; HoldReferencedFrame refuses them by this value.
            f->HandedOut = now;
            f->HasAlpha = false;
            f->Dimmer = 1.0f;
            f->FWidth = W;
            f->FHeight = H;
            f->Owner = AOwner;
            return f;
        }
    }
    auto* f = new TuFrame(AOwner, W, H);
    if (f->Width() != W || f->Height() != H) {
        delete f; // SetSize has traced why
        return nullptr;
    }
    f->TimeStamp = now + ALifeTime;
    f->HandedOut = now;
    f->Erase();
    FList.push_back(f);
    return f;
}

TuFrame* TuFramePoolNew::getNewFrame(TObject* AOwner, const TuFrame* AFrame, double ALifeTime) {
    if (!AFrame) return nullptr;
    return getNewFrame(AOwner, AFrame->Width(), AFrame->Height(), ALifeTime);
}

// The frame is first leased in the normal way, and that lease keeps it from being reused between
// the two separate locks, until Permanent is set.
TuFrame* TuFramePoolNew::getNewFramePermanent(TObject* AOwner, int32_t W, int32_t H) {
    TuFrame* f = getNewFrame(AOwner, W, H, FrameDefaultLeaseMs);
    if (f) {
        TPoolLock guard(Locker, this);
        f->TimeStamp = FramePermanentStamp;
        f->Permanent = true;
        f->Owner = AOwner;
    }
    return f;
}

TuFrame* TuFramePoolNew::getNewFramePermanent(TObject* AOwner, const TuFrame* AFrame) {
    if (!AFrame) return nullptr;
    return getNewFramePermanent(AOwner, AFrame->Width(), AFrame->Height());
}

void TuFramePoolNew::ReleaseFrame(TuFrame* AFrame, const TObject* AHolder) {
    TPoolLock guard(Locker, this);
    // Found in the list first: a frame its owner's collection has freed
    // since the caller took it is not touched; and only its holder lets it go.
    if (!FindLocked(AFrame) || AFrame->Owner != AHolder) return;
    // The frame is not free at once: readers that still have the pointer get one default lease
    // before it can be reused or collected.
    AFrame->TimeStamp = FrameNowMs() + FrameDefaultLeaseMs;
    AFrame->Permanent = false;
}

void TuFramePoolNew::SetPermanent(TuFrame* AFrame, TObject* AHolder) {
    TPoolLock guard(Locker, this);
    if (!FindLocked(AFrame)) return;
    AFrame->Permanent = true;
    AFrame->Owner = AHolder;
}

// Sets the lease end rather than extending it, so a short ALifeTime can also cut a longer lease.
// AFrame is read before the lock and is not looked up, so it must be a live frame.
void TuFramePoolNew::ReserveFrame(TObject* /*AOwner*/, TuFrame* AFrame, double ALifeTime) {
    if (!AFrame || AFrame->Permanent) return;
    TPoolLock guard(Locker, this);
    AFrame->TimeStamp = FrameNowMs() + ALifeTime;
}

// The lease end itself still counts: with TimeStamp 1000 a frame is in use at 1000 and free just
// after. A hold keeps it in use however long ago the lease ended.
bool TuFramePoolNew::InUseLocked(const TuFrame* AFrame, double ANow) {
    return AFrame->Permanent || AFrame->Holds > 0 || ANow <= AFrame->TimeStamp;
}

TuFrame* TuFramePoolNew::HoldReferencedFrame(TObject* AOwner, const void* APointer, float AStamp) {
    if (!APointer) return nullptr;
    {
        TPoolLock guard(Locker, this);
        if (TuFrame* f = FindLocked(APointer)) {
            const double now = FrameNowMs();
            // Stamps are floats: the hand-out is rounded the same way, so a
            // frame stamped in the moment it was handed out still counts.
            if (!StampIsRecent(AStamp, now) || AStamp < static_cast<float>(f->HandedOut) || !InUseLocked(f, now))
                return nullptr;
            ++f->Holds;
            return f;
        }
    }
    // A control's picture: a frame just leased from this pool, held once it
    // is found in the list (the control branch waits for the main thread, so
    // the lock is not held across it).
    TuFrame* f = nullptr;
    getFrameFromPointerAsControlbase(AOwner, APointer, f);
    if (!f) return nullptr;
    TPoolLock guard(Locker, this);
    if (FindLocked(f) != f) return nullptr;
    ++f->Holds;
    return f;
}

// Goes by the lease alone, with no reference stamp. A null AOwner accepts a frame of any owner;
// otherwise the frame must still belong to AOwner.
TuFrame* TuFramePoolNew::HoldLeasedFrame(const TObject* AOwner, const void* APointer) {
    const double now = FrameNowMs();
    TPoolLock guard(Locker, this);
    TuFrame* f = FindLocked(APointer);
    if (!f || (AOwner && f->Owner != AOwner) || f->TimeStamp < now) return nullptr;
    ++f->Holds;
    return f;
}

// The hold is counted under the same lock as the hand-out, so the frame is never free in between.
// It must be given back through EndHold.
TuFrame* TuFramePoolNew::getNewHeldFrame(TObject* AOwner, int32_t W, int32_t H) {
    try {
        TPoolLock guard(Locker, this);
        TuFrame* f = NewFrameLocked(AOwner, W, H, FrameDefaultLeaseMs);
        if (f) ++f->Holds;
        return f;
    } catch (const std::exception& e) {
        TraceExceptionObjProc(this, "GetNewFrame", e);
        return nullptr;
    }
}

void TuFramePoolNew::EndHold(TuFrame* AFrame) {
    const double until = FrameNowMs() + FrameDefaultLeaseMs;
    TPoolLock guard(Locker, this);
    if (!FindLocked(AFrame) || AFrame->Holds <= 0) return;
    --AFrame->Holds;
    // Taking the later time keeps a longer lease whole: with a TimeStamp of 5000 and until at
    // 3000, it stays 5000.
    if (!AFrame->Permanent) AFrame->TimeStamp = std::max(AFrame->TimeStamp, until);
}

// The address is compared before anything is read through it, so a pointer to a freed frame or to
// some other object is not followed. The caller must hold the lock.
TuFrame* TuFramePoolNew::FindLocked(const void* APointer) const {
    for (TuFrame* f : FList)
        if (f == APointer) return f->checkcode == FrameCheckCode ? f : nullptr;
    return nullptr;
}

void TuFramePoolNew::getFrameFromPointer(TObject* AOwner, const void* Apointer, TuFrame*& result) {
    result = nullptr;
    if (!Apointer) return;
    try {
        {
            const double now = FrameNowMs();
            TPoolLock guard(Locker, this);
            if (TuFrame* f = FindLocked(Apointer)) {
                // Renewed only while it runs: an ended lease is not brought back.
                if (!InUseLocked(f, now)) return;
                // ReserveFrame takes the pool lock again on this thread, so the locker has to
                // allow nested locking.
                ReserveFrame(AOwner, f, FrameDefaultLeaseMs);
                result = f;
                return;
            }
        }
        // Not a frame of the pool: maybe a control. The pool lock is not held
        // here, since the control branch waits for the main thread.
        getFrameFromPointerAsControlbase(AOwner, Apointer, result);
    } catch (const std::exception& e) {
        result = nullptr;
        TraceExceptionObjProc(this, "getBitMapFromPointer", e);
    }
}

void TuFramePoolNew::getFrameFromPointerAsControlbase(TObject* AOwner, const void* Apointer,
                                                      TuFrame*& result) {
    result = nullptr;
    TFrameControlSource* source = gControlSource.load();
    if (!source || !Apointer) return;
    try {
        result = source->FrameFromControl(*this, AOwner, Apointer);
    } catch (const std::exception& e) {
        result = nullptr;
        TraceExceptionObjProc(this, "getBitMapFromPointer", e);
    }
}

// The outputs are left as they were when the pointer is null or unknown, so callers should set
// them beforehand.
void TuFramePoolNew::getFrameSizeFromPointer(const void* Apointer, int32_t& OutWidth, int32_t& OutHeight) {
    if (!Apointer) return;
    try {
        {
            TPoolLock guard(Locker, this);
            if (const TuFrame* f = FindLocked(Apointer)) {
                OutWidth = f->Width();
                OutHeight = f->Height();
                return;
            }
        }
        TFrameControlSource* source = gControlSource.load();
        int32_t w = 0, h = 0;
        if (source && source->ControlSize(Apointer, w, h)) {
            OutWidth = w;
            OutHeight = h;
        }
    } catch (const std::exception& e) {
        TraceExceptionObjProc(this, "getFrameSizeFromPointer", e);
    }
}

int32_t TuFramePoolNew::Count() {
    TPoolLock guard(Locker, this);
    return static_cast<int32_t>(FList.size());
}

bool TuFramePoolNew::Contains(const TuFrame* AFrame) {
    TPoolLock guard(Locker, this);
    return FindLocked(AFrame) != nullptr;
}

void TuFramePoolNew::TraceUsedMemory() {
    {
        TPoolLock guard(Locker, this);
        numberOfFrames = static_cast<int32_t>(FList.size());
        usedMemory = 0;
        numberOfPermanent = numberOfNonPermanent = numberOfNonUsed = 0;
        const double now = FrameNowMs();
        for (const TuFrame* f : FList) {
            usedMemory += static_cast<int64_t>(f->RealSize()) * 4;
            if (f->Permanent)
                ++numberOfPermanent;
            else if (now > f->TimeStamp)
                ++numberOfNonUsed;
            else
                ++numberOfNonPermanent;
        }
        // Turns bytes, at 4 per pixel, into whole megabytes: 2073600 pixels are 8294400 bytes, or
        // 7.91, shown as 8.
        usedMemory = static_cast<int64_t>(std::nearbyint(static_cast<double>(usedMemory) / 1048576.0));
    }
    TraceNameValue("pool", numberOfFrames);
    TraceNameValue("   permanent   ", numberOfPermanent);
    TraceNameValue("   temporary   ", numberOfNonPermanent);
    TraceNameValue("   non used    ", numberOfNonUsed);
    TraceNameValue("   Memory (MB) ", static_cast<double>(usedMemory));
}

// Deletes every frame that is no longer in use, whoever owns it, plus AOwner's permanent frames
// whose time stamp has passed.
void TuFramePoolNew::GarbageCollector(const TObject* AOwner) {
    TPoolLock guard(Locker, this);
    if (FList.empty()) return;
    const double now = FrameNowMs();
    // Walking from the end means an erase shifts only entries already visited.
    for (size_t i = FList.size(); i-- > 0;) {
        TuFrame* f = FList[i];
        // The owner's permanent frames go too, once no reader holds them.
        const bool owned = f->Permanent && f->Owner == AOwner && f->Holds == 0;
        if ((owned && now > f->TimeStamp) || !InUseLocked(f, now)) {
            try {
                // An entry with a wrong check code is dropped from the list without being deleted.
                if (f->checkcode == FrameCheckCode) delete f;
            } catch (...) {
            }
            FList.erase(FList.begin() + static_cast<ptrdiff_t>(i));
        }
    }
}

TFrameHolds::~TFrameHolds() {
    for (TuFrame* f : FHeld)
        FPool.EndHold(f);
}

// Takes over a hold that has already been counted; it does not add one. If the list cannot grow,
// that hold is ended at once so that it does not pin the frame.
TuFrame* TFrameHolds::Keep(TuFrame* AFrame) {
    if (!AFrame) return nullptr;
    try {
        FHeld.push_back(AFrame);
    } catch (...) {
        FPool.EndHold(AFrame); // not kept: not to be read either
        return nullptr;
    }
    return AFrame;
}

const TuFrame* TFrameHolds::FromReference(TObject* AOwner, const void* APointer, float AStamp) {
    return Keep(FPool.HoldReferencedFrame(AOwner, APointer, AStamp));
}

const TuFrame* TFrameHolds::LeasedTo(const TObject* AOwner, const void* APointer) {
    return Keep(FPool.HoldLeasedFrame(AOwner, APointer));
}

TuFrame* TFrameHolds::Own(const TObject* AOwner, TuFrame* AFrame) {
    // A null owner is refused here because HoldLeasedFrame would take it to mean any owner.
    return AOwner && AFrame ? Keep(FPool.HoldLeasedFrame(AOwner, AFrame)) : nullptr;
}

TuFrame* TFrameHolds::NewFrame(TObject* AOwner, int32_t W, int32_t H) {
    return Keep(FPool.getNewHeldFrame(AOwner, W, H));
}

TuFrame* TFrameHolds::NewFrame(TObject* AOwner, const TuFrame* ALike) {
    return ALike ? NewFrame(AOwner, ALike->Width(), ALike->Height()) : nullptr;
}

bool FrameTimeIsRecent(const float* AData, int32_t ALength, int32_t AIndex) {
    try {
        // The stamp is the third value from AIndex, so index 0 needs a length of at least 3. The
        // sum is made in 64 bits so that an index near the int32_t maximum does not overflow.
        if (!AData || AIndex < 0 || static_cast<int64_t>(ALength) <= static_cast<int64_t>(AIndex) + 2)
            return false;
        return StampIsRecent(AData[AIndex + 2], FrameNowMs());
    } catch (...) {
        return false;
    }
}

bool EVTFrameTimeIsRecent(const TEVT& AEvent, int32_t AIndex) {
    return FrameTimeIsRecent(AEvent.Pvalue, AEvent.Flen, AIndex);
}

// Frame dictionary --------------------------------------------------------

TuFrameDictionary::TuFrameDictionary() = default;

TuFrameDictionary::~TuFrameDictionary() {
    Clear();
}

// A name already loaded returns its frame without looking at the disk, so a file changed or
// deleted later has no effect until Clear.
TuFrame* TuFrameDictionary::AddFrame(const std::string& fname) {
    try {
        if (fname.empty()) return nullptr;
        auto it = FramePoolDictionary.find(fname);
        if (it != FramePoolDictionary.end()) return it->second;
        if (uFileExists(fname)) return AddInthePool(fname);
        TraceFileNotFound(fname);
        return nullptr;
    } catch (const std::exception& e) {
        TraceExceptionObjProc(this, "AddFrame", e);
        return nullptr;
    }
}

// Returns nullptr for a name that is already present, unlike AddFrame, which returns the existing
// frame.
TuFrame* TuFrameDictionary::AddInthePool(const std::string& fname) {
    try {
        if (!uFileExists(fname) || IsInPool(fname)) return nullptr;
        TuFramePoolNew* pool = LeasingFramePool();
        if (!pool) throw std::runtime_error("no frame pool");
        int32_t w = 0, h = 0;
        std::vector<uint32_t> bitmap;
        std::string error;
        if (!LoadImageFile(fname, w, h, bitmap, error)) throw std::runtime_error(error);
        // The dictionary itself is the owner, which is what lets Clear release the frame:
        // ReleaseFrame ignores any other holder.
        TuFrame* f = pool->getNewFramePermanent(this, w, h);
        if (!f) return nullptr;
        CopyPixelsSwapRB(bitmap.data(), f->GetData(), w, h);
        f->HasAlpha = false;
        f->Dimmer = 1.0f;
        FramePoolDictionary.emplace(fname, f);
        return f;
    } catch (const std::exception& e) {
        TraceExceptionObjProcIdent(this, "AddInthePool", fname, e);
        return nullptr;
    }
}

bool TuFrameDictionary::IsInPool(const std::string& fname) const {
    return FramePoolDictionary.find(fname) != FramePoolDictionary.end();
}

// The frames remain the pool's and become reusable after a last lease. With no main pool, only the
// names are forgotten.
void TuFrameDictionary::Clear() {
    if (TuFramePoolNew* pool = MainFramePool())
        for (auto& [name, frame] : FramePoolDictionary)
            pool->ReleaseFrame(frame, this);
    FramePoolDictionary.clear();
}

} // namespace tarvo
