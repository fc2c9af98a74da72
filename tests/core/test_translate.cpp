/*
 * Checks key lookup, text expansion and language file loading against small dictionaries and files
 * made by each test, then scans the program's sources to see that the shipped English file covers
 * them. The fixture turns a temporary folder into the application folder and routes error traces
 * into one list. Its tests either install a translator directly or write language files, choose an
 * index and call LoadLanguage. Translator, settings, trace hooks and expert policy are
 * process-wide, so the teardown must put them back before another test runs. The last two tests
 * need no fixture, as they read the source tree itself.
 */
#include <gtest/gtest.h>

#include "tests/core/setup_file.h"
#include "tests/core/temp_tree.h"

#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/ini/uFastIniFile.h"
#include "core/ini/uSaveLoad.h"
#include "core/ini/uSetupFiles.h"
#include "core/ini/uTranslate.h"
#include "core/log/uTrace.h"
#include "core/model/uGlobals.h"

namespace fs = std::filesystem;
using namespace tarvo;

namespace {

// At namespace scope so that the hook, a lambda without captures, can reach it.
std::vector<std::string> Errors;

class Translation : public ::testing::Test {
  protected:
    void SetUp() override {
        root = fs::path(tarvo::test::MakeTempFolder("tarvo-tr"));
        fs::create_directories(root / "Contents/Resources/Languages");
        savedPath = TarvoSettings.ApplicationPath;
        TarvoSettings.ApplicationPath = root.string();
        // The copy keeps the other hooks as they were; only the error hook is replaced.
        savedTrace = GetTraceHooks();
        TTraceHooks h = savedTrace;
        h.AddToErrors = [](const std::string& t) { Errors.push_back(t); };
        SetTraceHooks(h);
        Errors.clear();
        setup = std::make_unique<tarvo::test::TTestSetup>(root);
    }
    void TearDown() override {
        // The translator outlives a test unless dropped here, and the test without a translator
        // relies on finding none.
        SetGlobalTranslator(nullptr);
        // Released while its folder still exists; the folder is removed last.
        setup.reset();
        SetTraceHooks(savedTrace);
        TarvoSettings.ApplicationPath = savedPath;
        ExpertPolicy.GodMode = 0;
        fs::remove_all(root);
    }
    // The temporary stream closes at the end of the statement, so the file is complete on disk
    // before LoadLanguage reads it.
    void Lang(const std::string& name, const std::string& text) {
        std::ofstream(root / "Contents/Resources/Languages" / name) << text;
    }
    // Ownership passes to the global slot, so a second call replaces the dictionary instead of
    // adding to it.
    static void Use(std::initializer_list<std::pair<const char*, const char*>> entries) {
        auto t = std::make_unique<TuTranslator>();
        for (auto& [k, v] : entries)
            t->AddKey(k, v);
        SetGlobalTranslator(std::move(t));
    }
    // Only stores the choice; it takes effect at the next LoadLanguage.
    void MainLanguage(int32_t n) { setup->Set({{"main language", std::to_string(n)}}); }
    fs::path root;
    std::string savedPath;
    TTraceHooks savedTrace;
    // A pointer, because it can be built only once root is known and must go before root is
    // deleted.
    std::unique_ptr<tarvo::test::TTestSetup> setup;
};

TEST_F(Translation, WithoutATranslatorKeysStandForThemselves) {
    EXPECT_EQ(Translate("abc"), "abc");
    // Without a translator even the blanks stay; with one, as the next test shows, the key is
    // trimmed.
    EXPECT_EQ(Translate("  x "), "  x ");
    EXPECT_FALSE(TranslationKeyExists("abc"));
    EXPECT_EQ(TranslateText("#abc"), "#abc");
}

TEST_F(Translation, MissingKeysAndTheTemplateRule) {
    // Two ways to the template rule: template_caption has no entry and falls back to its own key,
    // template_caption2 has one whose text starts with the prefix. Both lose "template_" in the
    // answer.
    Use({{"x", "ex"}, {"template_Title", "template_Title"}, {"template_caption2", "template_Title"}});
    EXPECT_EQ(Translate("  x "), "ex");
    EXPECT_EQ(Translate(" missing "), "missing");
    EXPECT_EQ(Translate("template_caption"), "caption");
    EXPECT_EQ(Translate("template_caption2"), "Title");
    EXPECT_EQ(Translate(""), "");
    // The misses above left no trace because GodMode is 0; at -1 the same kind of miss is
    // reported.
    EXPECT_TRUE(Errors.empty());
    ExpertPolicy.GodMode = -1;
    EXPECT_EQ(Translate("nowhere"), "nowhere");
    ASSERT_EQ(Errors.size(), 1u);
    EXPECT_NE(Errors[0].find("missing Translator ID (): nowhere"), std::string::npos);
}

TEST_F(Translation, HashTextsExpandAndStopOnSelfReference) {
    // "#name" inside a text is looked up in turn, and "loop" names itself, which would never end
    // without a limit.
    Use({{"greeting", "Hello #name"}, {"name", "World"}, {"two", "a/nb"}, {"loop", "x #loop"}});
    EXPECT_EQ(TranslateText("#greeting"), "Hello World ");
    // Without the leading # the text is returned as it is, although a key of that name exists.
    EXPECT_EQ(TranslateText("greeting"), "greeting");
    EXPECT_EQ(TranslateText("#nokey"), "#nokey");
    // TranslateText turns "/n" into a line break; plain Translate, checked next, leaves it alone.
    EXPECT_EQ(TranslateText("#two"), "a\nb");
    EXPECT_EQ(Translate("two"), "a/nb");
    const std::string looped = TranslateText("#loop");
    // rfind from position 0 tests the start of the string: at least three expansions took place,
    // and returning at all shows that they stop.
    EXPECT_EQ(looped.rfind("x x x", 0), 0u); // ends after a bounded number of expansions
}

TEST_F(Translation, CacheAnswersEachCallerWithItsOwnKey) {
    Use({{"a", "A"}, {"b", "B"}});
    std::vector<std::thread> threads;
    // Mismatches are counted across threads and judged once, after the joins.
    std::atomic<int> wrong{0};
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 5000; ++i) {
                // Adding t puts neighbouring threads out of step: at i = 0 thread 0 asks for "a"
                // while thread 1 asks for "b", so an answer mixed up between callers would show.
                const bool a = (i + t) % 2 == 0;
                if (Translate(a ? "a" : "b") != (a ? "A" : "B")) ++wrong;
                if (std::string(TranslateForModule(a ? "a" : "b")) != (a ? "A" : "B")) ++wrong;
            }
        });
    for (auto& th : threads)
        th.join();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_STREQ(TranslateForModule(nullptr), "");
}

