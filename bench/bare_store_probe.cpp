// The bare store's rate on its own, as the start-up probe measures it beside
// the program (bench/bare_windows.h), for a series of `sparkvale --measure`
// runs: scripts/bench.sh runs this just before and just after each one.
// Prints reference_mpx_per_s=RATE (MegaPixels per second).
#include <cstdio>

#include "bench/bare_windows.h"

int main() {
  std::printf("reference_mpx_per_s=%.2f\n", sparkvale::bench::BareStoreBestOfWindows());
  return 0;
}
