#include <gtest/gtest.h>

#include <sys/stat.h>

#include "tests/core/temp_tree.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/base/uStringsUtils.h"
#include "core/ini/uFastIniFile.h"
#include "tests/core/TraceCapture.h"

namespace fs = std::filesystem;
using namespace tarvo;

namespace {

const std::string Bom = "\xEF\xBB\xBF";

struct Parsed {
    std::string buffer;
    std::unique_ptr<TFastIniStream> ini;
};

Parsed Parse(const std::string& bytes) {
    Parsed p{bytes, nullptr};
    p.ini = std::make_unique<TFastIniStream>(&p.buffer);
    p.ini->LoadValues();
    return p;
}

// The text the engine writes back, without the mark.
std::string Saved(TFastIniFile& ini) {
    std::string bytes = ini.Items().SaveToBytes(ieNone);
    EXPECT_EQ(bytes.substr(0, 3), Bom);
    return bytes.substr(3);
}

struct Lookup {
    std::string section, ident, value; // value "<none>" means not found
};

struct RoundTripCase {
    std::string name;
    std::string input;
    std::vector<Lookup> lookups;
    std::string saved;
};

class IniRoundTrip : public ::testing::TestWithParam<RoundTripCase> {};

TEST_P(IniRoundTrip, ReadsAndWritesBackExactly) {
    const RoundTripCase& c = GetParam();
    auto p = Parse(c.input);
    for (const Lookup& l : c.lookups)
        EXPECT_EQ(p.ini->ReadString(l.section, l.ident, "<none>"), l.value) << l.section << "/" << l.ident;
    EXPECT_EQ(Saved(*p.ini), c.saved);
}

INSTANTIATE_TEST_SUITE_P(
    Table, IniRoundTrip,
    ::testing::Values(
        RoundTripCase{"Bom", Bom + "[a]\nk=1\n", {{"a", "k", "1"}}, "[a]\nk=1\n"},
        RoundTripCase{"NoBomCrLfNoFinalBreak",
                      "[s]\r\nx=1\r\ny=2",
                      {{"s", "x", "1"}, {"s", "y", "2"}},
                      "[s]\nx=1\ny=2\n"},
        RoundTripCase{"LfEmptyLineIsConsumed", "[a]\nk=1\n\n[b]\n", {{"a", "k", "1"}}, "[a]\nk=1\n[b]\n"},
        RoundTripCase{"CrLfEmptyLineIsKept", "[a]\r\nk=1\r\n\r\n[b]\r\n", {}, "[a]\nk=1\n\n[b]\n"},
        RoundTripCase{"LoneCrAndLfCrCountAsOneEnd",
                      "[a]\rk=1\n\rj=2\r\n",
                      {{"a", "k", "1"}, {"a", "j", "2"}},
                      "[a]\nk=1\nj=2\n"},
        RoundTripCase{"ThreeLfGiveOneBlank", "[a]\nk=1\n\n\nj=2\n", {{"a", "j", "2"}}, "[a]\nk=1\n\nj=2\n"},
        RoundTripCase{"BlanksAroundEquals",
                      "[s]\nk = v\nw=v   \n",
                      {{"s", "k", " v"}, {"s", "w", "v"}},
                      "[s]\nk= v\nw=v\n"},
        RoundTripCase{"FurtherEqualsBelongToValue", "[s]\nk=a=b\n", {{"s", "k", "a=b"}}, "[s]\nk=a=b\n"},
        RoundTripCase{
            "HashIsAnIdentSemicolonAComment", "[s]\n#x=1\n  ;c\n", {{"s", "#x", "1"}}, "[s]\n#x=1\n;c\n"},
        RoundTripCase{"SectionNameTrimmed", "[ S ]\nk=1\n", {{"s", "k", "1"}}, "[S]\nk=1\n"},
        RoundTripCase{"UnclosedHeaderIsAnUnreachableLine",
                      "[s]\n[S\nk=1\n",
                      {{"s", "[S", "<none>"}, {"s", "k", "1"}},
                      "[s]\n[S\nk=1\n"},
        RoundTripCase{"EmptyIdent", "[s]\n=v\n", {{"s", "", "v"}}, "[s]\n=v\n"},
        RoundTripCase{"LinesBeforeFirstHeaderAreKeptButUnreachable",
                      "top=1\n[s]\nk=2\n",
                      {{"", "top", "<none>"}, {"s", "k", "2"}},
                      "top=1\n[s]\nk=2\n"},
        RoundTripCase{
            "DuplicateSectionsLastWins", "[S]\nk=1\n[S]\nk=2\n", {{"S", "k", "2"}}, "[S]\nk=1\n[S]\nk=2\n"},
        RoundTripCase{"DuplicateIdentsFirstWins", "[S]\nk=1\nk=2\n", {{"S", "k", "1"}}, "[S]\nk=1\nk=2\n"},
        RoundTripCase{"CaseFoldsAsciiOnly",
                      "[Audio]\nGain=3\n[É]\nx=1\n",
                      {{"AUDIO", "gAIN", "3"}, {"é", "x", "<none>"}, {"É", "x", "1"}},
                      "[Audio]\nGain=3\n[É]\nx=1\n"},
        RoundTripCase{
            "NulEndsTheText", std::string("[s]\nk=1\n\0j=2\n", 13), {{"s", "j", "<none>"}}, "[s]\nk=1\n"},
        RoundTripCase{"Utf16LittleEndianWithMark",
                      std::string("\xFF\xFE[\0s\0]\0\n\0k\0=\0\xE9\0", 16),
                      {{"s", "k", "é"}},
                      "[s]\nk=é\n"},
        RoundTripCase{"InvalidUtf8ByteIsReplaced",
                      "[s]\nk=a\xFFz\nj=2\n",
                      {{"s", "k", "a\xEF\xBF\xBDz"}, {"s", "j", "2"}},
                      "[s]\nk=a\xEF\xBF\xBDz\nj=2\n"}),
    [](const auto& info) { return info.param.name; });

TEST(Ini, DuplicateIdentInHashAllModeFindsTheLast) {
    auto p = Parse("[S]\nk=1\nk=2\n");
    p.ini->SetHashAll(true);
    EXPECT_EQ(p.ini->ReadString("S", "k", ""), "2");
    std::vector<std::string> sections;
    auto q = Parse("[S]\n[S]\n");
    q.ini->ReadSections(sections);
    EXPECT_EQ(sections, (std::vector<std::string>{"S", "S"}));
}

// Idents read in file order, out of order, after edits and with a name twice
// in a section: always the first line of that name.
TEST(Ini, IdentsReadInAnyOrderFindTheFirstLineOfTheirName) {
    auto p = Parse("[S]\na=1\nb=2\nc=3\nb=4\n[T]\na=5\nb=6\nc=7\n");
    const auto read = [&](const std::string& s, const std::string& names) {
        std::string got;
        for (char n : names)
            got += p.ini->ReadString(s, std::string(1, n), "-");
        return got;
    };
    EXPECT_EQ(read("S", "abcb"), "1232");
    EXPECT_EQ(read("T", "abc"), "567");
    EXPECT_EQ(read("T", "cab"), "756");
    EXPECT_EQ(read("T", "ab"), "56");
    // A line of a name already there put above the last one read.
    TIniItems& items = p.ini->Items();
    items.Insert(items.IndexOfSection("T", false), "c=8");
    EXPECT_EQ(read("T", "abc"), "568");
    p.ini->WriteString("T", "d", "9");
    p.ini->DeleteKey("T", "a");
    EXPECT_EQ(read("T", "abcd"), "-689");
    EXPECT_EQ(read("S", "abcb"), "1232");
}

TEST(Ini, WritesKeepCommentsInPlace) {
    auto p = Parse("; head\n[a]\n; c1\nk=1\n; tail\n[b]\nz=2\n");
    p.ini->WriteString("a", "new", "5");
    p.ini->WriteString("a", "k", "9");
    p.ini->WriteString("c", "x", "y");
    p.ini->WriteString("b", "z", "3");
    EXPECT_EQ(Saved(*p.ini), "; head\n[a]\n; c1\nk=9\nnew=5\n; tail\n[b]\nz=3\n\n[c]\nx=y\n");
    EXPECT_EQ(p.ini->ReadString("b", "z", ""), "3");
    EXPECT_EQ(p.ini->ReadString("c", "x", ""), "y");
}

TEST(Ini, NewIdentGoesUnderHeaderOfEmptySectionAndSectionsBelowStillResolve) {
    auto p = Parse("[a]\n[b]\nk=1\n[c]\nk=2\n");
    p.ini->WriteString("a", "x", "0");
    EXPECT_EQ(Saved(*p.ini), "[a]\nx=0\n[b]\nk=1\n[c]\nk=2\n");
    EXPECT_EQ(p.ini->ReadString("b", "k", ""), "1");
    EXPECT_EQ(p.ini->ReadString("c", "k", ""), "2");
}

TEST(Ini, IdentsWithBlanksAreMatchedTrimmed) {
    auto p = Parse("");
    p.ini->WriteString("s", " k ", "v");
    p.ini->WriteString("s", " k ", "w");
    EXPECT_EQ(Saved(*p.ini), "[s]\nk=w\n");
    EXPECT_EQ(p.ini->ReadString("s", "k ", ""), "w");
}

TEST(Ini, ModifiedFlagFollowsRealChanges) {
    auto p = Parse("[s]\nk=1\n");
    p.ini->WriteString("s", "new", "");
    EXPECT_FALSE(p.ini->Modified());
    EXPECT_EQ(Saved(*p.ini), "[s]\nk=1\nnew=\n");
    p.ini->WriteString("s", "k", "1");
    EXPECT_FALSE(p.ini->Modified());
    p.ini->EraseSection("missing");
    EXPECT_TRUE(p.ini->Modified());
}

TEST(Ini, WriteStringWithEmptyIdent) {
    auto p = Parse("[a]\nk=1\n[b]\nj=2\n");
    p.ini->WriteString("a", "", "x");
    EXPECT_TRUE(p.ini->SectionExists("a"));
    p.ini->WriteString("a", "", "");
    EXPECT_FALSE(p.ini->SectionExists("a"));
    EXPECT_EQ(p.ini->ReadString("b", "j", ""), "2");
    p.ini->WriteString("", "", "");
    EXPECT_FALSE(p.ini->Modified()); // saved into the stream
    EXPECT_EQ(p.buffer, Bom + "[b]\nj=2\n");
}

TEST(Ini, EraseAndClearSectionExtents) {
    auto p = Parse("[a]\nk=1\n\r\n; about b\n[b]\nj=2\n; about c\n[c]\nm=3\n");
    // "[a] k=1 <blank> ;about b [b] j=2 ;about c [c] m=3"
    p.ini->ClearSection("a");
    EXPECT_EQ(Saved(*p.ini), "[a]\n\n; about b\n[b]\nj=2\n; about c\n[c]\nm=3\n");
    p.ini->EraseSection("c", true);
    EXPECT_EQ(Saved(*p.ini), "[a]\n\n; about b\n[b]\nj=2\n");
    p.ini->EraseSection("b");
    EXPECT_EQ(Saved(*p.ini), "[a]\n\n; about b\n");
    EXPECT_FALSE(p.ini->SectionExists("b"));
}

TEST(Ini, RenameSectionAndDeleteKey) {
    auto p = Parse("[a]\nk=1\nj=2\n[b]\nz=1\n");
    EXPECT_FALSE(p.ini->RenameSection("a", "B"));
    EXPECT_FALSE(p.ini->RenameSection("missing", "c"));
    EXPECT_TRUE(p.ini->RenameSection("a", "c"));
    EXPECT_EQ(p.ini->ReadString("c", "j", ""), "2");
    EXPECT_FALSE(p.ini->SectionExists("a"));
    p.ini->DeleteKey("c", "k");
    EXPECT_EQ(Saved(*p.ini), "[c]\nj=2\n[b]\nz=1\n");
    EXPECT_EQ(p.ini->ReadString("b", "z", ""), "1");
}

TEST(Ini, HashAllSwitchesOnAt250IdentsPerSection) {
    auto make = [](int n) {
        std::string t = "[s]\n";
        for (int i = 0; i < n; ++i)
            t += "k" + std::to_string(i) + "=" + std::to_string(i) + "\n";
        return t;
    };
    EXPECT_FALSE(Parse(make(249)).ini->HashAll());
    auto p = Parse("[first]\nx=1\n" + make(499));
    EXPECT_TRUE(p.ini->HashAll());
    for (int i = 0; i < 499; i += 37)
        EXPECT_EQ(p.ini->ReadString("s", "K" + std::to_string(i), ""), std::to_string(i));
    // Lines move: lookups below must still answer with their own lines.
    p.ini->DeleteKey("first", "x");
    p.ini->WriteString("first", "y", "2");
    p.ini->WriteString("first", "z", "3");
    for (int i = 0; i < 499; i += 37)
        EXPECT_EQ(p.ini->ReadString("s", "k" + std::to_string(i), ""), std::to_string(i));
    p.ini->WriteString("s", "k5", "five");
    p.ini->WriteString("s", "added", "a");
    EXPECT_EQ(p.ini->ReadString("s", "k5", ""), "five");
    EXPECT_EQ(p.ini->ReadString("s", "added", ""), "a");
    EXPECT_EQ(p.ini->ReadString("first", "z", ""), "3");
}

TEST(Ini, MoreThan250SectionsRoundTrip) {
    std::string text;
    for (int i = 0; i < 1200; ++i)
        text += "[Sec" + std::to_string(i) + "]\nv=" + std::to_string(i) + "\n";
    auto p = Parse(text);
    for (int i = 0; i < 1200; ++i)
        ASSERT_EQ(p.ini->ReadString("SEC" + std::to_string(i), "V", ""), std::to_string(i));
    for (int i = 0; i < 1200; i += 3)
        p.ini->WriteString("Sec" + std::to_string(i), "w", "x");
    for (int i = 0; i < 1200; ++i)
        ASSERT_EQ(p.ini->ReadString("sec" + std::to_string(i), "v", ""), std::to_string(i));
    std::vector<std::string> idents;
    p.ini->ReadSection("Sec3", idents);
    EXPECT_EQ(idents, (std::vector<std::string>{"v", "w"}));
}

// Section names are told apart first by a few bits kept per bucket: across
// growth, erasure and adding again, no present section may be missed and no
// absent one found (names ending like the present ones included).
TEST(Ini, SectionLookUpsHoldThroughGrowthErasureAndAddingAgain) {
    std::string text;
    for (int i = 0; i < 3000; ++i)
        text += "[Sec" + std::to_string(i) + "]\nv=" + std::to_string(i) + "\n";
    auto p = Parse(text);
    for (int i = 0; i < 3000; i += 3)
        p.ini->EraseSection("Sec" + std::to_string(i));
    for (int i = 0; i < 3000; ++i) {
        const std::string n = std::to_string(i);
        ASSERT_EQ(p.ini->SectionExists("SEC" + n), i % 3 != 0) << n;
        ASSERT_FALSE(p.ini->SectionExists("Sec" + n + "SE")) << n;
    }
    for (int i = 0; i < 3000; i += 3)
        p.ini->WriteString("sec" + std::to_string(i), "w", "again");
    for (int i = 0; i < 3000; ++i) {
        const std::string n = std::to_string(i);
        ASSERT_EQ(p.ini->ReadString("Sec" + n, i % 3 ? "v" : "w", ""), i % 3 ? n : "again") << n;
    }
}

// Long sections are looked up through an index kept across edits: every
// answer must stay the one a scan of the lines gives (the first line of a
// name), whatever the edits did before. A plain model of the sections is the
// judge; a seeded run of writes, deletions and reads walks the edits.
TEST(Ini, LookupsInLongSectionsFollowEveryEdit) {
    using Keys = std::vector<std::pair<std::string, std::string>>;
    std::vector<std::pair<std::string, Keys>> model{{"long", {}}, {"mid", {}}, {"tail", {}}};
    std::string text;
    for (auto& [name, keys] : model) {
        text += "[" + name + "]\n";
        const int n = name == "mid" ? 5 : 40;
        for (int i = 0; i < n; ++i)
            keys.emplace_back("k" + std::to_string(i), std::to_string(i));
        keys.emplace_back("K3", "twin"); // a second line of one name: the first one answers
        for (const auto& [k, v] : keys)
            text += k + "=" + v + "\n";
    }
    auto p = Parse(text);
    auto find = [&](const std::string& sec, const std::string& key) -> std::pair<std::string, std::string>* {
        for (auto& [name, keys] : model)
            if (name == sec)
                for (auto& kv : keys)
                    if (SameTextASCII(kv.first, key)) return &kv;
        return nullptr;
    };
    auto check = [&](TFastIniFile& ini, int step) {
        for (auto& [name, keys] : model)
            for (int i = 0; i < 48; ++i) {
                const std::string key = (i % 2 ? "K" : "k") + std::to_string(i);
                const auto* kv = find(name, key);
                ASSERT_EQ(ini.ReadString(name, key, "-"), kv ? kv->second : "-")
                    << "step " << step << " [" << name << "] " << key;
                ASSERT_EQ(ini.ValueExists(name, key), kv != nullptr) << "step " << step;
            }
    };
    uint32_t seed = 12345;
    auto next = [&](uint32_t n) {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) % n;
    };
    for (int step = 0; step < 400; ++step) {
        auto& [sec, keys] = model[next(3)];
        const std::string key = "k" + std::to_string(next(48));
        if (next(4) == 0) {
            p.ini->DeleteKey(sec, key);
            if (auto* kv = find(sec, key))
                keys.erase(keys.begin() + (kv - keys.data()));
        } else {
            const std::string value = "v" + std::to_string(step);
            p.ini->WriteString(sec, key, value);
            if (auto* kv = find(sec, key))
                kv->second = value;
            else
                keys.emplace_back(key, value);
        }
        if (step % 20 == 0) check(*p.ini, step);
    }
    check(*p.ini, -1);
    // What was written reads the same once parsed again.
    auto q = Parse(Saved(*p.ini));
    check(*q.ini, -2);
}

