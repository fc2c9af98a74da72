// Two running instances on loopback, this test program and a copy of it made
// by fork (each with its own registry, message queues, share server and
// network manager, wired as the program wires them), share a global array:
// one whose values differ answers the other's digest, and the other sends
// the whole array again until both hold the same values.
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <bit>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "app/mainform/uNetworkManager.h"
#include "app/uStartupServices.h"
#include "core/base/uPolicies.h"
#include "core/model/uGlobals.h"
#include "modules/globalarrays/pgGlobalArrays.h"
#include "modules/globalarrays/uGlobalArrayRegistry.h"
#include "platform/net/uUdpServer.h"
#include "tests/engine/ModuleTestSupport.h"

namespace tarvo::testing {
namespace {

class GlobalArrayPeers : public ModuleTest {
  protected:
    void SetUp() override {
        ModuleTest::SetUp();
        globalArrayCreateList();
        TarvoSettings.StartupLoadingDone = true;
        NetworkPolicy.SHAREActive = LongBoolTrue;
        // Only the digest check repairs here: no array goes out on a change
        // (a start of the program earlier in the process turns that on).
        SavedSendOnChange = NetworkPolicy.SHARESendGlobalArrayActive;
        NetworkPolicy.SHARESendGlobalArrayActive = 0;
        Locals = std::exchange(NetworkPolicy.LocalIPAddressesList, nullptr);
    }
    void TearDown() override {
        Server.reset(); // its listener calls the manager
        TuNetworkManager::SetShared(nullptr);
        Manager.reset();
        GlobalArrayNetwork() = {};
        NetworkPolicy.LocalIPAddressesList = Locals;
        NetworkPolicy.SHAREActive = 0;
        NetworkPolicy.SHARESendGlobalArrayActive = SavedSendOnChange;
        TarvoSettings.StartupLoadingDone = false;
        ModuleTest::TearDown();
        globalArrayDestroyList();
    }

