#include "engine/editor/uPatchDropTable.h"

#include "controls/visual/uVisualServices.h"
#include "core/files/uFiles.h"
#include "engine/modules/uDroppedFile.h"
#include "engine/patch/uPatch.h"
#include "engine/usermodules/uModuleFiles.h"

namespace tarvo {

namespace {
// The plug-in files the rack container takes ("plugin", not the "plg" of uFileIsPlugin).
bool IsPlugin(const std::string& F) {
    return uFileGetExt(F) == "plugin";
}
bool IsModuleDescription(const std::string& F) {
    return uFileGetExt(F) == "plg";
}
} // namespace

const std::vector<TPatchDropRule>& PatchDropRules() {
    // The kinds in the order the rack container tests them; "gif" is both a
    // video and an image and goes to the video player.
    static const std::vector<TPatchDropRule> rules = {
        {"patch", uFileIsPatch, TPatchDropAction::InsertGroup, 0},
        {"module", IsModuleDescription, TPatchDropAction::DescribedModule, 0},
        {"audio", uFileIsAudio, TPatchDropAction::CreateModule, 347},             // sample player
        {"samplerbank", uFileIsSamplerBank, TPatchDropAction::CreateModule, 406}, // MIDI sampler
        {"video", uFileIsVideo, TPatchDropAction::CreateModule, 871},             // video player
        {"image", uFileIsImage, TPatchDropAction::CreateModule, 555},             // image player
        {"shader", uFileIsScript, TPatchDropAction::CreateModule, 687},           // shader module
        {"plugin", IsPlugin, TPatchDropAction::CreateModule, 7},                  // plug-in wrapper
        {"midi", uFileIsMIDI, TPatchDropAction::CreateModule, 275},               // piano roll
    };
    return rules;
}

const TPatchDropRule* FindPatchDropRule(const std::string& FileName) {
    for (const TPatchDropRule& r : PatchDropRules())
        if (r.Accepts(FileName)) return &r;
    return nullptr;
}

int32_t DropFilesOnPatch(TuPatch& APatch, const std::vector<std::string>& Files, float X, float Y) {
    std::vector<std::pair<std::string, const TPatchDropRule*>> taken;
    for (const std::string& f : Files)
        if (const TPatchDropRule* r = FindPatchDropRule(f)) taken.emplace_back(f, r);
    if (taken.empty()) return 0;
    APatch.StoreUndoStep();
    int32_t made = 0;
    for (const auto& [file, rule] : taken) {
        if (rule->Action == TPatchDropAction::InsertGroup) {
            if (APatch.InsertPatchFile(file, X, Y)) ++made;
        } else if (rule->Action == TPatchDropAction::DescribedModule) {
            // The description only names the type: the module gets no file. A
            // description naming no type the factory knows makes nothing.
            const int32_t type = GetModuleFileID(file);
            if (type != 0 && APatch.AddModule(type, X, Y, "", "", true)) ++made;
        } else if (TuModule* m = APatch.AddModule(rule->ModuleType, X, Y, file, "", true, -1, -1, true)) {
            // A module that takes dropped files also gets the name in its file inlet.
            if (const auto& set = VisualServices().SetDropFilename) set(m, file);
            ++made;
        }
        Y += PatchDropStep;
    }
    return made;
}

int32_t DropFilesOnModule(TuModule& M, const std::vector<std::string>& Files,
                          std::vector<std::string>& Rest) {
    Rest.clear();
    auto* opener = dynamic_cast<TOpensDroppedFile*>(&M);
    int32_t opened = 0;
    for (const std::string& f : Files) {
        if (!opener || !opener->TakesDroppedFile(f))
            Rest.push_back(f);
        else if (opener->OpenDroppedFile(f))
            ++opened;
    }
    return opened;
}

} // namespace tarvo
