/*
 * Looks up add-on categories in one constant table by id, by position and by name, with linear
 * searches that return -1 when nothing fits. The position is what a selection box gives, the id is
 * what gets stored, and the two differ: "Audio Granular" is at position 5 with id 30.
 */
#include "app/browser/uAddonsCategory.h"

namespace tarvo {

// Rows may change places, but an id must stay with its name, since stored ids refer to it. A row
// too few would leave a null Name.
const TAddonCategory AddonsCategories[AddonsCategoriesCount] = {
    {"Modular Rack", 1},
    {"Audio FX", 2},
    {"Audio Synthesis", 3},
    {"Audio Surround", 4},
    {"Audio Sampling", 5},
    {"Audio Granular", 30},
    {"Audio Groove", 31},
    {"Audio Pads", 34},
    {"Audio Utils", 6},
    {"Patching Scripts", 7},
    {"Patching User Modules", 8},
    {"MIDI FX", 9},
    {"MIDI Generator", 10},
    {"MIDI Utils", 11},
    {"Data Generator", 32},
    {"Data Utils", 33},
    {"Light Chaser", 12},
    {"Light Pixel Mapping", 13},
    {"Light Utils", 14},
    {"Video FX", 15},
    {"Video Generator", 16},
    {"Video Mapping", 17},
    {"Video Utils", 18},
    {"Video Mix", 35},
    {"Sensors", 28},
    {"Media Images", 19},
    {"Media Videos", 20},
    {"Media OpenGL Shaders", 29},
    {"Media Sounds", 21},
    {"Media Banks", 22},
    {"Media Fixtures", 23},
    {"Media MIDI files", 24},
    {"Tarvo Icons", 25},
    {"Templates", 26},
    {"Snapshots", 27},
    {"Other", 0},
};

std::string CategoryName(int32_t AId) {
    const int32_t i = CategoryIndexOfId(AId);
    return i < 0 ? "Other" : AddonsCategories[i].Name;
}

int32_t CategoryIndexOfId(int32_t AId) {
    for (int32_t i = 0; i < AddonsCategoriesCount; ++i)
        if (AddonsCategories[i].Id == AId) return i;
    return -1;
}

int32_t CategoryIdAt(int32_t AIndex) {
    return AIndex >= 0 && AIndex < AddonsCategoriesCount ? AddonsCategories[AIndex].Id : -1;
}

// The id 0 is a valid result, "Other", so callers must test for a negative value.
int32_t CategoryIdOfName(const std::string& AName) {
    for (const TAddonCategory& c : AddonsCategories)
        if (AName == c.Name) return c.Id;
    return -1;
}

std::string GetCategoriesCommaText() {
    std::string s;
    // The names contain no double quotes, so none need escaping.
    for (int32_t i = 0; i < AddonsCategoriesCount; ++i)
        s += (i ? ",\"" : "\"") + std::string(AddonsCategories[i].Name) + "\"";
    return s;
}

} // namespace tarvo
