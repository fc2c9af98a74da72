// The code editor's engine as the bundle ships it: a library that opens on its
// own (everything it calls comes from Qt and QScintilla, nothing from the
// program) and edits text.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "UiTestSupport.h"
#include "platform/ui/uUiCodeEditorEngine.h"

namespace tarvo {
namespace {
using namespace uitest;

TEST(CodeEditorLibrary, TheBundlesLibraryOpensOnItsOwnAndEditsText) {
    EnsureApp();
    const std::string path = std::string(TARVO_TEST_BUNDLE) + "/Contents/Frameworks/" + CodeEditorLibraryName;
    // Every symbol bound at once: one the program would have had to give fails here. Left open, as
    // the program leaves it.
    void* h = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(h, nullptr) << dlerror();
    const auto create = reinterpret_cast<TCodeEditorCreate>(dlsym(h, "tarvo_code_editor_create"));
    const auto colours = reinterpret_cast<TCodeEditorColours>(dlsym(h, "tarvo_code_editor_colours"));
    ASSERT_TRUE(create && colours);
    EXPECT_TRUE(colours("python"));
    EXPECT_FALSE(colours("postiats"));

    std::unique_ptr<TCodeEditorEngine> e(create(nullptr));
    ASSERT_TRUE(e);
    EXPECT_NE(e->Widget(), nullptr);
    int32_t changes = 0;
    e->OnChange = [&] { ++changes; };
    e->SetText("a\nb\xC3\xA9 c\n");
    EXPECT_EQ(e->Text(), "a\nb\xC3\xA9 c\n");
    EXPECT_GT(changes, 0);
    EXPECT_TRUE(e->SetLanguage("glsl"));
    EXPECT_FALSE(e->SetLanguage("postiats"));
    e->SetCaret(1, 2);
    int32_t line = 0, column = 0;
    e->Caret(line, column);
    EXPECT_EQ(line, 1);
    EXPECT_EQ(column, 2);
}

} // namespace
} // namespace tarvo
