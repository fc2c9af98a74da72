#include "engine/patch/uPatchPassword.h"

namespace tarvo {

std::string& MasterPatchPassword() {
    static std::string password;
    return password;
}

} // namespace tarvo
