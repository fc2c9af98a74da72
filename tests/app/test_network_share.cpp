// The instance network: its wire format and bounds, hostile datagrams
// refused and counted, and two instances on loopback that find each other
// and share MIDI, a bus, an object value, the tempo and a playlist step.
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "NetworkTestSupport.h"
#include "app/mainform/uNetworkManager.h"
#include "app/mainform/uShareProtocol.h"
#include "app/mainform/uUdpPeerFilter.h"
#include "controls/standard/uFader.h"
#include "core/base/uBasicUtils.h"
#include "core/base/uPolicies.h"
#include "core/model/uGlobals.h"
#include "engine/modules/uTarvoObject.h"
#include "engine/patch/uPatch.h"
#include "engine/structure/uBusModules.h"
#include "engine/structure/uBusRegistry.h"
#include "platform/net/uUdpServer.h"
#include "tests/core/OscBytes.h"
#include "tests/engine/bus_test_support.h"

namespace tarvo::testing {
namespace {

using Bytes = std::vector<uint8_t>;

// Share packets are first built, damaged and read back as plain bytes, then given to real
// managers. A peer joins a manager to a UDP server on loopback, and its host callbacks record what
// came out under the peer's Guard. Feed goes past the socket and parses on the calling thread, so
// its effects can be checked at once, while whatever crosses between servers has to be waited for.
// Queued items leave when the test runs the queue step, and only for computers the manager already
// knows, so peers must meet first. Buses, policies and settings are process-wide and are reset
// around each fixture test.
Bytes Text(const std::string& S) {
    return Bytes(S.begin(), S.end());
}

// The bus as the next engine block reads it.
std::vector<float> BusValues(const std::string& AName) {
    // The count moves on first, so that the buses are prepared as for a new block.
    TarvoSettings.EngineCount = TarvoSettings.EngineCount + 1;
    PrepareBusesForBlock();
    const int32_t i = FindBusIndex(AName);
    TEVT e(nullptr, 0);
    // -999 marks a bus that is missing or gives no value, which keeps it apart from a bus that
    // exists but is empty.
    if (i < 0 || !GetBusEVT(i, 0, e)) return {-999};
    // A negative length counts as zero, since the end of the range must not lie before its start.
    return std::vector<float>(e.Pvalue, e.Pvalue + std::max(e.Flen, 0));
}

TEST(ShareProtocol, CommandNamesFollowTheBinaryAndTextRules) {
    const struct {
        Bytes In;
        std::string Name;
    } rows[] = {
        {Text("UPLAYLIST$3"), "UPLAYLIST"},
        {Text("UABCDEFGHIJKLMNOPQRST$1"), "UABCDEFGHIJKLMNO"}, // twenty capitals: the first 16
        {ShareMidiPacket({1, 0x90, 60, 100}), "UMIDI"},
        {ShareSimplePacket("USENDALLARRAY"), "USENDALLARRAY"},
        {Text("U"), "U"},
        {Text("XUBUS"), ""},
        {Bytes{}, ""},
    };
    // The length is passed along because the packets are not ended by a zero; the empty row gives
    // an empty name.
    for (const auto& r : rows)
        EXPECT_EQ(ReadNetworkCommandName(r.In.data(), r.In.size()), r.Name);
    // Fields are counted after the command: "a.b", an empty one between the two dollar signs, and
    // "x". An index past the last field reads as empty text.
    const Bytes t = Text("UOBJECT$a.b$$x");
    const TShareFields f(t.data(), t.size());
    EXPECT_EQ(f.Count(), 3u);
    EXPECT_EQ(f.Field(0), "a.b");
    EXPECT_EQ(f.Field(1), "");
    EXPECT_EQ(f.Field(2), "x");
    EXPECT_EQ(f.Field(7), "");
    // With no bytes to mix in, the checksum stays at its starting value, and a null pointer is
    // accepted with length 0.
    EXPECT_EQ(ShareChecksum(nullptr, 0), 2166136261u);
}

TEST(ShareProtocol, PacketsHexAndCompressionRoundTripWithinTheirLimits) {
    const float v[] = {1.5f, -2, 0.25f};
    TShareArrayHeader h;
    h.Command = "UBUS";
    h.Name = std::string(50, 'N'); // cut to 40
    // The three values stand at places 4 to 6 of a series of 10, so the header describes one part
    // of a longer transfer.
    h.TotalSize = 10;
    h.DataIndex = 4;
    const Bytes p = ShareArrayPacket(h, v, 3);
    // Twelve bytes are three floats of four bytes. The cut name does not change the size, as the
    // header has a fixed length.
    ASSERT_EQ(p.size(), ShareArrayHeaderSize + 12);
    TShareArrayHeader back;
    size_t n = 0;
    ASSERT_EQ(ReadShareArrayPacket(p.data(), p.size(), 1000, back, n), srOk);
    EXPECT_EQ(back.Name, std::string(40, 'N'));
    EXPECT_EQ(n, 3u);
    // The limit is held against the announced total of 10, not the three values present, so a
    // receiver can refuse before it makes room for the series.
    EXPECT_EQ(ReadShareArrayPacket(p.data(), p.size(), 9, back, n), srTooLarge);

    TEVT e(nullptr, 0);
    // 1.5 is 0x3FC00000, and with the low byte first that is written 0000C03F.
    const std::string hex = FloatsToHex(v, 3);
    EXPECT_EQ(hex.substr(0, 8), "0000C03F");   // 1.5 in memory order
    ASSERT_TRUE(HexToEVT(hex + "0F", 100, e)); // a partial value is left out
    EXPECT_EQ(std::vector<float>(e.Pvalue, e.Pvalue + e.Flen), std::vector<float>(v, v + 3));
    // G is no hex digit, and one such character refuses the whole text.
    EXPECT_FALSE(HexToEVT("0000C03G", 100, e));
    // Three values against a limit of two: the text is refused, not shortened.
    EXPECT_FALSE(HexToEVT(hex, 2, e));

    // The compressed form carries a command name of its own, by which a receiver can tell it from
    // the packet inside.
    const Bytes z = ShareCompress(p.data(), p.size());
    EXPECT_EQ(ReadNetworkCommandName(z.data(), z.size()), "UCOMPRESS");
    Bytes out;
    // The third argument bounds the unpacked size, here to 1 MiB, so a small packet cannot ask for
    // unlimited memory.
    ASSERT_TRUE(ShareDecompress(z.data(), z.size(), 1 << 20, out));
    EXPECT_EQ(out, p);
    // Out still holds the packet from the call before; a failed call must empty it, so that no old
    // data is taken for a result.
    EXPECT_FALSE(ShareDecompress(z.data(), z.size() - 3, 1 << 20, out)); // cut short
    EXPECT_TRUE(out.empty());
}

class NetworkShare : public NetworkControlsTest {
  protected:
    void SetUp() override {
        NetworkControlsTest::SetUp();
        // The buses outlive a test, so a name left by an earlier one could satisfy a check here.
        ClearAllBuses();
        TarvoSettings.StartupLoadingDone = true;
        NetworkPolicy.SHAREActive = LongBoolTrue;
        // Calls carry the loopback address alone.
        Locals = std::exchange(NetworkPolicy.LocalIPAddressesList, nullptr);
        std::string error;
        ASSERT_TRUE(Loopback.Parse("127.0.0.0/8", error)) << error;
    }
    void TearDown() override {
        // The peers go first: this ends their listeners before the buses and policies those
        // listeners use are cleared.
        Peers.clear();
        ClearAllBuses();
        TarvoSettings.StartupLoadingDone = false;
        NetworkPolicy.LocalIPAddressesList = Locals;
        NetworkPolicy.SHAREActive = 0;
        NetworkPolicy.SHARECompressNetworkFlows = 0;
        NetworkPolicy.SHARESendPlaylistInfo = 0;
        NetworkControlsTest::TearDown();
    }