    // This instance: its share server on a loopback port of the system's
    // choice standing for share port AMine, the other instance's real port
    // standing for ATheirs, and the array "LIGHTS" holding AValues, shared.
    bool StartInstance(const std::string& AName, uint16_t AMine, uint16_t ATheirs,
                       const std::vector<float>& AValues) {
        TNetworkManagerHost h;
        h.HostName = [AName] { return AName; };
        h.SharePort = [AMine] { return AMine; };
        h.PeerAllowed = [](uint32_t A) { return (A >> 24) == 127; };
        h.SendShare = [this, ATheirs](const std::string& AHost, uint16_t APort, const uint8_t* D, size_t N) {
            return APort == ATheirs && TheirPort && Server->SendTo(AHost, TheirPort, D, N);
        };
        ConnectGlobalArraysToNetwork(h);
        Manager = std::make_unique<TuNetworkManager>(std::move(h));
        TuNetworkManager::SetShared(Manager.get());
        InstallGlobalArrayNetworkSenders();
        Server = std::make_unique<TUdpServer>(65536);
        Server->OnRead = [this](const uint8_t* D, size_t N, const TUdpPeer& From, uint16_t Local) {
            if ((From.AddressValue >> 24) == 127) Manager->ParseCommand(D, N, From, Local);
        };
        std::string error;
        if (!Server->Open("127.0.0.1", 0, error)) return false;

        for (const TModuleKind& k : GlobalArrayModuleKinds())
            if (k.Num == 730) Owner = dynamic_cast<TpgGlobal_Array_Data*>(k.Create(Patch, 0, 0, 2, -1));
        if (!Owner) return false;
        Owner->globalArrayName->EVT->SetText("LIGHTS");
        Owner->CallBack(Owner, MsgControl, idGAName, 0);
        Owner->SendToSharedComputeurs = LongBoolTrue;
        Owner->ReceivedFromSharedComputeurs = LongBoolTrue;
        TEVT values(nullptr, int32_t(AValues.size()));
        values.setLen(int32_t(AValues.size()));
        for (size_t i = 0; i < AValues.size(); ++i)
            values.Pvalue[i] = AValues[i];
        Owner->TabFader(1).Control->SetEVTValue(&values);
        return true;
    }
    // The other instance announces itself (as its answer to a call would).
    void Meet(const std::string& ATheirName, uint16_t ATheirSharePort) {
        const std::string ping =
            "UPING$127.0.0.1$" + ATheirName + "$" + std::to_string(ATheirSharePort) + "$2";
        Manager->ParseCommand(reinterpret_cast<const uint8_t*>(ping.data()), ping.size(),
                              TUdpPeer{"127.0.0.1", 0x7F000001u, TheirPort}, 0);
    }
    // One pass of what the program's threads do: the owners' queued sends,
    // then the network thread's send step.
    void Step() {
        ProcessMessagesQueue(qtRealTime);
        Manager->ProcessSendQueueToSharedComputers();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    std::vector<float> Values() const {
        std::vector<float> v;
        const std::string name = "LIGHTS";
        for (int32_t i = 0; i < 3; ++i) {
            int32_t cache = -1;
            v.push_back(std::bit_cast<float>(globalArrayGetValue(name, globalArrayHash(name), cache, i)));
        }
        return v;
    }
    // The owner's digest read under the array's lock, as the program reads it:
    // the network thread writes the array under it.
    std::string Digest() const {
        const std::string name = "LIGHTS";
        int32_t cache = -1;
        TGlobalArrayLock l(name, globalArrayHash(name), cache);
        return Owner->GetCRCString();
    }

    std::unique_ptr<TUdpServer> Server;
    std::unique_ptr<TuNetworkManager> Manager;
    TpgGlobal_Array_Data* Owner = nullptr;
    uint16_t TheirPort = 0;
    TStringList* Locals = nullptr;
    int32_t SavedSendOnChange = 0;
};

bool WriteAll(int fd, const std::string& s) {
    return ::write(fd, s.data(), s.size()) == ssize_t(s.size());
}

// Lines from a pipe; a line cut by a timeout is kept for the next call.
struct TLineReader {
    explicit TLineReader(int AFd) : Fd(AFd) {}
    int Fd;
    std::string Pending;
    // The next whole line within ms; empty when none came.
    std::string Line(int ms) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        do {
            pollfd p{Fd, POLLIN, 0};
            if (::poll(&p, 1, 1) <= 0) continue;
            char c = 0;
            if (::read(Fd, &c, 1) != 1) break;
            if (c == '\n') return std::exchange(Pending, std::string());
            Pending += c;
        } while (std::chrono::steady_clock::now() < end);
        return {};
    }
};

TEST_F(GlobalArrayPeers, TwoInstancesRepairADigestMismatch) {
    int toChild[2], toParent[2];
    ASSERT_EQ(::pipe(toChild), 0);
    ASSERT_EQ(::pipe(toParent), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The second instance: its array differs; it answers digests and takes what comes.
        ::close(toChild[1]);
        ::close(toParent[0]);
        int code = 1;
        if (StartInstance("beta-2005", 2005, 2004, {1, 2, 3})) {
            TLineReader fromParent{toChild[0]};
            WriteAll(toParent[1], std::to_string(Server->LocalPort()) + "\n");
            TheirPort = uint16_t(std::stoi("0" + fromParent.Line(5000)));
            Meet("alpha-2004", 2004);
            WriteAll(toParent[1], "ready\n");
            const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            while (Values() != std::vector<float>{7, 8, 9} && std::chrono::steady_clock::now() < end)
                Step();
            std::string report;
            for (float v : Values())
                report += std::to_string(int(v)) + " ";
            WriteAll(toParent[1], report + Digest() + "\n");
            // Answers the other's last check, then waits to be told to go.
            fromParent.Line(5000);
            code = 0;
        }
        ::_exit(code);
    }
    ::close(toChild[0]);
    ::close(toParent[1]);
    ASSERT_TRUE(StartInstance("alpha-2004", 2004, 2005, {7, 8, 9}));
    TLineReader fromChild{toParent[0]};
    TheirPort = uint16_t(std::stoi("0" + fromChild.Line(10000)));
    ASSERT_NE(TheirPort, 0) << "the second instance did not start";
    ASSERT_TRUE(WriteAll(toChild[1], std::to_string(Server->LocalPort()) + "\n"));
    Meet("beta-2005", 2005);
    ASSERT_EQ(Manager->ConnectedComputers().size(), 1u);
    ASSERT_EQ(fromChild.Line(10000), "ready");

    // "check all": every owner sends its digest; the mismatch is answered and repaired.
    globalArraySendAllCRCToNetwork();
    std::string report;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (report.empty() && std::chrono::steady_clock::now() < end) {
        Step();
        report = fromChild.Line(1);
    }
    WriteAll(toChild[1], "done\n");
    int status = -1;
    ::waitpid(child, &status, 0);
    ::close(toChild[1]);
    ::close(toParent[0]);
    EXPECT_EQ(report, "7 8 9 " + Digest()) << "the second instance's array and digest";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(Values(), (std::vector<float>{7, 8, 9})) << "the first instance keeps its own";
    EXPECT_EQ(Manager->Refusals().Total(), 0u);
}

} // namespace
} // namespace tarvo::testing
