// The real backend's presenter: the conversion to each 32-bit texture
// layout, the renderer chosen by what the machine has, and the picture
// filtered when scaled down but kept sharp when scaled up.
#include "platform/sdl/presenter.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "platform/pixel_buffer.h"
#include "platform/sdl/pixel_format.h"

namespace sparkvale::sdl {
namespace {

TEST(TextureLayout, EachThirtyTwoBitFormatGetsItsChannelsInTheirOwnBytes) {
  struct Row {
    Uint32 format;
    std::uint32_t red;    // 0xF800 converted
    std::uint32_t mixed;  // 0x0821 (8, 4, 8) converted
  };
  for (const Row& row :
       {Row{SDL_PIXELFORMAT_ARGB8888, 0xFFFF0000u, 0xFF080408u},
        Row{SDL_PIXELFORMAT_ABGR8888, 0xFF0000FFu, 0xFF080408u},
        Row{SDL_PIXELFORMAT_RGBA8888, 0xFF0000FFu, 0x080408FFu},
        Row{SDL_PIXELFORMAT_BGRA8888, 0x0000FFFFu, 0x080408FFu},
        // No alpha: the unused byte is set, which no one reads.
        Row{SDL_PIXELFORMAT_RGB888, 0xFFFF0000u, 0xFF080408u}, Row{SDL_PIXELFORMAT_BGR888, 0xFF0000FFu, 0xFF080408u}}) {
    PixelLayout layout;
    ASSERT_TRUE(LayoutOf(row.format, layout)) << SDL_GetPixelFormatName(row.format);
    const std::uint16_t from[] = {0xF800, 0x0821, 0x0000, 0xFFFF};
    std::uint32_t to[4] = {};
    ConvertRow565(from, to, 4, layout);
    EXPECT_EQ(to[0], row.red) << SDL_GetPixelFormatName(row.format);
    EXPECT_EQ(to[1], row.mixed) << SDL_GetPixelFormatName(row.format);
    EXPECT_EQ(to[2], layout.otherBits) << "black";
    EXPECT_EQ(to[3], 0xFFFFFFFFu) << "white";
  }
}

// A row of all 65,536 values and 7 more (so that the row ends part-way
// through a vector), in every layout, against the channel formulas.
TEST(TextureLayout, EveryPixelValueConvertsInALongRowAsTheChannelsSay) {
  std::vector<std::uint16_t> row(65536 + 7);
  for (std::size_t i = 0; i < row.size(); ++i) row[i] = static_cast<std::uint16_t>(i * 40503u);
  for (Uint32 format : {SDL_PIXELFORMAT_ARGB8888, SDL_PIXELFORMAT_ABGR8888, SDL_PIXELFORMAT_RGBA8888,
                        SDL_PIXELFORMAT_BGRA8888, SDL_PIXELFORMAT_RGB888, SDL_PIXELFORMAT_BGR888}) {
    PixelLayout layout;
    ASSERT_TRUE(LayoutOf(format, layout));
    std::vector<std::uint32_t> out(row.size());
    ConvertRow565(row.data(), out.data(), static_cast<Long>(row.size()), layout);
    std::size_t wrong = 0;
    for (std::size_t i = 0; i < row.size(); ++i) {
      const std::uint32_t expected = layout.otherBits | (Red8(row[i]) << layout.redShift) |
                                     (Green8(row[i]) << layout.greenShift) | (Blue8(row[i]) << layout.blueShift);
      if (out[i] != expected) ++wrong;
    }
    EXPECT_EQ(wrong, 0u) << SDL_GetPixelFormatName(format);
  }
}

TEST(TextureLayout, FormatsThatAreNotThreeBytesInFourAreRefused) {
  for (Uint32 format : {SDL_PIXELFORMAT_RGB565, SDL_PIXELFORMAT_RGB24, SDL_PIXELFORMAT_ARGB2101010,
                        SDL_PIXELFORMAT_YV12, SDL_PIXELFORMAT_INDEX8}) {
    PixelLayout layout;
    EXPECT_FALSE(LayoutOf(format, layout)) << SDL_GetPixelFormatName(format);
  }
}

TEST(SoftwareRasteriser, IsToldFromAGpuByItsGlRendererString) {
  for (const char* name : {"llvmpipe (LLVM 15.0.6, 256 bits)", "softpipe", "Software Rasterizer", "Mesa X11 swrast"}) {
    EXPECT_TRUE(IsSoftwareRasteriser(name)) << name;
  }
  for (const char* name : {"Mesa DRI Graphics 620 (KBL GT2)", "GeForce-class GPU/PCIe/SSE2", "virgl", ""}) {
    EXPECT_FALSE(IsSoftwareRasteriser(name)) << name;
  }
}

// A window of its own and a presenter on it, on the driver the test run
// sets (an off-screen one).
class PresenterOnAWindow : public testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError(); }
  void TearDown() override {
    presenter.Close();
    if (window != nullptr) SDL_DestroyWindow(window);
    SDL_SetHint(SDL_HINT_RENDER_DRIVER, nullptr);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }
  void Open(int width, int height) {
    window = SDL_CreateWindow("presenter test", 0, 0, width, height, SDL_WINDOW_HIDDEN);
    ASSERT_NE(window, nullptr) << SDL_GetError();
    presenter.Open(window, 640, 480, "test");
  }

