// A library's chunk saved with its checksum, read back, checked and handed over.
#include <string>
#include <thread>

#include "UserModuleTestSupport.h"
#include "core/ini/uMemIniFile.h"
#include "core/services/uIDList.h"
#include "core/services/uMessages.h"
#include "engine/usermodules/uUserLibrary.h"

namespace tarvo {
namespace {

using namespace tarvo::testing;

class UserLibraryChunk : public UserModuleTest {
  protected:
    void SetUp() override {
        UserModuleTest::SetUp();
        ASSERT_TRUE(lib.Open(TestUserModule("tum_plain")));
    }
    // Members are destroyed in reverse order, so the probe, declared first, outlives the library
    // it watches.
    TumProbe probe{"tum_plain"};
    TuUserLibrary lib;
    TuMemIniFile ini{""};
};

TEST(UserLibraryChunkCRC, IsTheReflectedCRC32FromZeroWithoutFinalInversion) {
    EXPECT_EQ(TuUserLibrary::GetChunkCRC("abc"), 0xCA6598D0u);
    // With a start value of zero and no inversion at the end, empty input gives 0. A standard
    // CRC-32 routine starts from all ones, so it cannot replace this one without making saved
    // checksums fail.
    EXPECT_EQ(TuUserLibrary::GetChunkCRC(""), 0u);
    EXPECT_EQ(TuUserLibrary::GetChunkCRC("abcde"), 1134899064u);
}

TEST_F(UserLibraryChunk, SavesAsHexadecimalWithItsChecksumAndHandsItBack) {
    lib.SaveChunk(ini, "M1", false);
    // Two hexadecimal digits for each byte of the library's own chunk "abcde", 'a' being 61. The
    // checksum beside it is written in decimal.
    EXPECT_EQ(ini.ReadString("M1", "CHUNK", ""), "6162636465");
    EXPECT_EQ(ini.ReadString("M1", "CHUNKCRC", ""), "1134899064");

    ini.WriteBinaryStream("M1", "CHUNK", "xyz12");
    // The checksum must be renewed with the chunk; the one saved above belongs to "abcde" and
    // would make the read refuse "xyz12".
    ini.WriteString("M1", "CHUNKCRC", std::to_string(TuUserLibrary::GetChunkCRC("xyz12")));
    lib.ReadChunk(ini, "M1"); // on the main thread: handed over at once
    EXPECT_EQ(probe(PROBE_CHUNK_SIZE), 5);
    EXPECT_EQ(probe.Chunk(), "xyz12");
    EXPECT_EQ(probe(PROBE_AFTER_LOADING), 1);
    EXPECT_EQ(lib.ChunkStream, nullptr) << "the stream goes with the hand-over";
}

TEST_F(UserLibraryChunk, ABadChecksumIsTracedAndNothingIsHandedOver) {
    ini.WriteBinaryStream("M1", "CHUNK", "xyz12");
    ini.WriteString("M1", "CHUNKCRC", "12345");
    lib.ReadChunk(ini, "M1");
    EXPECT_TRUE(TracedContaining("bad CRC in the saved state of tum_plain"));
    EXPECT_EQ(probe(PROBE_CHUNK_SIZE), 0);
    EXPECT_EQ(probe(PROBE_AFTER_LOADING), 0) << "AfterLoading comes only with a hand-over";
    // The library keeps the state it had before, since a refused chunk must not change it even in
    // part.
    EXPECT_EQ(probe.Chunk(), "abcde");
}

TEST_F(UserLibraryChunk, NoSavedChunkYetIsSaidPlainlyAndNotAsABadChecksum) {
    lib.ReadChunk(ini, "M1");
    EXPECT_TRUE(TracedContaining("no saved state yet for tum_plain"));
    EXPECT_FALSE(TracedContaining("bad CRC"));
    EXPECT_EQ(probe(PROBE_AFTER_LOADING), 0);
}

TEST_F(UserLibraryChunk, AMissingChecksumIsAcceptedAndTheCaptionSectionIsTriedSecond) {
    // The module is captioned "tum plain": its second section is "M2" + "TUM PLAIN".
    ini.WriteBinaryStream("M2TUM PLAIN", "CHUNK", "hello");
    lib.ReadChunk(ini, "M2");
    EXPECT_EQ(probe.Chunk(), "hello");
    EXPECT_EQ(probe(PROBE_AFTER_LOADING), 1);
}

TEST_F(UserLibraryChunk, APresetChunkTravelsThroughTheQueueOrAtOnceWithoutOne) {
    // Other tests of the same run may have left the queues made: this test
    // sets up each case itself and leaves the queues as it found them.
    const bool hadQueues = MessagesHandler(qtAsync) != nullptr;
    // The first half needs a run without queues, where the hand-over has to happen inside
    // ReadPresetChunk itself.
    if (hadQueues) FreeMessagesHandlers();
    lib.SaveChunk(ini, "P", true);
    ini.WriteBinaryStream("P", "CHUNK", "abc");
    // The checksum of "abc" from the test above, written as decimal text because that is how it is
    // read back.
    ini.WriteString("P", "CHUNKCRC", std::to_string(0xCA6598D0u));
    lib.ReadPresetChunk(ini, "P"); // without queues: handed over at once
    EXPECT_EQ(probe.Chunk(), "abc");

    TuIDList registry;
    TuIDList* savedRegistry = GetGlobalIDList();
    SetGlobalIDList(&registry);
    CreateMessagesHandlers();
    {
        // A second instance, made once the queues exist. Opening it puts the library's chunk back
        // to "abcde", so the earlier "abc" is not what the next check sees.
        TuUserLibrary queued;
        ASSERT_TRUE(queued.Open(TestUserModule("tum_plain")));
        ini.WriteBinaryStream("P", "CHUNK", "abcd");
        ini.WriteString("P", "CHUNKCRC", std::to_string(TuUserLibrary::GetChunkCRC("abcd")));
        queued.ReadPresetChunk(ini, "P");
        EXPECT_EQ(probe.Chunk(), "abcde") << "the chunk waits in the asynchronous queue";
        ProcessMessagesQueue(qtAsync);
        EXPECT_EQ(probe.Chunk(), "abcd");
    }
    if (!hadQueues) FreeMessagesHandlers();
    SetGlobalIDList(savedRegistry);
}

TEST_F(UserModuleTest, APlugInTheWrapperCouldNotLoadNeitherSavesNorReceivesChunks) {
    TumProbe probe("tum_invalid");
    const std::string saved = TarvoSettings.PluginWrapperFileName;
    // Names the test library as the wrapper, so opening it together with a plug-in path takes the
    // wrapper's route. The setting is global and is restored after the library is gone.
    TarvoSettings.PluginWrapperFileName = TestUserModule("tum_invalid");
    {
        TuUserLibrary lib;
        ASSERT_TRUE(lib.Open(TestUserModule("tum_invalid"), "/plugins/Synth.vst3"));
        lib.CreateParameters(0);
        lib.InitModule();
        EXPECT_TRUE(lib.IsInvalidPlugin());
        EXPECT_TRUE(TracedContaining("plug-in not found or invalid/nplug-in : /plugins/Synth.vst3"));
        TuMemIniFile ini("");
        lib.SaveChunk(ini, "M1", false);
        EXPECT_FALSE(ini.ValueExists("M1", "CHUNK"));
        // This chunk has no checksum, which would normally be accepted, so only the invalid
        // plug-in can be the reason that nothing arrives.
        ini.WriteBinaryStream("M1", "CHUNK", "xyz");
        lib.ReadChunk(ini, "M1");
        EXPECT_EQ(probe(PROBE_CHUNK_SIZE), 0);
        // With plug-ins switched off by the kiosk, the wrapper's report is not taken as one.
        KioskPolicy.ModeNoPlugin = -1;
        EXPECT_FALSE(lib.IsInvalidPlugin());
        // The policy is global too, so it goes back to 0 before the library is destroyed and other
        // tests run.
        KioskPolicy.ModeNoPlugin = 0;
    }
    TarvoSettings.PluginWrapperFileName = saved;
}

// Opens nothing in its set-up, unlike the fixture above, so that the test can install the registry
// and the queues before it makes its library.
class UserLibraryChunkQueue : public UserModuleTest {};

TEST_F(UserLibraryChunkQueue, ALoadOffTheMainThreadIsHandedOverLaterThroughTheAsyncQueue) {
    TuIDList registry;
    TuIDList* savedRegistry = GetGlobalIDList();
    SetGlobalIDList(&registry);
    CreateMessagesHandlers();
    {
        TumProbe probe("tum_plain");
        TuUserLibrary lib;
        ASSERT_TRUE(lib.Open(TestUserModule("tum_plain")));
        TuMemIniFile ini("");
        ini.WriteBinaryStream("M1", "CHUNK", "qrs");
        std::thread loader([&] { lib.ReadChunk(ini, "M1"); });
        // Joined before any check, so the library and the ini file are never used by two threads
        // at once, and the chunk is known to be queued by then.
        loader.join();
        EXPECT_EQ(probe.Chunk(), "abcde") << "nothing reaches the library on the loader thread";
        EXPECT_TRUE(TracedContaining("qtAsync uPostMessage LOAD_CHUNK tum_plain "));
        ProcessMessagesQueue(qtAsync);
        EXPECT_EQ(probe.Chunk(), "qrs");
        EXPECT_EQ(probe(PROBE_AFTER_LOADING), 1);
    }
    // The library was destroyed at the end of the block above, so the queues are freed only when
    // no instance is left that could use them.
    FreeMessagesHandlers();
    SetGlobalIDList(savedRegistry);
}

} // namespace
} // namespace tarvo