// Every section remembers where its lines start; lines added to or taken from
// a section move the ones below it. Many sections, edited anywhere (new keys
// in early sections, keys and whole sections taken away, sections added at
// the end, a comment under a header), must each keep answering with their own
// lines, judged by a plain model, before and after a save and a new parse.
TEST(Ini, SectionsKeepTheirLinesWhenLinesAboveThemComeAndGo) {
    using Keys = std::vector<std::pair<std::string, std::string>>;
    std::vector<std::pair<std::string, Keys>> model;
    std::string text;
    for (int s = 0; s < 60; ++s) {
        model.push_back({"s" + std::to_string(s), {{"k0", std::to_string(s)}}});
        text += "[s" + std::to_string(s) + "]\nk0=" + std::to_string(s) + "\n";
    }
    auto p = Parse(text);
    uint32_t seed = 777;
    auto next = [&](uint32_t n) {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) % n;
    };
    auto check = [&](TFastIniFile& ini, int step) {
        for (const auto& [name, keys] : model) {
            ASSERT_TRUE(ini.SectionExists(name)) << "step " << step << " [" << name << "]";
            std::vector<std::string> idents;
            ini.ReadSection(name, idents);
            ASSERT_EQ(idents.size(), keys.size()) << "step " << step << " [" << name << "]";
            for (size_t i = 0; i < keys.size(); ++i) {
                ASSERT_EQ(idents[i], keys[i].first) << "step " << step << " [" << name << "]";
                ASSERT_EQ(ini.ReadString(name, keys[i].first, "-"), keys[i].second) << "step " << step;
            }
        }
    };
    int added = 60;
    for (int step = 0; step < 600; ++step) {
        const size_t at = next(uint32_t(model.size()));
        auto& [name, keys] = model[at];
        switch (next(8)) {
        case 0: // a section goes, with its lines
            p.ini->EraseSection(name);
            model.erase(model.begin() + std::ptrdiff_t(at));
            break;
        case 1: // a new one at the end
            model.push_back({"n" + std::to_string(added), {{"a", "b"}}});
            p.ini->WriteString("n" + std::to_string(added++), "a", "b");
            break;
        case 2: // a key goes
            if (keys.size() > 1) {
                p.ini->DeleteKey(name, keys.front().first);
                keys.erase(keys.begin());
            }
            break;
        case 3: // a comment under the header
            p.ini->InsertComment(name, "", "note " + std::to_string(step), ipAfterSection, 0);
            break;
        default: { // a new key or a new value, anywhere
            const std::string key = "k" + std::to_string(next(6));
            const std::string value = "v" + std::to_string(step);
            p.ini->WriteString(name, key, value);
            auto kv = std::find_if(keys.begin(), keys.end(), [&](const auto& e) { return e.first == key; });
            if (kv != keys.end())
                kv->second = value;
            else
                keys.emplace_back(key, value);
        }
        }
        if (step % 50 == 0) check(*p.ini, step);
    }
    check(*p.ini, -1);
    auto q = Parse(Saved(*p.ini));
    check(*q.ini, -2);
}

