#pragma once
// The dialogs of a patch's own file commands (open, save as, export),
// installed by the application; an empty entry counts as cancelled. Names
// and folders go in as the proposal and come out as the choice.
// Main thread only.
#include <functional>
#include <string>

namespace tarvo {

struct TPatchFileDialogs {
    std::function<bool(std::string& AName, std::string& AFolder, const std::string& AFilter)> Open;
    std::function<bool(std::string& AName, std::string& AFolder, const std::string& AFilter,
                       const std::string& ADefaultExt)>
        Save;
    std::function<bool(const std::string& ACaption, std::string& AFolder)> ChooseFolder;
    // A Yes/No question; true for Yes.
    std::function<bool(const std::string& AText)> Ask;
};
TPatchFileDialogs& PatchFileDialogs();

inline constexpr const char* PatchFileFilter = "Patch files (*.pat)| *.pat";

} // namespace tarvo
