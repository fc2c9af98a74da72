/*
 * Defines the single VideoPlayerPolicy object, which starts with the header's defaults, 0 and
 * 1024.
 */
#include "core/base/uVideoPlayerPolicy.h"

namespace tarvo {

TVideoPlayerPolicy VideoPlayerPolicy;

} // namespace tarvo
