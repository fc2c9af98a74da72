#pragma once
// Pre-listening: one audio file played straight to the "Pre-listen Out"
// output of the devices panel, outside every patch, so that a user hears a
// file before using it (a double click on a file in a list box, the browser,
// the convolver). Starting a file replaces the one playing; a file plays once.
//
// Threads: StartPreListen and StopPrelisten run on the main thread. The file
// is opened, decoded (MP3) and its peak cache made before any lock is taken;
// only the exchange of the ready player happens under MainAudioLock, so the
// engine waits no longer than that exchange. doPrelisten runs in the engine
// block (under MainAudioLock) on the audio thread: it copies one block and
// never frees anything; a player that reached its end is handed back to the
// main thread, which frees it.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "app/mainform/uMainFormPanels.h"
#include "core/model/uEVT.h"
#include "core/services/uComponent.h"

namespace tarvo {

class TMainForm;
class TuAudioFile;

class TuPreListen : public TuComponent, public TuWavePoolIntf {
  public:
    explicit TuPreListen(TMainForm* AForm);
    ~TuPreListen() override;

    // Main thread. A name that is not an audio file by its extension changes
    // nothing. With AModule the file is searched for as that module's file;
    // a non-zero AInfoCode shows the info line's pre-listen text.
    void StartPreListen(TuComponent* AModule, const std::string& AFileName, int32_t AInfoCode) override;
    // Main thread: stops playing (takes MainAudioLock).
    void StopPrelisten() override;
    // Engine block, MainAudioLock held. Real-time safe.
    void doPrelisten() override;
    // The caller holds MainAudioLock.
    void doStopPrelisten();

    // Frees a player that ended in the engine (main thread).
    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override;

    // Read under MainAudioLock or from the main thread between blocks.
    bool IsOn() const { return ison; }
    const std::string& PlayingFile() const { return fname; }
    int64_t ReadPos() const { return readPos; }
    const TEVT& Left() const { return EVTL; }
    const TEVT& Right() const { return EVTR; }

  private:
    void FreeRetired();

    TMainForm* FForm;
    // The player: written by the main thread under MainAudioLock, read and
    // advanced by the audio thread under the same lock.
    bool ison = false;
    std::string fname;
    int64_t readPos = 0;
    TuAudioFile* ech = nullptr;
    TEVT EVTL, EVTR;
    float levelCoeff = 1;
    // A player that ended in the engine, waiting for the main thread.
    std::atomic<TuAudioFile*> FRetired{nullptr};
};

// The main form's wave pool service: the pre-listen player.
std::unique_ptr<TuWavePoolIntf> MakePreListen(TMainForm& AForm);

} // namespace tarvo
