// What many tests expect of the program on the simulated backend: how it
// gives the display back, and how many pixels a frame's stars are.
#pragma once

#include <string>
#include <vector>

#include "platform/records.h"
#include "platform/sim/sim_runtime.h"

namespace sparkvale {

// The last calls of every run that took the display: the earlier mode, then
// the normal level for the program's window.
inline const std::vector<std::string> kGiveBack = {
    "RestoreDisplayMode()", "SetCooperativeLevel(" + std::to_string(sim::SimRuntime::kWindowHandle) + ", " +
                                std::to_string(DDSCL_NORMAL) + ")"};

// The pixels that one frame's four stars of 13 pixels write.
constexpr Long kStarPixelsPerFrame = 4 * 13;

}  // namespace sparkvale
