/*
 * Provides the storage for the extern records, starting from their in-class defaults.
 */
#include "core/uGlobals.h"

namespace tarvo {

TTarvoSettings TarvoSettings;
TKioskPolicy KioskPolicy;
TExpertPolicy ExpertPolicy;

} // namespace tarvo
