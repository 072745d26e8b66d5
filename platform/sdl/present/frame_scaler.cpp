// The picture scaled into the window's pixels; see frame_scaler.h.
#include "platform/sdl/present/frame_scaler.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/sdl/pixel_format.h"

namespace sparkvale::sdl {

bool OutputKindOf(Uint32 format, OutputPixels::Kind& kind, PixelLayout& layout) {
  if (format == SDL_PIXELFORMAT_RGB565) {
    kind = OutputPixels::Kind::Rgb565;
    return true;
  }
  if (!LayoutOf(format, layout)) return false;
  kind = OutputPixels::Kind::Rgb32;
  return true;
}

namespace {

// SDL's filter works in 128ths (7 bits) along each axis.
constexpr int kWhole = 128;

// A 30-bit pixel of 8-bit channels, each widened to 10 bits as the 5-6-5
// channels were widened to 8: by repeating their top bits.
std::uint32_t Pixel30(std::uint32_t red, std::uint32_t green, std::uint32_t blue, const PixelLayout& layout) {
  const auto widen = [](std::uint32_t c) { return (c << 2) | (c >> 6); };
  return (widen(red) << layout.redShift) | (widen(green) << layout.greenShift) | (widen(blue) << layout.blueShift);
}

void ConvertRowTo30(const std::uint16_t* from, std::uint32_t* to, int count, const PixelLayout& layout) {
  for (int i = 0; i < count; ++i) to[i] = Pixel30(Red8(from[i]), Green8(from[i]), Blue8(from[i]), layout);
}

std::uint8_t* RowOf(const OutputPixels& output, int y) {
  return static_cast<std::uint8_t*>(output.pixels) + static_cast<std::ptrdiff_t>(y) * output.pitch;
}

SDL_Rect Intersection(const SDL_Rect& a, const SDL_Rect& b) {
  SDL_Rect both{};
  if (SDL_IntersectRect(&a, &b, &both) != SDL_TRUE) return SDL_Rect{0, 0, 0, 0};
  return both;
}

}  // namespace

void FrameScaler::Configure(int sourceWidth, int sourceHeight, int outputWidth, int outputHeight) {
  sourceWidth_ = sourceWidth;
  sourceHeight_ = sourceHeight;
  outputWidth_ = outputWidth;
  outputHeight_ = outputHeight;
  // The letterbox of a logical size, in SDL's own arithmetic (floats, then
  // a double), so that each edge falls on the same pixel: the scale fits the
  // narrower side, the other side is floored and centred.
  const float want = static_cast<float>(sourceWidth) / static_cast<float>(sourceHeight);
  const float real = static_cast<float>(outputWidth) / static_cast<float>(outputHeight);
  float scale = 1.0f;
  SDL_Rect viewport{0, 0, outputWidth, outputHeight};
  if (std::fabs(static_cast<double>(want - real)) < 0.0001) {
    scale = static_cast<float>(outputWidth) / static_cast<float>(sourceWidth);
  } else if (want > real) {
    scale = static_cast<float>(outputWidth) / static_cast<float>(sourceWidth);
    viewport.h = static_cast<int>(std::floor(static_cast<double>(static_cast<float>(sourceHeight) * scale)));
    viewport.y = (outputHeight - viewport.h) / 2;
  } else {
    scale = static_cast<float>(outputHeight) / static_cast<float>(sourceHeight);
    viewport.w = static_cast<int>(std::floor(static_cast<double>(static_cast<float>(sourceWidth) * scale)));
    viewport.x = (outputWidth - viewport.w) / 2;
  }
  // The copy fills the viewport, measured in logical units and back: the
  // round trip through floats may lose the last column or row to the bars.
  const auto across = static_cast<float>(static_cast<double>(viewport.w) / static_cast<double>(scale));
  const auto down = static_cast<float>(static_cast<double>(viewport.h) / static_cast<double>(scale));
  picture_ = SDL_Rect{viewport.x, viewport.y, static_cast<int>(across * scale), static_cast<int>(down * scale)};
  // Filtered when either side shrinks, so that thin strokes of text survive;
  // sharp otherwise.
  filtered_ = outputWidth < sourceWidth || outputHeight < sourceHeight;
  if (picture_.w <= 0 || picture_.h <= 0) {
    picture_ = SDL_Rect{0, 0, 0, 0};
    columns_.clear();
    rows_.clear();
    return;
  }
  if (filtered_) {
    columns_ = FilteredTaps(sourceWidth, picture_.w);
    rows_ = FilteredTaps(sourceHeight, picture_.h);
    // At the ends of a row the filter leans on the outer pixel alone; at the
    // top and bottom it takes the outer row twice.
    for (Tap& tap : rows_) {
      if (tap.first == 0 && tap.weight == 0) tap.second = 0;
      if (tap.first == sourceHeight - 2 && tap.weight == kWhole) tap = Tap{sourceHeight - 1, sourceHeight - 1, 0};
    }
  } else {
    columns_ = NearestTaps(sourceWidth, picture_.w);
    rows_ = NearestTaps(sourceHeight, picture_.h);
  }
  wideRow_.assign(static_cast<std::size_t>(sourceWidth), 0);
  mixed_.assign(static_cast<std::size_t>(sourceWidth) * 3, 0);
}

// SDL's nearest-neighbour stepping: 16.16 fixed point from the middle of
// the first step.
std::vector<FrameScaler::Tap> FrameScaler::NearestTaps(int source, int output) {
  std::vector<Tap> taps(static_cast<std::size_t>(output));
  const std::uint32_t step = (static_cast<std::uint32_t>(source) << 16) / static_cast<std::uint32_t>(output);
  std::uint32_t position = step / 2;
  for (Tap& tap : taps) {
    tap.first = tap.second = static_cast<int>(position >> 16);
    position += step;
  }
  return taps;
}

// SDL's bilinear stepping: the same fixed point, centred as pixman centres
// it; outputs left of the first source centre take the first pixel, those
// right of the last two take the last.
std::vector<FrameScaler::Tap> FrameScaler::FilteredTaps(int source, int output) {
  std::vector<Tap> taps(static_cast<std::size_t>(output));
  const auto step = static_cast<int>((static_cast<std::uint32_t>(source) << 16) / static_cast<std::uint32_t>(output));
  const std::int64_t half = static_cast<std::int64_t>(step) * 0x8000;
  const int start = static_cast<int>((half + 0x8000) >> 16) - 0x8000;
  int position = start;
  for (Tap& tap : taps) {
    if (position < 0) {
      tap = Tap{0, 1, 0};
    } else {
      const auto index = static_cast<int>(static_cast<std::uint32_t>(position) >> 16);
      if (index > source - 2) {
        tap = Tap{source - 2, source - 1, kWhole};
      } else {
        tap = Tap{index, index + 1, static_cast<int>(static_cast<std::uint32_t>(position >> 9) & (kWhole - 1))};
      }
    }
    position += step;
  }
  return taps;
}

// The output positions [first, last) whose taps touch the source positions
// [from, to). The taps never go backwards.
void FrameScaler::Span(const std::vector<Tap>& taps, int from, int to, int& first, int& last) {
  const auto begin = std::partition_point(taps.begin(), taps.end(),
                                          [from](const Tap& tap) { return std::max(tap.first, tap.second) < from; });
  const auto end =
      std::partition_point(begin, taps.end(), [to](const Tap& tap) { return std::min(tap.first, tap.second) < to; });
  first = static_cast<int>(begin - taps.begin());
  last = static_cast<int>(end - taps.begin());
}

SDL_Rect FrameScaler::OutputOf(const SDL_Rect& changed) const {
  if (changed.w <= 0 || changed.h <= 0 || columns_.empty()) return SDL_Rect{0, 0, 0, 0};
  int left = 0, right = 0, top = 0, bottom = 0;
  Span(columns_, changed.x, changed.x + changed.w, left, right);
  Span(rows_, changed.y, changed.y + changed.h, top, bottom);
  if (right <= left || bottom <= top) return SDL_Rect{0, 0, 0, 0};
  return SDL_Rect{picture_.x + left, picture_.y + top, right - left, bottom - top};
}

void FrameScaler::Draw(const std::uint16_t* source, const OutputPixels& output, const SDL_Rect& area) {
  const SDL_Rect inside = Intersection(area, picture_);
  if (inside.w <= 0 || inside.h <= 0) return;
  if (filtered_) {
    DrawFiltered(source, output, inside);
  } else {
    DrawNearest(source, output, inside);
  }
}

void FrameScaler::DrawNearest(const std::uint16_t* source, const OutputPixels& output, const SDL_Rect& area) {
  const int left = area.x - picture_.x;
  const int top = area.y - picture_.y;
  const int from = columns_[static_cast<std::size_t>(left)].first;
  const int to = columns_[static_cast<std::size_t>(left + area.w - 1)].first + 1;
  const bool oneToOne = picture_.w == sourceWidth_;
  const int bytes = output.kind == OutputPixels::Kind::Rgb565 ? 2 : 4;
  const Tap* columns = columns_.data() + left;
  for (int j = 0; j < area.h; ++j) {
    const int row = rows_[static_cast<std::size_t>(top + j)].first;
    std::uint8_t* out = RowOf(output, area.y + j) + static_cast<std::ptrdiff_t>(area.x) * bytes;
    // Scaled up, several output rows show the same source row: copied.
    if (j > 0 && row == rows_[static_cast<std::size_t>(top + j - 1)].first) {
      std::memcpy(out, out - output.pitch, static_cast<std::size_t>(area.w) * static_cast<std::size_t>(bytes));
      continue;
    }
    const std::uint16_t* in = source + static_cast<std::ptrdiff_t>(row) * sourceWidth_;
    if (output.kind == OutputPixels::Kind::Rgb565) {
      auto* to565 = reinterpret_cast<std::uint16_t*>(out);
      for (int i = 0; i < area.w; ++i) to565[i] = in[columns[i].first];
    } else if (oneToOne) {
      if (output.kind == OutputPixels::Kind::Rgb30) {
        ConvertRowTo30(in + from, reinterpret_cast<std::uint32_t*>(out), to - from, output.layout);
      } else {
        ConvertRow565(in + from, reinterpret_cast<std::uint32_t*>(out), to - from, output.layout);
      }
    } else {
      if (output.kind == OutputPixels::Kind::Rgb30) {
        ConvertRowTo30(in + from, wideRow_.data(), to - from, output.layout);
      } else {
        ConvertRow565(in + from, wideRow_.data(), to - from, output.layout);
      }
      auto* to32 = reinterpret_cast<std::uint32_t*>(out);
      const std::uint32_t* wide = wideRow_.data() - from;
      for (int i = 0; i < area.w; ++i) to32[i] = wide[columns[i].first];
    }
  }
}

// SDL's filter as its SSE2 form computes it: each channel mixed down the
// rows first (kept at 7 extra bits), then across, then shifted back 14 bits.
void FrameScaler::DrawFiltered(const std::uint16_t* source, const OutputPixels& output, const SDL_Rect& area) {
  const int left = area.x - picture_.x;
  const int top = area.y - picture_.y;
  const int from =
      std::min(columns_[static_cast<std::size_t>(left)].first, columns_[static_cast<std::size_t>(left)].second);
  const int to = std::max(columns_[static_cast<std::size_t>(left + area.w - 1)].first,
                          columns_[static_cast<std::size_t>(left + area.w - 1)].second) +
                 1;
  std::uint16_t* reds = mixed_.data();
  std::uint16_t* greens = reds + sourceWidth_;
  std::uint16_t* blues = greens + sourceWidth_;
  const Tap* columns = columns_.data() + left;
  const PixelLayout& layout = output.layout;
  for (int j = 0; j < area.h; ++j) {
    const Tap& row = rows_[static_cast<std::size_t>(top + j)];
    const std::uint16_t* upper = source + static_cast<std::ptrdiff_t>(row.first) * sourceWidth_;
    const std::uint16_t* lower = source + static_cast<std::ptrdiff_t>(row.second) * sourceWidth_;
    const auto down = static_cast<std::uint32_t>(row.weight);
    const std::uint32_t up = kWhole - down;
    for (int x = from; x < to; ++x) {
      reds[x] = static_cast<std::uint16_t>(Red8(upper[x]) * up + Red8(lower[x]) * down);
      greens[x] = static_cast<std::uint16_t>(Green8(upper[x]) * up + Green8(lower[x]) * down);
      blues[x] = static_cast<std::uint16_t>(Blue8(upper[x]) * up + Blue8(lower[x]) * down);
    }
    std::uint8_t* out = RowOf(output, area.y + j) +
                        static_cast<std::ptrdiff_t>(area.x) * (output.kind == OutputPixels::Kind::Rgb565 ? 2 : 4);
    for (int i = 0; i < area.w; ++i) {
      const Tap& column = columns[i];
      const auto right = static_cast<std::uint32_t>(column.weight);
      const std::uint32_t leftWeight = kWhole - right;
      const auto mix = [&](const std::uint16_t* channel) {
        return (channel[column.first] * leftWeight + channel[column.second] * right) >> 14;
      };
      const std::uint32_t red = mix(reds);
      const std::uint32_t green = mix(greens);
      const std::uint32_t blue = mix(blues);
      if (output.kind == OutputPixels::Kind::Rgb565) {
        reinterpret_cast<std::uint16_t*>(out)[i] = Pack565(red, green, blue);
      } else if (output.kind == OutputPixels::Kind::Rgb30) {
        reinterpret_cast<std::uint32_t*>(out)[i] = Pixel30(red, green, blue, layout);
      } else {
        // The byte of no channel is 255 in every source pixel, and so after
        // the filter too.
        reinterpret_cast<std::uint32_t*>(out)[i] =
            layout.otherBits | (red << layout.redShift) | (green << layout.greenShift) | (blue << layout.blueShift);
      }
    }
  }
}

void FillBlack(const OutputPixels& output, const SDL_Rect& area) {
  const int bytes = output.kind == OutputPixels::Kind::Rgb565 ? 2 : 4;
  for (int y = area.y; y < area.y + area.h; ++y) {
    std::uint8_t* out = RowOf(output, y) + static_cast<std::ptrdiff_t>(area.x) * bytes;
    if (bytes == 2) {
      std::fill_n(reinterpret_cast<std::uint16_t*>(out), area.w, static_cast<std::uint16_t>(output.black));
    } else {
      std::fill_n(reinterpret_cast<std::uint32_t*>(out), area.w, output.black);
    }
  }
}

void FrameScaler::ClearBars(const OutputPixels& output) const {
  const auto fill = [&output](const SDL_Rect& bar) { FillBlack(output, bar); };
  const SDL_Rect& p = picture_;
  fill(SDL_Rect{0, 0, outputWidth_, p.y});
  fill(SDL_Rect{0, p.y + p.h, outputWidth_, outputHeight_ - p.y - p.h});
  fill(SDL_Rect{0, p.y, p.x, p.h});
  fill(SDL_Rect{p.x + p.w, p.y, outputWidth_ - p.x - p.w, p.h});
}

}  // namespace sparkvale::sdl
