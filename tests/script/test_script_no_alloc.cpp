// A per-block script on numbers, sized arrays and parameters allocates
// nothing while it runs: every allocation of this thread is counted.
#include "platform/script/uScriptHostInterface.h"
#include "script_fake_host.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <new>

namespace {
// Thread-local, so that work on other threads is not counted. Both variables start from constants
// and are therefore ready even for allocations made before main.
thread_local bool tCounting = false;
thread_local long tAllocations = 0;
} // namespace

// Replaces the global operator for the whole test program. Memory taken straight from malloc does
// not pass through here and is not counted.
void* operator new(std::size_t n) {
    if (tCounting)
        ++tAllocations;
    // malloc(0) may return null, which would look like a failure, while operator new must give a
    // non-null pointer even for size 0.
    if (void* p = std::malloc(n ? n : 1))
        return p;
    throw std::bad_alloc();
}
// Forwards to the single-object form, so an array allocation is counted once.
void* operator new[](std::size_t n) { return operator new(n); }
// The memory comes from malloc, so each replaced delete has to give it back with free.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

using namespace tarvo;

namespace {

// Init does the sizing up front, and Process only reuses it. The mask wraps the index into 64
// elements: i = 63 reads buf[0], and i = 64 writes buf[0] again.
const char* const kProcessScript = R"(
var gain, state: single;
    counter: integer;
    buf: array[0..63] of single;
    dyn: array of single;
    pIn, pOut, pMidi: TParameter;

procedure Init;
begin
  pIn := CreateParam('in', ptArray);
  pOut := CreateParam('out', ptArray, pioOutput);
  pMidi := CreateParam('midi', ptMIDI);
  pIn.Length(128);
  pOut.Length(128);
  SetLength(dyn, 64);
  gain := 0.5;
end;

procedure MakeText;
var s: string;
begin
  s := IntToStr(counter) + 'x';
end;

procedure Helper(var n: integer; x: single; k: integer = 2);
begin
  n := n + Round(x) * k;
end;

procedure Process;
var i, n: integer;
    x: single;
    p, q: pfloat;
    m: TMIDI;
    c: TAlphaColor;
begin
  p := pIn.asPointer;
  q := pOut.asPointer;
  for i := 0 to pIn.Length - 1 do
  begin
    x := p^;
    state := state + (x - state) * 0.1;
    q^ := state * gain;
    inc(p);
    inc(q);
    buf[i and 63] := x;
    dyn[i and 63] := buf[(i + 1) and 63];
  end;
  inc(counter);
  case counter mod 3 of
    0: gain := 0.5;
    1: gain := 0.25;
  else
    gain := 1;
  end;
  pOut.asArray(0, pIn.asArray(1) + pIn.asFloat);
  m := pMidi.asMidi(0);
  m.Data1 := 60;
  pMidi.asMidi(0, m);
  c := 0;
  c.R(counter);
  n := 0;
  Helper(n, x);
  try
    if n < 0 then raise 'never';
  finally
    n := n + 1;
  end;
end;
)";

TEST(ScriptNoAllocation, ProcessOnNumbersArraysAndParameters) {
    test::TFakeHost host;
    auto c = NewHostScriptCompiler({});
    ASSERT_TRUE(c->Compile(kProcessScript)) << c->LastError().Message();
    TScriptRunner r(c->Program());
    r.HostContext = &host;
    ASSERT_TRUE(r.Run("Init")) << r.LastError().Message;
    for (int k = 0; k < 128; ++k)
        host.Params[0].Array->Data[size_t(k)] = float(k);
    // Looked up once, so the counted loop runs Process by pointer and not by name.
    const TScriptFunc* process = c->getGlobalVar("Process");
    ASSERT_TRUE(r.Run(process)) << r.LastError().Message; // a first block, then count
    tAllocations = 0;
    tCounting = true;
    // Results are gathered in a bool, since a test macro inside the counted stretch could allocate
    // by itself.
    bool ok = true;
    for (int block = 0; block < 50; ++block)
        ok = r.Run(process) && ok;
    tCounting = false;
    EXPECT_TRUE(ok) << r.LastError().Message;
    EXPECT_EQ(tAllocations, 0);
    // Shows that the blocks wrote output; a script that did nothing would also count zero.
    EXPECT_NE(host.Params[1].Array->Data[5], 0.f);
    // The counter sees what does allocate: texts.
    tCounting = true;
    ok = r.Run("MakeText");
    tCounting = false;
    EXPECT_TRUE(ok);
    EXPECT_GT(tAllocations, 0);
}

} // namespace
