/*
 * Pins down the scrambler at three levels: a buffer changed in place, a text form and whole files.
 * The buffer tests fix exact bytes, and the text tests add base64 without padding on top of them.
 * The file tests work in their own temporary folders, which they remove at the end. The key
 * setting is shared by the process, so the test that changes it puts the default back.
 */
#include <gtest/gtest.h>

#include "tests/core/temp_tree.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/files/uScrambler.h"

namespace fs = std::filesystem;
using namespace tarvo;

namespace {

TEST(Scrambler, KnownKeyAndTextGiveKnownBytes) {
    // Key stream for "abc": K[1], K[(2+98)%3], K[(3+98)%3], K[(4+99)%3] = b, b, c, b.
    std::string data = "AAAA";
    ASSERT_TRUE(EncryptBuffer(data.data(), 4, "abc"));
    EXPECT_EQ(data, "##\"#");
    // The bytes 23 23 22 23 make IyMiIw== in base64; the two padding signs are dropped when
    // encoding and optional when decoding.
    EXPECT_EQ(EncryptString("AAAA", "abc"), "IyMiIw");
    EXPECT_EQ(DecryptString("IyMiIw", "abc"), "AAAA");
    EXPECT_EQ(DecryptString("IyMiIw==", "abc"), "AAAA");
}

TEST(Scrambler, OneByteKeyXorsEveryByte) {
    std::string data = "\x01\x02\x03\xFF";
    ASSERT_TRUE(EncryptBuffer(data.data(), 4, "Z"));
    // 'Z' is 0x5A, so 01 becomes 5B and FF becomes A5.
    EXPECT_EQ(data, std::string("\x5B\x58\x59\xA5", 4));
}

TEST(Scrambler, TextFormHasNoPaddingAndRoundTripsUtf8) {
    // Lengths 0 to 4 cover each remainder by three, where padding would differ; the 1000
    // characters would show a wrapped line.
    for (const std::string& text :
         std::vector<std::string>{"", "a", "ab", "abc", "abcd", "Grüße, ß → ✓", std::string(1000, 'x')}) {
        const std::string enc = EncryptString(text, DefaultScramblerKey);
        EXPECT_EQ(enc.find('='), std::string::npos) << text;
        EXPECT_EQ(enc.find('\n'), std::string::npos) << text;
        EXPECT_EQ(DecryptString(enc, DefaultScramblerKey), text) << text;
    }
    EXPECT_EQ(EncryptString("", "k"), "");
}

TEST(Scrambler, EmptyKeyFailsCleanlyAndWritesNothing) {
    std::string data = "abc";
    EXPECT_FALSE(EncryptBuffer(data.data(), 3, ""));
    EXPECT_EQ(data, "abc");
    EXPECT_EQ(EncryptString("plain", ""), "plain");
    EXPECT_EQ(DecryptString("plain", ""), "plain");

    const fs::path dir = fs::path(tarvo::test::MakeTempFolder("tarvo-scr"));
    fs::create_directories(dir);
    std::ofstream(dir / "src") << "hello";
    EXPECT_FALSE(EncryptFile((dir / "src").string(), (dir / "dst").string(), ""));
    // A refused key must not leave even an empty target behind.
    EXPECT_FALSE(fs::exists(dir / "dst"));
    EXPECT_FALSE(EncryptFile((dir / "missing").string(), (dir / "dst").string(), "k"));
    EXPECT_FALSE(fs::exists(dir / "dst"));
    fs::remove_all(dir);
}

TEST(Scrambler, FilesRoundTripIncludingInPlace) {
    const fs::path dir = fs::path(tarvo::test::MakeTempFolder("tarvo-scr2"));
    fs::create_directories(dir);
    std::string original;
    // 7 is odd, so the bytes run through all 256 values before repeating.
    for (int i = 0; i < 70000; ++i)
        original += static_cast<char>(i * 7);
    std::ofstream(dir / "a", std::ios::binary) << original;
    const std::string a = (dir / "a").string(), b = (dir / "b").string();
    ASSERT_TRUE(EncryptFile(a, b, "Key15Characters"));
    EXPECT_NE(tarvo::test::ReadBytes(b), original);
    ASSERT_TRUE(DecryptFile(b, b, "Key15Characters"));
    EXPECT_EQ(tarvo::test::ReadBytes(b), original);
    ASSERT_TRUE(EncryptFile(a, a, "k"));
    // XOR with the same key twice gives the original back.
    ASSERT_TRUE(EncryptFile(a, a, "k"));
    EXPECT_EQ(tarvo::test::ReadBytes(a), original);
    fs::remove_all(dir);
}

TEST(Scrambler, KeyIsASettingWithTheBuiltInDefault) {
    EXPECT_EQ(ScramblerKey(), DefaultScramblerKey);
    EXPECT_EQ(std::string(DefaultScramblerKey).size(), 15u);
    SetScramblerKey("other");
    EXPECT_EQ(ScramblerKey(), "other");
    SetScramblerKey(DefaultScramblerKey);
}

} // namespace
