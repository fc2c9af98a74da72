#pragma once
// MIDI file tests: a folder of the test's own, removed at its end, and
// Python's mido (Debian's python3-mido) run as the real peer that writes and
// reads Standard MIDI Files.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace tarvo::testing {

class TMidiTempDir {
  public:
    TMidiTempDir() {
        std::string tmpl = "/tmp/tarvo-midi-XXXXXX";
        if (::mkdtemp(tmpl.data())) Root = tmpl;
    }
    ~TMidiTempDir() {
        std::error_code ec;
        if (!Root.empty()) std::filesystem::remove_all(Root, ec);
    }
    std::string operator/(const std::string& Name) const { return Root + "/" + Name; }
    std::string Root;
};

// Debian's interpreter, which has python3-mido (a user's own Python may not).
inline const char* MidoPython = "/usr/bin/python3";

// Runs the Python source with the arguments (no shell); its standard output
// and whether it exited with 0.
inline bool RunPython(const std::string& Source, const std::vector<std::string>& Args, std::string& Out) {
    int fds[2];
    if (::pipe(fds) != 0) return false;
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(fds[1], 1);
        ::close(fds[0]);
        ::close(fds[1]);
        std::vector<std::string> all{MidoPython, "-c", Source};
        all.insert(all.end(), Args.begin(), Args.end());
        std::vector<char*> argv;
        for (std::string& a : all)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(fds[1]);
    Out.clear();
    std::array<char, 4096> buf;
    ssize_t n;
    while ((n = ::read(fds[0], buf.data(), buf.size())) > 0)
        Out.append(buf.data(), size_t(n));
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// mido's view of a file's channel messages, one line each: absolute tick,
// status byte and data bytes; a note-on of velocity 0 counts as the note-off
// it is and note-off velocities are left out (the store keeps none). Sorted,
// so that files of one or several tracks compare.
inline const char* MidoDumpSource = R"(
import sys, mido
f = mido.MidiFile(sys.argv[1])
rows = []
for tr in f.tracks:
    t = 0
    for m in tr:
        t += m.time
        if m.is_meta or m.type == 'sysex':
            continue
        b = m.bytes() + [0, 0]
        s, d1, d2 = b[0], b[1], b[2] if len(m.bytes()) > 2 else 0
        if s & 0xF0 == 0x90 and d2 == 0:
            s = 0x80 | (s & 0x0F)
        if s & 0xF0 == 0x80:
            d2 = 0
        rows.append((t, s, d1, d2))
for r in sorted(rows):
    print(*r)
)";

inline std::vector<std::string> MidoDump(const std::string& File) {
    std::string out;
    EXPECT_TRUE(RunPython(MidoDumpSource, {File}, out)) << "mido could not read " << File;
    std::vector<std::string> lines;
    std::istringstream in(out);
    for (std::string l; std::getline(in, l);)
        lines.push_back(l);
    return lines;
}

} // namespace tarvo::testing
