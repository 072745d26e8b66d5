// The fill-rate benchmark: how many single pixels per second the display
// interface writes into a locked surface, one call per pixel.
#include "app/form1.h"
#include "pixels/surface_lock.h"
#include "platform/numbers.h"
#include "platform/text.h"

namespace sparkvale {

using namespace numbers;

namespace {
constexpr Integer kColumns = 640;
constexpr Integer kRows = 480;

// One pass over the surface takes well under a millisecond on a fast
// machine, below the tick count's resolution. Passes repeat until this much
// time has gone by, so that one tick costs at most 1 % of the figure.
constexpr Long kMinimumElapsedMs = 100;

// A tick count that never advances must not hang the program. A thousand
// passes are 307 million writes: far more than any machine makes in 100 ms.
constexpr int kMaximumPasses = 1000;
}  // namespace

void Form1::ThroughputTest() {
  const RECT area{0, 0, kColumns, kRows};
  DDSURFACEDESC2 desc;
  SurfaceLock lock(*WorkSurface, area);
  try {
    lock.Lock(desc);
    // Read once: through the member, every call would first have to load the
    // shared pointer again, since the compiler cannot know that a pixel
    // write leaves WorkSurface alone. Still one call per pixel.
    DirectDrawSurface7& surface = *WorkSurface;
    const Long start = Dx->TickCount();
    Long pixels = 0;
    for (int pass = 1;; ++pass) {
      for (Integer x = 0; x < kColumns; ++x) {
        for (Integer y = 0; y < kRows; ++y) {
          surface.SetLockedPixel(x, y, 0);
          pixels = AddLong(pixels, 1);
        }
      }
      if (SubLong(Dx->TickCount(), start) >= kMinimumElapsedMs) break;
      if (pass == kMaximumPasses) RaiseInvalidOperation("ThroughputTest: the tick count does not advance");
    }
    lock.Unlock();
    const Long elapsed = SubLong(Dx->TickCount(), start);

    Single rate = ToSingle(DivideDouble(pixels, elapsed));                // pixels per millisecond
    rate = ToSingle(static_cast<double>(rate) * 1000.0f);                 // pixels per second
    rate = ToSingle(DivideDouble(DivideDouble(rate, 1000.0f), 1000.0f));  // MegaPixels per second
    MaxThroughput = text::ToSingle(text::FormatTwoDecimals(rate));
  } catch (const Error&) {
    lock.UnlockIfHeld();
    EndIt();
  }
}

}  // namespace sparkvale
