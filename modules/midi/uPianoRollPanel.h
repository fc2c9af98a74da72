#pragma once
// TuPianoRollPanel: one pattern of the piano-roll editor. It owns the
// pattern's event store and keeps what the editor needs around it: the view
// (visible rows and beats), the loop section, the play cursor, the selection,
// the undo history, the copy buffer shared by every pattern and the snapping
// of positions to the editor's quantize grid.
//
// Event status in the store: 0 deleted, 1 an ordinary event, 2 to 9 a point
// of controller lane 1 to 8 (value in Data2), 255 recorded by the module and
// not yet committed.
//
// Threads: the main thread for everything except StoreForUndo and
// setCursorPos, which the module's block calls. Every operation that changes
// the store holds the lock of the module's patch, which the block holds
// while it plays and records, so the block never reads a store being
// changed. StoreForUndo only copies the store into the panel's pending undo
// copy (under its own small lock); the file is written on the main thread.
#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "engine/modules/uModulePanel.h"
#include "modules/midi/uMidiFile.h"

namespace tarvo {

class TuPianoRollMainPanel;

// Callback ids of the panel.
inline constexpr intptr_t idPianoRollContentChanged = 0xFABD08A; // to the module
inline constexpr intptr_t idPianoRollStoreUndo = 0xFFFFAA;       // to the panel itself

// The copy buffer of every pattern of every module, and the pastes since the
// last copy (main thread).
std::vector<TEventTokenDS>& PianoRollClipboard();
int32_t& PianoRollPasteCount();

// The folder of this run's undo files ("Piano-Roll" files tagged
// "PIANOROLL-UNDO"), made on first use and removed with its files when the
// program ends.
std::string PianoRollUndoFolder();
// Undo steps a pattern keeps; older steps' files are deleted.
inline constexpr int32_t PianoRollMaxUndoSteps = 64;

class TuPianoRollPanel : public TuModulePanel {
  public:
    TuPianoRollPanel(TuComponent* AOwner, float L, float T, float W, float H);
    ~TuPianoRollPanel() override;
    std::string ClassName() const override { return "TuPianoRollPanel"; }

    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override;
    void SaveData(TuMemIniFile& AIniFile, const std::string& name) override;
    void LoadData(TuMemIniFile& AIniFile, const std::string& name) override;
    void DoOnResize() override;
    // The visual that paints the pattern and edits it by mouse.
    void TestAndCreateCtrl() override;

    // ---- View ----
    void RecalcHeight();
    void SetNbDisplayedBeat(float nb);
    void setNoteBase(int32_t nb);
    void SetVZoom(float delta);
    void HScroll(float X);
    // Real-time safe: sets the cursor and asks for a repaint.
    void setCursorPos(float p);
    void setStartPosLoop(float p, bool AQuantized);
    void setEndPosLoop(float p, bool AQuantized);
    // P snapped within its own beat to q steps per beat (q 0: unchanged).
    static float QuantizePos(float P, float q);
    // The editor's quantize steps per beat (96 without an editor).
    float GetQuantize() const;
    // Posts the content-changed notice to the module on the main queue.
    void NotifyChanged();
    // A MIDI file dropped on the pattern: it goes to the selected pattern when
    // that one is empty, else to the next one (the last one is replaced).
    // False when refused (not a MIDI file, no editor).
    bool DropFile(const std::string& AFileName);

    // ---- Selection and editing (main thread) ----
    void SelectAll();
    void UnSelectAll();
    void ClearSelectedNotes(bool addMode);
    int32_t RetreiveSelection();
    void DeleteSelection();
    void CutSelection();
    void CopySelection();
    void PasteSelection();
    void ClearAll();
    void ClearCurrentCC(int32_t CCstatus);

    // ---- Undo ----
    // Any thread: copies the store now; the step's file is written on the main thread.
    void StoreForUndo() override;
    void doStoreForUndo() override;
    void Undo() override;
    void InvalidateLastUndo();
    // Deletes the undo files of this pattern.
    void ForgetUndo();

    // Holds the module's patch lock (nothing without a module).
    class TEditLock {
      public:
        explicit TEditLock(const TuPianoRollPanel& P);
        ~TEditLock();
        TEditLock(const TEditLock&) = delete;
        TEditLock& operator=(const TEditLock&) = delete;

      private:
        TuModule* FM;
    };

    TuMIDIFile MIDIfile;
    TuPianoRollMainPanel* Editor = nullptr;
    int32_t NoteBase = 36;
    int32_t NbDisplayedNote = 0;
    float PianoRollHeight = 0, PianoRollBottom = 0, PianoRollLeft = 50, PianoRollWidth = 0,
          PianoRollBeatWidth = 0;
    std::string CurNumberSt;
    int32_t UndoCount = 0;
    std::vector<std::string> UnDoFileNameTab{std::string()};
    int32_t compteurCaptionMax = 1;
    float PanelVeloHeight = 0;
    float FnbDisplayedBeat = 32;
    float StartPosBeat = 0;
    int32_t Subdivision = 1;
    std::atomic<float> CursorPos{0};
    // Loop section: written on the main thread and by the block, both under the patch lock.
    float StartPosLoop = 0, EndPosLoop = 8;
    std::vector<int32_t> SelectedEvents;
    bool ShowLoopSection = true;
    // Per lane 1..8: 0 no controller, k controller number k - 1 (entry 0 unused).
    std::array<int32_t, 9> CCNumIndex{};
    float NoteHeight = 14;
    int32_t OldNbDisplayedNote = 0;
    float StartPosBeatBase = 0, nbDisplayedBeatBase = 0;
    float LastNoteDuration = 1;
    bool Modified = false;
    int32_t RulerHeight = 0;
    float CursorWidth = 2;

  private:
    std::mutex FUndoCopyLock;
    TuMIDIFile FUndoCopy; // the latest StoreForUndo copy
    std::atomic<bool> FUndoPosted{false};
    bool FUndoCancelled = false; // the pending step was dropped before it was written
    void RemoveUndoFile(size_t i);
};

} // namespace tarvo
