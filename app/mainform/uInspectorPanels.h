#pragma once
// The settings inspector, the trash panel and the search for missing files in
// the main window: InstallInspectorPanels puts their factories (the docked
// inspector, the trash panel in the left menu, the keeper of the trash's
// saved state) in the main form's factories, unless some are already there.
// While the docked inspector lives, the control model's settings-editing
// entries and the missing-file search are served by it. Main thread.
#include "app/mainform/uMainFormPanels.h"

namespace tarvo {

class TuSettings_Panel;

void InstallInspectorPanels(TMainFormPanelFactories& F);

// The inspector behind the main form's settings-panel interface (null when
// the form's settings panel is another one).
TuSettings_Panel* InspectorOf(TuSettingsPanelIntf* APanel);

} // namespace tarvo
