// Writes the program's pictures into the bundle's images folder at build time.
#include <cstdio>

#include "app/mainform/uProgramPictures.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s IMAGES_FOLDER\n", argv[0]);
        return 2;
    }
    const int32_t n = tarvo::WriteProgramPictures(argv[1]);
    const size_t expected = tarvo::ProgramPictures().size();
    if (n < 0 || size_t(n) != expected) {
        std::fprintf(stderr, "%s: wrote %d of %zu pictures into %s\n", argv[0], n, expected, argv[1]);
        return 1;
    }
    return 0;
}
