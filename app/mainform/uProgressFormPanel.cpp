/*
 * Adapts TProgressForm to the interface through which the main form shows progress: the panel
 * creates and owns one form and passes the calls on to it, and ProgressFormOf leads from the
 * interface back to that form.
 */
#include "app/mainform/uProgressFormPanel.h"

#include "app/form/fProgress.h"

namespace tarvo {

namespace {

class TProgressFormPanel : public TuProgressFormIntf {
  public:
    TProgressFormPanel() : Form(std::make_unique<TProgressForm>()) {}
    bool GetVisible() const override { return Form->Form().Visible(); }
    void SetVisible(bool V) override { V ? Form->Affiche() : Form->HideForm(); }
    void setText(const std::string& AText) override { Form->setText(AText, 1); }
    void setProgress(float APercent) override { Form->setProgress(APercent); }
    void HideForm() override { Form->HideForm(); }
    std::unique_ptr<TProgressForm> Form;
};

} // namespace

std::unique_ptr<TuProgressFormIntf> MakeProgressForm(TMainForm&) {
    return std::make_unique<TProgressFormPanel>();
}

TProgressForm* ProgressFormOf(TuProgressFormIntf* APanel) {
    auto* p = dynamic_cast<TProgressFormPanel*>(APanel);
    // The panel keeps ownership; null or another implementation gives null.
    return p ? p->Form.get() : nullptr;
}

} // namespace tarvo
