#pragma once
// A call into a library built without the race checker whose own memory
// accesses are ordered by means the checker cannot see (another process, the
// library's own futexes), run with the checker's look at memory off for its
// length in builds that have it. Locks and threads are still followed, so
// the order the call sets up for the code around it stays known; what the
// library does through the C library in the call (its copies, allocations,
// frees and descriptor calls) is left out. The code around the call, and
// code the library calls on threads of its own, is checked as usual. Any
// thread; builds without the checker make the call plainly.

#if defined(__SANITIZE_THREAD__)
extern "C" void __tsan_ignore_thread_begin();
extern "C" void __tsan_ignore_thread_end();
#endif

namespace tarvo {

template <typename F>
void UncheckedLibraryCall(F&& call) {
#if defined(__SANITIZE_THREAD__)
    struct TUnchecked {
        TUnchecked() { __tsan_ignore_thread_begin(); }
        ~TUnchecked() { __tsan_ignore_thread_end(); }
        TUnchecked(const TUnchecked&) = delete;
        TUnchecked& operator=(const TUnchecked&) = delete;
    } unchecked;
#endif
    call();
}

} // namespace tarvo
