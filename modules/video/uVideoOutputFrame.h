#pragma once
// The frame an output shows at W x H: the input turned upside down (GL reads
// rows bottom first), fitted into W x H keeping its aspect ratio and centred
// in a frame of the aspect W / H with black bars. Shared by the outputs that
// hand frames to OpenGL. Any thread; the intermediate frames are leased.
#include <cstdint>

#include "core/base/uPointTypes.h"
#include "primitives/TuFrame.h"

namespace tarvo {

// Nil when W or H is not positive or the pool gives nothing. AFitted, when
// given, gets the fitted rectangle inside W x H.
TuFrame* PrepareOutputFrame(TObject* AOwner, const TuFrame* ASrc, int32_t W, int32_t H, bool APermanent,
                            TRect* AFitted = nullptr);

} // namespace tarvo
