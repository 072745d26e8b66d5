/*
 * Decides whether a display request is acceptable from facts the caller passes in, and keeps no
 * state of its own. A refused request leaves through RaiseDisplayFailure, which throws an Error
 * naming the operation and a result code, so a normal return means the request passed. Where one
 * request breaks several rules, the order of the tests settles which code is reported.
 * Descriptions of accepted surfaces are built here too, from the same role values that the surface
 * check returns.
 */
#include "platform/display_rules.h"

#include <string>

#include "platform/errors.h"

namespace sparkvale::rules {

namespace {

std::string ModeText(Long width, Long height, Long bits, Long refresh) {
  std::string text = std::to_string(width) + " x " + std::to_string(height) + " x " + std::to_string(bits) + " bits";
  if (refresh != 0) text += " at " + std::to_string(refresh) + " Hz";
  return text;
}

// Each sum joins distinct flag bits, so it serves as a mask: a request matches when all these bits
// are set in lFlags, and further bits do no harm.
constexpr Long kFlipChainFields = DDSD_CAPS + DDSD_BACKBUFFERCOUNT;
constexpr Long kOffScreenFields = DDSD_CAPS + DDSD_HEIGHT + DDSD_WIDTH;

}  // namespace

bool CheckCooperativeLevel(bool programsWindow, Long windowHandle, Long flags) {
  if (!programsWindow) {
    RaiseDisplayFailure("SetCooperativeLevel", result::kInvalidArgument,
                        "window handle " + std::to_string(windowHandle) + " is not the program's window");
  }
  // The comparison is with whole values: a valid level combined with one more flag is refused.
  if (flags != kFullScreenExclusive && flags != DDSCL_NORMAL) {
    RaiseDisplayFailure("SetCooperativeLevel", result::kInvalidArgument,
                        "flags " + std::to_string(flags) + "; the levels are " + std::to_string(kFullScreenExclusive) +
                            " and " + std::to_string(DDSCL_NORMAL));
  }
  return flags == kFullScreenExclusive;
}

void CheckDisplayMode(Long width, Long height, Long bitsPerPixel, Long refreshRate, Long flags, bool offered,
                      bool exclusive) {
  // Tested before the exclusive level, so a mode that is not offered reports kUnsupportedMode even
  // while the full screen is not held.
  if (!offered || refreshRate != 0 || flags != DDSDM_DEFAULT) {
    RaiseDisplayFailure(
        "SetDisplayMode", result::kUnsupportedMode,
        ModeText(width, height, bitsPerPixel, refreshRate) + " (flags " + std::to_string(flags) + ") is not offered");
  }
  if (!exclusive) {
    RaiseDisplayFailure("SetDisplayMode", result::kNoExclusiveMode, "the mode needs the full-screen cooperative level");
  }
}

SurfaceRole CheckSurfaceRequest(const DDSURFACEDESC2& desc, bool modeSet) {
  const Long caps = desc.ddsCaps.lCaps;
  // The caps must match exactly, whereas the fields need only include the required ones. A chain
  // request whose lFlags lacks DDSD_BACKBUFFERCOUNT fails here, whatever lBackBufferCount holds,
  // and ends at the general refusal below.
  if (caps == kFlipChainCaps && (desc.lFlags & kFlipChainFields) == kFlipChainFields) {
    if (desc.lBackBufferCount != 1) {
      RaiseDisplayFailure("CreateSurface", result::kInvalidArgument,
                          std::to_string(desc.lBackBufferCount) + " back buffers; the flip chain has exactly 1");
    }
    if (!modeSet) {
      RaiseDisplayFailure("CreateSurface", result::kNoExclusiveMode, "the primary surface needs a display mode");
    }
    return SurfaceRole::Primary;
  }
  if (caps == DDSCAPS_OFFSCREENPLAIN && (desc.lFlags & kOffScreenFields) == kOffScreenFields) {
    return SurfaceRole::OffScreen;
  }
  // Reached by every request that fits neither shape. RaiseDisplayFailure throws, so no role has
  // to be returned after it.
  RaiseDisplayFailure("CreateSurface", result::kInvalidArgument,
                      "caps " + std::to_string(caps) + " with fields " + std::to_string(desc.lFlags) +
                          "; a primary surface heads a flipping chain, an off-screen one has its size");
}

// The size fields are filled for every role; only the primary adds a back buffer count, with its
// flag, so that lFlags names exactly the fields that are set. The result for a primary or
// off-screen role would itself satisfy CheckSurfaceRequest once a mode is set.
DDSURFACEDESC2 DescribeSurface(SurfaceRole role, Long width, Long height) {
  DDSURFACEDESC2 desc;
  desc.lFlags = DDSD_CAPS + DDSD_HEIGHT + DDSD_WIDTH;
  desc.lWidth = width;
  desc.lHeight = height;
  switch (role) {
    case SurfaceRole::Primary:
      desc.lFlags += DDSD_BACKBUFFERCOUNT;
      desc.lBackBufferCount = 1;
      desc.ddsCaps.lCaps = kFlipChainCaps;
      break;
    case SurfaceRole::BackBuffer:
      desc.ddsCaps.lCaps = DDSCAPS_BACKBUFFER + DDSCAPS_FLIP + DDSCAPS_COMPLEX;
      break;
    case SurfaceRole::OffScreen:
      desc.ddsCaps.lCaps = DDSCAPS_OFFSCREENPLAIN;
      break;
  }
  return desc;
}

void CheckAttachedSurfaceCaps(const DDSCAPS2& caps, bool headsAFlipChain) {
  if (caps.lCaps != DDSCAPS_BACKBUFFER || !headsAFlipChain) {
    RaiseDisplayFailure("GetAttachedSurface", result::kInvalidArgument,
                        "no attached surface with caps " + std::to_string(caps.lCaps));
  }
}

void CheckRestore(bool fullScreenHeld) {
  if (!fullScreenHeld) RaiseDisplayFailure("RestoreAllSurfaces", result::kSurfaceLost, "the full screen is not held");
}

void CheckCopySource(bool sameDisplay) {
  if (!sameDisplay) {
    RaiseDisplayFailure("BltFast", result::kInvalidArgument, "the source is not a surface of this display");
  }
}

// The position test comes first: a call that asks for the current position on a locked surface
// gets kInvalidArgument, not kAlreadyLocked.
void CheckDrawText(bool locked, Boolean useCurrentPosition) {
  if (IsTrue(useCurrentPosition)) {
    RaiseDisplayFailure("DrawText", result::kInvalidArgument, "surfaces keep no current text position");
  }
  if (locked) RaiseDisplayFailure("DrawText", result::kAlreadyLocked);
}

}  // namespace sparkvale::rules
