// Repeated trace lines of one kind: one written a window, the rest counted
// and the count said by the next one written.
#include <gtest/gtest.h>

#include <string>

#include "core/log/uTraceFold.h"

namespace tarvo {
namespace {

TEST(TraceFold, AFloodWritesOneLineAWindowAndSaysHowManyItFolded) {
    using namespace std::chrono;
    TTraceFold fold(milliseconds(1000));
    const auto t0 = TTraceFold::TClock::time_point{} + hours(1);
    int64_t folded = -1;
    ASSERT_TRUE(fold.Pass(t0, folded));
    EXPECT_EQ(folded, 0);
    // 8,000 in the same second: none written.
    int written = 0;
    for (int i = 0; i < 8000; ++i)
        written += fold.Pass(t0 + microseconds(i * 100), folded);
    EXPECT_EQ(written, 0);
    ASSERT_TRUE(fold.Pass(t0 + milliseconds(1000), folded));
    EXPECT_EQ(folded, 8000);
    // A quiet while later the next one is written alone.
    ASSERT_TRUE(fold.Pass(t0 + seconds(60), folded));
    EXPECT_EQ(folded, 0);

    // Texts fold each apart: another kind of refusal is still said.
    TTraceFold text(milliseconds(1000));
    EXPECT_EQ(text.Text("bad size", t0), "bad size");
    EXPECT_EQ(text.Text("bad size", t0), "");
    EXPECT_EQ(text.Text("bad header", t0), "bad header");
    EXPECT_EQ(text.Text("bad size", t0), "");
    EXPECT_EQ(text.Text("bad size", t0 + seconds(2)), "bad size (and 2 more like it)");
}

} // namespace
} // namespace tarvo
