// Writes the script editor's completion list: one name a line, every name the
// host interface and the run-time library declare, so that the list always
// names what the compiler accepts. Run by the build.
#include <cstdio>
#include <fstream>

#include "platform/script/uScriptHostInterface.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT\n", argv[0]);
        return 2;
    }
    std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
    for (const std::string& name : tarvo::ScriptHostCompletionNames())
        out << name << '\n';
    out.close();
    return out ? 0 : 1;
}