namespace {

// The keys of a document, section by section in file order, each section and
// each key name once, as they read.
using DocKeys = std::vector<std::pair<std::string, std::vector<std::pair<std::string, std::string>>>>;

DocKeys KeysOf(TFastIniFile& ini) {
    DocKeys doc;
    TStringList sections;
    ini.ReadSections(sections);
    const auto seen = [](const auto& list, const std::string& name) {
        return std::any_of(list.begin(), list.end(),
                           [&](const auto& e) { return SameTextASCII(e.first, name); });
    };
    for (const std::string& s : sections) {
        if (seen(doc, s)) continue;
        doc.push_back({s, {}});
        TStringList idents;
        ini.ReadSection(s, idents);
        for (const std::string& k : idents)
            if (!k.empty() && !seen(doc.back().second, k))
                doc.back().second.emplace_back(k, ini.ReadString(s, k, ""));
    }
    return doc;
}

// The bytes a document of those keys has: sections in the order they came,
// a blank line before each one but the first, keys in the order they came.
std::string TextOf(const DocKeys& doc) {
    std::string t;
    for (const auto& [s, keys] : doc) {
        if (!t.empty()) t += "\n";
        t += "[" + s + "]\n";
        for (const auto& [k, v] : keys)
            t += k + "=" + v + "\n";
    }
    return t;
}

} // namespace

