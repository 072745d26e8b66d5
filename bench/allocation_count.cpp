// See allocation_count.h. Each function hands over to glibc's own.
#include "bench/allocation_count.h"

#include <atomic>
#include <cstddef>

extern "C" {
// glibc's own entry points; calling malloc from the replacement below would recurse without end.
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* pointer, std::size_t size);
}

namespace {
std::atomic<long long> gAll{0};
std::atomic<long long> gAllBytes{0};
std::atomic<long long> gMainThread{0};
thread_local bool tIsMain = false;

// Relaxed order is enough, since the counters are plain totals that guard no other data.
void Count(std::size_t bytes) {
  gAll.fetch_add(1, std::memory_order_relaxed);
  gAllBytes.fetch_add(static_cast<long long>(bytes), std::memory_order_relaxed);
  if (tIsMain) gMainThread.fetch_add(1, std::memory_order_relaxed);
}
}  // namespace

extern "C" {
void* malloc(std::size_t size) {
  Count(size);
  return __libc_malloc(size);
}
void* calloc(std::size_t count, std::size_t size) {
  Count(count * size);
  return __libc_calloc(count, size);
}
void* realloc(void* pointer, std::size_t size) {
  // Adds the whole new size, not the growth: going from 100 to 150 bytes adds 150.
  Count(size);
  return __libc_realloc(pointer, size);
}
}

namespace sparkvale::bench {

void MarkMainThread() { tIsMain = true; }

// Three separate loads, so allocations on other threads may fall between them and the figures need
// not match exactly.
AllocationCounts Allocations() {
  return {gAll.load(std::memory_order_relaxed), gAllBytes.load(std::memory_order_relaxed),
          gMainThread.load(std::memory_order_relaxed)};
}

}  // namespace sparkvale::bench
