#pragma once
// A file dragged in from outside the program, as a file manager drags one: a
// small window of the journey's own stands for the file's icon, the pointer
// moves from it to the target through XTest, and the window offers the file
// as "text/uri-list" through the XDND protocol all the way, then drops it.
#include <string>

#include "tests/journeys/JourneyHarness.h"

namespace tarvo::journey {

// Drags AFile from the screen point AFrom to ATo on the X display ADisplay
// and drops it there. True once the window under ATo took the drop and said
// it finished with it; otherwise AWhy says what did not happen.
bool DropFileFromOutside(const std::string& ADisplay, const fs::path& AFile, TPoint AFrom, TPoint ATo,
                         std::string& AWhy);

} // namespace tarvo::journey
