// Text drawing with a cache of rendered lines; see text_renderer.h.
#include "platform/sdl/text_renderer.h"

#include <SDL.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <cstring>

#include "platform/errors.h"
#include "platform/sdl/pixel_format.h"

namespace sparkvale::sdl {

// Draws lines of text into an RGB565 buffer, rendering with SDL_ttf only when a line is not among
// those remembered. Find looks a line up by its text and the font's address and keeps the list in
// order of last use. What it stores is coverage without colour, so a new colour needs no new
// rendering. Draw clips the line's box to the target, then either copies a ready-coloured opaque
// box or blends the foreground into the pixels already there.
TextRenderer::Line& TextRenderer::Find(const std::string& text, const OpenFont& font, const char* operation) {
  const auto found =
      std::find_if(lines_.begin(), lines_.end(), [&](const Line& l) { return l.font == &font && l.text == text; });
  if (found != lines_.end()) {
    // Relinks the node at the front without copying its pixels; the back of the list is thus the
    // line unused for longest.
    lines_.splice(lines_.begin(), lines_, found);
    return lines_.front();
  }

  Line line;
  line.font = &font;
  line.text = text;
  int width = 0;
  int height = 0;
  if (TTF_SizeUTF8(font.font, text.c_str(), &width, &height) != 0) {
    RaiseDisplayFailure(operation, result::kDeviceFailure, TTF_GetError());
  }
  // A line without extent, such as an empty text, is remembered too, with no coverage; Draw then
  // returns early on its zero width.
  if (width > 0 && height > 0) {
    line.width = width;
    line.height = height;
    line.coverage.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0);
    // White on black, so that a pixel's palette red is its coverage.
    SDL_Surface* glyphs =
        TTF_RenderUTF8_Shaded(font.font, text.c_str(), SDL_Color{255, 255, 255, 255}, SDL_Color{0, 0, 0, 255});
    if (glyphs == nullptr) RaiseDisplayFailure(operation, result::kDeviceFailure, TTF_GetError());
    ++renders_;
    const SDL_Palette* palette = glyphs->format->palette;
    // The measured size and the rendered one may differ: the smaller bounds both the reads and the
    // writes, and coverage beyond it stays 0.
    const int rows = std::min(height, glyphs->h);
    const int columns = std::min(width, glyphs->w);
    for (int y = 0; y < rows; ++y) {
      const auto* from = static_cast<const Uint8*>(glyphs->pixels) + static_cast<std::ptrdiff_t>(y) * glyphs->pitch;
      for (int x = 0; x < columns; ++x) {
        const Uint8 index = from[x];
        line.coverage[static_cast<std::size_t>(y * width + x)] =
            palette != nullptr && index < palette->ncolors ? palette->colors[index].r : index;
      }
    }
    SDL_FreeSurface(glyphs);
  }
  lines_.push_front(std::move(line));
  if (lines_.size() > kRemembered) lines_.pop_back();
  return lines_.front();
}

void TextRenderer::Draw(PixelBuffer& target, Long x, Long y, const std::string& text, const OpenFont& font,
                        const TextStyle& style, const char* operation) {
  Line& line = Find(text, font, operation);
  if (line.width == 0) return;

  // The coloured box is rebuilt only when a colour differs from the last opaque draw; transparent
  // draws neither use nor change it.
  if (!style.transparent && (line.opaque.empty() || line.fore != style.fore || line.back != style.back)) {
    line.opaque.resize(line.coverage.size());
    for (std::size_t i = 0; i < line.coverage.size(); ++i)
      line.opaque[i] = Mix565(style.back, style.fore, line.coverage[i]);
    line.fore = style.fore;
    line.back = style.back;
  }

  // The part of the box that lies on the surface, in 64 bits so that a
  // far-off position cannot wrap.
  const long long left = std::max<long long>(0, x);
  const long long top = std::max<long long>(0, y);
  const long long right = std::min<long long>(target.Width(), 1LL * x + line.width);
  const long long bottom = std::min<long long>(target.Height(), 1LL * y + line.height);
  if (left >= right || top >= bottom) return;

  // Only the rows the box covers get new versions.
  auto rows = target.MutableRows(static_cast<Long>(top), static_cast<Long>(bottom));
  for (long long row = top; row < bottom; ++row) {
    const std::size_t from = static_cast<std::size_t>((row - y) * line.width + (left - x));
    std::uint16_t* to = rows.data() + static_cast<std::size_t>((row - top) * target.Width() + left);
    const std::size_t count = static_cast<std::size_t>(right - left);
    if (!style.transparent) {
      std::memcpy(to, line.opaque.data() + from, count * sizeof(std::uint16_t));
      continue;
    }
    for (std::size_t i = 0; i < count; ++i) {
      const std::uint8_t coverage = line.coverage[from + i];
      if (coverage != 0) to[i] = Mix565(to[i], style.fore, coverage);
    }
  }
}

}  // namespace sparkvale::sdl