// A save writes a key into a section that later sections already follow
// (a module's count after its faders' sections, a preset list's names after
// its presets): the lines go in mid-file. Written that way, hopping from the
// last section to the first for each key, a document must give the very bytes
// it gives written in file order, and again once keys are taken out in
// either order. A few documents of the program and a module-like one.
TEST(Ini, KeysWrittenIntoEarlierSectionsGiveTheBytesOfAWriteInOrder) {
    std::vector<std::string> texts;
    for (const char* rel :
         {"fuzz/corpus/fuzz_workspace/workspace-two-racks.wkp", "fuzz/corpus/fuzz_patch/hostile-procedures-deep"})
        texts.push_back(test::ReadBytes(fs::path(TARVO_TEST_SOURCE_DIR) / rel));
    // The sampler bank's kept input starts with the byte that picks its reader.
    texts.push_back(
        test::ReadBytes(fs::path(TARVO_TEST_SOURCE_DIR) / "fuzz/corpus/fuzz_sampler_bank/bank_file_ranges_and_names")
            .substr(1));
    std::string module = "[M]\nCNT=300\n", faders;
    for (int i = 0; i < 300; ++i) {
        module += "F" + std::to_string(i) + "=" + std::to_string(i * 7) + "\n";
        faders += "[MF" + std::to_string(i) + "]\nV=0.5\nNAME=fader " + std::to_string(i) + "\n";
    }
    texts.push_back(module + faders);
    for (const std::string& text : texts) {
        auto src = Parse(text);
        DocKeys doc = KeysOf(*src.ini);
        ASSERT_GT(doc.size(), 2u);
        TFastIniFile inOrder(""), hopping("");
        size_t most = 0;
        for (const auto& [s, keys] : doc) {
            hopping.AppendSection(s);
            most = std::max(most, keys.size());
            inOrder.AppendSection(s);
            for (const auto& [k, v] : keys)
                inOrder.WriteString(s, k, v);
        }
        for (size_t i = 0; i < most; ++i)
            for (auto it = doc.rbegin(); it != doc.rend(); ++it)
                if (i < it->second.size())
                    hopping.WriteString(it->first, it->second[i].first, it->second[i].second);
        const std::string expected = TextOf(doc);
        ASSERT_EQ(Saved(inOrder), expected);
        ASSERT_EQ(Saved(hopping), expected);
        // Every third key out, front to back in one, back to front in the other.
        for (auto& [s, keys] : doc)
            for (size_t i = 0; i < keys.size(); i += 3)
                inOrder.DeleteKey(s, keys[i].first);
        for (auto it = doc.rbegin(); it != doc.rend(); ++it)
            for (size_t i = 0; i < it->second.size(); i += 3)
                hopping.DeleteKey(it->first, it->second[i].first);
        for (auto& [s, keys] : doc)
            for (size_t i = 0, n = 0; i < keys.size(); ++n)
                if (n % 3 == 0)
                    keys.erase(keys.begin() + std::ptrdiff_t(i));
                else
                    ++i;
        EXPECT_EQ(Saved(inOrder), TextOf(doc));
        EXPECT_EQ(Saved(hopping), TextOf(doc));
    }
}

