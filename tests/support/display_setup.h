// The descriptions with which tests set up a display as the program does
// (at the level kFullScreenExclusive): the flipping chain of one back
// buffer, an off-screen surface of a given size.
#pragma once

#include "platform/display_rules.h"
#include "platform/records.h"

namespace sparkvale {

inline DDSURFACEDESC2 FlipChainDescription() {
  return {
      .lFlags = DDSD_CAPS + DDSD_BACKBUFFERCOUNT, .lBackBufferCount = 1, .ddsCaps = {.lCaps = rules::kFlipChainCaps}};
}

inline DDSURFACEDESC2 OffScreenDescription(Long width, Long height) {
  return {.lFlags = DDSD_CAPS + DDSD_HEIGHT + DDSD_WIDTH,
          .lHeight = height,
          .lWidth = width,
          .ddsCaps = {.lCaps = DDSCAPS_OFFSCREENPLAIN}};
}

inline DDSCAPS2 BackBufferCaps() { return {.lCaps = DDSCAPS_BACKBUFFER}; }

}  // namespace sparkvale
