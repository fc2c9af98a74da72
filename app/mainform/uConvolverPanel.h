#pragma once
// TuConvolverPanel: convolves two audio files offline. The user picks one file
// in each of two folder listings and presses "process" (or "process rnd" for
// a random pair); the result, normalised, is written into the temporary folder
// as "convolN.wav" (N counts the runs), played through the pre-listening
// player and can be saved as a WAV file.
//
// The convolution runs on a worker thread through the block convolution, so
// a long pair does not freeze the window; its progress shows in the main
// form's progress line. A second run waits for the first; freeing the panel
// stops a run and deletes the results it wrote.
//
// Threads: main thread, except the worker's convolution, which touches only
// the run's own arrays.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "controls/panels/uPanel.h"

namespace tarvo {

class TMainForm;
class TuButton;
class TuFader;
class TuListBox;

inline constexpr intptr_t idConvolverDir1 = 2721;
inline constexpr intptr_t idConvolverDir2 = 2722;
inline constexpr intptr_t idConvolverProcess = 2723;
inline constexpr intptr_t idConvolverProcessRnd = 2724;
inline constexpr intptr_t idConvolverSave = 2725;
inline constexpr intptr_t idConvolverPlay = 2726;
inline constexpr int32_t ConvolverPrelistenId = 0xFABD003;

class TuConvolverPanel : public TuPanel {
  public:
    TuConvolverPanel(TuComponent* AOwner, TMainForm* AForm, float L, float T, float W, float H);
    ~TuConvolverPanel() override;

    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override;
    void SaveData(TuMemIniFile& AIniFile, const std::string& nam) override;
    void LoadData(TuMemIniFile& AIniFile, const std::string& nam) override;

    // The audio files below ADir into AList, and into AAlso when given (the
    // folder is read once for both).
    void ListDir(const std::string& ADir, TuListBox* AList, TuListBox* AAlso = nullptr);
    // Starts a run on the files selected in the two lists; false when one is
    // already under way or a source could not be used (nothing is started).
    bool doProcess();
    // Plays the current result, when there is one.
    void doPlay();
    // Asks for a file name and copies the current result there.
    void doSave();
    // The result file of the current run.
    std::string GetRandomFilename() const;
    // Waits for the worker of a run and finishes the run (writes, plays);
    // true when the run wrote its result.
    bool WaitForRun();
    bool Processing() const { return processing; }

    TuFader* dir1 = nullptr;
    TuFader* dir2 = nullptr;
    TuListBox* list1 = nullptr;
    TuListBox* list2 = nullptr;
    TuButton* Process = nullptr;
    TuButton* ProcessRnd = nullptr;
    TuButton* Save = nullptr;
    TuButton* play = nullptr;
    int32_t Counter = 0;

  private:
    struct TRun;
    // Main thread, after the worker: writes the result and plays it.
    bool FinishRun();
    void StopRun();
    std::string SelectedFile(TuListBox* AList) const;

    TMainForm* Form;
    bool processing = false;
    std::unique_ptr<TRun> FRun;
    std::thread FWorker;
    std::shared_ptr<bool> FAlive = std::make_shared<bool>(true);
    std::vector<std::string> FWritten; // results of this session, deleted with the panel
};

// The main form's convolver panel while it lives, else null.
TuConvolverPanel* ConvolverPanelOf(TMainForm& AForm);
class TuPanelIntf;
// The main form's convolver panel (a hidden floating window).
std::unique_ptr<TuPanelIntf> MakeConvolverPanel(TMainForm& AForm);
class TuStateSectionIntf;
// Its section of the application state ("CONVOL").
std::unique_ptr<TuStateSectionIntf> MakeConvolverStateSection(TMainForm& AForm);

} // namespace tarvo
