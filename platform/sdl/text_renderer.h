// Draws a line of text into a 16-bit surface with SDL_ttf, and remembers the
// lines it drew: a line drawn again with the same font (and, when opaque,
// the same colours) costs a copy, not a render. The program draws its two
// lines of figures every frame and they change about once a second.
// Does: antialiased glyphs (TTF Shaded, read as coverage), opaque text over
//       its box as TTF_SizeUTF8 measures it, transparent text blended onto
//       what is there, clipping at the surface edges.
// Does not: wrap lines, or keep a current position.
#pragma once

#include <cstdint>
#include <list>
#include <string>
#include <vector>

#include "platform/pixel_buffer.h"
#include "platform/sdl/font_lookup.h"
#include "platform/types.h"

namespace sparkvale::sdl {

struct TextStyle {
  std::uint16_t fore = 0;  // RGB565
  std::uint16_t back = 0;  // RGB565, used when opaque
  bool transparent = false;
};

class TextRenderer {
 public:
  static constexpr std::size_t kRemembered = 8;

  // Reports failures as `operation`.
  void Draw(PixelBuffer& target, Long x, Long y, const std::string& text, const OpenFont& font, const TextStyle& style,
            const char* operation);

  // How many times text went through SDL_ttf.
  long long RenderCount() const { return renders_; }
  void Forget() { lines_.clear(); }

 private:
  struct Line {
    const OpenFont* font = nullptr;
    std::string text;
    Long width = 0;
    Long height = 0;
    std::vector<std::uint8_t> coverage;  // 0 = ground, 255 = glyph
    // The box composed in one pair of colours, for opaque drawing.
    std::uint16_t fore = 0;
    std::uint16_t back = 0;
    std::vector<std::uint16_t> opaque;
  };

  Line& Find(const std::string& text, const OpenFont& font, const char* operation);

  std::list<Line> lines_;  // most recently used first
  long long renders_ = 0;
};

}  // namespace sparkvale::sdl
