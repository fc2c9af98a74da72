#include "app/uStartupServices.h"

#include "core/startup/uInitTarvo.h"
#include "platform/ui/uUiSystem.h"
#include "primitives/uBlockRoutines.h"

namespace tarvo {

void InstallStartupServices() {
    InstallUiCoreServices();
    TStartupServices s = GetStartupServices();
    s.BindBlockRoutines = [] { InitVector(false); };
    SetStartupServices(s);
}

} // namespace tarvo
