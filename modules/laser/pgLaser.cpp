#include "modules/laser/pgLaser.h"

#include "modules/laser/pgDrawTrajectory.h"
#include "modules/laser/pgDrawTrajectorySpline.h"
#include "modules/laser/pgLaserOutput.h"
#include "modules/laser/pgLaserPlayer.h"
#include "modules/laser/pgLaserVideo.h"
#include "modules/laser/pgPanelLine.h"

namespace tarvo {

std::vector<TModuleKind> LaserModuleKinds() {
    std::vector<TModuleKind> k = {
        MakeKind<TpgLaser_Player_ILDA>(623, "TpgLaser_Player_ILDA"),
        MakeKind<TpgDevice_Output_Laser>(824, "TpgDevice_Output_Laser"),
        MakeKind<TpgPanel_Draw_Trajectory_Spline>(708, "TpgPanel_Draw_Trajectory_Spline"),
        MakeKind<TpgPanel_Draw_Trajectory_Spline_3D>(737, "TpgPanel_Draw_Trajectory_Spline_3D"),
        MakeKind<TpgLaser_Spline_To_Laser>(830, "TpgLaser_Spline_To_Laser"),
        MakeKind<TpgPanel_Draw_Trajectory>(662, "TpgPanel_Draw_Trajectory"),
        MakeKind<TpgPanel_Line>(819, "TpgPanel_Line")};
    LaserVideoKinds(k);
    return k;
}

void RegisterLaserModules(TModuleTypeTable& Table) {
    RegisterModuleKinds(Table, LaserModuleKinds());
}

} // namespace tarvo
