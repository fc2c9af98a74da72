#pragma once
// The light-network engine behind the main form's light placeholder: the
// factory the start-up installs (unless a test installed its own).
namespace tarvo {

struct TMainFormPanelFactories;
void InstallLightEngine(TMainFormPanelFactories& AFactories);

} // namespace tarvo
