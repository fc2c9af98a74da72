#pragma once
// The pictures the program names beyond the tool-bar icons: list-item icons,
// command-column icons, start-page tiles, the pixel mapper's fill orders, the
// splash picture. Each is a small vector drawing made here; the build writes
// them as PNG files into the bundle's images folder, where the program finds
// them like any other picture (a user's file of the same name replaces one).
#include <cstdint>
#include <string>
#include <vector>

namespace tarvo {

class TuBitMap;

struct TProgramPicture {
    std::string Name;
    int32_t Width = 0;
    int32_t Height = 0;
};

// Every picture drawn here, and the tool-bar icons, by name and size.
const std::vector<TProgramPicture>& ProgramPictures();
// The drawing of one picture of ProgramPictures(); null for an unknown name.
TuBitMap* DrawProgramPicture(const std::string& AName);
// Writes every picture as "<name>" into AFolder (made when missing); the
// number written, -1 when the folder cannot be made.
int32_t WriteProgramPictures(const std::string& AFolder);

} // namespace tarvo
