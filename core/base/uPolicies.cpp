/*
 * Defines the one instance of each policy record, which other code reaches through the extern
 * declarations.
 */
#include "core/base/uPolicies.h"

namespace tarvo {

TVideoPolicy VideoPolicy;
TLightPolicy LightPolicy;
TLaserPolicy LaserPolicy;
TNetworkPolicy NetworkPolicy;
TKioskPolicy KioskPolicy;
TExpertPolicy ExpertPolicy;
TTouchPolicy TouchPolicy;
TSetupPolicy SetupPolicy;
TCommandLine CommandLine;

} // namespace tarvo
