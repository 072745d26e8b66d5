// The fill-rate benchmark's measurement on its own: windows of passes over a
// locked 640 x 480 surface, and the figure, the best window's MegaPixels per
// second rounded to two decimals. ThroughputTest runs it on the work surface
// and keeps the figure; `sparkvale --measure` runs the same code on a surface
// of its own and prints what each window did.
#pragma once

#include <array>
#include <cstdint>

#include "form/display_mode.h"
#include "form/pixels/surface_lock.h"
#include "platform/created_on_first_use.h"
#include "platform/display.h"
#include "platform/records.h"
#include "platform/types.h"

namespace sparkvale {

// The figure is the best of this many windows.
constexpr int kFillRateWindows = 3;

struct FillRateWindow {
  int passes = 0;                  // passes over the whole area
  std::uint32_t milliseconds = 0;  // from the first tick reading to the last
};

struct FillRateRun {
  std::array<FillRateWindow, kFillRateWindows> windows{};
  Single figure = 0.0f;  // MegaPixels per second, two decimals
};

// Runs the windows one after another on `surface` through `lock` (on
// kWholeMode), reading the tick count from `dx`. An error (Error) leaves
// the call with the lock possibly still held: the caller's handler gives it
// back.
FillRateRun MeasureFillRate(DirectDrawSurface7& surface, CreatedOnFirstUse<DirectX7>& dx, SurfaceLock& lock);

}  // namespace sparkvale
