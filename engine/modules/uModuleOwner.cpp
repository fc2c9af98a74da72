/*
 * Turns a component into its owner interface and works out where a new control goes in a control
 * panel.
 */
#include "engine/modules/uModuleOwner.h"

#include <algorithm>

#include "controls/base/uControlBase.h"
#include "core/base/uCastCache.h"
#include "core/services/uComponent.h"

namespace tarvo {

TuModuleOwner* AsModuleOwner(TuComponent* AComp) {
    // Tested before the cast, so a destroyed component is never cast.
    if (IsDestroyed(AComp)) return nullptr;
    return CachedCast<TuModuleOwner>(AComp);
}

float TuModuleOwner::GetControlPanelBestYPos() {
    constexpr float TopMargin = 2.0f, Gap = 4.0f;
    TuModuleOwner* root = getRootPatch();
    if ((root ? root : this)->loading()) return TopMargin;
    TuControlBase* panel = GetControlPanel();
    if (!panel || panel->IsDestroyed()) return TopMargin;
    // With a caption of 20, y starts at 22; a shown control ending at 55 gives 59, an empty panel
    // 26.
    float y = panel->GetRealCaptionHeight() + TopMargin;
    for (int32_t i = 0; i < panel->ComponentCount(); ++i) {
        auto* c = dynamic_cast<TuControlBase*>(panel->Components(i));
        // Shown as the model says (headless, no visual exists).
        if (c && !c->IsDestroyed() && c->FVisible.IsOn()) y = std::max(y, c->GetTop() + c->GetHeight());
    }
    return y + Gap;
}

} // namespace tarvo
