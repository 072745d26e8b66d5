// The bare store's rate measured as the program's fill-rate benchmark
// measures its own: passes over 640 x 480 until 100 ms have gone by, three
// such windows, the best of them. Run in the start-up probe's process just
// before and just after the program, it tells how fast this core was then,
// so that start-ups at different moments can be compared.
#pragma once

namespace sparkvale::bench {

// MegaPixels per second.
double BareStoreBestOfWindows();

}  // namespace sparkvale::bench
