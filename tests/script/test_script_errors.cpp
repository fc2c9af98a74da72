// Compile errors name line and column; run-time errors end the run with
// their position and leave the runner usable; budgets and aborts stop
// scripts that would not stop, and the script cannot catch them.
#include "script_test_util.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace tarvo;

namespace {

// One case of either table below. Expected is the whole message with its position, and Name must
// stay distinct within its table once TCaseName has turned spaces into underscores.
struct TErr {
    const char* Name;
    const char* Source;
    const char* Expected;
};

const TErr kCompileErrors[] = {
    {"unknown identifier", "procedure P;\nbegin\n  x := 1;\nend;", "unknown identifier: x at line 3, column 3"},
    {"missing semicolon", "procedure P;\nvar a: integer;\nbegin\n  a := 1\n  a := 2;\nend;", "';' expected at line 5, column 3"},
    {"incompatible", "procedure P; var a: integer; begin a := 'text'; end;", "incompatible types: String and Integer at line 1, column 47"},
    {"float to integer", "procedure P; var a: integer; begin a := 1.5; end;", "incompatible types: Double and Integer at line 1, column 44"},
    {"unterminated string", "procedure P;\nvar s: string;\nbegin s := 'abc;\nend;", "unterminated string at line 3, column 12"},
    {"bad character", "procedure P; begin ? end;", "unexpected character '?' at line 1, column 20"},
    {"unterminated comment", "procedure P; { begin end;", "unterminated comment at line 1, column 14"},
    {"constant assignment", "const K = 3;\nprocedure P; begin K := 4; end;", "cannot assign to this expression at line 2, column 20"},
    {"no overload", "function G(a: integer): integer; begin result := a; end;\nprocedure P; begin G('x', 2); end;", "no routine g matches these arguments at line 2, column 20"},
    {"break outside loop", "procedure P; begin break; end;", "break outside a loop at line 1, column 25"},
    {"integer to pointer", "procedure P; var q: pointer; begin q := pointer(5); end;", "integers and pointers do not convert into each other at line 1, column 51"},
    {"redeclared", "procedure P; begin end;\nprocedure P; begin end;", "routine redeclared: P at line 2, column 11"},
    {"undefined forward", "procedure P; forward;", "routine declared but not defined: P at line 1, column 1"},
    {"for variable assigned", "procedure P; var i: integer; begin for i := 1 to 3 do\n  inc(i); end;", "cannot assign to a for-loop variable at line 2, column 9"},
    {"index out of range const", "procedure P; var a: array[0..3] of integer; begin a[4] := 1; end;", "index out of range at line 1, column 53"},
};

class ScriptCompileErrors : public ::testing::TestWithParam<TErr> {};

TEST_P(ScriptCompileErrors, NameLineAndColumn) {
    TScriptCompiler c;
    EXPECT_FALSE(c.Compile(GetParam().Source));
    EXPECT_EQ(c.LastError().Message(), GetParam().Expected);
    EXPECT_EQ(c.Program(), nullptr); // a failed compilation leaves nothing to run
}

INSTANTIATE_TEST_SUITE_P(Cases, ScriptCompileErrors, ::testing::ValuesIn(kCompileErrors), test::TCaseName());

TEST(ScriptCompileErrors, SizeAndNestingAreBounded) {
    TScriptCompiler c, c2, c3;
    // One byte over the limit and all blanks, so nothing but the size can be at fault.
    std::string big(TScriptCompiler::MaxSourceBytes + 1, ' ');
    EXPECT_FALSE(c.Compile(big));
    EXPECT_EQ(c.LastError().Text, "source too large");
    // The source is valid and the first attempt failed, yet the compiler still refuses: a failed
    // compilation uses it up too.
    EXPECT_FALSE(c.Compile("procedure P; begin end;")); // one script per compiler
    EXPECT_EQ(c.LastError().Text, "a compiler compiles one script");
    // The parentheses balance, so only their depth can make this fail.
    std::string deep = "function F: integer; begin result := " + std::string(5000, '(') + "1" + std::string(5000, ')') + "; end;";
    EXPECT_FALSE(c2.Compile(deep));
    EXPECT_EQ(c2.LastError().Text, "nesting too deep");
    // Nested statements have to meet the bound as well as nested expressions, hence a chain of
    // 3000 ifs on a third, unused compiler.
    std::string ifs = "procedure P; begin ";
    for (int k = 0; k < 3000; ++k)
        ifs += "if true then ";
    ifs += "; end;";
    EXPECT_FALSE(c3.Compile(ifs));
    EXPECT_EQ(c3.LastError().Text, "nesting too deep");
}

// Each source needs a function F without parameters, as the test runs it by that name. In the
// division case column 14 is the divisor b. The string in the memory case doubles from 2
// characters, so about 19 rounds are enough to pass the quota of the test, while the array case
// asks for far too much in one call. An uncaught raise reports the script's own text with the
// position added.
const TErr kRunErrors[] = {
    {"division by zero", "function F: integer;\nvar a, b: integer;\nbegin\n  b := 0;\n  a := 5 div b;\n  result := a;\nend;", "division by zero at line 5, column 14"},
    {"static index", "function F: integer; var a: array[1..3] of integer; i: integer; begin i := 4; result := a[i]; end;", "index out of range at line 1, column 92"},
    {"dynamic index", "function F: integer; var a: array of integer; begin SetLength(a, 2); result := a[-1]; end;", "index out of range at line 1, column 83"},
    {"string index", "function F: char; var s: string; begin s := 'ab'; result := s[3]; end;", "string index out of range at line 1, column 64"},
    {"nil pointer", "function F: double; var q: ^single; begin q := nil; result := q^; end;", "nil pointer at line 1, column 64"},
    {"call depth", "function R(n: integer): integer; begin result := R(n + 1); end;\nfunction F: integer; begin result := R(0); end;", "call depth exceeded at line 1, column 57"},
    {"memory quota", "function F: integer; var s: string; begin s := 'ab'; while true do s := s + s; end;", "script memory quota exceeded at line 1, column 77"},
    {"uncaught raise", "function F: integer; begin raise 'my error'; end;", "my error at line 1, column 34"},
    {"array quota", "function F: integer; var a: array of integer; begin SetLength(a, 2000000000); end;", "script memory quota exceeded at line 1, column 76"},
};

class ScriptRunErrors : public ::testing::TestWithParam<TErr> {};

TEST_P(ScriptRunErrors, EndTheRunAndLeaveTheRunnerUsable) {
    TScriptCompiler c;
    // Ok goes after the case's source on a line of its own, so the expected positions do not
    // shift.
    std::string src = std::string(GetParam().Source) + "\nfunction Ok: integer; begin result := 42; end;";
    ASSERT_TRUE(c.Compile(src)) << c.LastError().Message();
    TScriptRunner r(c.Program());
    // One mebibyte, set before the first run, so that the doubling string meets its limit quickly.
    r.Memory.Quota = 1 << 20;
    EXPECT_FALSE(r.Run("F"));
    EXPECT_EQ(r.LastError().Message, GetParam().Expected);
    // Ordinary run-time errors are not fatal, unlike the exhausted budget and the abort tested
    // further down.
    EXPECT_FALSE(r.LastError().Fatal);
    EXPECT_TRUE(r.Run("Ok"));
    EXPECT_EQ(r.Result().i, 42);
    // The same message and position again show that the first failure left no state behind that
    // changes the outcome, such as memory still counted against the quota.
    EXPECT_TRUE(r.Run("F") == false); // and fails the same way again
    EXPECT_EQ(r.LastError().Message, GetParam().Expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, ScriptRunErrors, ::testing::ValuesIn(kRunErrors), test::TCaseName());

TEST(ScriptRunErrors, MemoryIsGivenBackWhenObjectsGo) {
    TScriptCompiler c;
    ASSERT_TRUE(c.Compile("var g: array of integer;\nprocedure Grow; begin SetLength(g, 1000); end;\n"
                          "procedure Drop; begin SetLength(g, 0); end;\n"
                          "procedure Local; var s: string; begin s := 'abc'; s := s + s; end;"));
    TScriptRunner r(c.Program());
    ASSERT_TRUE(r.Run("Grow"));
    // Eight bytes for each of the 1000 elements is the lower bound; the exact overhead is left
    // open.
    EXPECT_GT(r.Memory.Used, 1000 * 8);
    ASSERT_TRUE(r.Run("Drop"));
    ASSERT_TRUE(r.Run("Local"));
    // Exactly zero: shortening the global array to nothing gives back all of its memory though g
    // lives on, and the strings of Local go when it returns.
    EXPECT_EQ(r.Memory.Used, 0);
}

TEST(ScriptBudget, EndlessLoopStopsAndCannotBeCaught) {
    TScriptCompiler c;
    // The handlers would leave -1 or -2 in n, while the loop itself only counts up, so the sign of
    // n tells whether one of them ran.
    ASSERT_TRUE(c.Compile("var n: integer;\n"
                          "procedure Loop; begin try try while true do inc(n); except n := -1; end; finally n := -2; end; end;\n"
                          "procedure Rec; begin Rec; end;\n"
                          "function Ok: integer; begin result := n; end;"));
    TScriptRunner r(c.Program());
    r.StepBudget = 100000;
    EXPECT_FALSE(r.Run("Loop"));
    EXPECT_TRUE(r.LastError().Fatal);
    EXPECT_EQ(r.LastError().Message, "script step budget exhausted at line 2, column 50");
    // Reads n in a later run of the same runner: globals keep their values between runs, and the
    // spent budget does not stop the new run.
    ASSERT_TRUE(r.Run("Ok"));
    EXPECT_GT(r.Result().i, 1000); // neither the except nor the finally part ran
    // Far more calls than the 100000 steps allow, so the depth limit is not what ends the
    // recursion. The message is not compared because either of two limits may come first.
    r.MaxCallDepth = 1 << 20;
    EXPECT_FALSE(r.Run("Rec")); // calls are safe points too (or the stack ends first)
}

TEST(ScriptBudget, AbortFromAnotherThreadAndTheYieldHook) {
    TScriptCompiler c;
    ASSERT_TRUE(c.Compile("procedure Loop; var i: integer; begin i := 0; repeat i := i + 1; until false; end;"));
    TScriptRunner r(c.Program());
    r.StepBudget = 0; // no limit: only the abort stops it
    std::atomic<int> hooks{0};
    std::atomic<bool> running{false};
    // The hook is called from inside the run, so setting the flag here proves that the loop has
    // started. Both variables are atomic because the stopper thread reads the flag while the
    // script runs.
    r.YieldHook = [&](TScriptRunner&) {
        hooks++;
        running = true;
    };
    // Waits for the hook before aborting, so that the abort meets a run in progress and not one
    // yet to begin. If the hook were never called, neither thread would end.
    std::thread stopper([&] {
        while (!running)
            std::this_thread::yield();
        r.Abort();
    });
    EXPECT_FALSE(r.Run("Loop"));
    stopper.join();
    EXPECT_EQ(r.LastError().Text, "script aborted");
    EXPECT_TRUE(r.LastError().Fatal);
    EXPECT_GT(hooks.load(), 0);
    // Withdraws the abort so that the same runner can be used again. The second run has a budget,
    // and the changed error text shows that the old abort no longer acts.
    r.ClearAbort();
    r.StepBudget = 1000;
    EXPECT_FALSE(r.Run("Loop"));
    EXPECT_EQ(r.LastError().Text, "script step budget exhausted");
}

} // namespace
