// The display mode the program takes: 640 x 480 at 16 bits per pixel. The
// work surface is the back buffer's size, which is the mode's, and the star
// plotter and the benchmark lock the whole of it.
#pragma once

#include "platform/records.h"
#include "platform/types.h"

namespace sparkvale {

constexpr Integer kModeWidth = 640;
constexpr Integer kModeHeight = 480;
constexpr Integer kModeBitsPerPixel = 16;

// The lock rectangle of the star plotter and of the benchmark.
constexpr RECT kWholeMode{0, 0, kModeWidth, kModeHeight};

}  // namespace sparkvale
