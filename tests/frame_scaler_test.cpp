// The window-surface presenter's picture against the picture SDL's software
// renderer made of the same frames (the presenter's path until now, kept
// here as the reference): the same pixels, frame after frame, at the sizes
// people run and at awkward ones, in the window formats X servers give; and
// a frame that changes a little costs a little.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "platform/pixel_buffer.h"
#include "platform/sdl/present/frame_painter.h"
#include "platform/sdl/present/pixel_layout.h"

namespace sparkvale::sdl {
namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 480;

// The renderer path as it was: a logical size, a streaming texture in the
// surface's format where it is 8-8-8 (else the first 8-8-8 one the renderer
// lists), the scale mode by direction, bars cleared, the texture copied.
class ReferencePresenter {
 public:
  ReferencePresenter(int width, int height, Uint32 format) {
    surface_ = SDL_CreateRGBSurfaceWithFormat(0, width, height, SDL_BITSPERPIXEL(format), format);
    renderer_ = SDL_CreateSoftwareRenderer(surface_);
    SDL_RenderSetLogicalSize(renderer_, kWidth, kHeight);
    SDL_RendererInfo info{};
    SDL_GetRendererInfo(renderer_, &info);
    Uint32 textureFormat = SDL_PIXELFORMAT_UNKNOWN;
    PixelLayout unused;
    for (Uint32 i = 0; i < info.num_texture_formats; ++i) {
      if (info.texture_formats[i] == format && LayoutOf(format, unused)) textureFormat = format;
    }
    for (Uint32 i = 0; i < info.num_texture_formats && textureFormat == SDL_PIXELFORMAT_UNKNOWN; ++i) {
      if (LayoutOf(info.texture_formats[i], unused)) textureFormat = info.texture_formats[i];
    }
    LayoutOf(textureFormat, layout_);
    texture_ = SDL_CreateTexture(renderer_, textureFormat, SDL_TEXTUREACCESS_STREAMING, kWidth, kHeight);
    SDL_SetTextureBlendMode(texture_, SDL_BLENDMODE_NONE);
    const bool down = width < kWidth || height < kHeight;
    SDL_SetTextureScaleMode(texture_, down ? SDL_ScaleModeLinear : SDL_ScaleModeNearest);
  }
  ~ReferencePresenter() {
    SDL_DestroyTexture(texture_);
    SDL_DestroyRenderer(renderer_);
    SDL_FreeSurface(surface_);
  }
  bool Ready() const { return texture_ != nullptr; }
  const SDL_Surface* Show(const PixelBuffer& frame) {
    void* memory = nullptr;
    int pitch = 0;
    SDL_LockTexture(texture_, nullptr, &memory, &pitch);
    for (int y = 0; y < kHeight; ++y) {
      ConvertRow565(frame.Pixels().data() + y * kWidth,
                    reinterpret_cast<std::uint32_t*>(static_cast<Uint8*>(memory) + y * pitch), kWidth, layout_);
    }
    SDL_UnlockTexture(texture_);
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    SDL_RenderCopy(renderer_, texture_, nullptr, nullptr);
    SDL_RenderPresent(renderer_);
    return surface_;
  }

 private:
  SDL_Surface* surface_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* texture_ = nullptr;
  PixelLayout layout_;
};

// Output pixels of the format, kept from frame to frame like a window's.
struct WindowLike {
  WindowLike(int width, int height, Uint32 format) {
    surface = SDL_CreateRGBSurfaceWithFormat(0, width, height, SDL_BITSPERPIXEL(format), format);
    // Whatever the window held before: not black, so that a bar left
    // undrawn shows.
    SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0x12, 0x34, 0x56));
    OutputKindOf(format, output.kind, output.layout);
    output.black = SDL_MapRGBA(surface->format, 0, 0, 0, 255);
    output.pixels = surface->pixels;
    output.pitch = surface->pitch;
    output.width = width;
    output.height = height;
  }
  ~WindowLike() { SDL_FreeSurface(surface); }
  SDL_Surface* surface;
  OutputPixels output;
};

