#include "modules/threed/pg3DPoints.h"

#include "core/base/uStartupCode.h"
#include "modules/threed/pg3DMesh.h"
#include "modules/threed/pg3DViewer.h"

namespace tarvo {

TARVO_STARTUP_CODE std::vector<TModuleKind> ThreeDModuleKinds() {
    std::vector<TModuleKind> k;
    Transform3DKinds(k);
    Conversion3DKinds(k);
    Spheric3DKinds(k);
    Editor3DKinds(k);
    Viewer3DKinds(k);
    Mesh3DKinds(k);
    return k;
}

TARVO_STARTUP_CODE void RegisterThreeDModules(TModuleTypeTable& Table) {
    RegisterModuleKinds(Table, ThreeDModuleKinds());
}

} // namespace tarvo
