#pragma once
// TuInfoMessagePanel: the info line, a small coloured strip at the top right
// of the main window that says something is pending or running (a quantized
// change waits, a file is pre-listened, the CPU guard skipped blocks, a fade
// can be cancelled, a longer task's progress or a short message). Clicking
// it cancels what can be: pre-listening stops and the line hides.
//
// Shows arrive as messages on the "main" queue or through the main form's
// calls (main thread); hides go through the "async" queue, so HideQuantize
// may be called from any thread.
#include <atomic>
#include <memory>
#include <string>

#include "app/mainform/uMainFormPanels.h"
#include "controls/panels/uPanel.h"

namespace tarvo {

class TuFader;

// The message ids the line answers (WParam of MsgControl).
inline constexpr intptr_t idInfoQuantize = 0xFABD000, idInfoHide = 0xFABD001, idInfoCpuOverload = 0xFABD002,
                          idInfoPrelisten = 0xFABD003, idInfoCancelFade = 0xFABD004, idInfoClick = 12;

class TuInfoMessagePanel : public TuPanel {
  public:
    // AForm gives the header it sits in and the width it is placed against.
    TuInfoMessagePanel(TMainForm& AForm, TuComponent* AOwner);
    ~TuInfoMessagePanel() override;
    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override;
    void ShowQuantize(const std::string& AText, TAlphaColor AColor, bool AShowProgress, float AProgress,
                      float AWidth);
    void SetQuantizeLabel(const std::string& AText);
    // Any thread: only queues.
    void HideQuantize();
    void ShowMessage(const std::string& AText, bool AAutoHide, int32_t ADelayMs, int32_t AColorIndex);
    void setProgress(float APercent);
    // The message queues were emptied (a workspace opens): the hide they held
    // is posted again for the time it had left.
    void RepostHide();

    TuFader* FaderProgress = nullptr;
    std::string LastText;

  private:
    void PostHide(int32_t ADelayMs);
    TMainForm& FForm;
    // When the posted hide is due (elapsed ms); negative while none is.
    std::atomic<double> FHideAtMs{-1};
};

// Posts AId (one of the ids above) to the info line on the "main" queue; nothing
// without a line. Any thread.
void PostToInfoLine(intptr_t AId);

// The info line as the main form holds it.
std::unique_ptr<TuInfoMessagePanelIntf> MakeInfoMessagePanel(TMainForm& AForm);

} // namespace tarvo