// The first differing pixel, as "x, y: ours vs reference", or empty.
std::string FirstDifference(const SDL_Surface* ours, const SDL_Surface* reference) {
  const int bytes = ours->format->BytesPerPixel;
  for (int y = 0; y < ours->h; ++y) {
    const auto* a = static_cast<const Uint8*>(ours->pixels) + y * ours->pitch;
    const auto* b = static_cast<const Uint8*>(reference->pixels) + y * reference->pitch;
    if (std::memcmp(a, b, static_cast<std::size_t>(ours->w * bytes)) == 0) continue;
    for (int x = 0; x < ours->w; ++x) {
      std::uint32_t p = 0, q = 0;
      std::memcpy(&p, a + x * bytes, static_cast<std::size_t>(bytes));
      std::memcpy(&q, b + x * bytes, static_cast<std::size_t>(bytes));
      if (p != q)
        return std::to_string(x) + ", " + std::to_string(y) + ": " + std::to_string(p) + " vs " + std::to_string(q);
    }
  }
  return {};
}

// Frames as the program makes them, and the cases a scaler gets wrong: a
// whole new picture, a few scattered pixels (stars), a block of text
// rewritten, the four corners and edges, nothing at all, and noise again.
class FrameSequence {
 public:
  FrameSequence() : frame_(kWidth, kHeight) {}
  const PixelBuffer& Next(int step) {
    auto pixels = frame_.MutablePixels();
    const auto set = [&](int x, int y, std::uint16_t value) {
      pixels[static_cast<std::size_t>(y * kWidth + x)] = value;
    };
    switch (step) {
      case 0:
      case 6:
        for (auto& p : pixels) p = static_cast<std::uint16_t>(random_());
        break;
      case 1:
        for (int i = 0; i < 8; ++i)
          set(static_cast<int>(random_() % kWidth), static_cast<int>(random_() % kHeight), 0xFFFF);
        break;
      case 2:
        for (int y = 20; y < 44; ++y) {
          for (int x = 30; x < 400; ++x) set(x, y, (x * 7 + y) % 3 == 0 ? 0xFFFF : 0x0000);
        }
        break;
      case 3:
        for (int x = 0; x < kWidth; ++x) {
          set(x, 0, 0xF800);
          set(x, kHeight - 1, 0x07E0);
        }
        for (int y = 0; y < kHeight; ++y) {
          set(0, y, 0x001F);
          set(kWidth - 1, y, 0xFFE0);
        }
        break;
      case 4:
        break;
      default:
        set(kWidth - 1, kHeight - 1, 0x1234);
        set(0, 0, 0x4321);
        set(kWidth / 2, kHeight / 2, 0xBEEF);
        break;
    }
    return frame_;
  }
  static constexpr int kSteps = 8;

 private:
  PixelBuffer frame_;
  std::minstd_rand random_{18};
};

TEST(WindowSurfacePicture, IsTheRendererPictureFrameByFrameAtEverySizeAndFormat) {
  struct Size {
    int width;
    int height;
  };
  // The sizes people run (640 x 480, 1280 x 1024, 1920 x 1080, 3840 x 2160),
  // smaller screens (filtered), and sizes whose letterbox edges fall between
  // pixels.
  const Size sizes[] = {{640, 480},  {1280, 1024}, {1920, 1080}, {3840, 2160}, {320, 240},  {800, 600},  {600, 450},
                        {1366, 768}, {1024, 1080}, {639, 481},   {1000, 400},  {400, 1000}, {1279, 719}, {641, 479}};
  for (Uint32 format :
       {SDL_PIXELFORMAT_RGB888, SDL_PIXELFORMAT_ARGB8888, SDL_PIXELFORMAT_BGR888, SDL_PIXELFORMAT_RGB565}) {
    for (const Size& size : sizes) {
      ReferencePresenter reference(size.width, size.height, format);
      ASSERT_TRUE(reference.Ready()) << SDL_GetError();
      WindowLike window(size.width, size.height, format);
      FramePainter painter;
      FrameSequence frames;
      for (int step = 0; step < FrameSequence::kSteps; ++step) {
        const PixelBuffer& frame = frames.Next(step);
        painter.Paint(frame, window.output);
        const std::string difference = FirstDifference(window.surface, reference.Show(frame));
        ASSERT_EQ(difference, "") << SDL_GetPixelFormatName(format) << " " << size.width << " x " << size.height
                                  << ", frame " << step;
      }
    }
  }
}

