// The fill-rate benchmark: how many single pixels per second the display
// interface writes into a locked surface, one call per pixel.
#include <algorithm>
#include <cstdint>

#include "form/display_mode.h"
#include "form/form1.h"
#include "form/pixels/fill_pass.h"
#include "form/pixels/fill_rate.h"
#include "form/pixels/surface_lock.h"
#include "platform/numbers.h"
#include "platform/text.h"

namespace sparkvale {

using namespace numbers;

namespace {

// One pass over the surface takes well under a millisecond on a fast
// machine, below the tick count's resolution. Passes repeat until this much
// time has gone by, so that one tick costs at most 1 % of a window's figure.
constexpr std::uint32_t kMinimumElapsedMs = 100;

// The figure is the best of kFillRateWindows windows: a window in which the
// machine ran something else beside the program (another process on the
// same core, a preemption) comes out low, and one clean window is enough.
// Three windows of about 100 ms keep the start-up and each recovery near
// 300 ms.
static_assert(kFillRateWindows == 3);

// A tick count that hardly advances must not hang the program. A thousand
// passes are 307 million writes: far more than any machine makes in 100 ms.
constexpr int kMaximumPasses = 1000;

// Milliseconds from `start` to `now`, modulo 2^32: the system's tick count
// wraps through the negative Longs after 24.8 days, and a window that
// straddles the wrap still has its true length.
std::uint32_t MillisecondsSince(Long start, Long now) {
  return static_cast<std::uint32_t>(now) - static_cast<std::uint32_t>(start);
}

// One window: lock, fill pass after pass until 100 ms have gone by (or the
// pass bound is reached), unlock, and the rate in MegaPixels per second.
// Notes the passes and the milliseconds in `noted`. Errors go to the
// caller's handler.
Single MeasureOneWindow(DirectDrawSurface7& surface, CreatedOnFirstUse<DirectX7>& dx, SurfaceLock& lock,
                        FillRateWindow& noted) {
  DDSURFACEDESC2 desc;
  lock.Lock(desc);
  const Long start = dx->TickCount();
  Long pixels = 0;
  int pass = 1;
  for (;; ++pass) {
    pixels = FillPass(pixels, [&surface](Integer x, Integer y, Long value) { surface.SetLockedPixel(x, y, value); });
    if (MillisecondsSince(start, dx->TickCount()) >= kMinimumElapsedMs) break;
    // Past the bound the figure comes from whatever time did pass; a clock
    // that did not move at all fails at the division below.
    if (pass == kMaximumPasses) break;
  }
  lock.Unlock();
  const std::uint32_t elapsed = MillisecondsSince(start, dx->TickCount());
  noted = FillRateWindow{pass, elapsed};

  Single rate = ToSingle(DivideDouble(pixels, elapsed));                // pixels per millisecond
  rate = ToSingle(static_cast<double>(rate) * 1000.0f);                 // pixels per second
  return ToSingle(DivideDouble(DivideDouble(rate, 1000.0f), 1000.0f));  // MegaPixels per second
}

}  // namespace

FillRateRun MeasureFillRate(DirectDrawSurface7& surface, CreatedOnFirstUse<DirectX7>& dx, SurfaceLock& lock) {
  FillRateRun run;
  Single best = 0.0f;
  for (FillRateWindow& window : run.windows) best = std::max(best, MeasureOneWindow(surface, dx, lock, window));
  run.figure = text::ToSingle(text::FormatTwoDecimals(best));
  return run;
}

void Form1::ThroughputTest() {
  SurfaceLock lock(*WorkSurface, kWholeMode);
  try {
    // Read once: through the member, every call would first have to load the
    // shared pointer again, since the compiler cannot know that a pixel
    // write leaves WorkSurface alone. Still one call per pixel.
    DirectDrawSurface7& surface = *WorkSurface;
    MaxThroughput = MeasureFillRate(surface, Dx, lock).figure;
  } catch (const Error& error) {
    lock.UnlockHandling(error);
    EndIt();
  }
}

}  // namespace sparkvale
