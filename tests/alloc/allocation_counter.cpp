// SPDX-License-Identifier: MIT
#include "alloc/allocation_counter.h"

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <new>

extern "C" {
// glibc's own names for its allocator. The replacements below forward to these, since calling
// malloc from inside malloc would recurse without end.
void *__libc_malloc(size_t size);
void *__libc_calloc(size_t n, size_t size);
void *__libc_realloc(void *p, size_t size);
void *__libc_memalign(size_t alignment, size_t size);
void *__libc_valloc(size_t size);
void *__libc_pvalloc(size_t size);
void __libc_free(void *p);
}

// Constant-initialised, so they are ready even for allocations made before main by other static
// constructors.
static std::atomic<bool> counting{false};
static std::atomic<long> c_calls{0};
static std::atomic<long> new_calls{0};

static void count(std::atomic<long> &counter)
{
    // Relaxed order is enough: the counters are plain totals and guard no other data.
    if (counting.load(std::memory_order_relaxed))
        counter.fetch_add(1, std::memory_order_relaxed);
}

void start_counting_allocations()
{
    c_calls = 0;
    new_calls = 0;
    // Raised last, so that counting begins with both totals at zero.
    counting = true;
}

AllocationCounts stop_counting_allocations()
{
    // Lowered before the totals are read, so what the caller allocates afterwards stays out.
    counting = false;
    return AllocationCounts{c_calls.load(), new_calls.load()};
}

// The C entry points. These definitions in the executable take the place of
// glibc's for every library loaded with it.
extern "C" {

void *malloc(size_t size)
{
    count(c_calls);
    return __libc_malloc(size);
}

void *calloc(size_t n, size_t size)
{
    count(c_calls);
    return __libc_calloc(n, size);
}

void *realloc(void *p, size_t size)
{
    // One call counts once, even when the block is resized in place.
    count(c_calls);
    return __libc_realloc(p, size);
}

// Not counted, as only allocations are of interest, but replaced all the same so that blocks go
// back to the allocator they came from.
void free(void *p)
{
    __libc_free(p);
}

void *memalign(size_t alignment, size_t size)
{
    count(c_calls);
    return __libc_memalign(alignment, size);
}

void *aligned_alloc(size_t alignment, size_t size)
{
    count(c_calls);
    return __libc_memalign(alignment, size);
}

int posix_memalign(void **out, size_t alignment, size_t size)
{
    count(c_calls);
    // Failure is told by the return value, and the caller's pointer is then left as it was.
    void *p = __libc_memalign(alignment, size);
    if (!p)
        return ENOMEM;
    *out = p;
    return 0;
}

void *valloc(size_t size)
{
    count(c_calls);
    return __libc_valloc(size);
}

void *pvalloc(size_t size)
{
    count(c_calls);
    return __libc_pvalloc(size);
}

}  // extern "C"

// operator new is counted on its own as well, so that a report tells C++
// allocations from C ones; its memory comes from glibc directly.
static void *new_block(size_t size)
{
    count(new_calls);
    // Skipping the replaced malloc keeps one new from being counted twice: new int(7) adds 1 to
    // new_calls and nothing to c_calls. A size of 0 asks for 1 byte, as new must give a real
    // pointer.
    void *p = __libc_malloc(size ? size : 1);
    if (!p)
        throw std::bad_alloc();
    return p;
}

static void *new_aligned_block(size_t size, std::align_val_t alignment)
{
    count(new_calls);
    void *p = __libc_memalign(static_cast<size_t>(alignment), size ? size : 1);
    if (!p)
        throw std::bad_alloc();
    return p;
}

void *operator new(size_t size) { return new_block(size); }
void *operator new[](size_t size) { return new_block(size); }
// Cannot share new_block, which throws; this form reports failure by returning null.
void *operator new(size_t size, const std::nothrow_t &) noexcept
{
    count(new_calls);
    return __libc_malloc(size ? size : 1);
}
void *operator new[](size_t size, const std::nothrow_t &) noexcept
{
    count(new_calls);
    return __libc_malloc(size ? size : 1);
}
void *operator new(size_t size, std::align_val_t a) { return new_aligned_block(size, a); }
void *operator new[](size_t size, std::align_val_t a) { return new_aligned_block(size, a); }

// Every form of delete ends in the same call, because glibc's free takes both plain and aligned
// blocks and needs neither size nor alignment.
void operator delete(void *p) noexcept { __libc_free(p); }
void operator delete[](void *p) noexcept { __libc_free(p); }
void operator delete(void *p, size_t) noexcept { __libc_free(p); }
void operator delete[](void *p, size_t) noexcept { __libc_free(p); }
void operator delete(void *p, std::align_val_t) noexcept { __libc_free(p); }
void operator delete[](void *p, std::align_val_t) noexcept { __libc_free(p); }
void operator delete(void *p, size_t, std::align_val_t) noexcept { __libc_free(p); }
void operator delete[](void *p, size_t, std::align_val_t) noexcept { __libc_free(p); }