TEST(Ini, ListingsAndLists) {
    auto p = Parse("top=0\n[a]\nk=1\nnoequals\nk=2\n[b]\nj=3\n");
    std::vector<std::string> l, v;
    p.ini->ReadSection("a", l);
    EXPECT_EQ(l, (std::vector<std::string>{"k", "k"}));
    p.ini->ReadSectionValues("a", l);
    EXPECT_EQ(l, (std::vector<std::string>{"k=1", "k=1"}));
    p.ini->ReadAllSeparateSectionValues(l, v);
    EXPECT_EQ(l, (std::vector<std::string>{"top", "k", "k", "j"}));
    EXPECT_EQ(v, (std::vector<std::string>{"0", "1", "2", "3"}));
    EXPECT_EQ(p.ini->GetSectionItemCount("a"), 2);
    EXPECT_EQ(p.ini->GetSectionItemCount("b"), 1) << "the last section ends with the file";
    EXPECT_EQ(p.ini->GetSectionItemCount("none"), 0);
    EXPECT_TRUE(p.ini->ValueExists("B", "J"));
    EXPECT_FALSE(p.ini->ValueExist("a", "noequals"));
    EXPECT_EQ(TFastIniFile::CompareLists({"a", "b"}, {"a", "b", "c"}), -1);
    EXPECT_EQ(TFastIniFile::CompareLists({"a", "b"}, {"a", "b"}), 0);
    EXPECT_NE(TFastIniFile::CompareLists({"a"}, {"A"}), 0);
    EXPECT_THROW(p.ini->Items().Get(p.ini->Count()), std::out_of_range);
    try {
        p.ini->Items().Get(p.ini->Count());
    } catch (const std::out_of_range& e) {
        EXPECT_EQ(std::string(e.what()), "List index out of bounds (" + std::to_string(p.ini->Count()) + ")");
    }
}

