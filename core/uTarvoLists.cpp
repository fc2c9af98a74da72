#include "core/uTarvoLists.h"

namespace tarvo {

TTarvoLists TarvoLists;

} // namespace tarvo
