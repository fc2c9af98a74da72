#pragma once
// Where things are in the main window, in its own coordinates, as a person
// finds them on the screen at the window's first size: one table, so that a
// change of layout is met here and not in every journey.
#include "tests/journeys/JourneyHarness.h"

namespace tarvo::journey::Places {

// The top header: CPU and memory, master section, tempo.
inline TRect Header(const TRect& window) {
    return {0, 0, window.W, 34};
}
// The left menu's column of commands.
inline TRect LeftMenu(const TRect& window) {
    return {0, 36, 36, window.H - 36};
}
// Everything right of the left menu and below the header.
inline TRect Design(const TRect& window) {
    return {40, 36, window.W - 40, window.H - 36};
}
// The start page's first entry: a new, empty workspace.
inline constexpr TPoint StartPageNewWorkspace{190, 47};
// The first rack of a workspace, and its patch in it.
inline constexpr TRect FirstRack{216, 40, 199, 654};
inline constexpr TPoint FirstRackPatch{226, 166};

} // namespace tarvo::journey::Places
