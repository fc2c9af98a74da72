#pragma once
// TuLineHeader: the header at the left of a grid line. It numbers and names
// the line, switches the whole line on or off and carries the line's audio
// outputs, into which the audio elements of the line play.
//
// Threads: ClearAudioEvt and SetAudioEvt run in the grid block (engine
// thread, GridLocker held); SetNbChannels takes GridLocker itself (main
// thread), so the outputs never grow under a running block. The rest on the
// main thread.
#include <cstdint>
#include <string>
#include <vector>

#include "controls/panels/uPanel.h"
#include "engine/structure/uRackStripItem.h"

namespace tarvo {

class TuGridPanel;

class TuLineHeader : public TuPanel, public TRackLineSource {
  public:
    TuLineHeader(TuGridPanel* AGrid, float L, float T, float W, float H);
    ~TuLineHeader() override;

    std::string GetTarvoObjectCaption() const override;
    std::string GetCaption() const override;
    void CreateSettings() override;
    void CreateCommands() override;
    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override;
    // The line as a new one: no caption, switched on, unfolded at the height
    // of a new line. Its identity and audio outputs stay, for the racks that
    // take from the line.
    void Clear();

    // ---- Audio outputs ----
    // Grows to n outputs (never shrinks), under the grid's lock.
    void SetNbChannels(int32_t n);
    int32_t NbChannels() const { return int32_t(AudioOut.size()); }
    // Adds one block into output AChannel (from 1); nothing for a channel the
    // line does not have. Real-time safe.
    void SetAudioEvt(int32_t AChannel, const TEVT& AEvt);
    // One block of silence in every output; nothing to do when no block was
    // added since the last one and the block size is the same. Real-time safe.
    void ClearAudioEvt();
    void FadeOutAudioEvt();
    // A rack's view of the line.
    int32_t LineChannelCount() const override { return NbChannels(); }
    int32_t LineIndex() const override { return LineNumber; }
    void ForEachLineChannel(void (*AAdd)(void* ACtx, int32_t AIndex, const TEVT& AChannel),
                            void* ACtx) override;

    int32_t LineNumber = 0;
    // The height of a new line.
    static constexpr float NewLineHeight = 40;
    // The height a folded line gets back.
    float MemoLineHeight = NewLineHeight;
    static constexpr float ReducedLineHeight = 6;
    TLongBool showLineNumber = LongBoolTrue;
    std::vector<TEVT*> AudioOut; // owned
    TuGridPanel* gridPanel = nullptr;

    static constexpr intptr_t idAddLine = 65281, idInsertLine = 65290, idDeleteLine = 65291;

  private:
    // Under the grid's lock: a block was added (or an output made) since the
    // last clear, and the length of that clear.
    bool FAudioWritten = true;
    int32_t FAudioClearedLen = -1;
};

} // namespace tarvo
