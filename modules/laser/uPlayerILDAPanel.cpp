#include "modules/laser/uPlayerILDAPanel.h"

#include "controls/panels/uPanel.h"

namespace tarvo {

void TuPlayerILDAPanel::CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) {
    if (LParam == 0) {
        // The player's "previous", "next" and "show list".
        if (WParam == idToolBarPrevious) doCallBackParent(2596, 0, qtMain);
        if (WParam == idToolBarNext) doCallBackParent(2595, 0, qtMain);
        if (WParam == idToolBarList) doCallBackParent(9966255, 0, qtMain);
    }
    TuModulePanel::CallBack(Sender, Msg, WParam, LParam);
}

} // namespace tarvo
