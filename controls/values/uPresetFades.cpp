// The process-wide preset fades: the entry points of TuParameter, the step,
// the purge and the cancellations.
#include "controls/values/uPresetFades.h"

#include <cmath>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "controls/base/uControlBase.h"
#include "controls/base/uControlMessages.h"
#include "controls/values/uParameter.h"
#include "core/base/uBasicUtils.h"
#include "core/log/uTrace.h"
#include "core/model/uGlobals.h"
#include "core/model/uLockers.h"
#include "core/model/uMix.h"
#include "core/services/uMessages.h"

namespace tarvo {

std::atomic<bool> CancelRequested{false};

namespace {

std::atomic<TFadeClock> gFadeClock{nullptr};
std::mutex gFadeWakeGuard;
TFadeWake gFadeWake; // guarded by gFadeWakeGuard

thread_local bool tInFadeStep = false;
thread_local bool tWriteRefused = false;

// Marks the calling thread as running the fade step for one scope.
class TFadeStepScope {
  public:
    TFadeStepScope() : FOuter(tInFadeStep) { tInFadeStep = true; }
    ~TFadeStepScope() { tInFadeStep = FOuter; }
    TFadeStepScope(const TFadeStepScope&) = delete;
    TFadeStepScope& operator=(const TFadeStepScope&) = delete;

  private:
    bool FOuter;
};

TuList<PTFadeItem>* FadeList() {
    return TarvoSettings.PresetFadeList;
}

// Holds the fade lock for one scope.
class TFadeLock {
  public:
    TFadeLock() { Lock(Lockers.LockFadePresets, nullptr); }
    ~TFadeLock() { UnLock(Lockers.LockFadePresets); }
    TFadeLock(const TFadeLock&) = delete;
    TFadeLock& operator=(const TFadeLock&) = delete;
};

TuComponent* TargetOf(const TFadeItem& I) {
    return static_cast<TuComponent*>(I.Target);
}

// What the step keeps of each item beside the list, in the list's order, and
// the items by target, so that stopping a control's fade does not walk the
// whole list (a recall starts one fade per control). Param is the item's
// target as a value control, found once when the item came in: such a target
// cancels its fades in its destructor and raises its "destroying" flag under
// the fade lock, so while its item is valid its memory is its own and the
// step asks that flag instead of the id registry. Kept under the fade lock by
// AddFadeItem and the purge; rebuilt from the list whenever the list was
// changed another way (replaced, or items added or removed directly), which
// its address and count tell, or an entry no longer names its item.
//
// Lines: the memory a step's set of that control reads (the object's first
// line, its report and edit fields, its value pointer, and, when the item was
// made by the control itself, its value event and that event's cells), as
// plain addresses taken while the control was live. The step asks for them
// a few items ahead so that the controls' memory arrives side by side instead
// of one line after another; nothing is ever read through them, so an address
// gone stale (the value moved or grew) only makes that early request miss.
constexpr int32_t FadeLineCount = 5;
struct TFadeLines {
    const void* At[FadeLineCount] = {};
};

struct TFadeEntry {
    PTFadeItem Item = nullptr;
    TuParameter* Param = nullptr;
    TFadeLines Lines;
};

// The lines of AParam's own object (no read of its fields).
TFadeLines ObjectLinesOf(TuParameter* AParam) {
    TFadeLines l;
    if (!AParam) return l;
    const TuControlBase* c = AParam;
    l.At[0] = AParam;
    l.At[1] = &c->CallBackID;
    l.At[2] = &AParam->EVT;
    return l;
}

// Every line of AParam, its value's too: only on the thread that sets the
// value (the recall's), which reads that value anyway.
TFadeLines LinesOf(TuParameter* AParam) {
    TFadeLines l = ObjectLinesOf(AParam);
    if (const TEVT* e = AParam->EVT) {
        l.At[3] = e;
        l.At[4] = e->Pvalue;
    }
    return l;
}

TuParameter* ParamOf(const TFadeItem& I) {
    if (I.FadeType == ftArrayFade || !IsLive(TargetOf(I))) return nullptr;
    return dynamic_cast<TuParameter*>(TargetOf(I));
}

// Asks for the lines of the entry AAhead items after AIndex, if there is one.
inline void AskLinesAhead(const std::vector<TFadeEntry>& AEntries, size_t AIndex) {
    constexpr size_t Ahead = 8;
    if (AIndex + Ahead >= AEntries.size()) return;
    for (const void* a : AEntries[AIndex + Ahead].Lines.At)
        if (a) __builtin_prefetch(a);
}

struct TFadeTable {
    const TuList<PTFadeItem>* List = nullptr;
    std::vector<TFadeEntry> Entries;
    std::unordered_map<const void*, std::vector<PTFadeItem>> ByTarget;

