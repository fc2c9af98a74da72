// Runs a command (the test suite) as a child subreaper: every process the
// suite starts that outlives its parent is handed to this process instead of
// to init. Once the command has ended, whatever is still running of it is
// left over: it is named, killed, and the exit status says so (3), so that a
// server a test forgot or a crashed test left behind fails the run instead
// of running on for hours. Otherwise the command's own exit status.
//   tarvo_suite_reaper <command> [arguments...]
#include <dirent.h>
#include <errno.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// The processes whose parent is this one (the suite's orphans, reparented here).
std::vector<pid_t> Children() {
    std::vector<pid_t> found;
    DIR* d = ::opendir("/proc");
    if (!d) return found;
    const pid_t self = ::getpid();
    while (dirent* e = ::readdir(d)) {
        const pid_t pid = pid_t(std::atoi(e->d_name));
        if (pid <= 0) continue;
        std::ifstream stat("/proc/" + std::string(e->d_name) + "/stat");
        std::string line;
        std::getline(stat, line);
        // pid (comm) state ppid ...: the name may hold blanks and brackets.
        const size_t close = line.rfind(')');
        if (close == std::string::npos) continue;
        std::istringstream rest(line.substr(close + 1));
        char state = 0;
        pid_t ppid = 0;
        rest >> state >> ppid;
        if (ppid == self && state != 'Z') found.push_back(pid);
    }
    ::closedir(d);
    return found;
}

std::string CommandLine(pid_t APid) {
    std::ifstream in("/proc/" + std::to_string(APid) + "/cmdline", std::ios::binary);
    std::string s((std::istreambuf_iterator<char>(in)), {});
    for (char& c : s)
        if (c == '\0') c = ' ';
    return s;
}

void ReapAll() {
    while (::waitpid(-1, nullptr, WNOHANG) > 0) {
    }
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <command> [arguments...]\n", argv[0]);
        return 2;
    }
    if (::prctl(PR_SET_CHILD_SUBREAPER, 1) != 0) {
        std::perror("PR_SET_CHILD_SUBREAPER");
        return 2;
    }
    const pid_t suite = ::fork();
    if (suite < 0) return 2;
    if (suite == 0) {
        ::execvp(argv[1], argv + 1);
        std::perror(argv[1]);
        ::_exit(127);
    }
    // Ctrl-C reaches the suite through the terminal; this process waits on.
    ::signal(SIGINT, SIG_IGN);
    int status = 0;
    for (;;) {
        const pid_t r = ::waitpid(-1, &status, 0);
        if (r == suite) break;
        if (r < 0 && errno != EINTR) return 2;
    }
    const int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    // A process in the middle of its exit may still be listed for a moment;
    // a bound that only something that keeps running reaches.
    std::vector<pid_t> left;
    for (int i = 0; i < 100; ++i) {
        ReapAll();
        left = Children();
        if (left.empty()) return code;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    std::fprintf(stderr, "\nLeft running after the tests ended (now killed):\n");
    for (pid_t p : left) {
        std::fprintf(stderr, "  %d %s\n", int(p), CommandLine(p).c_str());
        ::kill(p, SIGKILL);
    }
    // Their own children come here next; they go the same way.
    for (int i = 0; i < 100; ++i) {
        ReapAll();
        left = Children();
        if (left.empty()) break;
        for (pid_t p : left)
            ::kill(p, SIGKILL);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return 3;
}
