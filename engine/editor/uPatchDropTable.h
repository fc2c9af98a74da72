#pragma once
// Which module a file dropped on a patch becomes: one table, tested in order.
// The file's name only chooses the row and is handed to the module (or, for a
// patch file, read as a patch); it is never run or opened as a command.
//
// A module family that is not built yet still has its row: the patch core then
// makes its placeholder, which keeps the type number and the file name, so the
// patch saves them unchanged and loads the real module once the family exists.
#include <cstdint>
#include <string>
#include <vector>

namespace tarvo {

class TuModule;
class TuPatch;

enum class TPatchDropAction : int32_t {
    CreateModule,   // a module of ModuleType, the file name as its file
    InsertGroup,    // a patch file: its modules and wires join the patch
    DescribedModule // a module description: the module of the type it names
};

struct TPatchDropRule {
    const char* Kind; // "audio", "patch", ...
    bool (*Accepts)(const std::string& FileName);
    TPatchDropAction Action;
    int32_t ModuleType = 0;
};

const std::vector<TPatchDropRule>& PatchDropRules();
// The first row that accepts the file; null when none does.
const TPatchDropRule* FindPatchDropRule(const std::string& FileName);

// Files dropped on a patch, shown or not (the rack container hands its drops
// to a patch): one module per file at (X, Y), each PatchDropStep pixels below the
// last, a patch file joining as a group there; one undo step for them all.
// The number of files taken (files of no known kind are left).
inline constexpr float PatchDropStep = 30.0f;
int32_t DropFilesOnPatch(TuPatch& APatch, const std::vector<std::string>& Files, float X, float Y);

// Files dropped on module M's box: a module that plays files opens those of
// its kinds (TOpensDroppedFile); the others are left in Rest for the patch.
// The number of files M opened.
int32_t DropFilesOnModule(TuModule& M, const std::vector<std::string>& Files, std::vector<std::string>& Rest);

} // namespace tarvo
