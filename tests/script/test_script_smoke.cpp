/*
 * Compiles one small function, runs it by name and reads its integer result, 1 + 2 + ... + 10 =
 * 55, stopping at the first step that fails.
 */
#include "platform/script/uScriptCompiler.h"
#include "platform/script/uScriptRunner.h"

#include <gtest/gtest.h>

using namespace tarvo;

TEST(ScriptSmoke, Runs) {
    TScriptCompiler c;
    ASSERT_TRUE(c.Compile("function F: integer; var i: integer; begin result := 0; for i := 1 to 10 do result := result + i; end;"))
        << c.LastError().Message();
    TScriptRunner r(c.Program());
    ASSERT_TRUE(r.Run("F")) << r.LastError().Message;
    EXPECT_EQ(r.Result().i, 55);
}
