#include "modules/threed/pg3DPoints.h"

namespace tarvo {

std::vector<TModuleKind> ThreeDModuleKinds() {
    std::vector<TModuleKind> k;
    Transform3DKinds(k);
    Conversion3DKinds(k);
    Spheric3DKinds(k);
    Editor3DKinds(k);
    return k;
}

void RegisterThreeDModules(TModuleTypeTable& Table) {
    RegisterModuleKinds(Table, ThreeDModuleKinds());
}

} // namespace tarvo
