// The random generator for the module factory.
#include "modules/operators/pgRandomGenerator.h"

namespace tarvo {

void RandomGeneratorKinds(std::vector<TModuleKind>& Out) {
    Out.push_back(
        MakeKind<TpgData_Generator_Random>({57, "TpgData_Generator_Random", "Random", "Generators"}));
}

} // namespace tarvo
