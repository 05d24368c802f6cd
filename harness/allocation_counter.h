// Counts the heap allocations a thread makes while it has counting switched
// on. Every allocation of the program passes through it: in a normal build
// malloc, calloc, realloc and the aligned allocators are replaced (and
// operator new allocates through malloc); under AddressSanitizer, whose
// allocator must stay in charge, its allocation hook does the counting.
// Only the thread that switched counting on is counted; allocations that
// other threads (SDL's audio thread, say) make meanwhile are tallied apart.
#pragma once

struct AllocationCount {
    long thisThread = 0;
    long otherThreads = 0;
};

// Starts counting this thread's allocations from zero.
void StartCounting();
// Pauses and resumes the count without resetting it.
void PauseCounting();
void ResumeCounting();
// Stops counting and returns what was counted since StartCounting.
AllocationCount StopCounting();
