// The JACK servers of this user are found by their sockets, whatever their
// names: only those that answer, the one the environment names first.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/devices/uAudioProbe.h"
#include "platform/devices/uQuietJack.h"
#include "tests/core/temp_tree.h"

namespace tarvo::devices {
namespace {

namespace fs = std::filesystem;

class JackServersBySocket : public ::testing::Test {
  protected:
    void SetUp() override {
        Folder = test::MakeTempFolder("tarvo-jack-sockets");
        ASSERT_FALSE(Folder.empty());
        const char* env = std::getenv("JACK_DEFAULT_SERVER");
        Saved = env ? env : "";
        HadEnv = env != nullptr;
    }
    void TearDown() override {
        for (int fd : Listening)
            ::close(fd);
        HadEnv ? ::setenv("JACK_DEFAULT_SERVER", Saved.c_str(), 1) : ::unsetenv("JACK_DEFAULT_SERVER");
        std::error_code ec;
        fs::remove_all(Folder, ec);
    }
    std::string SocketPath(const std::string& name, uid_t uid) const {
        return Folder + "/jack_" + name + "_" + std::to_string(uid) + "_0";
    }
    // A socket bound at the server's path; listening as a running server's, or
    // left behind closed as a killed server's.
    void Server(const std::string& name, bool answers, uid_t uid = ::getuid()) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        ASSERT_GE(fd, 0);
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        const std::string path = SocketPath(name, uid);
        std::memcpy(a.sun_path, path.c_str(), path.size() + 1);
        ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a)), 0) << path;
        if (answers) {
            ASSERT_EQ(::listen(fd, 4), 0);
            Listening.push_back(fd);
        } else {
            ::close(fd);
        }
    }
    std::string Folder, Saved;
    bool HadEnv = false;
    std::vector<int> Listening;
};

// Where PipeWire stands in for JACK there is no JACK socket: its session's own
// socket answering is reason enough to ask the client library.
TEST_F(JackServersBySocket, APipeWireSessionIsAskedThroughItsOwnSocket) {
    const char* runtime = std::getenv("PIPEWIRE_RUNTIME_DIR");
    const char* remote = std::getenv("PIPEWIRE_REMOTE");
    const std::string savedRuntime = runtime ? runtime : "", savedRemote = remote ? remote : "";
    const std::string path = Folder + "/pipewire-0";
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    std::memcpy(a.sun_path, path.c_str(), path.size() + 1);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a)), 0);
    ASSERT_EQ(::listen(fd, 4), 0);
    ::unsetenv("PIPEWIRE_REMOTE");
    ::setenv("PIPEWIRE_RUNTIME_DIR", Folder.c_str(), 1);
    EXPECT_TRUE(devices::PipeWireAnswers());
    ::setenv("PIPEWIRE_REMOTE", path.c_str(), 1);
    EXPECT_TRUE(devices::PipeWireAnswers()) << "a remote named by its path";
    ::close(fd); // a daemon gone leaves its socket behind, refusing
    EXPECT_FALSE(devices::PipeWireAnswers());
    ::unsetenv("PIPEWIRE_REMOTE");
    EXPECT_FALSE(devices::PipeWireAnswers());
    runtime ? ::setenv("PIPEWIRE_RUNTIME_DIR", savedRuntime.c_str(), 1) : ::unsetenv("PIPEWIRE_RUNTIME_DIR");
    remote ? ::setenv("PIPEWIRE_REMOTE", savedRemote.c_str(), 1) : ::unsetenv("PIPEWIRE_REMOTE");
}

TEST_F(JackServersBySocket, OnlyTheServersThatAnswerAreListedTheNamedOneFirst) {
    Server("stage", true);
    Server("rehearsal", true);
    Server("crashed", false);
    Server("someone-else", true, ::getuid() + 1);
    test::WriteBytes(SocketPath("plain-file", ::getuid()), "x");

    struct Case {
        const char* Env; // nullptr: no variable
        std::vector<std::string> Listed;
    } cases[] = {
        {nullptr, {"rehearsal", "stage"}}, // no server named "default" runs: none is made up
        {"stage", {"stage", "rehearsal"}},
        {"crashed", {"rehearsal", "stage"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Env ? c.Env : "(no variable)");
        c.Env ? ::setenv("JACK_DEFAULT_SERVER", c.Env, 1) : ::unsetenv("JACK_DEFAULT_SERVER");
        EXPECT_EQ(RunningJackServers(Folder), c.Listed);
    }
    EXPECT_TRUE(JackServerAnswers("stage", Folder));
    EXPECT_FALSE(JackServerAnswers("crashed", Folder)) << "a killed server's socket is left behind";
    EXPECT_FALSE(JackServerAnswers("gone", Folder));
    EXPECT_FALSE(JackServerAnswers("", Folder));
}

} // namespace
} // namespace tarvo::devices
