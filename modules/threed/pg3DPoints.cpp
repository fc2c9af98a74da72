/*
 * Gathers the module kinds of the 3-D families, viewers and meshes included, into one list and
 * registers that list with the type table.
 */
#include "modules/threed/pg3DPoints.h"

#include "modules/threed/pg3DMesh.h"
#include "modules/threed/pg3DViewer.h"

namespace tarvo {

std::vector<TModuleKind> ThreeDModuleKinds() {
    std::vector<TModuleKind> k;
    Transform3DKinds(k);
    Conversion3DKinds(k);
    Spheric3DKinds(k);
    Editor3DKinds(k);
    Viewer3DKinds(k);
    Mesh3DKinds(k);
    return k;
}

void RegisterThreeDModules(TModuleTypeTable& Table) {
    RegisterModuleKinds(Table, ThreeDModuleKinds());
}

} // namespace tarvo