  SDL_Window* window = nullptr;
  Presenter presenter;
};

TEST_F(PresenterOnAWindow, SoftwareRendererWhereTheGlIsASoftwareRasteriserAndTheAskedOneOtherwise) {
  Open(640, 480);
  const Presenter::Choice first = presenter.Chosen();
  const bool cpuOnly = first.glRenderer.empty() || IsSoftwareRasteriser(first.glRenderer.c_str());
  EXPECT_EQ(first.renderer == "software", cpuOnly) << first.renderer << " over GL " << first.glRenderer;
  PixelLayout layout;
  EXPECT_TRUE(LayoutOf(first.textureFormat, layout)) << SDL_GetPixelFormatName(first.textureFormat);
  if (first.glRenderer.empty()) return;  // this driver has no OpenGL to ask for

  presenter.Close();
  SDL_DestroyWindow(window);
  SDL_SetHint(SDL_HINT_RENDER_DRIVER, "opengl");
  Open(640, 480);
  EXPECT_EQ(presenter.Chosen().renderer, "opengl");
}

// Columns alternately white and black, one pixel wide: scaled down by two,
// nearest-neighbour sampling shows only white or only black, filtering
// shows grey. Scaled up, nothing but white and black.
std::set<std::uint32_t> LevelsShown(SDL_Window* window, int width, int height) {
  SDL_Renderer* renderer = SDL_GetRenderer(window);
  std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
  SDL_RenderSetLogicalSize(renderer, 0, 0);  // read the whole output
  SDL_RenderReadPixels(renderer, nullptr, SDL_PIXELFORMAT_ARGB8888, pixels.data(), width * 4);
  std::set<std::uint32_t> greens;
  for (std::uint32_t pixel : pixels) greens.insert((pixel >> 8) & 0xFF);
  return greens;
}

TEST_F(PresenterOnAWindow, ScaledDownThePictureIsFilteredScaledUpItStaysSharp) {
  struct Row {
    int width;
    int height;
    bool filtered;
  };
  for (const Row& row : {Row{320, 240, true}, Row{1280, 960, false}}) {
    SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");  // its output can be read back after presenting
    Open(row.width, row.height);
    PixelBuffer front(640, 480);
    front.Lock(RECT{0, 0, 640, 480});
    for (Long y = 0; y < 480; ++y) {
      for (Long x = 0; x < 640; x += 2) front.WriteLocked(x, y, 0xFFFF);
    }
    front.Unlock(RECT{0, 0, 640, 480});

    presenter.Present(front, "test");

    const auto levels = LevelsShown(window, row.width, row.height);
    const bool grey = std::any_of(levels.begin(), levels.end(), [](std::uint32_t g) { return g > 0x20 && g < 0xE0; });
    EXPECT_EQ(grey, row.filtered) << row.width << " x " << row.height << ": " << levels.size() << " levels";
    EXPECT_EQ(presenter.Chosen().scaleMode, row.filtered ? SDL_ScaleModeLinear : SDL_ScaleModeNearest);
    if (!row.filtered) {
      EXPECT_EQ(levels, (std::set<std::uint32_t>{0x00, 0xFF}));
    }
    presenter.Close();
    SDL_DestroyWindow(window);
    window = nullptr;
  }
}

}  // namespace
}  // namespace sparkvale::sdl
