// What the display interface accepts, written once for every backend: each
// backend finds out the facts (is the window its own, is a mode set, is the
// full screen held) and these rules decide, refusing with the same result
// code wherever the program runs. The pixel buffer does the same for locks,
// pixel writes and copies.
#pragma once

#include "platform/records.h"
#include "platform/types.h"

namespace sparkvale::rules {

// The caps of a flipping chain's primary surface.
constexpr Long kFlipChainCaps = DDSCAPS_PRIMARYSURFACE + DDSCAPS_FLIP + DDSCAPS_COMPLEX;

enum class SurfaceRole { Primary, BackBuffer, OffScreen };

// SetCooperativeLevel: the handle must be the program's window and the flags
// one of the two levels, kFullScreenExclusive (81) and DDSCL_NORMAL (8). Returns whether the exclusive full screen is
// asked for. Reports kInvalidArgument.
bool CheckCooperativeLevel(bool programsWindow, Long windowHandle, Long flags);

// SetDisplayMode: `offered` says whether the backend has that size and depth;
// a refresh rate or flags other than the defaults are never offered
// (kUnsupportedMode). A mode needs the exclusive level (kNoExclusiveMode).
void CheckDisplayMode(Long width, Long height, Long bitsPerPixel, Long refreshRate, Long flags, bool offered,
                      bool exclusive);

// CreateSurface: the surface `desc` asks for. A primary surface comes only as
// the head of a flipping chain with one back buffer, and only once a display
// mode is set (kNoExclusiveMode); an off-screen surface needs its size.
// Anything else reports kInvalidArgument.
SurfaceRole CheckSurfaceRequest(const DDSURFACEDESC2& desc, bool modeSet);

// What GetSurfaceDesc, and Lock, report of a surface: always the whole
// surface, with the caps of its role.
DDSURFACEDESC2 DescribeSurface(SurfaceRole role, Long width, Long height);

// GetAttachedSurface: only the back buffer, and only from the primary.
void CheckAttachedSurfaceCaps(const DDSCAPS2& caps, bool headsAFlipChain);

// RestoreAllSurfaces: the surfaces come back only with the full screen;
// until then they stay lost (kSurfaceLost).
void CheckRestore(bool fullScreenHeld);

// BltFast: the source must be a surface of the same display.
void CheckCopySource(bool sameDisplay);

// DrawText: never on a locked surface (kAlreadyLocked), and surfaces keep no
// current text position (kInvalidArgument).
void CheckDrawText(bool locked, Boolean useCurrentPosition);

}  // namespace sparkvale::rules
