#pragma once
// A program window that holds controls: the model's TuFormBase over a window
// of the user-interface layer. Controls owned by it show their visuals in the
// window's root node. Main thread only.
#include <memory>

#include "controls/base/uControlServices.h"
#include "platform/ui/uUiForm.h"

namespace tarvo {

class TuVisualForm : public TuFormBase {
  public:
    explicit TuVisualForm(TuComponent* AOwner = nullptr);
    // Destroys the owned controls first, so that their visuals leave the
    // window before it goes.
    ~TuVisualForm() override;
    TForm& Form() const { return *FForm; }
    float GetClientWidth() const override;
    float GetClientHeight() const override;
    // The TuVisualForm of a window, or null.
    static TuVisualForm* OfForm(const TForm* F);
    // The zoom of the window's back panel (1 when it has none).
    float BackPanelZoom = 1;

  private:
    std::unique_ptr<TForm> FForm;
};

} // namespace tarvo
