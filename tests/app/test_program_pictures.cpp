// The pictures the program asks for by name ship in the bundle, each a real
// drawing: a name without a file shows an empty button or a missing tile.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <set>
#include <string>

#include "app/mainform/uProgramPictures.h"
#include "primitives/TuBitMap.h"

namespace fs = std::filesystem;
using namespace tarvo;

namespace {

std::set<std::string> PictureNamesInSources(const fs::path& Root) {
    static const std::regex literal(R"re("([A-Za-z0-9 _.-]+\.png)")re");
    std::set<std::string> names;
    for (const char* area : {"app", "audio", "controls", "core", "engine", "modules", "platform", "primitives"}) {
        for (const auto& e : fs::recursive_directory_iterator(Root / area)) {
            const std::string ext = e.path().extension().string();
            if (!e.is_regular_file() || (ext != ".cpp" && ext != ".h")) continue;
            std::ifstream in(e.path());
            for (std::string line; std::getline(in, line);)
                for (std::sregex_iterator m(line.begin(), line.end(), literal), end; m != end; ++m)
                    names.insert((*m)[1]);
        }
    }
    return names;
}

// Drawn by the colour chooser itself for the saturation in use.
const std::set<std::string> DrawnAtRunTime = {"color palette 2.png", "color palette grayscale.png",
                                              "grayscale.png"};

TEST(ProgramPictures, EveryPictureTheSourcesNameShipsInTheBundle) {
    const std::set<std::string> names = PictureNamesInSources(TARVO_TEST_SOURCE_DIR);
    ASSERT_GT(names.size(), 100u) << "the scan found too few names: the source folders moved?";
    const fs::path images = fs::path(TARVO_TEST_BUNDLE) / "Contents/Resources/Images";
    std::string missing;
    for (const std::string& n : names)
        if (!DrawnAtRunTime.count(n) && !fs::exists(images / n)) missing += "\n  " + n;
    EXPECT_TRUE(missing.empty()) << "pictures named in the sources but not in " << images << ":" << missing;
}

TEST(ProgramPictures, EachShippedPictureHasItsSizeAndSomethingDrawn) {
    const fs::path images = fs::path(TARVO_TEST_BUNDLE) / "Contents/Resources/Images";
    for (const TProgramPicture& p : ProgramPictures()) {
        int32_t w = 0, h = 0;
        std::vector<uint32_t> px;
        std::string error;
        ASSERT_TRUE(TuBitMap::LoadPixelsFromFile((images / p.Name).string(), w, h, px, error)) << p.Name << error;
        EXPECT_EQ(w, p.Width) << p.Name;
        EXPECT_EQ(h, p.Height) << p.Name;
        size_t inked = 0;
        for (uint32_t c : px)
            if ((c >> 24) > 128) ++inked;
        // Line work covers a part of the picture, never none and never all of it.
        if (p.Name != "cm-blank.png") {
            EXPECT_GT(inked, px.size() / 100) << p.Name;
            EXPECT_LT(inked, px.size() * 3 / 4) << p.Name;
        }
    }
}

} // namespace
