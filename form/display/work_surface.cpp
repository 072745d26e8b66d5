// The off-screen work surface that the stars accumulate in.
#include "form/form1.h"

namespace sparkvale {

void Form1::InitSurfaces() {
  // Drop the old surface before asking for a new one, so that two never
  // exist at once.
  WorkSurface = nullptr;

  WorkDesc.lWidth = BackDesc.lWidth;
  WorkDesc.lHeight = BackDesc.lHeight;
  WorkDesc.lFlags = DDSD_CAPS + DDSD_HEIGHT + DDSD_WIDTH;
  WorkDesc.ddsCaps.lCaps = DDSCAPS_OFFSCREENPLAIN;
  WorkSurface = DDraw->CreateSurface(WorkDesc);

  // The benchmark's fill is also what makes the new surface black.
  ThroughputTest();
}

}  // namespace sparkvale