    bool Matches(const TuList<PTFadeItem>* AList) const {
        return AList == List && AList && static_cast<size_t>(AList->Count()) == Entries.size();
    }
    void Rebuild(const TuList<PTFadeItem>* AList) {
        ByTarget.clear();
        Entries.clear();
        List = AList;
        if (AList)
            for (PTFadeItem it : *AList) {
                ByTarget[it->Target].push_back(it);
                TuParameter* p = ParamOf(*it);
                Entries.push_back({it, p, ObjectLinesOf(p)});
            }
    }
    void Sync(const TuList<PTFadeItem>* AList) {
        if (!Matches(AList)) Rebuild(AList);
    }
    // The items of ATarget, or null; the table is first made to match AList.
    std::vector<PTFadeItem>* Of(const TuList<PTFadeItem>* AList, const void* ATarget) {
        Sync(AList);
        const auto f = ByTarget.find(ATarget);
        return f == ByTarget.end() ? nullptr : &f->second;
    }
    // The entry of item AIndex of the list, or null when it is not the item's.
    const TFadeEntry* At(int32_t AIndex, PTFadeItem AItem) const {
        if (AIndex < 0 || static_cast<size_t>(AIndex) >= Entries.size()) return nullptr;
        const TFadeEntry& e = Entries[static_cast<size_t>(AIndex)];
        return e.Item == AItem ? &e : nullptr;
    }
    // AParam: the item's target when the caller knows it is that value
    // control, ALines the lines that control gave.
    void Added(const TuList<PTFadeItem>* AList, PTFadeItem AItem, TuParameter* AParam,
               const TFadeLines& ALines) {
        if (AList != List || static_cast<size_t>(AList->Count()) != Entries.size() + 1) {
            Rebuild(AList);
            return;
        }
        ByTarget[AItem->Target].push_back(AItem);
        if (AParam)
            Entries.push_back({AItem, AParam, ALines});
        else {
            TuParameter* p = ParamOf(*AItem);
            Entries.push_back({AItem, p, ObjectLinesOf(p)});
        }
    }
    void Removed(PTFadeItem AItem) {
        const auto f = ByTarget.find(AItem->Target);
        if (f == ByTarget.end()) return;
        std::erase(f->second, AItem);
        if (f->second.empty()) ByTarget.erase(f);
    }
};
TFadeTable gFadeTable; // guarded by LockFadePresets

// The curve's value at an item's progress. The items of one recall share
// their start, time and shape, so the curve is computed once for a run of
// them.
struct TFadeProgress {
    double Start = 0, Time = 0, Value = 0;
    int32_t Shape = 0;
    bool Known = false;
    bool Over = false; // the time is past: the item ends on its end value

