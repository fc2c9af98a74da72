// TuShowSwitch: a menu's switch that shows its panel.
#include "controls/panels/uShowSwitch.h"

#include "controls/base/uControlMessages.h"
#include "controls/panels/uPanel.h"

namespace tarvo {

TuShowSwitch::~TuShowSwitch() {
    if (CheckCode.load() == AliveCheckCode) {
        // Cleared only while the panel still names this switch, so a panel that has since been
        // given another one keeps it.
        if (panel && IsLive(panel) && panel->ShowSwitch == this) panel->ShowSwitch = nullptr;
        panel = nullptr;
    }
}

void TuShowSwitch::CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) {
    TuSwitch::CallBack(Sender, Msg, WParam, LParam);
    // Tested after the base handler has run, since the switch or its panel may be gone by then.
    if (LParam != ncDblClick || IsDestroyed() || !panel || !IsLive(panel)) return;
    panel->SetCanShow(true);
    panel->SetVisible(true);
}

} // namespace tarvo
