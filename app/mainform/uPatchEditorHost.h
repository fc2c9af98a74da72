#pragma once
// The patch editor as the main form sees it: the editor panel of a patch,
// made on the back panel, shown and sized through the form's panel calls.
#include <memory>

#include "app/mainform/uMainFormPanels.h"

namespace tarvo {

class TuComponent;

std::unique_ptr<TuPatchEditorIntf> MakePatchEditorHost(TuComponent* AOwner);

} // namespace tarvo
