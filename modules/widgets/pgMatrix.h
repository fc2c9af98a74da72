#pragma once
// The matrix modules, built on the data array editor and its grid: the panel
// matrix (773), a grid of switch or fader cells with an exclusive mode (at
// most one active cell per line, per column or in all); the audio mix matrix
// (792), whose lines are audio inputs and columns audio outputs, each output
// the sum of the inputs weighted by its column's cells with smoothed gain
// changes; and the MIDI mix matrix (793), each output receiving the messages
// of the inputs whose cell in its column is not 0, note velocities scaled by
// the cell.
//
// Threads: Process runs on the patch's thread and reads the grid's cell
// values without a lock (a change is heard in the next block, through the
// gain ramp); randomize and the exclusive mode rebuild the array under the
// patch lock, which the block also takes.
#include <memory>
#include <vector>

#include "modules/widgets/pgArrayEditor.h"

namespace tarvo {

class TuVuMeter;
struct TEVT;

inline constexpr intptr_t idMatrixType = 41275;
// The jacks a mix matrix holds at most on either side.
inline constexpr int32_t MixMatrixMaxJacks = 144;

class TpgPanel_Matrix : public TpgPanel_Array_Editor_Data {
  public:
    using TpgPanel_Array_Editor_Data::TpgPanel_Array_Editor_Data;
    void onQuery() override;
    void CreateControls() override;
    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override;
    void Randomize() override;
    void CreateEditorPanel() override;
    void ApplyCellsCaptions() override;
    void ApplyExclusiveMode(int32_t ALine, int32_t AColumn) override;
    void ApplyMatrixType();
    void EraseLine(int32_t ALine);
    void EraseColumn(int32_t AColumn);
    void EraseAll();
    // The value at element line x C + column, when it lies within the array.
    void setLineColValue(float AValue, int32_t ALine, int32_t AColumn);

    TuListBox *typeCB = nullptr, *exclusiveModeCB = nullptr;

  protected:
    void ForgetControl(const TuFader* AControl) override;
    // The matrix part of the creation, after the jacks of the mix matrices.
    void CreateMatrixControls();
};

class TpgAudio_Mix_Matrix : public TpgPanel_Matrix {
  public:
    TpgAudio_Mix_Matrix(TuComponent* AOwner, float L, float T, int32_t QIdx1, int32_t QIdx2,
                        bool AIsAbstractModule);
    ~TpgAudio_Mix_Matrix() override;
    void onQuery() override;
    // At most MixMatrixMaxJacks inputs and outputs.
    void QuerySizes(int32_t& ALines, int32_t& AColumns) override;
    void CreateControls() override;
    // Real-time safe once the gain events have reached one block.
    void Process() override;

    // The gain reached at the end of the last block, per input line and output column.
    std::vector<float> OldCoeff;
    std::unique_ptr<TEVT> Gain, OutTmp;
    std::vector<TuVuMeter*> input, output;

  protected:
    void ForgetControl(const TuFader* AControl) override;
};

class TpgMIDI_Mix_Matrix : public TpgPanel_Matrix {
  public:
    TpgMIDI_Mix_Matrix(TuComponent* AOwner, float L, float T, int32_t QIdx1, int32_t QIdx2,
                       bool AIsAbstractModule);
    ~TpgMIDI_Mix_Matrix() override;
    void onQuery() override;
    // At most MixMatrixMaxJacks inputs and outputs.
    void QuerySizes(int32_t& ALines, int32_t& AColumns) override;
    void CreateControls() override;
    void Process() override;

    std::unique_ptr<TEVT> OutTmp;
    std::vector<TuFader*> input, output;

  protected:
    void ForgetControl(const TuFader* AControl) override;
};

} // namespace tarvo
