#include "engine/editor/uPatchDropTable.h"

#include "core/files/uFiles.h"

namespace tarvo {

namespace {
// The plug-in files the rack container takes ("plugin", not the "plg" of uFileIsPlugin).
bool IsPlugin(const std::string& F) {
    return uFileGetExt(F) == "plugin";
}
} // namespace

const std::vector<TPatchDropRule>& PatchDropRules() {
    // The kinds in the order the rack container tests them; "gif" is both a
    // video and an image and goes to the video player.
    static const std::vector<TPatchDropRule> rules = {
        {"patch", uFileIsPatch, TPatchDropAction::InsertGroup, 0},
        {"audio", uFileIsAudio, TPatchDropAction::CreateModule, 347},             // sample player
        {"samplerbank", uFileIsSamplerBank, TPatchDropAction::CreateModule, 406}, // MIDI sampler
        {"video", uFileIsVideo, TPatchDropAction::CreateModule, 871},             // video player
        {"image", uFileIsImage, TPatchDropAction::CreateModule, 555},             // image player
        {"script", uFileIsScript, TPatchDropAction::CreateModule, 355},           // script module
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

} // namespace tarvo
