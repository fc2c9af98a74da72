// The internal command language: the text form of a line, variables, the
// dispatch of command words and the guarded ring of posted lines.
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <mutex>
#include <thread>

#include "fuzz/internal_message_fuzz_body.h"
#include "tests/engine/commands_test_support.h"

namespace tarvo {
namespace {

using testing::CommandTest;

TEST(InternalMessageText, SplitsWordsQuotesAndNumbers) {
    struct Case {
        const char* Line;
        std::vector<std::string> Want; // command word, then arguments
    } cases[] = {
        {"set_var a 5", {"SET_VAR", "A", "5"}},
        {"SET_VAR X \"Two Words\" tail", {"SET_VAR", "X", "Two Words", "TAIL"}},
        {"SET_VAR X Two Words", {"SET_VAR", "X", "TWO", "WORDS"}},
        {"SET_VAR X 'it is' y", {"SET_VAR", "X", "it is", "Y"}},
        // An unclosed quote takes the rest of the line, upper-cased.
        {"SET_VAR X \"open quote and more", {"SET_VAR", "X", "OPEN QUOTE AND MORE", ""}},
        {"CMD 1 . 5 z", {"CMD", "1.5", "Z"}},
        {"CMD 1 . x", {"CMD", "1", ".", "X"}},
        {"  CMD   a", {"CMD", "A"}},
        {"C 1 2 3 4 5 6 7 8 9", {"C", "1", "2", "3", "4", "5", "6", "7"}},
        {"", {""}},
    };
    for (const Case& c : cases) {
        TParsedMsg m;
        SplitInternalMessage(c.Line, m);
        std::vector<std::string> got{m.msg};
        for (int i = 1; i <= InternalMessageArgCount; ++i)
            got.push_back(m.arg(i));
        std::vector<std::string> want = c.Want;
        want.resize(got.size());
        EXPECT_EQ(got, want) << c.Line;
    }
}

// The kept inputs of the command-line fuzz target, replayed.
TEST(InternalMessageText, EveryKeptFuzzInputSplitsConsistently) {
    const std::filesystem::path dir =
        std::filesystem::path(TARVO_TEST_SOURCE_DIR) / "fuzz/corpus/fuzz_internal_message";
    int inputs = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        const std::string bytes = test::ReadBytes(entry.path());
        FuzzInternalMessageOnce(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
        ++inputs;
    }
    EXPECT_GT(inputs, 0);
}

TEST_F(CommandTest, VariablesTakeTheTypeOfTheirLastValue) {
    Run({"set_var lang_a 5", "SET_VAR LANG_F 2,5", "SET_VAR LANG_S \"Mixed Case\" LANG_A",
         "SET_VAR LANG_T prefix LANG_S"});
    EXPECT_EQ(GetIntegerVar("LANG_A"), 5);
    EXPECT_DOUBLE_EQ(GetFloatVar("LANG_F"), 2.5);
    // The suffix is text(suffix): an integer variable is not text, so its name stays.
    EXPECT_EQ(Text("LANG_S"), "Mixed CaseLANG_A");
    EXPECT_EQ(Text("LANG_T"), "PREFIXMixed CaseLANG_A");
    // A float is not an integer: -1 and the trace.
    EXPECT_EQ(GetIntegerVar("LANG_F"), -1);
    EXPECT_TRUE(Answered("Var not found  LANG_F"));
    EXPECT_DOUBLE_EQ(GetFloatVar("LANG_A"), 5);
    EXPECT_EQ(Text("LANG_A"), "LANG_A");
    EXPECT_EQ(ExpandVariableToken("%LANG_S"), "Mixed CaseLANG_A");
    EXPECT_EQ(ExpandVariableToken("%LANG_A"), "LANG_A");
    EXPECT_EQ(ExpandVariableToken("x%LANG_S"), "x%LANG_S");
    // Storing another type keeps one variable of that name.
    const int32_t count = InternalVarCount();
    SetStringVar("LANG_A", "now text");
    EXPECT_EQ(InternalVarCount(), count);
    EXPECT_EQ(GetIntegerVar("LANG_A"), -1);
    EXPECT_EQ(Text("LANG_A"), "now text");
}

TEST_F(CommandTest, UnknownWordsAreErrorsAndCommentsAreSilent) {
    Run({"NO_SUCH_COMMAND 1 2", "// a comment", "//comment", "   "});
    EXPECT_EQ(Errors, (std::vector<std::string>{"Invalid Internal Message : NO_SUCH_COMMAND",
                                                "Invalid Internal Message : "}));
    EXPECT_TRUE(Answers.empty());
    // Empty text does nothing at all.
    Run({""});
    EXPECT_TRUE(Errors.empty());
}

// The ring: slots handed out under one lock, each run once.
class RingTest : public CommandTest {
  protected:
    void SetUp() override {
        CommandTest::SetUp();
        InternalCommandHost().PostToMain = [this](int32_t s) {
            std::lock_guard g(Lock);
            Posted.push_back(s);
        };
    }
    void TearDown() override {
        DrainAll();
        CommandTest::TearDown();
    }
    // Runs what has been posted so far, as the main form's CallBack does.
    size_t Drain() {
        std::vector<int32_t> slots;
        {
            std::lock_guard g(Lock);
            slots.swap(Posted);
        }
        for (int32_t s : slots)
            RunPostedInternalMessage(s);
        return slots.size();
    }
    void DrainAll() {
        while (Drain() > 0) {
        }
    }
    std::mutex Lock;
    std::vector<int32_t> Posted;
};

TEST_F(RingTest, EightThreadsPostingLoseAndDoubleNothing) {
    constexpr int Threads = 8, PerThread = 500; // more than the ring holds at once
    std::map<std::string, int> ran;
    InternalCommandHost().OnAnswer = [&](const std::string& l, bool) {
        if (l.rfind("SET_VAR integer  RING_", 0) == 0) ++ran[l];
    };
    std::atomic<int> done{0};
    std::vector<std::thread> posters;
    for (int t = 0; t < Threads; ++t)
        posters.emplace_back([t, &done] {
            for (int i = 0; i < PerThread; ++i) {
                const std::string line = "SET_VAR RING_" + std::to_string(t) + "_" + std::to_string(i) + " 1";
                // A full ring refuses: the poster tries again later.
                while (!PostInternalMessage(nullptr, line, 7))
                    std::this_thread::yield();
            }
            ++done;
        });
    while (done < Threads)
        Drain();
    for (std::thread& p : posters)
        p.join();
    DrainAll();
    EXPECT_EQ(int(ran.size()), Threads * PerThread);
    for (const auto& [line, n] : ran)
        ASSERT_EQ(n, 1) << line;
    EXPECT_EQ(PendingInternalMessages(), 0);
}

TEST_F(RingTest, AFullRingRefusesAndCountsAndASlotRunsOnce) {
    const uint64_t refusedBefore = RefusedInternalMessages();
    for (int i = 0; i < InternalMessageRingSize; ++i)
        ASSERT_TRUE(
            PostInternalMessage(nullptr, "SET_VAR FULL_" + std::to_string(i) + " " + std::to_string(i), 7));
    EXPECT_FALSE(PostInternalMessage(nullptr, "SET_VAR FULL_0 999", 7));
    EXPECT_EQ(RefusedInternalMessages(), refusedBefore + 1);
    // The slot of the first line still holds it, and a second delivery of a slot does nothing.
    std::vector<int32_t> slots;
    {
        std::lock_guard g(Lock);
        slots = Posted;
    }
    ASSERT_EQ(slots.size(), size_t(InternalMessageRingSize));
    RunPostedInternalMessage(slots[0]);
    EXPECT_EQ(GetIntegerVar("FULL_0"), 0);
    SetIntegerVar("FULL_0", 55);
    RunPostedInternalMessage(slots[0]);
    EXPECT_EQ(GetIntegerVar("FULL_0"), 55);
    // Room again: the next post takes the freed slot.
    EXPECT_TRUE(PostInternalMessage(nullptr, "SET_VAR FULL_NEXT 3", 7));
    DrainAll();
    EXPECT_EQ(GetIntegerVar("FULL_NEXT"), 3);
    EXPECT_EQ(GetIntegerVar("FULL_999"), 999);
    // Nonsense slots are ignored.
    RunPostedInternalMessage(-1);
    RunPostedInternalMessage(InternalMessageRingSize);
}

TEST_F(CommandTest, PostingWithoutAMainFormIsRefused) {
    EXPECT_FALSE(PostInternalMessage(nullptr, "SET_VAR NOWHERE 1", 7));
    EXPECT_EQ(Answers.back(), "Can't post internal message : not available  SET_VAR NOWHERE 1");
}

} // namespace
} // namespace tarvo
