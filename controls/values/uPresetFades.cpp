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

// The items of the list by target, so that stopping a control's fade does
// not walk the whole list (a recall starts one fade per control). Kept under
// the fade lock by AddFadeItem and the purge; rebuilt from the list whenever
// the list was changed another way (replaced, or items added or removed
// directly), which its count and address tell.
struct TFadeIndex {
    const TuList<PTFadeItem>* List = nullptr;
    int32_t Count = 0;
    std::unordered_map<const void*, std::vector<PTFadeItem>> ByTarget;

    void Rebuild(const TuList<PTFadeItem>* AList) {
        ByTarget.clear();
        List = AList;
        Count = AList ? AList->Count() : 0;
        if (AList)
            for (PTFadeItem it : *AList)
                ByTarget[it->Target].push_back(it);
    }
    // The items of ATarget, or null; the index is first made to match AList.
    std::vector<PTFadeItem>* Of(const TuList<PTFadeItem>* AList, const void* ATarget) {
        if (AList != List || AList->Count() != Count) Rebuild(AList);
        const auto f = ByTarget.find(ATarget);
        return f == ByTarget.end() ? nullptr : &f->second;
    }
    void Added(const TuList<PTFadeItem>* AList, PTFadeItem AItem) {
        if (AList != List || AList->Count() != Count + 1) {
            Rebuild(AList);
            return;
        }
        ByTarget[AItem->Target].push_back(AItem);
        ++Count;
    }
    void Removed(const TuList<PTFadeItem>* AList, PTFadeItem AItem) {
        if (AList != List) return; // rebuilt at its next use
        --Count;
        const auto f = ByTarget.find(AItem->Target);
        if (f == ByTarget.end()) return;
        std::erase(f->second, AItem);
        if (f->second.empty()) ByTarget.erase(f);
    }
};
TFadeIndex gFadeIndex; // guarded by LockFadePresets

TuComponent* TargetOf(const TFadeItem& I) {
    return static_cast<TuComponent*>(I.Target);
}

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

void AddFadeItem(TFadeItem* AItem) {
    {
        TFadeLock g;
        if (TuList<PTFadeItem>* list = FadeList()) {
            list->Add(AItem);
            gFadeIndex.Added(list, AItem);
        } else {
            delete AItem;
            return;
        }
    }
    // The fade thread sleeps while nothing fades.
    std::lock_guard<std::mutex> g(gFadeWakeGuard);
    if (gFadeWake) gFadeWake();
}

void SetFadeInactiveForTarget(const TuComponent* ATarget) {
    if (!FadeList()) return;
    TFadeLock g;
    if (TuList<PTFadeItem>* list = FadeList())
        if (std::vector<PTFadeItem>* items = gFadeIndex.Of(list, ATarget))
            for (PTFadeItem it : *items)
                it->Valid = 0;
}

void SetFadeInactiveForArrayItem(const TuComponent* ATarget, const TDataArray* AArray, int32_t AIndex) {
    if (!FadeList()) return;
    TFadeLock g;
    if (TuList<PTFadeItem>* list = FadeList())
        if (std::vector<PTFadeItem>* items = gFadeIndex.Of(list, ATarget))
            for (PTFadeItem it : *items)
                if (it->TargetArray == AArray && it->ArrayIndex == AIndex) it->Valid = 0;
}

void SetFadeInactiveForArray(const TuComponent* ATarget, const TDataArray* AArray) {
    if (!FadeList()) return;
    TFadeLock g;
    if (TuList<PTFadeItem>* list = FadeList())
        if (std::vector<PTFadeItem>* items = gFadeIndex.Of(list, ATarget))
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
    AddFadeItem(it);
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
    AddFadeItem(it);
}

void PurgeFinishedFades() {
    TuList<PTFadeItem>* list = FadeList();
    if (!list) return;
    for (int32_t i = list->Count() - 1; i >= 0; --i) {
        PTFadeItem it = (*list)[i];
        if (it->Valid) continue;
        list->Delete(i);
        gFadeIndex.Removed(list, it);
        try {
            delete it;
        } catch (...) {
        }
    }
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
        for (PTFadeItem it : *list) {
            if (!it->Valid) {
                finished = true;
                continue;
            }
            tWriteRefused = false;
            double t = (now - it->StartFadeTime) / it->FadeTime;
            if (t < 0) t = 0;
            if (t > 1) {
                // The curve is skipped so that the end value is exact.
                t = 1;
                it->Valid = 0;
                finished = true;
            } else if (it->CurveShape != 0) {
                t = FadeShapeValue(it->CurveShape, static_cast<float>(t));
            }
            const bool gone = TargetGone(*it);
            // Each kind asks only for the target it writes to (one cast per item).
            const bool array = it->FadeType == ftArrayFade;
            auto* param = gone || array ? nullptr : dynamic_cast<TuParameter*>(TargetOf(*it));
            auto* panel = gone || !array ? nullptr : ArrayFadeTarget(TargetOf(*it));
            switch (it->FadeType) {
            case ftSimpleFade:
                if (!param) {
                    it->Valid = 0;
                    finished = true;
                } else if (t == 1) {
                    param->SetValue(it->TargetValue, false);
                } else {
                    param->SetValue(static_cast<float>(it->InitialValue + t * it->DeltaValue), false);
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