TEST_F(Translation, LanguageFilesFallBackToEnglishAndDuplicatesKeepTheFirst) {
    // Begins with a UTF-8 byte order mark, which must not spoil the first section. "same" stands
    // in two sections: sections do not separate keys, so the second is a duplicate.
    Lang("language.en.txt",
         "\xEF\xBB\xBF[GENERAL]\nhello=Hello\nsame=first\n[OTHER]\nsame=second\nno equals line\n");
    Lang("additional-language.en.txt", "[X]\nhello=Replaced\nextra=More\n");
    Lang("language.fr.txt", "[GENERAL]\nhello=Bonjour\n");
    MainLanguage(1);
    LoadLanguage();
    EXPECT_EQ(TarvoSettings.LanguagePrefix, "fr");
    EXPECT_EQ(Translate("hello"), "Bonjour");
    EXPECT_EQ(Translate("extra"), "More"); // additional French missing: English additional file

    MainLanguage(0);
    LoadLanguage();
    EXPECT_EQ(Translate("hello"), "Hello"); // the additional file cannot replace an entry
    EXPECT_EQ(Translate("same"), "first");
    EXPECT_FALSE(Errors.empty()); // the duplicate was traced
    EXPECT_EQ(Translate("no equals line"), "no equals line");

    // An index out of range is set back to 0, English, and not merely ignored.
    for (int32_t n : {-1, 6, 99}) {
        MainLanguage(n);
        LoadLanguage();
        EXPECT_EQ(TarvoSettings.LanguageIndex, 0);
        EXPECT_EQ(Translate("hello"), "Hello");
    }
    // Here the main file itself falls back; with French only the additional file did.
    MainLanguage(3); // German missing entirely
    LoadLanguage();
    EXPECT_EQ(Translate("hello"), "Hello");
}

