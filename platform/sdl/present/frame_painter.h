// Draws each frame into output pixels that keep what was drawn before (a
// window's surface): only the parts of the output that the changed parts of
// the frame reach, or everything, bars included, when asked or when the
// output's size changed.
// Does: returns the output rectangles it drew, for the display server.
// Does not: own the output, or tell anyone what it drew.
#pragma once

#include <SDL.h>

#include <vector>

#include "platform/pixel_buffer.h"
#include "platform/sdl/present/changed_areas.h"
#include "platform/sdl/present/frame_scaler.h"

namespace sparkvale::sdl {

class FramePainter {
 public:
  // The next Paint draws the whole output: what it held may be gone.
  void PaintWholeNext() { whole_ = true; }
  const std::vector<SDL_Rect>& Paint(const PixelBuffer& frame, const OutputPixels& output);
  const FrameScaler& Scaler() const { return scaler_; }

 private:
  FrameScaler scaler_;
  ChangedAreas changes_;
  std::vector<SDL_Rect> drawn_;
  bool whole_ = true;
  int frameWidth_ = 0;
  int frameHeight_ = 0;
  int outputWidth_ = 0;
  int outputHeight_ = 0;
};

}  // namespace sparkvale::sdl
