#pragma once
// What the patch editor asks of a patch's password module: whether a typed
// password opens the patch. The module that locks a patch implements it and
// makes itself the patch's PasswordModule; its password, as stored, never
// leaves it. Main thread.
#include <string>

namespace tarvo {

class TPatchPasswordCheck {
  public:
    virtual ~TPatchPasswordCheck() = default;
    virtual bool PasswordValid(const std::string& APwd) const = 0;
};

// The setup's master patch password, as a salted hash (empty: none): it
// opens every locked patch. Main thread.
std::string& MasterPatchPassword();

} // namespace tarvo
