/*
 * Times whole passes of the bare store over one surface, allocated before the first clock reading
 * and reused by every window.
 */
#include "bench/bare_windows.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "bench/bare_fill.h"
#include "bench/fill_pass.h"
#include "bench/probe_runtime.h"

namespace sparkvale::bench {

double BareStoreBestOfWindows() {
  constexpr int kWindows = 3;
  constexpr long long kWindowNs = 100'000'000;
  BareSurface surface{std::vector<std::uint16_t>(static_cast<std::size_t>(kColumns) * kRows), kColumns, kRows};
  double best = 0;
  for (int window = 0; window < kWindows; ++window) {
    const long long start = MonotonicNs();
    long long pixels = 0;
    long long elapsed = 0;
    do {
      pixels += FillThroughBareFunction(surface);
      elapsed = MonotonicNs() - start;
    } while (elapsed < kWindowNs);
    // Pixels per nanosecond times 1e3 gives MegaPixels per second: 30,720,000 pixels in
    // 100,000,000 ns make 307.2. The loop above leaves elapsed at least kWindowNs, so never zero.
    best = std::max(best, static_cast<double>(pixels) * 1e3 / static_cast<double>(elapsed));
  }
  return best;
}

}  // namespace sparkvale::bench