TEST(Ini, FilesLoadAndSaveWithMarksAndEncodings) {
    const fs::path dir = fs::path(tarvo::test::MakeTempFolder("tarvo-ini"));
    fs::create_directories(dir);
    const std::string f = (dir / "x.ini").string();
    {
        TFastIniFile ini(f);
        ini.LoadValues(); // missing file: empty, no error
        EXPECT_EQ(ini.Count(), 0);
        ini.WriteString("s", "k", "v");
        ini.UpdateFile();
    }
    std::ifstream in(f, std::ios::binary);
    std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    EXPECT_EQ(bytes, Bom + "[s]\nk=v\n");
    {
        std::ofstream(f, std::ios::binary) << std::string("\xFF\xFE[\0s\0]\0\n\0k\0=\0v\0", 16);
        TFastIniFile ini(f);
        ini.LoadValues();
        EXPECT_EQ(ini.ReadString("s", "k", ""), "v");
        ini.WriteString("s", "k", "w");
        ini.UpdateFile();
        std::ifstream again(f, std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(again), std::istreambuf_iterator<char>()),
                  Bom + "[s]\nk=w\n");
    }
    {
        TFastIniFile ini((dir / "no-such-dir" / "y.ini").string());
        ini.WriteString("s", "k", "v");
        EXPECT_THROW(ini.UpdateFile(), std::runtime_error);
        EXPECT_TRUE(ini.Modified());
    }
    fs::remove_all(dir);
}

} // namespace

