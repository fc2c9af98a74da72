#pragma once
// The frame services of the host table: a video library reads the job frame
// of an inlet, takes new frames from the pool, dims, clears and copies them,
// and sends them to its outlets, all through TSDKUserModuleFrame records. They
// run on the module's video worker inside ProcessVideo; inlets and outlets
// count from 1. A record is usable while valid is set and its frame is alive.
#include <cstdint>

#include "sdk/TarvoSDK.h"

namespace tarvo {

extern "C" {
void SDKGetInputFrame(void* ModuleInfo, int32_t ANumber, TSDKUserModuleFrame* APFrame);
void SDKGetNewFrame(void* ModuleInfo, int32_t AWidth, int32_t AHeight, int32_t APermanent,
                    TSDKUserModuleFrame* APFrame);
void SDKReleaseFrame(void* ModuleInfo, TSDKUserModuleFrame* APFrame);
void SDKSetOutputFrame(void* ModuleInfo, int32_t ANumber, TSDKUserModuleFrame* APFrame);
void SDKSetDimmerFrame(void* ModuleInfo, float ADimmer, TSDKUserModuleFrame* APFrame);
void SDKClearFrame(void* ModuleInfo, uint32_t AColor, TSDKUserModuleFrame* APFrame);
void SDKCopyFrame(TSDKUserModuleFrame* APSrcFrame, TSDKUserModuleFrame* APDestFrame);
}

} // namespace tarvo
