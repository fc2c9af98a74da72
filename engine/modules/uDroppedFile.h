#pragma once
// A module that plays files opens a file the person drops on its box in the
// patch editor, in place of the new module the patch makes of a file dropped
// on an empty spot. Such a module derives from TOpensDroppedFile as well.
//
// Threads: main thread (drops).
#include <string>

namespace tarvo {

class TOpensDroppedFile {
  public:
    virtual ~TOpensDroppedFile() = default;
    // The file is of a kind the module plays.
    virtual bool TakesDroppedFile(const std::string& AFileName) const = 0;
    // Opens it (the folder consent first); false when it was refused.
    virtual bool OpenDroppedFile(const std::string& AFileName) = 0;
};

} // namespace tarvo
