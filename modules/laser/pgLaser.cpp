/*
 * Lists the laser modules for the factory, pairing each class with its number, class name, caption
 * and "Laser" label. RegisterLaserModules asks LaserModuleKinds for that list and passes it on to
 * the type table, so a kind added to the list is registered without further changes here.
 */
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
        MakeKind<TpgLaser_Player_ILDA>({623, "TpgLaser_Player_ILDA", "Laser Player ILDA", "Laser"}),
        MakeKind<TpgDevice_Output_Laser>({824, "TpgDevice_Output_Laser", "Laser Out", "Laser"}),
        MakeKind<TpgPanel_Draw_Trajectory_Spline>(
            {708, "TpgPanel_Draw_Trajectory_Spline", "Trajectory Spline", "Laser"}),
        MakeKind<TpgPanel_Draw_Trajectory_Spline_3D>(
            {737, "TpgPanel_Draw_Trajectory_Spline_3D", "Trajectory Spline 3D", "Laser"}),
        MakeKind<TpgLaser_Spline_To_Laser>({830, "TpgLaser_Spline_To_Laser", "Spline to Laser", "Laser"}),
        MakeKind<TpgPanel_Draw_Trajectory>({662, "TpgPanel_Draw_Trajectory", "Trajectory", "Laser"}),
        MakeKind<TpgPanel_Line>({819, "TpgPanel_Line", "Panel Line", "Laser"})};
    // Whatever this call adds to the vector is registered together with the seven kinds above.
    LaserVideoKinds(k);
    return k;
}

void RegisterLaserModules(TModuleTypeTable& Table) {
    RegisterModuleKinds(Table, LaserModuleKinds());
}

} // namespace tarvo