    // One instance: a manager, its share server on a loopback port of the
    // system's choice standing for share port APort, and what reached it.
    struct TPeer {
        std::string Name;
        uint16_t Port = 0;
        std::unique_ptr<TuNetworkManager> Manager;
        std::unique_ptr<TUdpServer> Server; // closed first (see ~TPeer)
        std::shared_ptr<TuTarvoObject> Objects = std::make_shared<TuTarvoObject>(nullptr, "", false);
        std::mutex Guard;
        std::vector<TMIDI> Midi;
        std::vector<int32_t> Playlist;
        std::vector<float> Tempo;
        std::vector<std::string> Arrays; // what reached the global arrays, as text
        std::vector<Bytes> Received;     // every datagram that reached the parser
        // The server's listener writes the fields above, calls the manager and
        // sends through the server: it ends before any of them goes.
        ~TPeer() {
            if (Server) Server->Close();
            Server.reset();
        }
    };
    // The callbacks keep a reference to the peer. It stays valid when the pointer moves into
    // Peers, because the peer itself stays where it is on the heap.
    TPeer& AddPeer(const std::string& AName, uint16_t APort) {
        auto p = std::make_unique<TPeer>();
        TPeer& P = *p;
        P.Name = AName;
        P.Port = APort;
        P.Server = std::make_unique<TUdpServer>(65536);
        TNetworkManagerHost h;
        h.HostName = [&P] { return P.Name; };
        h.SharePort = [&P] { return P.Port; };
        h.CurrentObjects = [&P] { return P.Objects; };
        // The manager gets the allow-list as well as the listener, because Feed reaches the parser
        // without passing the listener's check.
        h.PeerAllowed = [this](uint32_t A) { return Loopback.Allows(A); };
        h.MidiIn = [&P](const TMIDI& M) {
            std::lock_guard<std::mutex> g(P.Guard);
            P.Midi.push_back(M);
        };
        h.GotoPlaylistItem = [&P](int32_t I) {
            std::lock_guard<std::mutex> g(P.Guard);
            P.Playlist.push_back(I);
        };
        // The record reads name, hash, index / total, a mark for the last packet and then the
        // values as whole numbers, for example "LIGHTS 42 @0/2 last: 7 8".
        h.ArrayFromNetwork = [&P](const std::string& N, uint64_t H, const TEVT& V, uint32_t I, uint32_t T,
                                  bool L) {
            std::lock_guard<std::mutex> g(P.Guard);
            std::string s = N + " " + std::to_string(H) + " @" + std::to_string(I) + "/" + std::to_string(T) +
                            (L ? " last:" : ":");
            for (int32_t i = 0; i < V.Flen; ++i)
                s += " " + std::to_string(int(V.Pvalue[i]));
            P.Arrays.push_back(s);
            return N != "MISSING";
        };
        h.ArrayCheck = [&P](const std::string& N, uint64_t H, const std::string& D) {
            std::lock_guard<std::mutex> g(P.Guard);
            P.Arrays.push_back("check " + N + " " + std::to_string(H) + " " + D);
            return true;
        };
        h.SendAllArrays = [&P] {
            std::lock_guard<std::mutex> g(P.Guard);
            P.Arrays.push_back("send all");
        };
        h.ApplySynchro = [&P](const std::string&, float ATempo, const std::string&) {
            std::lock_guard<std::mutex> g(P.Guard);
            P.Tempo.push_back(ATempo);
        };
        // Share ports stand for the test's own loopback ports; broadcasts go nowhere.
        h.SendShare = [this, &P](const std::string& AHost, uint16_t APort, const uint8_t* D, size_t N) {
            // An unlisted share port gives false and sends nothing. Listeners read this map too
            // when a manager answers, and it has no lock, so add all peers before the first
            // datagram is sent.
            auto it = RealPort.find(APort);
            return it != RealPort.end() && P.Server->SendTo(AHost, it->second, D, N);
        };
        P.Manager = std::make_unique<TuNetworkManager>(h);
        P.Server->OnRead = [this, &P](const uint8_t* D, size_t N, const TUdpPeer& From, uint16_t Local) {
            // The listener's rule: only allowed senders reach the parser.
            if (!Loopback.Allows(From.AddressValue)) return;
            {
                // The lock ends before ParseCommand is called: the host callbacks take the same
                // mutex on the same thread, and holding it across the call would block them for
                // good.
                std::lock_guard<std::mutex> g(P.Guard);
                P.Received.emplace_back(D, D + N);
            }
            P.Manager->ParseCommand(D, N, From, Local);
        };
        std::string error;
        // An ASSERT cannot stand here, as it returns nothing and this function returns a
        // reference.
        EXPECT_TRUE(P.Server->Open("127.0.0.1", 0, error)) << error;
        // The real port is known only after opening. From here on a send to APort from any peer
        // arrives at this server.
        RealPort[APort] = P.Server->LocalPort();
        Peers.push_back(std::move(p));
        return P;
    }
    // The sender's address is free to choose, so a test can speak as a foreign computer without a
    // socket. Nothing fed this way appears in Received, which the server's listener alone fills.
    static void Feed(TPeer& P, const Bytes& D, const std::string& AFrom = "127.0.0.1") {
        uint32_t a = 0;
        ParseIPv4(AFrom, a);
        P.Manager->ParseCommand(D.data(), D.size(), TUdpPeer{AFrom, a, 4000}, 2004);
    }

