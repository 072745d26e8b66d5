// Drawing what changed; see frame_painter.h.
#include "platform/sdl/present/frame_painter.h"

namespace sparkvale::sdl {

// Finds the changed areas of the frame, maps each to the output pixels that draw from it and
// redraws only those. A new frame or output size sets the scaler up again and forces a whole
// repaint. The rectangles returned last until the next call.
const std::vector<SDL_Rect>& FramePainter::Paint(const PixelBuffer& frame, const OutputPixels& output) {
  const auto width = static_cast<int>(frame.Width());
  const auto height = static_cast<int>(frame.Height());
  if (width != frameWidth_ || height != frameHeight_ || output.width != outputWidth_ ||
      output.height != outputHeight_) {
    scaler_.Configure(width, height, output.width, output.height);
    frameWidth_ = width;
    frameHeight_ = height;
    outputWidth_ = output.width;
    outputHeight_ = output.height;
    whole_ = true;
  }
  // Find runs even before a whole paint, so that its copy matches what is about to be shown.
  if (whole_) changes_.Forget();
  const std::vector<SDL_Rect>& changed =
      changes_.Find(frame.Pixels().data(), width, height, frame.RowVersions().data());
  drawn_.clear();
  if (whole_) {
    scaler_.ClearBars(output);
    scaler_.Draw(frame.Pixels().data(), output, scaler_.Picture());
    drawn_.push_back(SDL_Rect{0, 0, output.width, output.height});
    whole_ = false;
    return drawn_;
  }
  for (const SDL_Rect& area : changed) {
    const SDL_Rect reached = scaler_.OutputOf(area);
    if (reached.w <= 0 || reached.h <= 0) continue;
    scaler_.Draw(frame.Pixels().data(), output, reached);
    drawn_.push_back(reached);
  }
  return drawn_;
}

}  // namespace sparkvale::sdl
