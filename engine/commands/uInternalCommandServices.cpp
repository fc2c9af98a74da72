/*
 * Sends user modules' lines into the message ring.
 */
#include "engine/commands/uInternalCommandServices.h"

#include "engine/commands/uInternalMessages.h"
#include "engine/commands/uInternalVars.h"
#include "engine/patch/uPatch.h"
#include "engine/usermodules/uUserModuleServices.h"

namespace tarvo {

void InstallInternalCommandServices() {
    SetUserModuleMessageSink([](uint64_t ASender, TuModuleOwner* APatch, const std::string& AText) {
        const auto uid = static_cast<int64_t>(ASender);
        // Stored before the post, because the line may run on the main thread at once and finds
        // its target patch under this UID.
        SetTargetPatchVar(uid, dynamic_cast<TuPatch*>(APatch), false);
        PostInternalMessage(nullptr, AText, uid);
    });
}

void RemoveInternalCommandServices() {
    SetUserModuleMessageSink(nullptr);
}

} // namespace tarvo