namespace tarvo {
namespace {

class IniCorruptTest : public tarvo::testing::TraceCapture {};

// Every byte invalid: the replacement must not recount the lines before each
// bad byte, so a quarter-mebibyte file loads like a valid one of that size,
// and the traced line numbers stay right.
TEST_F(IniCorruptTest, AQuarterMebibyteOfInvalidBytesLoadsWithItsLinesNumbered) {
    const std::string bad(60, '\xFF');
    std::string corrupt = "[s]\n", valid = "[s]\n";
    for (int i = 0; corrupt.size() < 256 * 1024; ++i) {
        corrupt += "k" + std::to_string(i) + "=" + bad + "\n";
        valid += "k" + std::to_string(i) + "=" + std::string(60, 'v') + "\n";
    }
    std::string replaced;
    for (size_t i = 0; i < bad.size(); ++i)
        replaced += "\xEF\xBF\xBD";
    Parsed c = Parse(corrupt), v = Parse(valid);
    EXPECT_EQ(c.ini->Count(), v.ini->Count());
    EXPECT_EQ(c.ini->ReadString("s", "k0", ""), replaced);
    EXPECT_EQ(c.ini->ReadString("s", "k" + std::to_string(c.ini->Count() - 2), ""), replaced);
    const auto errors = Errors();
    ASSERT_EQ(errors.size(), 11u); // ten lines named, then the count
    EXPECT_NE(errors[0].find(", line 2"), std::string::npos) << errors[0];
    EXPECT_NE(errors[9].find(", line 11"), std::string::npos) << errors[9];
    EXPECT_NE(errors[10].find(std::to_string(60 * (c.ini->Count() - 1)) + " bytes in all"), std::string::npos)
        << errors[10];
}

} // namespace
} // namespace tarvo

