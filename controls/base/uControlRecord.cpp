// TuControlBase: the automation recorder of a control (creating, starting,
// feeding, stopping, playing back, saving and freeing it), and the base
// behaviour of randomize and reset.
#include "controls/base/uControlBase.h"
#include "controls/base/uCurveRecord.h"
#include "core/ini/uMemIniFile.h"
#include "core/ini/uTranslate.h"
#include "core/log/uTrace.h"
#include "core/model/uGlobals.h"
#include "core/model/uLockers.h"

namespace tarvo {

// Lock order: the main audio lock (a control freed under it leaves the
// remote lists), then the remote lists' lock, then the record guard, which is
// innermost: nothing under the guard reaches the remote lists, and a recorder
// is dropped (under the main audio lock) with neither of the others held.

// Unpublishes the recorder where no sample and no block can be inside it:
// under the main audio lock (no engine block runs) and the record guard (no
// value setter of another thread is appending). It leaves the record list
// and is freed once nothing else can reach it.
void TuControlBase::DropRecordCurve() {
    TuCurveRecord* old = nullptr;
    CallLocked(Lockers.MainAudioLock, this, [&] {
        std::lock_guard<std::mutex> g(FRecordGuard);
        old = RecordCurve;
        RecordCurve = nullptr;
    });
    if (old) old->ClearRecord();
    delete old;
}

void TuControlBase::CreateRecordCurvePanel() {
    DropRecordCurve();
    auto* rec = new TuCurveRecord(this);
    // Whole before it is published: sampling threads read it under the guard.
    rec->SetParentFromRecordedControl();
    std::lock_guard<std::mutex> g(FRecordGuard);
    RecordCurve = rec;
}

void TuControlBase::StartRecord() {
    if (CanRecord) {
        CreateRecordCurvePanel();
        // Only this thread publishes the recorder: it joins the record list
        // before the guard is taken.
        if (RecordCurve) RecordCurve->JoinRecordList();
        // Sampling threads append under the same guard, so the arrays are cleared
        // and the flag raised while none of them is inside ProcessRecord.
        std::lock_guard<std::mutex> g(FRecordGuard);
        if (RecordCurve) RecordCurve->StartRecord();
    } else if (!DisableCanRecordWarning) {
        TraceWarning(tarvo::Translate("warning_cant_be_recorded"));
    }
}

void TuControlBase::StopRecord() {
    bool empty = false;
    {
        std::lock_guard<std::mutex> g(FRecordGuard);
        if (!IsRecording || !RecordCurve) return;
        RecordCurve->StopRecord();
        empty = RecordCurve->PointCount() == 0;
    }
    if (empty) ClearRecord();
}

void TuControlBase::ProcessRecord(float X, float Y, float Z) {
    if (!CanRecord || !IsRecording) return;
    std::lock_guard<std::mutex> g(FRecordGuard);
    if (RecordCurve) RecordCurve->ProcessRecord(X, Y, Z);
}

// Runs in the engine block, which holds the main audio lock that every free
// of the recorder takes.
void TuControlBase::ProcesRecordCurve() {
    if (TuCurveRecord* rec = RecordCurve) rec->process();
}

void TuControlBase::SetRecordedValue(float X, float Y, float Z) {
    if (!FloatingPanelX && !FloatingPanelY) return;
    SetLeftTopPcFast(X, Y, true, false);
    SetRotationAngle(Z);
    Notify(ncRecordedValue);
}

void TuControlBase::ClearRecord() {
    if (RecordCurve) DropRecordCurve();
    Hilited = 0;
}

void TuControlBase::SaveRecord(TuMemIniFile& AIniFile, const std::string& nam) {
    if (!CanRecord || KioskPolicy.ModeNoRecAutomation.IsOn()) return;
    if (RecordCurve && RecordCurve->PointCount() > 0) RecordCurve->SaveData(AIniFile, nam + "REC");
}

void TuControlBase::LoadRecord(TuMemIniFile& AIniFile, const std::string& nam) {
    if (!CanRecord || KioskPolicy.ModeNoRecAutomation.IsOn()) return;
    if (AIniFile.ValueExists(nam, "RECORDDURATION")) {
        CreateRecordCurvePanel();
        RecordCurve->LoadDataCompatibilityMode(AIniFile, nam);
    } else if (AIniFile.SectionExists(nam + "REC")) {
        CreateRecordCurvePanel();
        RecordCurve->LoadData(AIniFile, nam + "REC");
    }
}

void TuControlBase::Randomize() {
    TuControlBase* m = GetModuleParent();
    if (!IsDestroyed() && IsLive(m) && m->CanRandomize) m->Randomize();
}

void TuControlBase::doReset() {
    TuControlBase* m = GetModuleParent();
    if (!IsDestroyed() && IsLive(m)) m->doReset();
}

} // namespace tarvo
