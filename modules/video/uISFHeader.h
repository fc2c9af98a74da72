#pragma once
// The ISF header of a fragment shader: a JSON object in a block comment among
// the shader's first 21 lines, whose "INPUTS" become the shader module's
// inlets and uniform declarations. Pure text work (no controls, no GL), so
// the shader module builds its inlets from the result and the fuzz target
// reaches every path.
//
// The header is outside input (shader files, patches, a remote-settable
// file name), so the reader is strict: a header above ISFMaxHeaderBytes or
// nested deeper than ISFMaxDepth is refused as unreadable, at most
// ISFMaxControls inlets are made, and a NAME that is no GLSL identifier (or
// starts with "gl_") skips its input: it would otherwise be pasted into the
// compiled text.
#include <cstdint>
#include <string>
#include <vector>

namespace tarvo {

inline constexpr size_t ISFMaxHeaderBytes = 64 * 1024;
inline constexpr int32_t ISFMaxDepth = 32;
// The event inlets' callback ids run from ISFEventIdFirst, one a control.
inline constexpr int32_t ISFEventIdFirst = 41242;
inline constexpr int32_t ISFMaxControls = 41466 - ISFEventIdFirst + 1;

// Input kinds, kept in the control's Tag1.
enum TISFKind : int32_t {
    isfFloat = 0,
    isfBool = 1,
    isfEvent = 2,
    isfColor = 3,
    isfLong = 4,
    isfImage = 5,
    isfPoint2D = 6,
    isfAudio = 7
};

// One inlet to make (a 2-D point makes two: "-X" then "-Y").
struct TISFControl {
    TISFKind Kind = isfFloat;
    std::string Caption; // NAME, or NAME + "-X" / "-Y"
    std::string Uniform; // NAME
    bool HasDefault = false, HasMin = false, HasMax = false;
    double Default = 0, Min = 0, Max = 1;
    uint32_t Color = 0;       // $AARRGGBB, when HasDefault (colour)
    std::string Items;        // comma text of a "long"
    int32_t DefaultIndex = 0; // selected item of a "long"
};

struct TISFHeaderText {
    bool Found = false;
    std::string Json;
    int32_t CloseLine = 0; // 0-based line of the closing "*/"
};

// The collected header text of AFragment (the rules of the header search:
// only lines 0 to 20 open it, each "/*" line there that the comment does not
// close starts a new collection; a comment closed on its line is the header
// when it holds an object).
TISFHeaderText FindISFHeader(const std::string& AFragment);

struct TISFParse {
    std::vector<TISFControl> Controls;
    // Module errors, in order; the last one that is also the shader log is Log.
    std::vector<std::string> Errors;
    std::vector<std::string> Warnings;
    std::string Log;
    // The declarations, one line each ended by a line feed; empty when the
    // parse stopped half way (the controls made so far stay).
    std::string Declarations;
};

TISFParse ParseISF(const std::string& AJson);

// A GLSL identifier that the user may declare.
bool IsISFUniformName(const std::string& AName);

} // namespace tarvo
