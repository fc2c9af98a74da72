// The test binary's operator new counts the allocations of each thread, so
// that a test can show that the audio side of streaming allocates nothing.
#include <cstddef>
#include <cstdlib>
#include <new>

#include "CountingAllocator.h"

namespace {
thread_local int64_t tAllocations = 0;

void* Allocate(std::size_t n, std::size_t align) {
    ++tAllocations;
    if (n == 0) n = 1;
    void* p = align > alignof(std::max_align_t) ? std::aligned_alloc(align, (n + align - 1) / align * align)
                                                : std::malloc(n);
    if (!p) throw std::bad_alloc();
    return p;
}
} // namespace

int64_t tarvo::test::ThreadAllocations() {
    return tAllocations;
}

// Under the thread sanitizer a release is left uninstrumented, a plain jump
// to free, as the standard library's is: the sanitizer then takes free as
// called by whoever released the block, so a library whose calls it leaves
// out (Qt, freeing on its painting threads what it allocated on the main
// thread) stays left out here too.
#if defined(__SANITIZE_THREAD__)
#define TARVO_RELEASE __attribute__((no_sanitize_thread))
#else
#define TARVO_RELEASE
#endif

void* operator new(std::size_t n) {
    return Allocate(n, 0);
}
void* operator new[](std::size_t n) {
    return Allocate(n, 0);
}
void* operator new(std::size_t n, std::align_val_t a) {
    return Allocate(n, std::size_t(a));
}
void* operator new[](std::size_t n, std::align_val_t a) {
    return Allocate(n, std::size_t(a));
}
TARVO_RELEASE void operator delete(void* p) noexcept {
    std::free(p);
}
TARVO_RELEASE void operator delete[](void* p) noexcept {
    std::free(p);
}
TARVO_RELEASE void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
TARVO_RELEASE void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}
TARVO_RELEASE void operator delete(void* p, std::align_val_t) noexcept {
    std::free(p);
}
TARVO_RELEASE void operator delete[](void* p, std::align_val_t) noexcept {
    std::free(p);
}
TARVO_RELEASE void operator delete(void* p, std::size_t, std::align_val_t) noexcept {
    std::free(p);
}
TARVO_RELEASE void operator delete[](void* p, std::size_t, std::align_val_t) noexcept {
    std::free(p);
}
// The nothrow forms too (temporary buffers of the standard algorithms use
// them), so that every allocation and its release go through one pair.
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
    try {
        return Allocate(n, 0);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept {
    try {
        return Allocate(n, 0);
    } catch (...) {
        return nullptr;
    }
}
void* operator new(std::size_t n, std::align_val_t a, const std::nothrow_t&) noexcept {
    try {
        return Allocate(n, std::size_t(a));
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t n, std::align_val_t a, const std::nothrow_t&) noexcept {
    try {
        return Allocate(n, std::size_t(a));
    } catch (...) {
        return nullptr;
    }
}
TARVO_RELEASE void operator delete(void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}
TARVO_RELEASE void operator delete[](void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}
TARVO_RELEASE void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept {
    std::free(p);
}
TARVO_RELEASE void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept {
    std::free(p);
}
