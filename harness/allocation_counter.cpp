/*
 * The allocating functions below, or the sanitizer's malloc hook, report each request to Note,
 * which files it under one of two counts. A thread that is counting adds to its own plain count;
 * any other thread adds to a shared atomic tally, and only while some thread is counting.
 * StartCounting clears both counts and resumes, and StopCounting pauses before it reads them.
 */
#include "harness/allocation_counter.h"

#include <atomic>
#include <cstddef>

namespace {

// Constant-initialised, so Note can already run for allocations made before this file's own
// initialisers.
thread_local bool counting = false;
thread_local long thisThreadCount = 0;
std::atomic<int> countingThreads{0};
std::atomic<long> otherThreadCount{0};

// Runs inside malloc, so it must not allocate: that would call it again without end.
void Note() {
    if (counting) {
        ++thisThreadCount;
    } else if (countingThreads.load(std::memory_order_relaxed) > 0) {
        otherThreadCount.fetch_add(1, std::memory_order_relaxed);
    }
}

}  // namespace

#if defined(__SANITIZE_ADDRESS__)

extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*mallocHook)(const volatile void*,
                                                                            std::size_t),
                                                         void (*freeHook)(const volatile void*));

namespace {

void MallocHook(const volatile void*, std::size_t) {
    Note();
}
void FreeHook(const volatile void*) {}

// Defined for the effect of its initialiser, which registers the hooks before main.
const bool hooked = __sanitizer_install_malloc_and_free_hooks(MallocHook, FreeHook) != 0;

}  // namespace

#else

// glibc's own allocator under its internal names; everything below forwards
// to it, so memory from either side may be freed by the other.
extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* block, std::size_t size);
void* __libc_memalign(std::size_t alignment, std::size_t size);
void __libc_free(void* block);

void* malloc(std::size_t size) {
    Note();
    return __libc_malloc(size);
}

void* calloc(std::size_t count, std::size_t size) {
    Note();
    return __libc_calloc(count, size);
}

void* realloc(void* block, std::size_t size) {
    Note();
    return __libc_realloc(block, size);
}

void* memalign(std::size_t alignment, std::size_t size) {
    Note();
    return __libc_memalign(alignment, size);
}

void* aligned_alloc(std::size_t alignment, std::size_t size) {
    Note();
    return __libc_memalign(alignment, size);
}

int posix_memalign(void** result, std::size_t alignment, std::size_t size) {
    Note();
    // A power of two shares no bit with the number below it: 16 & 15 is 0, but 24 & 23 is 16, so
    // 24 is refused. The request has been counted by then.
    if (alignment < sizeof(void*) || (alignment & (alignment - 1)) != 0) {
        return 22;  // EINVAL
    }
    void* block = __libc_memalign(alignment, size);
    if (block == nullptr) {
        return 12;  // ENOMEM
    }
    *result = block;
    return 0;
}

void free(void* block) {
    __libc_free(block);
}
}

namespace {
const bool hooked = true;
}  // namespace

#endif

void StartCounting() {
    (void)hooked;
    thisThreadCount = 0;
    otherThreadCount.store(0);
    ResumeCounting();
}

void PauseCounting() {
    if (counting) {
        counting = false;
        countingThreads.fetch_sub(1);
    }
}

void ResumeCounting() {
    // A second resume must not raise countingThreads again: one pause would then leave it above
    // zero, and other threads' allocations would be tallied for good.
    if (!counting) {
        countingThreads.fetch_add(1);
        counting = true;
    }
}

AllocationCount StopCounting() {
    PauseCounting();
    return {thisThreadCount, otherThreadCount.load()};
}
