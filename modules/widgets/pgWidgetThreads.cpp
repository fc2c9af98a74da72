/*
 * Sends a widget callback on to the main queue; a true result tells the caller to stop, even when
 * there was no queue to post to.
 */
#include "modules/widgets/pgWidgetThreads.h"

#include "core/log/uMainThread.h"
#include "core/services/uComponent.h"
#include "core/services/uMessages.h"

namespace tarvo {

bool HandOverToMainThread(TuComponent* AModule, intptr_t AMsg, intptr_t AWParam) {
    if (IsMainThread()) return false;
    if (TuMessagesHandler* h = MessagesHandler(qtMain))
        h->uPostMessage(AModule, AModule, MakeCallBack<&TuComponent::CallBack>(AModule), AMsg, AWParam, 0, 0);
    return true;
}

} // namespace tarvo