namespace {
using TPairs = std::vector<std::pair<std::string, std::string>>;

TPairs ReadOnce(const std::string& file) {
    TPairs got;
    EXPECT_TRUE(ReadIniIdentValues(file, ieUTF8, [&](std::string_view i, std::string_view v) {
        got.emplace_back(i, v);
    }));
    return got;
}

TPairs ReadThroughTheFile(const std::string& file) {
    TFastIniFile ini(file, ieUTF8);
    ini.LoadValues();
    std::vector<std::string> idents, values;
    ini.ReadAllSeparateSectionValues(idents, values);
    TPairs got;
    for (size_t k = 0; k < idents.size(); ++k)
        got.emplace_back(idents[k], values[k]);
    return got;
}
} // namespace

TEST(Ini, AReadOnceGivesTheIdentsAndValuesTheFileWould) {
    const std::string dir = test::MakeTempFolder("tarvo-ini-once");
    const std::string file = dir + "/texts.txt";
    const std::vector<std::string> texts{
        "top=0\n[a]\nk=1\nnoequals\nk=2\n[b]\nj=3\n",
        Bom + "; a comment = not a value\r\n[GENERAL]\r\n key one = spaced \t \r\nempty=\r\n=no ident\r\n",
        "a=1\n\n\n[ s p ]\nb=2\r\rc=3\n\r\nd=x=y\n",
        "[unclosed\nv=\x01\x02lead\t \n  [x] \nlast=1\0after=2\n",
        "\xFF\xFE" + std::string("k\0=\0v\0\n\0", 8),
        "one=1",
        "",
    };
    for (const std::string& text : texts) {
        test::WriteBytes(file, text);
        EXPECT_EQ(ReadOnce(file), ReadThroughTheFile(file)) << text;
    }
    EXPECT_EQ(ReadOnce(file), TPairs{});

    bool called = false;
    const auto note = [&](std::string_view, std::string_view) { called = true; };
    EXPECT_FALSE(ReadIniIdentValues(dir + "/missing.txt", ieUTF8, note));
    ASSERT_EQ(::mkfifo((dir + "/pipe").c_str(), 0600), 0);
    EXPECT_FALSE(ReadIniIdentValues(dir + "/pipe", ieUTF8, note)) << "a pipe would block the reader";
    EXPECT_FALSE(called);
    fs::remove_all(dir);
}
