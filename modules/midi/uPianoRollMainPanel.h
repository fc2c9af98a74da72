#pragma once
// TuPianoRollMainPanel: the piano-roll editor window of a piano-roll module.
// It holds one pattern panel per pattern (1 to 64) and shows the selected
// one; its header holds the settings every pattern shares (edit mode,
// quantize grid, channel filter, follow and monitor switches), the
// controller choice of each lane of the shown pattern and its time
// signature. It routes the commands to the shown pattern, reads and writes
// Standard MIDI Files into patterns and keeps its selection in step with the
// module: SetSelectedFile writes the module's request at once (served at the
// start of the module's next block) and shows the pattern on the main queue.
//
// Threads: main thread, except GetQuantize, ScrollOn and the module's
// request, which the module's block reads.
#include <array>
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/modules/uModulePanel.h"

namespace tarvo {

class TuListBox;
class TuSwitch;
class TuFader;
class TuPianoRollPanel;
class TpgMIDI_Piano_Roll;

inline constexpr intptr_t idPianoRollApplySelectedFile = 0xFABD009;

class TuPianoRollMainPanel : public TuModulePanel {
  public:
    TuPianoRollMainPanel(TuComponent* AOwner, float L, float T, float W, float H);
    ~TuPianoRollMainPanel() override;
    std::string ClassName() const override { return "TuPianoRollMainPanel"; }

    void CreatePianoRollPanels(TpgMIDI_Piano_Roll* ModParent, int32_t nb);
    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override;
    void SaveData(TuMemIniFile& AIniFile, const std::string& name) override;
    void LoadData(TuMemIniFile& AIniFile, const std::string& name) override;
    void CreateCommands() override;

    void SetSelectedFile(int32_t num);
    void ApplySelectedFile(int32_t num);
    void NextFile();
    void PrevFile();
    bool IsEmptyFile(int32_t num) const;
    void AddFile(int32_t num, const std::string& filename);
    // File dialogs in the settings' last MIDI folder.
    void ImportMIDIFiles();
    void LoadMidiFile();
    void SaveMIDIFileas();
    void LoadMidiFileDirect(const std::string& fn);
    void SaveMIDIFile(const std::string& fn);
    void SetCaptionFilename();
    // -1 while the edit mode is below 2, else the edited lane's status (2 to 9).
    int32_t GetCurrentCCCurve() const;
    // Grid steps per beat of the quantize list. Any thread.
    float GetQuantize() const;
    bool ScrollOn() const;
    // Item index of the edit mode (0: notes). Any thread.
    int32_t EditMode() const { return FEditMode.load(std::memory_order_relaxed); }
    // The shown pattern (null before the patterns exist).
    TuPianoRollPanel* Current() const;

    // Commands on the shown pattern.
    void Clear();
    void ClearAll();
    void ClearCC();
    void Delete();
    void Cut();
    void Copy();
    void Paste();
    void SelectAll();
    void Undo() override;

    TuListBox *CCMode = nullptr, *ChanFilter = nullptr, *Quantize = nullptr;
    TuSwitch *Scroll = nullptr, *Monitor = nullptr;
    TuFader *SigNum = nullptr, *SigDeno = nullptr;
    std::array<TuListBox*, 9> CCNum{}; // 1..8
    int32_t NbMIDIFiles = 0;
    int32_t SelectedFile = 1;
    std::vector<TuPianoRollPanel*> PianoRollPanel; // 1..NbMIDIFiles (entry 0 null)
    std::atomic<int32_t> ChannelFilter{0};
    std::string WindowCaption = "Piano-Roll";

  private:
    TpgMIDI_Piano_Roll* FModule = nullptr;
    std::atomic<int32_t> FQuantizeIndex{5};
    std::atomic<int32_t> FEditMode{0};
    std::atomic<bool> FScroll{false};
    void ReadHeader();
};

} // namespace tarvo
