// Counts every malloc, calloc and realloc of the process (the program's, SDL's
// and the graphics driver's, on any thread), and those made on the thread
// that called MarkMainThread, by standing in for the C library's functions.
// Linked into sparkvale_probe only.
#pragma once

namespace sparkvale::bench {

struct AllocationCounts {
  long long all = 0;
  long long allBytes = 0;
  long long mainThread = 0;
};

void MarkMainThread();
AllocationCounts Allocations();

}  // namespace sparkvale::bench
