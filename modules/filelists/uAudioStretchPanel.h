#pragma once
// TuAudioStretchPanel: changes the speed and pitch of an audio file through
// the rubberband program. A settings-only panel: it holds the parameters of
// one file, works out the speed from beats at a tempo or from a target
// duration, writes the stretched copy beside the source under a name that
// records every parameter (uStretchedFileName.h) and hands the file to use
// (the copy, or the source when the stretch failed) to its owner's
// ApplyStretch. A stretch always reads the source, never a previous copy.
//
// Threads: main thread. The program runs on a worker thread while a periodic
// thread advances the progress display; the result reaches the owner on the
// main thread. Destroying the panel stops a running program and waits for it.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "controls/panels/uPanel.h"
#include "core/files/uProcesses.h"
#include "core/files/uStretchedFileName.h"

namespace tarvo {

enum : intptr_t {
    idStretchApplyManually = 720641,
    idStretchBackToOriginal = 720642,
    idStretchCalcTempo = 720644,
    idStretchApplySynchronized = 720645,
    idStretchCalcDuration = 720646,
    idStretchApplyDuration = 720647,
    idStretchDone = 720650, // the worker's program has ended
};

// Longest file name (without folder) a stretched copy may have.
inline constexpr size_t MaxStretchedNameBytes = 255;

// The master tempo in bpm (the master synchro's tempo control), 120 without one.
float MasterTempo();
// The rubberband program: Contents/Helpers/rubberband of the bundle, else the
// one on the PATH; empty when there is none.
std::string RubberBandProgramPath();
// The program's eight arguments for a stretch of ASrc into ADest.
std::vector<std::string> RubberBandArguments(const std::string& ASrc, const std::string& ADest, float APC,
                                             float APitch, int32_t AMode);

class TuAudioStretchPanel : public TuPanel {
  public:
    // CreatePanel; the owner (a panel) receives the ApplyStretch calls.
    TuAudioStretchPanel(TuComponent* AOwner, float L, float T, float W, float H);
    ~TuAudioStretchPanel() override;

    void FillStretchSettings(const std::string& AFileName, double ATempo, double ADuration,
                             double ASelection);
    // Opens the panel's settings once the current callback has finished.
    void EditSettingsDelayed();
    // Starts the stretch with the current parameters; the owner hears of the
    // result when the program has ended (at once when nothing needs to run).
    void Stretch();
    void RevertToOrigin();
    void CalculatePCTempo();
    void CalculatePCDuration();
    // True from the start of the program until its result reached the owner.
    bool Busy() const { return FWorker.joinable(); }

    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override;
    void CreateSettings() override;

    float AudioFileLength = 0;
    float Speed = 1;
    float Pitch = 0;
    float Tempo = 120;
    float Duration = 10;
    int32_t StretchMode = 4;
    int32_t nbBeats = 8;
    std::string filename;
    std::string newfilename;
    std::string originfilename;

  private:
    void Finish(); // main thread, after the program
    void HandOver();
    void StopWorker();
    std::thread FWorker;
    TCancelFlag FCancel;
    TProgramRun FRun; // written by the worker, read after joining it
};

} // namespace tarvo