    double At(const TFadeItem& I, double ANow) {
        if (Known && I.StartFadeTime == Start && I.FadeTime == Time && I.CurveShape == Shape) return Value;
        Start = I.StartFadeTime;
        Time = I.FadeTime;
        Shape = I.CurveShape;
        Known = true;
        double t = (ANow - Start) / Time;
        if (t < 0) t = 0;
        Over = t > 1;
        // The curve is skipped at the end so that the end value is exact.
        if (Over)
            t = 1;
        else if (Shape != 0)
            t = FadeShapeValue(Shape, static_cast<float>(t));
        Value = t;
        return t;
    }
};

// Array fades go to panels only (the panel kinds that show arrays).
TuControlBase* ArrayFadeTarget(TuComponent* ATarget) {
    auto* c = dynamic_cast<TuControlBase*>(ATarget);
    return c && c->IsPanel() ? c : nullptr;
}

// Asked of the id registry first: a freed target is never read.
bool TargetGone(const TFadeItem& I) {
    return !IsLive(TargetOf(I));
}

void PostToInfoLine(intptr_t AWParam) {
    const TControlServices& svc = ControlServices();
    if (!svc.InfoLinePanel) return;
    TuComponent* panel = svc.InfoLinePanel();
    TuMessagesHandler* h = MessagesHandler(qtMain);
    if (!panel || !h) return;
    h->uPostMessage(panel, panel, MakeCallBack<&TuComponent::CallBack>(panel), MsgControl, AWParam, 0, 0);
}

} // namespace

bool InPresetFadeStep() {
    return tInFadeStep;
}

void PresetFadeWriteRefused() {
    if (tInFadeStep) tWriteRefused = true;
}

void SetPresetFadeClock(TFadeClock AClock) {
    gFadeClock.store(AClock);
}

double PresetFadeNowMs() {
    const TFadeClock clock = gFadeClock.load();
    return clock ? clock() : GetElapsedMs();
}

TFadeItem* NewFadeItem(TFadeType AType, TuComponent* ATarget, double AFadeTime, int32_t AShape) {
    auto* it = new TFadeItem;
    it->FadeType = AType;
    it->Target = ATarget;
    it->Valid = LongBoolTrue;
    it->StartFadeTime = PresetFadeNowMs();
    it->FadeTime = AFadeTime;
    it->CurveShape = AShape;
    return it;
}

void SetPresetFadeWake(TFadeWake AWake) {
    std::lock_guard<std::mutex> g(gFadeWakeGuard);
    gFadeWake = std::move(AWake);
}

namespace {

void AddFadeItemOf(TFadeItem* AItem, TuParameter* AParam, const TFadeLines& ALines = {}) {
    {
        TFadeLock g;
        if (TuList<PTFadeItem>* list = FadeList()) {
            list->Add(AItem);
            gFadeTable.Added(list, AItem, AParam, ALines);
        } else {
            delete AItem;
            return;
        }
    }
    // The fade thread sleeps while nothing fades.
    std::lock_guard<std::mutex> g(gFadeWakeGuard);
    if (gFadeWake) gFadeWake();
}

} // namespace

void AddFadeItem(TFadeItem* AItem) {
    AddFadeItemOf(AItem, nullptr);
}

void SetFadeInactiveForTarget(const TuComponent* ATarget) {
    if (!FadeList()) return;
    TFadeLock g;
    if (TuList<PTFadeItem>* list = FadeList())
        if (std::vector<PTFadeItem>* items = gFadeTable.Of(list, ATarget))
            for (PTFadeItem it : *items)
                it->Valid = 0;
}

void SetFadeInactiveForArrayItem(const TuComponent* ATarget, const TDataArray* AArray, int32_t AIndex) {
    if (!FadeList()) return;
    TFadeLock g;
    if (TuList<PTFadeItem>* list = FadeList())
        if (std::vector<PTFadeItem>* items = gFadeTable.Of(list, ATarget))
            for (PTFadeItem it : *items)
                if (it->TargetArray == AArray && it->ArrayIndex == AIndex) it->Valid = 0;
}

void SetFadeInactiveForArray(const TuComponent* ATarget, const TDataArray* AArray) {
    if (!FadeList()) return;
    TFadeLock g;
    if (TuList<PTFadeItem>* list = FadeList())
        if (std::vector<PTFadeItem>* items = gFadeTable.Of(list, ATarget))
            for (PTFadeItem it : *items)
                if (it->TargetArray == AArray) it->Valid = 0;
}

void TuParameter::SetValuePresetFade(float Avalue, float AFadeTime, int32_t AShape, TLongBool AFadeEnabled) {
    const float current = EVT->Pvalue[0];
    // A NaN time compares unequal to 0 but makes no fade either; without a
    // fade list nothing would ever move the value, so it is set at once.
    if (!AFadeEnabled || AFadeTime == 0.0f || std::isnan(AFadeTime) || Avalue == current || !FadeList()) {
        SetValue(Avalue, true);
        return;
    }
    SetFadeInactiveForTarget(this);
    TFadeItem* it = NewFadeItem(ftSimpleFade, this, AFadeTime, AShape);
    it->InitialValue = current;
    it->DeltaValue = Avalue - current;
    it->TargetValue = Avalue;
    AddFadeItemOf(it, this, LinesOf(this));
}

void TuParameter::SetValuePresetFadeColor(TAlphaColor AColor, float AFadeTime, int32_t AShape,
                                          TLongBool AFadeEnabled) {
    const TAlphaColor current = EVT->Flen > 0 ? EVT->PCardinalvalue[0] : 0;
    if (!AFadeEnabled || AFadeTime == 0.0f || std::isnan(AFadeTime) || AColor == current || !FadeList()) {
        SetColorValue(AColor, -1);
        return;
    }
    SetFadeInactiveForTarget(this);
    TFadeItem* it = NewFadeItem(ftColorFade, this, AFadeTime, AShape);
    it->InitialColor = current;
    it->FinalColor = AColor;
    it->ArrayIndex = -1;
    AddFadeItemOf(it, this, LinesOf(this));
}

void PurgeFinishedFades() {
    TuList<PTFadeItem>* list = FadeList();
    if (!list) return;
    // One pass that keeps the valid items in order (a recall over a running
    // fade finishes thousands at once).
    const bool synced = gFadeTable.Matches(list);
    const int32_t n = list->Count();
    int32_t kept = 0;
    for (int32_t i = 0; i < n; ++i) {
        PTFadeItem it = (*list)[i];
        if (it->Valid) {
            if (synced)
                gFadeTable.Entries[static_cast<size_t>(kept)] = gFadeTable.Entries[static_cast<size_t>(i)];
            (*list)[kept++] = it;
            continue;
        }
        if (synced) gFadeTable.Removed(it);
        try {
            delete it;
        } catch (...) {
        }
    }
    list->SetCount(kept);
    if (synced)
        gFadeTable.Entries.resize(static_cast<size_t>(kept));
    else
        gFadeTable.Rebuild(list);
    if (list->Count() == 0) PostToInfoLine(idHideInfoLine);
}

// Whether the list holds items; the count is read under the lock like the rest.
bool PresetFadesRunning() {
    if (!FadeList()) return false;
    TFadeLock g;
    const TuList<PTFadeItem>* list = FadeList();
    return list && list->Count() > 0;
}

void ProcessPresetFades() {
    if (!PresetFadesRunning()) return;
    TuList<PTFadeItem>* list = nullptr;
    const double now = PresetFadeNowMs();
    if (const TControlServices& svc = ControlServices(); svc.InfoLineVisible && !svc.InfoLineVisible())
        PostToInfoLine(idShowCancelFade);
    {
        TFadeLock g;
        TFadeStepScope step;
        list = FadeList();
        if (!list) return;
        bool finished = false;
        gFadeTable.Sync(list);
        TFadeProgress progress;
        // The count is read again on every item: a value hook may start a fade.
        for (int32_t i = 0; i < list->Count(); ++i) {
            AskLinesAhead(gFadeTable.Entries, static_cast<size_t>(i));
            PTFadeItem it = (*list)[i];
            if (!it->Valid) {
                finished = true;
                continue;
            }
            tWriteRefused = false;
            const double t = progress.At(*it, now);
            if (progress.Over) {
                it->Valid = 0;
                finished = true;
            }
            const bool array = it->FadeType == ftArrayFade;
            // Each kind asks only for the target it writes to: a value control
            // known from the table needs only its own flag, any other target
            // the registry and one cast.
            TuParameter* param = nullptr;
            TuControlBase* panel = nullptr;
            if (const TFadeEntry* e = gFadeTable.At(i, it); e && e->Param && e->Param == TargetOf(*it)) {
                if (!e->Param->IsDestroyed()) param = e->Param;
            } else if (!TargetGone(*it)) {
                if (array)
                    panel = ArrayFadeTarget(TargetOf(*it));
                else
                    param = dynamic_cast<TuParameter*>(TargetOf(*it));
            }
            switch (it->FadeType) {
            case ftSimpleFade:
                if (!param) {
                    it->Valid = 0;
                    finished = true;
                } else if (t == 1) {
                    param->SetValueFadeStep(it->TargetValue);
                } else {
                    param->SetValueFadeStep(static_cast<float>(it->InitialValue + t * it->DeltaValue));
                }
                break;
            case ftArrayFade:
                if (!panel) {
                    it->Valid = 0;
                    finished = true;
                } else if (t == 1) {
                    panel->SetArrayFade(it->TargetArray, it->ArrayIndex, it->TargetValue);
                } else {
                    panel->SetArrayFade(it->TargetArray, it->ArrayIndex,
                                        static_cast<float>(it->InitialValue + t * it->DeltaValue));
                }
                break;
            case ftColorFade:
                if (!param) {
                    it->Valid = 0;
                    finished = true;
                } else if (t == 1) {
                    param->SetColorValue(it->FinalColor, it->ArrayIndex);
                } else {
                    param->SetColorValue(
                        InterpolateColor(it->InitialColor, it->FinalColor, static_cast<float>(t)),
                        it->ArrayIndex);
                }
                break;
            case ftSwitchOFF:
                if (param && t == 1) param->SetValue(it->TargetValue, false);
                break;
            case ftSwitchON:
                if (param) param->SetValue(it->TargetValue, false);
                break;
            }
            // A refused end value is written again at the next step.
            if (tWriteRefused) it->Valid = LongBoolTrue;
        }
        tWriteRefused = false;
        if (finished) PurgeFinishedFades();
    }
    if (CancelRequested) CancelFades();
}

void CancelFades() {
    try {
        bool refused = false;
        if (PresetFadesRunning()) {
            TFadeLock g;
            TFadeStepScope step;
            if (TuList<PTFadeItem>* list = FadeList()) {
                for (PTFadeItem it : *list) {
                    if (!it->Valid) continue;
                    it->Valid = 0;
                    tWriteRefused = false;
                    if (TargetGone(*it)) continue;
                    auto* param = dynamic_cast<TuParameter*>(TargetOf(*it));
                    switch (it->FadeType) {
                    case ftSimpleFade:
                    case ftSwitchOFF:
                    case ftSwitchON:
                        if (param) param->SetValue(it->TargetValue, true);
                        break;
                    case ftArrayFade:
                        if (auto* panel = ArrayFadeTarget(TargetOf(*it)))
                            panel->SetArrayFade(it->TargetArray, it->ArrayIndex, it->TargetValue);
                        break;
                    case ftColorFade:
                        if (param) param->SetColorValue(it->FinalColor, it->ArrayIndex);
                        break;
                    }
                    // Kept, and the cancel stays asked for: the next step ends it.
                    if (tWriteRefused) {
                        it->Valid = LongBoolTrue;
                        refused = true;
                    }
                }
                tWriteRefused = false;
                PurgeFinishedFades();
            }
        }
        if (refused) return;
        PostToInfoLine(idHideInfoLine);
        CancelRequested = false;
    } catch (...) {
        // CancelRequested stays raised: the next step tries again.
        TraceError("CancelFades", true);
    }
}

} // namespace tarvo