TEST_F(Translation, GlobalCaptionsAndDictionaryCheck) {
    Use({{"no name", "(unnamed)"}, {"used_key", "u"}, {"unused_key", "v"}, {"template_x", "t"}});
    TranslateGlobalCaptions();
    EXPECT_EQ(CaptionNoName(), "(unnamed)");
    // "empty" is not in the dictionary, so its caption is the key itself.
    EXPECT_EQ(CaptionEmpty(), "empty");
    fs::create_directories(root / "src");
    // Of four keys one is reported. used_key is quoted in a .cpp and "no name" in a .h, where a
    // comment is enough; template_x is passed over though no source names it; the mention in a
    // .txt does not count for unused_key.
    std::ofstream(root / "src/a.cpp") << "auto s = Translate(\"used_key\");\n";
    std::ofstream(root / "src/b.h") << "// \"no name\"\n";
    std::ofstream(root / "src/c.txt") << "\"unused_key\"\n";
    Errors.clear();
    VerifyTranslatorDictionary();
    ASSERT_EQ(Errors.size(), 1u);
    EXPECT_NE(Errors[0].find("translator not used : unused_key"), std::string::npos);
}

// Every key the program's sources name, as a literal or as the prefix of a key
// built at run time, has an English text: a missing one shows the raw key on screen.
std::set<std::string> KeysNamedInSources(const fs::path& Root) {
    // Static, so the pattern is compiled once. The delimiter "re" is needed because the pattern
    // itself contains a bracket followed by a quote, which would end a plain raw string.
    static const std::regex literal(
        R"re("((?:caption|cmd|hint|trace|error|warning|draghint|tab|dlg|comment|msg)_[A-Za-z0-9_ /.%-]*)")re");
    std::set<std::string> keys;
    for (const char* area : {"app", "audio", "controls", "core", "engine", "modules", "platform", "primitives",
                             "vector", "videoout"}) {
        // The directory iterator throws on a folder that does not exist.
        if (!fs::exists(Root / area)) continue;
        for (const auto& e : fs::recursive_directory_iterator(Root / area)) {
            const std::string ext = e.path().extension().string();
            if (!e.is_regular_file() || (ext != ".cpp" && ext != ".h")) continue;
            std::ifstream in(e.path());
            for (std::string line; std::getline(in, line);) {
                // A key quoted in a comment is an example, not a text shown.
                const size_t c = line.find("//");
                // A line with no quote gives npos, which is also greater than c, so it is skipped
                // too. A line whose first quote stands before the // is scanned whole.
                if (c != std::string::npos && line.find('"') > c) continue;
                for (std::sregex_iterator m(line.begin(), line.end(), literal), end; m != end; ++m) {
                    // Group 1 leaves out the quotes and holds at least a prefix and its
                    // underscore, so back() is valid.
                    std::string key = (*m)[1];
                    // A bare prefix ("cmd_" + name) is resolved where its names come from.
                    if (key.back() == '_') continue;
                    keys.insert(key);
                }
            }
        }
    }
    return keys;
}

TEST(ShippedLanguage, EnglishFileHoldsEveryKeyTheSourcesName) {
    auto t = std::make_unique<TuTranslator>();
    const fs::path root = TARVO_TEST_SOURCE_DIR;
    const fs::path file = root / "resources/Languages/language.en.txt";
    ASSERT_TRUE(fs::exists(file));
    t->LoadFile(file.string());
    const std::set<std::string> keys = KeysNamedInSources(root);
    // A scan that found nothing would pass without checking anything.
    ASSERT_GT(keys.size(), 400u) << "the scan found too few keys: the source folders moved?";
    std::vector<std::string> missing;
    for (const std::string& k : keys)
        if (!t->TranslationExists(k)) missing.push_back(k);
    // The shared captions and the keys built from a prefix at run time.
    for (const char* k : {"no name", "empty", "caption_number_of_channels", "tab_properties", "tab_design",
                          "tab_mouse", "tab_remote", "tab_size", "cmd_speakers", "cmd_zones"})
        if (!t->TranslationExists(k)) missing.push_back(k);
    std::string list;
    // Missing keys are gathered first so that one run names them all.
    for (const std::string& k : missing) list += "\n  " + k;
    EXPECT_TRUE(missing.empty()) << missing.size() << " keys without an English text:" << list;
}

// An empty panel writes its comment a line per comma: the English comments
// are sentences without one.
TEST(ShippedLanguage, PanelCommentsHoldNoCommaThatWouldBreakTheirLine) {
    std::ifstream in(fs::path(TARVO_TEST_SOURCE_DIR) / "resources/Languages/language.en.txt");
    ASSERT_TRUE(in);
    int comments = 0;
    for (std::string line; std::getline(in, line);)
        if (line.rfind("comment_", 0) == 0) {
            ++comments;
            EXPECT_EQ(line.find(','), std::string::npos) << line;
        }
    // Guards against a renamed prefix, with which no line would be checked.
    EXPECT_GT(comments, 5);
}

} // namespace
