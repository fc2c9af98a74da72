#include "modules/laser/pgLaser.h"

#include "modules/laser/pgLaserOutput.h"
#include "modules/laser/pgLaserPlayer.h"
#include "modules/laser/pgLaserVideo.h"

namespace tarvo {

std::vector<TModuleKind> LaserModuleKinds() {
    std::vector<TModuleKind> k = {MakeKind<TpgLaser_Player_ILDA>(623, "TpgLaser_Player_ILDA"),
                                  MakeKind<TpgDevice_Output_Laser>(824, "TpgDevice_Output_Laser")};
    LaserVideoKinds(k);
    return k;
}

void RegisterLaserModules(TModuleTypeTable& Table) {
    RegisterModuleKinds(Table, LaserModuleKinds());
}

} // namespace tarvo
