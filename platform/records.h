// Records that pass through the display interface, and its constants.
// Records hold only the fields the program uses; every field starts at 0.
#pragma once

#include "platform/types.h"

namespace sparkvale {

struct DDSCAPS2 {
  Long lCaps = 0;
  Long lCaps2 = 0;
  Long lCaps3 = 0;
  Long lCaps4 = 0;
};

struct DDPIXELFORMAT {
  Long lRBitMask = 0;
  Long lGBitMask = 0;
  Long lBBitMask = 0;
};

struct DDSURFACEDESC2 {
  Long lFlags = 0;
  Long lHeight = 0;
  Long lWidth = 0;
  Long lBackBufferCount = 0;
  DDSCAPS2 ddsCaps;
};

// Right and bottom edges are exclusive.
struct RECT {
  Long Left = 0;
  Long Top = 0;
  Long Right = 0;
  Long Bottom = 0;
};

constexpr Long DDSCL_FULLSCREEN = 1;
constexpr Long DDSCL_NORMAL = 8;
constexpr Long DDSCL_EXCLUSIVE = 16;
constexpr Long DDSCL_ALLOWMODEX = 64;
// The level the program takes: exclusive full screen with mode X allowed.
constexpr Long kFullScreenExclusive = DDSCL_FULLSCREEN + DDSCL_EXCLUSIVE + DDSCL_ALLOWMODEX;  // 81

constexpr Long DDSD_CAPS = 1;
constexpr Long DDSD_HEIGHT = 2;
constexpr Long DDSD_WIDTH = 4;
constexpr Long DDSD_BACKBUFFERCOUNT = 32;

constexpr Long DDSCAPS_BACKBUFFER = 4;
constexpr Long DDSCAPS_COMPLEX = 8;
constexpr Long DDSCAPS_FLIP = 16;
constexpr Long DDSCAPS_OFFSCREENPLAIN = 64;
constexpr Long DDSCAPS_PRIMARYSURFACE = 512;

constexpr Long DDLOCK_WAIT = 1;
constexpr Long DDBLTFAST_WAIT = 16;
constexpr Long DDFLIP_WAIT = 1;
constexpr Long DDSDM_DEFAULT = 0;
constexpr Long DD_OK = 0;

}  // namespace sparkvale