    TUdpPeerFilter Loopback;
    // Holds the list SetUp took out of the policy until TearDown puts it back.
    TStringList* Locals = nullptr;
    std::map<uint16_t, uint16_t> RealPort;
    // Pointers, not the peers themselves, so that growing the vector moves no peer that a callback
    // refers to.
    std::vector<std::unique_ptr<TPeer>> Peers;
};

TEST_F(NetworkShare, HostileDatagramsAreRefusedCountedAndChangeNothing) {
    TPeer& P = AddPeer("alpha-2004", 2004);
    const float v[] = {1, 2};
    TShareArrayHeader h;
    h.Command = "UBUS";
    h.Name = "HOSTILE";
    h.TotalSize = 2;
    h.LastPacket = true;
    const Bytes good = ShareArrayPacket(h, v, 2);
    Bytes badCrc = good;
    // The last byte belongs to the last value. One flipped bit there leaves the size and the
    // header as they were, so only the checksum can tell.
    badCrc.back() ^= 1;
    // As floats this total would take about 16 GiB, though the packet carries two values.
    h.TotalSize = 0xFFFFFFFFu;
    const Bytes huge = ShareArrayPacket(h, v, 2);
    h.TotalSize = 4;
    // Index 3 plus two values reaches 5 in a series of 4. The total alone is small, so this row
    // tests the sum.
    h.DataIndex = 3;
    const Bytes pastEnd = ShareArrayPacket(h, v, 2);
    // 64 MiB of zeros in one compressed datagram.
    const Bytes bomb = [] {
        Bytes inner = Text("UBUS$HOSTILE$0$");
        // The zeros are hex digits behind a sound bus command: unpacked, they would spell
        // 8,388,608 values of eight digits each.
        inner.resize(inner.size() + (64u << 20), '0');
        return ShareCompress(inner.data(), inner.size());
    }();
    Bytes cutMidi = ShareMidiPacket({1, 0x90, 60, 100});
    cutMidi.pop_back();
    Bytes badMidi = ShareMidiPacket({1, 0x90, 60, 100});
    badMidi.back() ^= 1;
    // Each row refers to the live counter it should move, so the value can be read before and
    // after the same datagram.
    const struct {
        const char* What;
        Bytes In;
        const std::atomic<uint64_t>& Counter;
    } rows[] = {
        {"truncated header", Bytes(good.begin(), good.begin() + 60), P.Manager->Refusals().TooShort},
        {"bad checksum", badCrc, P.Manager->Refusals().BadChecksum},
        {"huge total size", huge, P.Manager->Refusals().TooLarge},
        {"index past the series", pastEnd, P.Manager->Refusals().TooLarge},
        {"decompression bomb", bomb, P.Manager->Refusals().BadCompression},
        {"damaged stream", Cat({Bytes(bomb.begin(), bomb.begin() + 16), Bytes(40, 7)}),
         P.Manager->Refusals().BadCompression},
        {"bad hex", Text("UBUS$HOSTILE$0$0000803FZZ00803F"), P.Manager->Refusals().BadHex},
        {"truncated MIDI", cutMidi, P.Manager->Refusals().TooShort},
        {"MIDI checksum", badMidi, P.Manager->Refusals().BadChecksum},
    };
    for (const auto& r : rows) {
        const uint64_t before = r.Counter.load();
        Feed(P, r.In);
        EXPECT_EQ(r.Counter.load(), before + 1) << r.What;
    }
    // The total equals the number of rows, so no datagram was counted a second time under another
    // reason.
    EXPECT_EQ(P.Manager->Refusals().Total(), std::size(rows));
    // Not even an empty bus may remain from a refused packet.
    EXPECT_EQ(FindBusIndex("HOSTILE"), -1);
    EXPECT_TRUE(P.Midi.empty());
    // The sound packet, plain and compressed, fills the bus it creates.
    Feed(P, good);
    EXPECT_EQ(BusValues("HOSTILE"), (std::vector<float>{1, 2}));
    const float w[] = {5};
    // The header still holds the total of 4 and index 3 from the row above; both are set again so
    // that this one value is a complete series.
    h.TotalSize = 1;
    h.DataIndex = 0;
    const Bytes one = ShareArrayPacket(h, w, 1);
    Feed(P, ShareCompress(one.data(), one.size()));
    // The bus shrinks from two values to one, so a complete shorter series replaces the old
    // content and leaves no tail.
    EXPECT_EQ(BusValues("HOSTILE"), std::vector<float>{5});
    // Nothing is taken while a document loads.
    TarvoSettings.LoadingOrSaving = true;
    // If this packet were taken, the bus would read 1 and 2 again instead of 5.
    Feed(P, good);
    TarvoSettings.LoadingOrSaving = false;
    EXPECT_EQ(BusValues("HOSTILE"), std::vector<float>{5});
}

TEST_F(NetworkShare, ObjectTextsAreCheckedAgainstTheObjectsFlowType) {
    TPeer& P = AddPeer("alpha-2004", 2004);
    auto* level = TuFader::CreateFloatSlider(Main->backPanel, "level", 0, 0, "", "%.2f");
    level->SetMinMax(0, 1);
    P.Objects->AddControl(level, "mix.level");
    // The name is found although its capitals differ from those it was registered with.
    Feed(P, Text("UOBJECT$MIX.Level$0.25"));
    EXPECT_FLOAT_EQ(level->EVT->GetValue(), 0.25f);
    // The text is no number, so the fader keeps 0.25 and an error is traced, rather than falling
    // to zero.
    Feed(P, Text("UOBJECT$mix.level$loud"));
    EXPECT_FLOAT_EQ(level->EVT->GetValue(), 0.25f);
    Feed(P, Text("UOBJECT$mix.none$1"));
    const auto e = Errors();
    // The last two errors belong to the two bad texts in the order they were fed, which is why the
    // checks count from the end.
    ASSERT_GE(e.size(), 2u);
    // "/n" is the trace's line break.
    EXPECT_NE(e[e.size() - 2].find("OBJECT command : mix.level"), std::string::npos) << e[e.size() - 2];
    EXPECT_NE(e[e.size() - 2].find("FLOAT expected but [loud] received"), std::string::npos);
    EXPECT_NE(e.back().find("OBJECT command : [mix.none] not found in the workspace"), std::string::npos);
}

TEST_F(NetworkShare, TwoInstancesFindEachOtherAndShareWhileAThirdIsIgnored) {
    TPeer& A = AddPeer("alpha-2004", 2004);
    TPeer& B = AddPeer("beta-2005", 2005);
    auto* level = TuFader::CreateFloatSlider(Main->backPanel, "level", 0, 0, "", "%.2f");
    level->SetMinMax(0, 1);
    // Only B knows this object, so a change of the fader shows that the text crossed from A.
    B.Objects->AddControl(level, "mix.level");

    // Nothing is queued while no computer is connected.
    const TMIDI note{1, 0x90, 60, 100};
    A.Manager->SendMIDIToSharedComputers(note);
    A.Manager->ProcessSendQueueToSharedComputers();

    // A's call reaches B on the local ports; B answers; A keeps B.
    A.Manager->SendExploreString();
    // The answer arrives on A's listener, so the list has to be polled.
    ASSERT_TRUE(WaitUntil([&] { return A.Manager->ConnectedComputers().size() == 1; }));
    B.Manager->SendExploreString();
    ASSERT_TRUE(WaitUntil([&] { return B.Manager->ConnectedComputers().size() == 1; }));
    const TConnectedComputers c = A.Manager->ConnectedComputers()[0];
    EXPECT_EQ(c.HostName, "beta-2005");
    EXPECT_EQ(c.Port, 2005);
    // The version a computer announces decides the form it is sent: version 2 takes binary
    // packets, while one that names no version takes text.
    EXPECT_EQ(c.ProtocoleVersion, 2);

    // A third computer outside the allow-list announcing itself is neither kept nor answered.
    Feed(A, Text("UPING$10.9.9.9$gamma-2006$2006$2"), "10.9.9.9");
    Feed(A, Text("UHELLO$10.9.9.9$gamma-2006$2006$"), "10.9.9.9");
    EXPECT_EQ(A.Manager->ConnectedComputers().size(), 1u);

    // MIDI and a bus of 8,000 values (three packets) through the queue, compressed.
    NetworkPolicy.SHARECompressNetworkFlows = LongBoolTrue;
    A.Manager->SendMIDIToSharedComputers(note);
    TEVT bus(nullptr, 8000);
    // Each value equals its own index, so a packet laid down at the wrong place would show.
    for (int32_t i = 0; i < 8000; ++i)
        bus.Pvalue[i] = float(i);
    A.Manager->SendBusToSharedComputers("UBUS", "SHARED LEVELS", 0, &bus);
    // MIDI and buses wait for this step. The texts below have no such call after them, so they do
    // not depend on it.
    A.Manager->ProcessSendQueueToSharedComputers();
    // The object value, the tempo and a playlist step as texts.
    A.Manager->SendToAllComputers("UOBJECT$mix.level$0.5", false);
    A.Manager->SendToAllComputers("UESYNC$UTEMPO$128$4/4", false);
    NetworkPolicy.SHARESendPlaylistInfo = LongBoolTrue;
    // The playlist step is sent last, and its arrival ends the wait below; whatever is checked
    // afterwards was sent before it.
    A.Manager->SendPlaylistInfo(3);
    ASSERT_TRUE(WaitUntil([&] {
        std::lock_guard<std::mutex> g(B.Guard);
        return !B.Playlist.empty();
    }));
    // Held to the end, since the recorded lists are read directly from here on.
    std::lock_guard<std::mutex> g(B.Guard);
    ASSERT_EQ(B.Midi.size(), 1u); // the one sent before the peers met never left
    EXPECT_EQ(B.Midi[0].Data1, 60);
    EXPECT_EQ(B.Playlist, std::vector<int32_t>{3});
    EXPECT_EQ(B.Tempo, std::vector<float>{128});
    EXPECT_FLOAT_EQ(level->EVT->GetValue(), 0.5f);
    const std::vector<float> got = BusValues("SHARED LEVELS");
    ASSERT_EQ(got.size(), 8000u);
    EXPECT_EQ(got[3584], 3584.0f);
    EXPECT_EQ(got[7999], 7999.0f);
    // Nothing was refused on the way, so the compressed packets and the texts were all well formed
    // to B.
    EXPECT_EQ(B.Manager->Refusals().Total(), 0u);
}

TEST_F(NetworkShare, GlobalArraysArriveAsPacketsOrTextAndGoOutAsText) {
    TPeer& A = AddPeer("alpha-2004", 2004);
    TPeer& B = AddPeer("beta-2005", 2005);
    const float v[] = {7, 8, 9};
    TShareArrayHeader h;
    h.Command = "UARRAY";
    h.Name = "LIGHTS";
    // The largest 64-bit number: passing through a signed or floating type would change it, and
    // the recorded text would differ.
    h.Hash = 18446744073709551615u;
    h.TotalSize = 5;
    // Index 2 plus three values gives exactly the total of 5, the furthest a last packet may
    // reach.
    h.DataIndex = 2;
    h.LastPacket = true;
    Feed(B, ShareArrayPacket(h, v, 3));
    // The text form names no total; the two values sent are recorded as a complete series of 2.
    Feed(B, Text("UARRAY$LIGHTS$42$0$" + FloatsToHex(v, 2)));
    Feed(B, Text("UCHECKARRAY$LIGHTS$42$12345"));
    Feed(B, ShareSimplePacket("USENDALLARRAY"));
    // A hash that is no number drops the whole command, so the list below has four entries for
    // five datagrams.
    Feed(B, Text("UARRAY$LIGHTS$not-a-hash$0$0000803F"));
    // Taken under the peer's guard: its listener's thread writes there too.
    const auto arrays = [&B] {
        // The list is copied under the lock and compared after it is released.
        std::lock_guard<std::mutex> g(B.Guard);
        return B.Arrays;
    };
    EXPECT_EQ(arrays(),
              (std::vector<std::string>{"LIGHTS 18446744073709551615 @2/5 last: 7 8 9",
                                        "LIGHTS 42 @0/2 last: 7 8", "check LIGHTS 42 12345", "send all"}));
    // A computer without a version field takes a queued array as text.
    Feed(A, Text("UPING$127.0.0.1$beta-2005$2005$"));
    TEVT values(nullptr, 2);
    values.Pvalue[0] = 1;
    values.Pvalue[1] = 2;
    A.Manager->SendBusToSharedComputers("UARRAY", "LIGHTS", 42, &values);
    A.Manager->SendAllGlobalArrayCommand(); // binary: not for it
    A.Manager->ProcessSendQueueToSharedComputers();
    // Four entries came from the fed datagrams, so the fifth is the one A sent over the socket.
    ASSERT_TRUE(WaitUntil([&] {
        std::lock_guard<std::mutex> g(B.Guard);
        return B.Arrays.size() >= 5;
    }));
    // The wait ends at the fifth entry; the pause gives an unwanted sixth time to arrive before
    // the count is checked.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::lock_guard<std::mutex> g(B.Guard);
    ASSERT_EQ(B.Arrays.size(), 5u);
    EXPECT_EQ(B.Arrays[4], "LIGHTS 42 @0/2 last: 1 2");
}

// A Set Bus module with "send to shared computers" on: its value leaves
// through the send queue as the bus's packet and reaches the other computer.
TEST_F(NetworkShare, ASetBusModuleSendsItsBusToTheOtherComputer) {
    TPeer& A = AddPeer("alpha-2004", 2004);
    TPeer& B = AddPeer("beta-2005", 2005);
    // A fed answer makes B known to A at once, without the exchange of calls.
    Feed(A, Text("UPING$127.0.0.1$beta-2005$2005$2"));
    ASSERT_EQ(A.Manager->ConnectedComputers().size(), 1u);
    // This hook is process-wide and refers to a peer of this test, so it must be taken out before
    // the peer goes; the destructor below does that even when an assertion ends the test early.
    BusServices().SendBusToSharedComputers = [&A](const std::string& C, const std::string& N, const TEVT& V) {
        A.Manager->SendBusToSharedComputers(C, N, 0, &V);
    };
    // The module's queues, as the engine tests keep them, and the bus families.
    struct TQueues {
        // Remembers whether the message queues existed already, so that only queues made here are
        // freed again.
        bool Had = MessagesHandler(qtMain) != nullptr;
        TQueues() {
            if (!Had) CreateMessagesHandlers();
            RegisterBusFamilies();
        }
        ~TQueues() {
            BusServices().SendBusToSharedComputers = nullptr;
            UnregisterBusFamilies();
            if (!Had) FreeMessagesHandlers();
        }
    } queues;
    // Declared after the queues and therefore destroyed before them, so the module goes while its
    // queues and bus families still exist.
    auto patch = std::make_unique<TuPatch>(nullptr);
    auto* set = AddBusModule<TpgBus_Set_Data_or_Array>(patch.get(), ModuleTypeSetBus, "stage level");
    ASSERT_NE(set, nullptr);
    ASSERT_NE(set->Bus(), nullptr);
    // Switched on before the value is set, since it is that change which has to be sent.
    set->SendToSharedComputer = LongBoolTrue;
    set->Variable->SetValue(0.75f, false);
    // The inlet's report, the queued send, then the network thread's step.
    ASSERT_TRUE(WaitUntil([&] {
        ProcessMessagesQueue(qtMain);
        ProcessMessagesQueue(qtRealTime);
        A.Manager->ProcessSendQueueToSharedComputers();
        std::lock_guard<std::mutex> g(B.Guard);
        return !B.Received.empty();
    }));
    Bytes got;
    {
        std::lock_guard<std::mutex> g(B.Guard);
        got = B.Received.back();
    }
    TShareArrayHeader h;
    size_t n = 0;
    ASSERT_EQ(ReadShareArrayPacket(got.data(), got.size(), 1000, h, n), srOk);
    EXPECT_EQ(h.Command, "UBUS");
    // The bus was named in small letters; on the wire its name stands in capitals.
    EXPECT_EQ(h.Name, "STAGE LEVEL");
    TEVT values(nullptr, 0);
    // The values are read only after the packet has passed its checks, with the count the reader
    // gave.
    ShareArrayValues(got.data(), n, values);
    ASSERT_EQ(values.Flen, 1);
    EXPECT_FLOAT_EQ(values.Pvalue[0], 0.75f);
    EXPECT_EQ(B.Manager->Refusals().Total(), 0u);
}

TEST_F(NetworkShare, ComputersThatStopAnsweringLeaveAfterFifteenSeconds) {
    TPeer& A = AddPeer("alpha-2004", 2004);
    Feed(A, Text("UPING$127.0.0.1$beta-2005$2005$2"));
    Feed(A, Text("UPING$127.0.0.1$old-2006$2006$"));
    ASSERT_EQ(A.Manager->ConnectedComputers().size(), 2u);
    // An empty version field counts as 0, not as an error, and the computer is kept.
    EXPECT_EQ(A.Manager->ConnectedComputers()[1].ProtocoleVersion, 0);
    // Name and port are A's own, so the manager must not list itself as a partner.
    Feed(A, Text("UPING$127.0.0.1$alpha-2004$2004$2")); // its own answer
    EXPECT_EQ(A.Manager->ConnectedComputers().size(), 2u);
    // The purge takes the time as an argument, so no test has to sleep: 14 seconds ahead both
    // computers stay, 16 seconds ahead both go. A second on either side of the limit leaves room
    // for the time the test itself takes.
    A.Manager->PurgeConnectedComputers(GetElapsedMs() + 14000);
    EXPECT_EQ(A.Manager->ConnectedComputers().size(), 2u);
    A.Manager->PurgeConnectedComputers(GetElapsedMs() + 16000);
    EXPECT_TRUE(A.Manager->ConnectedComputers().empty());
}

} // namespace
} // namespace tarvo::testing
