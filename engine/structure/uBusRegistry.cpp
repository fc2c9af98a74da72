/*
 * Keeps the table of named buses and moves values through them with a double buffer per channel.
 * Writers fill one buffer while readers take the other, so a reader gets the previous block's
 * value wherever it runs in the block. PrepareBusesForBlock opens the last written buffer to
 * readers, then the first write of the block flips the pair and later writes add to it. Callers
 * keep an id, which is looked up under the registry lock and checked again under the bus's own
 * lock, because rows are reused. Code that needs both locks takes the registry's first; the
 * reverse order could deadlock.
 */
#include "engine/structure/uBusRegistry.h"

#include <algorithm>
#include <deque>
#include <limits>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "controls/base/uControlBase.h"
#include "controls/base/uControlServices.h"
#include "core/base/uStringsUtils.h"
#include "core/log/uTrace.h"
#include "core/model/uGlobals.h"
#include "core/model/uLockers.h"
#include "core/services/uMessages.h"
#include "engine/modules/uModuleOwner.h"
#include "engine/structure/uRack.h"
#include "engine/structure/uWorkspace.h"

namespace tarvo {

namespace {

// Never written: the first write of any block, block 0 included, flips.
constexpr uint64_t NeverWritten = std::numeric_limits<uint64_t>::max();
// A network series or a script may not grow a channel beyond this.

struct TFreeRow {
    // A place in the table, not a bus id: the id changes when the row is given to another bus.
    size_t Row;
    uint64_t FreedAt; // engine block of the deletion
};

struct TRegistry {
    std::mutex Lock; // the table's shape, ids and rows, the lock pool, owners and staging
    std::deque<std::unique_ptr<TuLocker>> Lockers; // one per row, kept with the row
    // By bus id.
    std::unordered_map<int32_t, std::vector<const void*>> Owners;
    // Network packets of a series are gathered here until the last one.
    std::unordered_map<int32_t, std::unique_ptr<TEVT>> Staging;
    // The row of each bus id, while the row still holds that bus.
    std::unordered_map<int32_t, size_t> Rows;
    std::vector<TFreeRow> Free; // rows of deleted buses, oldest first
    // Ids grow by one per bus and are not handed out again until ClearAllBuses, so a stale id
    // cannot match the new bus in a reused row.
    int32_t NextId = 0;
};

TRegistry& Registry() {
    static TRegistry r;
    return r;
}

// Walking or growing the table needs the registry lock; a single row's content is guarded by that
// row's own locker.
TTabGlobalBuses& Table() {
    return TarvoSettings.TabGlobalBuses;
}

uint64_t Now() {
    return TarvoSettings.EngineCount;
}

uint8_t Bit(int32_t i) {
    return static_cast<uint8_t>(1u << i);
}

bool Readable(const TBusRec& B, int32_t i) {
    return (B.valid & Bit(i)) != 0;
}

bool ChannelOk(const TBusRec& B, int32_t AChannel) {
    if (AChannel >= 0 && AChannel < B.nbChannels && AChannel < static_cast<int32_t>(B.evt.size()))
        return true;
    TraceWarning("invalid audio bus channel in " + B.Name);
    return false;
}

// Whether Bus is still the live bus AId (under its lock, or inside the block
// that found it live: its row is not given to another bus before that block ends).
bool Holds(const TBusRec& Bus, int32_t AId) {
    return !Bus.destroyed && Bus.Id.load(std::memory_order_relaxed) == AId;
}

// The live bus of an id; null otherwise.
TBusRec* LiveBus(int32_t AIndex) {
    // The test here runs without the bus lock, so the bus may be deleted right after it. Callers
    // therefore lock the row and ask Holds again before touching its content.
    TBusRec* b = BusAt(AIndex);
    return b && Holds(*b, AIndex) && b->LockerVar ? b : nullptr;
}

// The row holding bus AId, under the registry lock; null when none does.
TBusRec* RowOf(TRegistry& R, int32_t AId) {
    const auto it = R.Rows.find(AId);
    TTabGlobalBuses& t = Table();
    // A deleted bus keeps its entry until its row is reused, so this can return a row marked
    // destroyed; callers must check that flag.
    if (it == R.Rows.end() || it->second >= t.size()) return nullptr;
    TBusRec& b = t[it->second];
    return b.Id.load(std::memory_order_relaxed) == AId ? &b : nullptr;
}

void MarkChanged(TBusRec& B, int32_t AChannel) {
    const int32_t w = B.writeIdx;
    // An audio block counts as changed without a comparison. Other types are compared with the
    // buffer of the previous write, so a value sent again unchanged leaves LastCountChanged alone.
    if (B.typ == gvAudio ||
        !B.evt[size_t(AChannel)][size_t(w)].Compare(B.evt[size_t(AChannel)][size_t(1 - w)]))
        B.LastCountChanged = Now();
}

// The live bus made last among those P accepts (ids grow with each bus made;
// rows are used again, so a row's place says nothing of its bus's age).
template <class Pred> int32_t FindLast(Pred P) {
    TRegistry& r = Registry();
    std::lock_guard<std::mutex> g(r.Lock);
    int32_t found = -1;
    for (const TBusRec& b : Table()) {
        const int32_t id = b.Id.load(std::memory_order_relaxed);
        if (!b.destroyed && id > found && P(b)) found = id;
    }
    return found;
}

// The live bus P accepts of the nearest scope (patch, rack, workspace, then
// global), the one made last among those of one scope: what a module reads
// does not hang on the order its buses were made in (a load, an undo).
template <class Pred> int32_t FindNearest(Pred P) {
    TRegistry& r = Registry();
    std::lock_guard<std::mutex> g(r.Lock);
    int32_t found = -1, scope = -1;
    for (const TBusRec& b : Table()) {
        const int32_t id = b.Id.load(std::memory_order_relaxed);
        // Relies on the scope values rising from global to patch. With a global bus of id 9 and a
        // rack bus of id 4 under one name, the rack bus wins whichever is met first; ids decide
        // just within one scope.
        if (b.destroyed || (b.targetindex < scope || (b.targetindex == scope && id < found)) || !P(b))
            continue;
        found = id;
        scope = b.targetindex;
    }
    return found;
}

// A row for a new bus: the oldest deleted one that no block may still read, else a new one.
TBusRec& TakeRow(TRegistry& R, size_t& ARow) {
    TTabGlobalBuses& t = Table();
    const uint64_t now = Now();
    // The wait protects readers that found the old bus live and still use its row's address. A row
    // freed at block 100 can be taken from block 100 + BusRowReuseBlocks on.
    const auto ripe = std::find_if(R.Free.begin(), R.Free.end(), [&](const TFreeRow& f) {
        return now >= f.FreedAt + BusRowReuseBlocks && f.Row < t.size() && t[f.Row].destroyed;
    });
    if (ripe != R.Free.end()) {
        ARow = ripe->Row;
        R.Free.erase(ripe);
        // The deleted bus's id must stop leading here before the row takes a new one.
        R.Rows.erase(t[ARow].Id.load(std::memory_order_relaxed));
        return t[ARow];
    }
    ARow = t.size();
    TBusRec& b = t.emplace_back();
    // The locker is made with the row and stays with it through every reuse, so a thread waiting
    // on it while the bus is deleted still waits on a live object.
    R.Lockers.push_back(std::make_unique<TuLocker>(nullptr, "bus row " + std::to_string(ARow)));
    b.LockerVar = R.Lockers.back().get();
    return b;
}

} // namespace

// Posts to the main queue instead of calling the panel, so the list is refreshed later on the main
// thread. Without a panel or a queue nothing is sent. AddBus and DeleteBus call it after releasing
// the registry lock.
void NotifyBusList() {
    TuComponent* panel = BusServices().BindsPanel ? BusServices().BindsPanel() : nullptr;
    TuMessagesHandler* h = MessagesHandler(qtMain);
    if (!panel || !h) return;
    h->uPostMessage(panel, panel, MakeCallBack<&TuComponent::CallBack>(panel), MsgControl, idBusListChanged,
                    0, 0);
}

TBusServices& BusServices() {
    static TBusServices s;
    return s;
}

// ---- Scope ----

uintptr_t TBusScopeKeys::KeyOf(TBusTarget Target) const {
    switch (Target) {
    case btWorkspace:
        return Workspace;
    case btRack:
        return Rack;
    case btPatch:
        return Patch;
    default:
        return 0;
    }
}

// A global bus is seen from everywhere. A scoped one is seen when its key equals the viewer's key
// for that same scope, and a scope value out of range hides the bus.
bool TBusScopeKeys::Sees(const TBusRec& Bus) const {
    if (Bus.targetindex == btGlobal) return true;
    if (Bus.targetindex < btGlobal || Bus.targetindex > btPatch) return false;
    return Bus.targetpointer == KeyOf(static_cast<TBusTarget>(Bus.targetindex));
}

TBusScopeKeys BusScopeKeysOf(TuModuleOwner* APatch) {
    TBusScopeKeys k;
    // Scope is taken from the root patch, so modules in nested patches share the buses of the
    // outermost one. A level that is not found leaves its key at the default.
    TuModuleOwner* root = APatch ? APatch->getRootPatch() : nullptr;
    if (!root) return k;
    if (TuControlBase* p = root->PatchControl()) k.Patch = static_cast<uintptr_t>(p->UID());
    if (TuControlBase* rack = root->ParentRack()) {
        k.Rack = static_cast<uintptr_t>(rack->UID());
        if (auto* r = dynamic_cast<TuRack*>(rack))
            if (TuWorkspace_panel* w = r->Workspace()) k.Workspace = static_cast<uintptr_t>(w->UID());
    }
    return k;
}

std::string BusName(const std::string& AName) {
    return UpperCaseASCII(TrimControls(AName));
}

// ---- Table ----

int32_t AddBus(void* AModule, const std::string& AName, TBusType ATyp, int32_t AChannels, bool AShared,
               TBusTarget ATarget, uintptr_t AKey) {
    int32_t index;
    {
        TRegistry& r = Registry();
        std::lock_guard<std::mutex> g(r.Lock);
        size_t row = 0;
        TBusRec& b = TakeRow(r, row);
        index = r.NextId++;
        {
            // The row may be a reused one that a late reader still locks, so it is refilled under
            // its own lock as well as the registry's.
            TBusLock l(b);
            b.Name = BusName(AName);
            b.typ = ATyp;
            b.nbChannels = std::max(AChannels, 0);
            b.evt.clear();
            b.evt.resize(size_t(b.nbChannels));
            for (auto& pair : b.evt)
                for (TEVT& e : pair)
                    e.create(nullptr, 0);
            b.valid = 0;
            b.writeIdx = 0;
            b.targetindex = ATarget;
            b.targetpointer = ATarget == btGlobal ? 0 : AKey;
            // With this mark the first write flips the buffers even in block 0, where a plain zero
            // would look like a write already made.
            b.LastCountSet = NeverWritten;
            b.LastCountChanged = 0;
            b.Module = AModule;
            b.Shared = AShared;
            b.bindColor = 0;
            b.Id.store(index, std::memory_order_relaxed);
            // Cleared last, once the name, buffers and id belong to the new bus.
            b.destroyed = false;
        }
        r.Rows[index] = row;
        TarvoSettings.BusesNumberCounter = TarvoSettings.BusesNumberCounter + 1;
    }
    NotifyBusList();
    return index;
}

int32_t AddSharedBus(const std::string& AName, TBusType ATyp) {
    const std::string name = BusName(AName);
    if (name.empty() || static_cast<int32_t>(name.size()) > MaxSharedBusNameLength) {
        TraceWarning("shared bus refused: name empty or longer than " +
                     std::to_string(MaxSharedBusNameLength));
        return -1;
    }
    // The limit counts live buses of every kind, not just shared ones; rows of deleted buses do
    // not count.
    if (BusCount() >= MaxSharedBuses) {
        TraceWarning("shared bus refused: the bus table holds " + std::to_string(MaxSharedBuses) + " buses");
        return -1;
    }
    return AddBus(nullptr, name, ATyp, 1, true);
}

// AName is compared as given, while stored names are trimmed and upper-cased by BusName. Pass it
// in that form: "tempo" does not find TEMPO.
int32_t FindBusIndex(const std::string& AName) {
    return FindLast([&](const TBusRec& b) { return b.Name == AName; });
}

int32_t FindBusIndexSeenFrom(const std::string& AName, const TBusScopeKeys& Keys) {
    const std::string name = BusName(AName);
    if (name.empty()) return -1;
    return FindNearest([&](const TBusRec& b) { return b.Name == name && Keys.Sees(b); });
}

int32_t FindBusIndexSeenFrom(const std::string& AName, const TBusScopeKeys& Keys, TBusType AType) {
    const std::string name = BusName(AName);
    if (name.empty()) return -1;
    return FindNearest([&](const TBusRec& b) { return b.Name == name && b.typ == AType && Keys.Sees(b); });
}

// Looks in exactly one scope with no fallback to a wider one, so a patch can have its own bus
// beside a global bus of the same name.
int32_t FindBusInScope(const std::string& AName, TBusTarget ATarget, uintptr_t AKey) {
    const std::string name = BusName(AName);
    if (name.empty()) return -1;
    const uintptr_t key = ATarget == btGlobal ? 0 : AKey;
    return FindLast([&](const TBusRec& b) {
        return b.Name == name && b.targetindex == ATarget && b.targetpointer == key;
    });
}

TBusRec* BusAt(int32_t AIndex) {
    TRegistry& r = Registry();
    std::lock_guard<std::mutex> g(r.Lock);
    return RowOf(r, AIndex);
}

int32_t BusCount() {
    TRegistry& r = Registry();
    std::lock_guard<std::mutex> g(r.Lock);
    const TTabGlobalBuses& t = Table();
    return static_cast<int32_t>(
        std::count_if(t.begin(), t.end(), [](const TBusRec& b) { return !b.destroyed; }));
}

int32_t BusRowCount() {
    TRegistry& r = Registry();
    std::lock_guard<std::mutex> g(r.Lock);
    return static_cast<int32_t>(Table().size());
}

std::vector<int32_t> BusIds() {
    std::vector<int32_t> ids;
    {
        TRegistry& r = Registry();
        std::lock_guard<std::mutex> g(r.Lock);
        for (const TBusRec& b : Table())
            if (!b.destroyed) ids.push_back(b.Id.load(std::memory_order_relaxed));
    }
    // Reused rows break the order of creation: if bus 7 took row 0 and bus 1 holds row 1, the walk
    // gives 7, 1 and the sort gives 1, 7.
    std::sort(ids.begin(), ids.end());
    return ids;
}

void DeleteBus(int32_t AIndex) {
    {
        TRegistry& r = Registry();
        std::lock_guard<std::mutex> g(r.Lock);
        TBusRec* b = RowOf(r, AIndex);
        // A second deletion of the same id stops here; otherwise its row would enter the free list
        // twice and be given to two buses.
        if (!b || b->destroyed) return;
        {
            TBusLock l(*b);
            b->destroyed = true;
            b->Module = nullptr;
            for (auto& pair : b->evt)
                for (TEVT& e : pair)
                    e.setLen(0);
            b->valid = 0;
        }
        r.Owners.erase(AIndex);
        r.Staging.erase(AIndex);
        r.Free.push_back({r.Rows[AIndex], Now()});
    }
    NotifyBusList();
}

void AttachBusOwner(int32_t AIndex, const void* AModule) {
    TRegistry& r = Registry();
    std::lock_guard<std::mutex> g(r.Lock);
    auto& v = r.Owners[AIndex];
    if (std::find(v.begin(), v.end(), AModule) == v.end()) v.push_back(AModule);
}

void DetachBusOwner(int32_t AIndex, const void* AModule) {
    bool last = false;
    {
        TRegistry& r = Registry();
        std::lock_guard<std::mutex> g(r.Lock);
        auto it = r.Owners.find(AIndex);
        // A bus without registered owners, such as a shared one, is left alone.
        if (it == r.Owners.end()) return;
        auto& v = it->second;
        v.erase(std::remove(v.begin(), v.end(), AModule), v.end());
        last = v.empty();
    }
    // DeleteBus takes the registry lock itself, and that mutex is not recursive, so the block
    // above must have released it.
    if (last) DeleteBus(AIndex);
}

// ---- Values by index ----

bool GetBusEVT(int32_t AIndex, int32_t AChannel, TEVT& AEvt) {
    TBusRec* b = LiveBus(AIndex);
    if (!b) return false;
    TBusLock l(*b);
    if (!Holds(*b, AIndex) || !ChannelOk(*b, AChannel)) return false;
    // Once a write has begun in this block, the write buffer is not readable and the previous one
    // is returned.
    const int32_t i = Readable(*b, b->writeIdx) ? b->writeIdx : 1 - b->writeIdx;
    b->evt[size_t(AChannel)][size_t(i)].copyto(AEvt);
    return true;
}

bool SetBusEVT(int32_t AIndex, int32_t AChannel, const TEVT& AEvt) {
    TBusRec* b = LiveBus(AIndex);
    if (!b) return false;
    TBusLock l(*b);
    if (!Holds(*b, AIndex) || !ChannelOk(*b, AChannel)) return false;
    BeginBusWrite(*b);
    AEvt.copyto(b->evt[size_t(AChannel)][size_t(b->writeIdx)]);
    b->LastCountSet = Now();
    b->LastCountChanged = Now();
    return true;
}

bool SetBusEVTAt(int32_t AIndex, int32_t ADataIndex, int32_t ATotalSize, bool ALastPacket, const TEVT& AEvt) {
    TBusRec* b = LiveBus(AIndex);
    if (!b) return false;
    const int32_t n = std::max(AEvt.Flen, 0);
    // Comparing with ATotalSize - n avoids overflow in ADataIndex + n. For a series of 1000 and a
    // packet of 400, index 600 is accepted and 601 refused.
    if (ADataIndex < 0 || ATotalSize < 0 || ATotalSize > MaxBusElements || ADataIndex > ATotalSize - n) {
        TraceWarning("bus " + b->Name + ": packet outside its series refused");
        return false;
    }
    TRegistry& r = Registry();
    std::unique_lock<std::mutex> g(r.Lock);
    std::unique_ptr<TEVT>& st = r.Staging[AIndex];
    if (!st) st = std::make_unique<TEVT>(nullptr, 0);
    // A changed total resizes the gathered series; packets of the same total fill their own
    // places, in whatever order they come before the last.
    if (st->Flen != ATotalSize) st->setLen(ATotalSize);
    st->FlowType = AEvt.FlowType;
    for (int32_t i = 0; i < n; ++i)
        st->SetRawCell(ADataIndex + i, AEvt.RawCell(i));
    if (!ALastPacket) return true;
    std::unique_ptr<TEVT> done = std::move(st);
    r.Staging.erase(AIndex);
    // SetBusEVT looks the bus up under this same lock, so it must be free before the call.
    g.unlock();
    return SetBusEVT(AIndex, 0, *done);
}

bool SetBusValueAt(int32_t AIndex, int32_t AChannel, int32_t AElement, float AValue) {
    TBusRec* b = LiveBus(AIndex);
    if (!b || AElement < 0 || AElement >= MaxBusElements) return false;
    TBusLock l(*b);
    if (!Holds(*b, AIndex) || !ChannelOk(*b, AChannel)) return false;
    auto& pair = b->evt[size_t(AChannel)];
    // The other elements stay: a new block's buffer starts from the last one written.
    if (BeginBusWrite(*b))
        for (int32_t c = 0; c < b->nbChannels; ++c)
            b->evt[size_t(c)][size_t(1 - b->writeIdx)].copyto(b->evt[size_t(c)][size_t(b->writeIdx)]);
    TEVT& e = pair[size_t(b->writeIdx)];
    if (e.Flen <= AElement) {
        // The gap is zeroed so that no undefined values are read: writing element 3 of a
        // one-element value sets 1 and 2 to 0.
        const int32_t old = std::max(e.Flen, 0);
        e.setLen(AElement + 1);
        for (int32_t i = old; i < AElement; ++i)
            e.Pvalue[i] = 0;
    }
    e.Pvalue[AElement] = AValue;
    b->LastCountSet = Now();
    b->LastCountChanged = Now();
    return true;
}

bool BusChangedRecently(int32_t AIndex) {
    TBusRec* b = LiveBus(AIndex);
    if (!b) return false;
    TBusLock l(*b);
    // True for a write in this block or the one before. The NeverWritten test matters at block 0,
    // where the unsigned difference would wrap to 1 and pass.
    return Holds(*b, AIndex) && b->LastCountSet != NeverWritten && Now() - b->LastCountSet <= 1;
}

void* GetBusModule(int32_t AIndex) {
    TBusRec* b = LiveBus(AIndex);
    if (!b) return nullptr;
    TBusLock l(*b);
    return Holds(*b, AIndex) ? b->Module : nullptr;
}

uint32_t GetBusBindColor(int32_t AIndex, uint32_t ADefault) {
    TBusRec* b = LiveBus(AIndex);
    if (!b) return ADefault;
    TBusLock l(*b);
    return Holds(*b, AIndex) && b->bindColor != 0 ? b->bindColor : ADefault;
}

void PrepareBusesForBlock() {
    TRegistry& r = Registry();
    std::lock_guard<std::mutex> g(r.Lock);
    for (TBusRec& b : Table()) {
        if (b.destroyed || !b.LockerVar) continue;
        TBusLock l(b);
        // Opens the last written buffer and closes the other. A bus nobody writes to keeps
        // offering its last value.
        b.valid = Bit(b.writeIdx);
    }
}

// ---- Block protocol ----

bool BeginBusWrite(TBusRec& Bus) {
    // One flip per block: later writers find the block number already set and add to the same
    // buffer. With writeIdx 0 and valid 1, the first write gives writeIdx 1 and leaves valid at 1,
    // so readers stay on buffer 0.
    if (Bus.LastCountSet == Now()) return false;
    const int32_t w = Bus.writeIdx;
    Bus.writeIdx = 1 - w;
    Bus.valid = static_cast<uint8_t>((Bus.valid | Bit(w)) & ~Bit(Bus.writeIdx));
    for (auto& pair : Bus.evt)
        pair[size_t(Bus.writeIdx)].setLen(0);
    Bus.LastCountSet = Now();
    return true;
}

// Expects the bus lock held and BeginBusWrite done for this block. The first value is copied into
// the empty buffer and later ones are added or appended; Module ends up as the last writer.
bool AddToBusEVT(void* AModule, TBusRec& Bus, int32_t AChannel, const TEVT& AEvt, bool AAppend) {
    // A deleted bus's row waits for another bus: a writer that found it just before takes no part.
    if (Bus.destroyed || !ChannelOk(Bus, AChannel)) return false;
    TEVT& buf = Bus.evt[size_t(AChannel)][size_t(Bus.writeIdx)];
    if (buf.Flen <= 0)
        AEvt.copyto(buf);
    else if (AAppend)
        buf.ConcatEVT(AEvt);
    else
        buf.AddEVT(AEvt);
    MarkChanged(Bus, AChannel);
    Bus.LastCountSet = Now();
    Bus.Module = AModule;
    return true;
}

bool WriteBus(void* AModule, TBusRec& Bus, int32_t AChannel, const TEVT& AEvt, bool AAppend) {
    // Tested before the flip, so a refused channel does not empty the write buffers of the others.
    if (Bus.destroyed || !ChannelOk(Bus, AChannel)) return false;
    BeginBusWrite(Bus);
    return AddToBusEVT(AModule, Bus, AChannel, AEvt, AAppend);
}

// The pointer leads into the bus's own buffer, so use it before a later write can flip and empty
// it. Null means neither buffer is readable.
const TEVT* ReadableBusEVT(const TBusRec& Bus, int32_t AChannel) {
    if (AChannel < 0 || AChannel >= static_cast<int32_t>(Bus.evt.size())) return nullptr;
    const int32_t w = Bus.writeIdx;
    if (Readable(Bus, w)) return &Bus.evt[size_t(AChannel)][size_t(w)];
    if (Readable(Bus, 1 - w)) return &Bus.evt[size_t(AChannel)][size_t(1 - w)];
    return nullptr;
}

void ClearBusBuffers(TBusRec& Bus) {
    for (auto& pair : Bus.evt)
        for (TEVT& e : pair)
            if (!e.isDestroyed()) e.setLen(0);
}

bool BusAppends(TBusType ATyp) {
    // Colours and frame references are not numbers: several writers give a list.
    return ATyp != gvData && ATyp != gvAudio;
}

void ClearAllBuses() {
    TRegistry& r = Registry();
    std::lock_guard<std::mutex> g(r.Lock);
    // Rows go before the lockers they point to. Ids restart at 0 afterwards, so ids and row
    // addresses kept from before must be dropped.
    Table().clear();
    r.Owners.clear();
    r.Staging.clear();
    r.Lockers.clear();
    r.Rows.clear();
    r.Free.clear();
    r.NextId = 0;
}

// ---- TBusLock ----

TBusLock::TBusLock(TBusRec& Bus) : FBus(Bus) {
    // A row without a locker is passed through unlocked. The lock keeps a reference, so the row
    // must outlive it.
    if (FBus.LockerVar) FBus.LockerVar->Acquire();
}

TBusLock::~TBusLock() {
    if (FBus.LockerVar) FBus.LockerVar->Release();
}

} // namespace tarvo
