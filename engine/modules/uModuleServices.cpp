#include "engine/modules/uModuleServices.h"

namespace tarvo {

TModuleServices& ModuleServices() {
    static TModuleServices s;
    return s;
}

} // namespace tarvo
