/*
 * Plays one audio file at a time into the devices panel's default output. The main thread prepares
 * a player and swaps it into ech under MainAudioLock; the engine then takes a block per
 * doPrelisten call until the samples run out or a stop is asked for. Both endings go through
 * doStopPrelisten, which moves the player to the FRetired slot for FreeRetired to delete.
 */
#include "app/mainform/uPreListen.h"

#include <algorithm>
#include <exception>

#include "app/mainform/fMain.h"
#include "audio/files/uAudioFile.h"
#include "core/base/uPolicies.h"
#include "core/files/uFiles.h"
#include "core/log/uMainThread.h"
#include "core/log/uTrace.h"
#include "core/model/uGlobals.h"
#include "core/model/uLockers.h"
#include "core/model/uMix.h"
#include "core/services/uMessages.h"

namespace tarvo {

namespace {
constexpr intptr_t MsgFreeRetiredPlayer = 0xFAB6A1;
constexpr int32_t MaxBlock = 512; // the largest engine block: the blocks never grow on the audio thread
constexpr int32_t LockWatchMs = 2000;
} // namespace

TuPreListen::TuPreListen(TMainForm* AForm) : TuComponent(nullptr), FForm(AForm) {
    EVTL.create(this, MaxBlock);
    EVTR.create(this, MaxBlock);
}

TuPreListen::~TuPreListen() {
    try {
        // Order matters: stopping may fill FRetired, pending messages to this object must go
        // before it does, and the slot is emptied last.
        StopPrelisten();
        if (TuMessagesHandler* h = MessagesHandler(qtMain)) h->DeleteAllMessages(this);
        FreeRetired();
        delete ech; // a player kept after its end
        ech = nullptr;
    } catch (const std::exception& E) {
        TraceExceptionProc("~TuPreListen", E);
    }
}

void TuPreListen::StartPreListen(TuComponent* AModule, const std::string& AFileName, int32_t AInfoCode) {
    if (!uFileIsAudio(AFileName)) return;
    TuAudioFile* player = nullptr;
    try {
        // Everything slow happens before the lock: locating, MP3 decoding,
        // opening, the peak cache and the first disk block.
        std::string name = AFileName;
        if (AModule)
            if (const auto& locate = AudioFileServices().LocateFile) locate(name, AModule);
        player = TuAudioFile::CreateForRead(nullptr, twmNone);
        player->LoadSample(name, 0, false, false, false, nullptr);
        player->preLoad(0);
        TuAudioFile* old = nullptr;
        LockWithTimeOut(Lockers.MainAudioLock, LockWatchMs, this);
        old = ech;
        ech = player;
        fname = name;
        readPos = 0;
        ison = true; // also when the load failed: the next block ends at once
        UnLock(Lockers.MainAudioLock);
        // The player now belongs to ech; nulling the local keeps the catch below from deleting it
        // if a later call throws.
        player = nullptr;
        // Deleted after the unlock, so the engine does not wait for it.
        delete old;
        FreeRetired();
        if (AInfoCode != 0 && FForm && FForm->QuantizePanel) FForm->QuantizePanel->PostInfo(AInfoCode);
    } catch (const std::exception& E) {
        TraceExceptionProc("StartPreListen", E);
        delete player;
    }
}

void TuPreListen::StopPrelisten() {
    // With playback already over but a player still in the slot, the call goes on, to free it.
    if (!ison && !FRetired.load()) return;
    try {
        LockWithTimeOut(Lockers.MainAudioLock, LockWatchMs, this);
        doStopPrelisten();
        UnLock(Lockers.MainAudioLock);
    } catch (const std::exception& E) {
        UnLock(Lockers.MainAudioLock);
        TraceExceptionProc("StopPrelisten", E);
    }
    FreeRetired();
}

void TuPreListen::doStopPrelisten() {
    if (!ison) return;
    try {
        ison = false;
        fname.clear(); // keeps its storage: nothing is freed here
        if (FForm && FForm->QuantizePanel) FForm->QuantizePanel->HideQuantize();
        // The player is freed on the main thread, never in the engine block.
        TuAudioFile* expected = nullptr;
        // Succeeds when the slot is empty. If an earlier player still waits there, this one stays
        // in ech, silent because ison is false, until the next start replaces it or the destructor
        // deletes it. On the main thread no message is posted, as StopPrelisten frees the slot
        // itself.
        if (ech && FRetired.compare_exchange_strong(expected, ech)) {
            ech = nullptr;
            if (!IsMainThread())
                if (TuMessagesHandler* h = MessagesHandler(qtMain))
                    h->uPostMessage(this, this, MakeCallBack<&TuComponent::CallBack>(static_cast<TuComponent*>(this)),
                                    MsgFreeRetiredPlayer, 0, 0, 0);
        }
    } catch (const std::exception& E) {
        TraceExceptionProc("doStopPrelisten", E);
    }
}

void TuPreListen::doPrelisten() {
    if (!ison) return;
    TuWaveFile* w = ech ? ech->theWave : nullptr;
    // Without a wave n is 0, so the end branch below runs with m 0 and w is not touched.
    const int64_t n = w ? w->numSamples() : 0;
    const int32_t B = std::clamp<int32_t>(TarvoSettings.BLOC, 1, MaxBlock);
    const int32_t right = w && w->waveFormat.data.nChannels >= 2 ? 2 : 1; // mono on both sides
    // Read for each block, so a changed gain is heard from the next block on.
    levelCoeff = DBToGain(TarvoSettings.PrelistenGain);
    bool ended = false;
    // With n 1300 and B 512 the limit is 787: blocks start at 0 and 512, then 1024 takes the end
    // branch, which copies the last 276 samples and leaves the rest cleared. A final block that is
    // exactly full also ends there.
    if (readPos < n - 1 - B) {
        try {
            EVTL.setLen(B);
            EVTR.setLen(B);
            w->getBlocPCM(1, readPos, 0, B, EVTL.Pvalue);
            w->getBlocPCM(right, readPos, 0, B, EVTR.Pvalue);
            readPos += B;
        } catch (const std::exception& E) {
            TraceExceptionProc("doPrelisten", E);
        }
    } else {
        try {
            EVTL.ClearAudio();
            EVTR.ClearAudio();
            EVTL.setLen(B);
            EVTR.setLen(B);
            const int32_t m = int32_t(std::clamp<int64_t>(n - readPos, 0, B));
            if (m > 0) {
                w->getBlocPCM(1, readPos, 0, m, EVTL.Pvalue);
                w->getBlocPCM(right, readPos, 0, m, EVTR.Pvalue);
            }
            readPos = 0;
            ended = true;
        } catch (const std::exception& E) {
            TraceExceptionProc("doPrelisten", E);
        }
    }
    EVTL.MultAudio(levelCoeff);
    EVTR.MultAudio(levelCoeff);
    // Without a device the output is skipped, but the position has still moved, so the file ends
    // as usual.
    if (!KioskPolicy.ModeNoDevice.IsOn() && FForm && FForm->DevicesPanel)
        FForm->DevicesPanel->AddAudioToDefaultOut(EVTL, EVTR);
    // Comes last, so the final samples reach the output before the player is retired.
    if (ended) doStopPrelisten();
}

void TuPreListen::FreeRetired() {
    // The exchange empties the slot in one step, so a player is deleted once; a late message finds
    // null and deletes nothing.
    delete FRetired.exchange(nullptr);
}

void TuPreListen::CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) {
    if (Msg == MsgFreeRetiredPlayer) {
        FreeRetired();
        return;
    }
    TuComponent::CallBack(Sender, Msg, WParam, LParam);
}

std::unique_ptr<TuWavePoolIntf> MakePreListen(TMainForm& AForm) {
    return std::make_unique<TuPreListen>(&AForm);
}

} // namespace tarvo
