// Scales the 16-bit frame into a window's own pixels exactly as SDL's
// software renderer does with a logical size: the same letterbox (the
// picture centred, black bars beside it), the same nearest-neighbour
// sampling when no side shrinks and the same filtering (SDL's bilinear
// filter, to the bit) when one does. Any part of the output can be drawn on
// its own and comes out as it would in a whole frame, so that only what
// changed need be drawn.
// Does: 32-bit 8-8-8 outputs in any channel order, 16-bit 5-6-5 outputs
//       (a plain copy of the frame's pixels where not filtered) and 30-bit
//       10-10-10 ones (each 8-bit channel widened by repeating its top bits).
// Does not: choose what to draw (frame_painter.h), allocate while drawing.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <vector>

#include "platform/sdl/present/pixel_layout.h"

namespace sparkvale::sdl {

// Pixels to draw into: a window's surface, or any memory laid out alike.
struct OutputPixels {
  enum class Kind { Rgb565, Rgb32, Rgb30 };
  void* pixels = nullptr;
  int pitch = 0;  // bytes from one row to the next
  int width = 0;
  int height = 0;
  Kind kind = Kind::Rgb32;
  PixelLayout layout;       // for Rgb32, and the 10-bit channels of Rgb30
  std::uint32_t black = 0;  // opaque black: the bars
};

// The output kind of an SDL pixel format; false where it is neither.
bool OutputKindOf(Uint32 format, OutputPixels::Kind& kind, PixelLayout& layout);

// Black over `area` of the output.
void FillBlack(const OutputPixels& output, const SDL_Rect& area);

class FrameScaler {
 public:
  // Lays a source of sourceWidth x sourceHeight out on an output of
  // outputWidth x outputHeight.
  void Configure(int sourceWidth, int sourceHeight, int outputWidth, int outputHeight);

  // Where the scaled picture lies in the output; the rest is bars.
  const SDL_Rect& Picture() const { return picture_; }
  bool Filtered() const { return filtered_; }
  // The output area whose pixels depend on the source area `changed`
  // (empty if none do).
  SDL_Rect OutputOf(const SDL_Rect& changed) const;
  // Draws `area` of the output (clipped to the picture) from `source`,
  // which holds sourceWidth x sourceHeight pixels, row after row.
  void Draw(const std::uint16_t* source, const OutputPixels& output, const SDL_Rect& area);
  // Black over everything outside the picture.
  void ClearBars(const OutputPixels& output) const;

 private:
  // The source pixels that one output column (or row) is made of: `first`
  // alone when not filtered, else `first` and `second` mixed with `weight`
  // 128ths of `second`.
  struct Tap {
    int first = 0;
    int second = 0;
    int weight = 0;
  };
  static std::vector<Tap> NearestTaps(int source, int output);
  static std::vector<Tap> FilteredTaps(int source, int output);
  static void Span(const std::vector<Tap>& taps, int from, int to, int& first, int& last);
  void DrawNearest(const std::uint16_t* source, const OutputPixels& output, const SDL_Rect& area);
  void DrawFiltered(const std::uint16_t* source, const OutputPixels& output, const SDL_Rect& area);

  int sourceWidth_ = 0;
  int sourceHeight_ = 0;
  int outputWidth_ = 0;
  int outputHeight_ = 0;
  SDL_Rect picture_{};
  bool filtered_ = false;
  std::vector<Tap> columns_;            // one for each column of the picture
  std::vector<Tap> rows_;               // one for each row of the picture
  std::vector<std::uint32_t> wideRow_;  // a source row widened to 32 bits
  std::vector<std::uint16_t> mixed_;    // a row of rows mixed, three channels
};

}  // namespace sparkvale::sdl
