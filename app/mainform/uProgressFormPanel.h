#pragma once
// The splash and progress form as the main form's progress placeholder.
// Main thread.
#include <memory>

#include "app/mainform/uMainFormPanels.h"

namespace tarvo {

class TProgressForm;

// The main form's ProgressForm over a TProgressForm of its own.
std::unique_ptr<TuProgressFormIntf> MakeProgressForm(TMainForm& AMainForm);
// The form behind a placeholder made by MakeProgressForm, else none.
TProgressForm* ProgressFormOf(TuProgressFormIntf* APanel);

} // namespace tarvo
