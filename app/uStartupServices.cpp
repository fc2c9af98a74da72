#include "app/uStartupServices.h"

#include "core/uInitTarvo.h"
#include "primitives/uBlockRoutines.h"

namespace tarvo {

void InstallStartupServices() {
    TStartupServices s = GetStartupServices();
    s.BindBlockRoutines = [] { InitVector(false); };
    SetStartupServices(s);
}

} // namespace tarvo