// A 30-bit window shows the same picture in ten bits a channel, each the
// 8-bit channel widened by repeating its top bits (white stays 1023, black
// 0), filtered or not.
TEST(WindowSurfacePicture, OnAThirtyBitWindowEachChannelIsTheEightBitPictureWidened) {
  for (const SDL_Point size : {SDL_Point{1280, 1024}, SDL_Point{320, 240}}) {
    WindowLike eight(size.x, size.y, SDL_PIXELFORMAT_RGB888);
    std::vector<std::uint32_t> deep(static_cast<std::size_t>(size.x) * static_cast<std::size_t>(size.y), 0x12345678u);
    OutputPixels thirty;
    thirty.kind = OutputPixels::Kind::Rgb30;
    thirty.layout = PixelLayout{20, 10, 0, 0};
    thirty.pixels = deep.data();
    thirty.pitch = size.x * 4;
    thirty.width = size.x;
    thirty.height = size.y;
    FramePainter painter8;
    FramePainter painter30;
    FrameSequence frames;
    for (int step = 0; step < FrameSequence::kSteps; ++step) {
      const PixelBuffer& frame = frames.Next(step);
      painter8.Paint(frame, eight.output);
      painter30.Paint(frame, thirty);
      std::size_t wrong = 0;
      for (int y = 0; y < size.y; ++y) {
        const auto* row8 = reinterpret_cast<const std::uint32_t*>(static_cast<const Uint8*>(eight.surface->pixels) +
                                                                  y * eight.surface->pitch);
        for (int x = 0; x < size.x; ++x) {
          const std::uint32_t p = row8[x];
          const auto widen = [](std::uint32_t c) { return (c << 2) | (c >> 6); };
          const std::uint32_t expected =
              (widen((p >> 16) & 0xFF) << 20) | (widen((p >> 8) & 0xFF) << 10) | widen(p & 0xFF);
          if (deep[static_cast<std::size_t>(y * size.x + x)] != expected) ++wrong;
        }
      }
      EXPECT_EQ(wrong, 0u) << size.x << " x " << size.y << ", frame " << step;
    }
  }
}

TEST(WindowSurfacePicture, AFrameThatChangesLittleDrawsLittleAndAWholeFrameWhenAsked) {
  WindowLike window(1920, 1080, SDL_PIXELFORMAT_RGB888);
  FramePainter painter;
  PixelBuffer frame(kWidth, kHeight);
  const auto area = [](const std::vector<SDL_Rect>& rects) {
    long long sum = 0;
    for (const SDL_Rect& r : rects) sum += static_cast<long long>(r.w) * r.h;
    return sum;
  };
  EXPECT_EQ(area(painter.Paint(frame, window.output)), 1920LL * 1080) << "the first frame is drawn whole";
  EXPECT_TRUE(painter.Paint(frame, window.output).empty()) << "an unchanged frame draws nothing";

  frame.MutablePixels()[240 * kWidth + 320] = 0xFFFF;  // shown at 240 + 320 x 2.25, 480 x 2.25
  const std::vector<SDL_Rect> drawn = painter.Paint(frame, window.output);
  ASSERT_EQ(drawn.size(), 1u);
  const SDL_Point shown{960, 540};
  EXPECT_TRUE(SDL_PointInRect(&shown, &drawn[0]));
  EXPECT_LT(area(drawn), 1920LL * 1080 / 200) << drawn[0].w << " x " << drawn[0].h;

  painter.PaintWholeNext();
  EXPECT_EQ(area(painter.Paint(frame, window.output)), 1920LL * 1080) << "after an expose or a recovery";
  WindowLike larger(3840, 2160, SDL_PIXELFORMAT_RGB888);
  EXPECT_EQ(area(painter.Paint(frame, larger.output)), 3840LL * 2160) << "on a new surface of another size";
}

}  // namespace
}  // namespace sparkvale::sdl
