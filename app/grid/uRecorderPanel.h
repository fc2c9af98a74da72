#pragma once
// TuRecorder_panel: records changes of controls against the master time code
// and plays them back when the time code passes them again. Each change is
// one item: its time code, the control's id and three values handed back
// through the control's SetRecordedValue. The panel shows a record switch, a
// play switch and a time-code fader that shows the playback position and
// moves the master time code.
//
// Threads: the remote input adds changes on its threads (AddLine), the
// engine block plays them (Process), the main thread starts and ends takes,
// saves and loads; the panel serialises all of them under its own lock.
// Recorded values are handed to their controls after the lock is released.
//
// Time codes are double-precision milliseconds. The saved line of an item
// keeps its 32-byte layout (a single-precision time code) for the files
// that carry it; the exact time code goes beside it under "TIME-" + n.
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "controls/panels/uPanel.h"

namespace tarvo {

class TuSwitch;
class TuFader;
class TuWorkspaceList;

struct TuRecordeItem {
    double Timecode = 0; // ms
    uint32_t Reserved = 0;
    int64_t TargetUID = 0; // 0: to be removed
    int32_t count = 3;
    float X = 0, Y = 0, Z = 0;
};

// The 32-byte line of an item: 64 upper-case hexadecimal digits, little-endian.
std::string EncodeRecordeItem(const TuRecordeItem& AItem);
// Decodes pair by pair into AItem (its other bytes stay), up to 32 bytes,
// stopping at the first pair that is not two hexadecimal digits.
void DecodeRecordeItem(const std::string& ALine, TuRecordeItem& AItem);

class TuRecorder_panel : public TuPanel {
  public:
    TuRecorder_panel(TuComponent* AOwner, float L, float T, float W, float H);

    static constexpr intptr_t idRec = 57328, idOnOff = 57329, idTimecode = 57330;

    // Records a change of AControl at the current time code while recording.
    void AddLine(const TuControlBase* AControl, float X, float Y, float Z);
    // One playback step: the items the time code passed since the last step.
    void Process();
    // Starts a take (record switch on) or ends it (off).
    void ToggleRecord();
    void ClearAll();
    void SaveData(TuMemIniFile& AIniFile, const std::string& AName) override;
    void LoadData(TuMemIniFile& AIniFile, const std::string& AName) override;
    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override;
    // A copy of the items (tests, display).
    std::vector<TuRecordeItem> Items();

    // The master time code in ms, and how to move it (the master synchro's
    // time-code fader unless replaced).
    std::function<double()> TimecodeNow;
    std::function<void(double)> SetTimecode;

    TuSwitch *Rec = nullptr, *OnOff = nullptr;
    TuFader* TimecodePos = nullptr;

  private:
    void ClearBetween(int64_t AUID, double ASt, double AEn);
    void Clean();
    void Sort();
    void SetTimecodeBounds();
    std::mutex FLock;
    std::vector<TuRecordeItem> List;
    std::vector<int64_t> RecordedControlsList;
    double LastProcessTimecode = 0, StartRecTimecode = 0, EndRecTimecode = 0;
    size_t LastProcessReadPos = 0, StartRecLen = 0;
    bool FRecording = false;
};

// The recorder the program runs: the remote input records into it and the
// engine block plays it (installed by the main form; null without one).
std::atomic<TuRecorder_panel*>& ProgramRecorder();
// Makes ARecorder the program's recorder: the remote input's values go to its
// AddLine and AList's blocks run its Process (null: none any more).
void InstallProgramRecorder(TuRecorder_panel* ARecorder, TuWorkspaceList* AList);

} // namespace tarvo
