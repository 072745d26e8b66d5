// The real backend's presenter: the conversion to each 32-bit texture
// layout, the path chosen by what the machine has (and no GL loaded where
// it would run on the CPU), the whole window drawn again after an expose,
// and the picture filtered when scaled down but kept sharp when scaled up.
#include "platform/sdl/present/presenter.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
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

TEST(SoftwareRasteriser, IsToldWithoutGlFromTheDevicesTheEnvironmentAndTheServer) {
  struct Row {
    GraphicsFacts facts;
    bool onCpu;
  };
  const auto facts = [](const char* driver, bool forced, bool device, bool direct) {
    GraphicsFacts f;
    f.videoDriver = driver;
    f.softwareForced = forced;
    f.gpuDevice = device;
    f.directRendering = direct;
    return f;
  };
  for (const Row& row : {
           Row{facts("x11", false, true, true), false},      // a GPU and DRI3
           Row{facts("x11", false, false, true), true},      // a virtual machine without a GPU
           Row{facts("x11", false, true, false), true},      // Xvfb, or a server on another machine
           Row{facts("x11", true, true, true), true},        // LIBGL_ALWAYS_SOFTWARE=1
           Row{facts("wayland", false, true, true), false},  // a compositor on a GPU
           Row{facts("wayland", false, false, true), true},  // one on the CPU
           Row{facts("dummy", false, true, true), true},     // no GL at all
           Row{facts("offscreen", false, false, true), true},
       }) {
    const std::string why = WhyGlRunsOnTheCpu(row.facts);
    EXPECT_EQ(!why.empty(), row.onCpu) << row.facts.videoDriver << " device " << row.facts.gpuDevice << " DRI "
                                       << row.facts.directRendering << " forced " << row.facts.softwareForced;
  }
}

// Whether a GL driver is mapped into this process.
bool GlLoaded() {
  std::ifstream maps("/proc/self/maps");
  std::string line;
  while (std::getline(maps, line)) {
    for (const char* name : {"libGL", "libEGL", "libLLVM", "_dri.so", "libgallium"}) {
      if (line.find(name) != std::string::npos) return true;
    }
  }
  return false;
}

// A window of its own and a presenter on it, on the driver the test run
// sets (an off-screen one).
class PresenterOnAWindow : public testing::Test {
 protected:
  void SetUp() override {
    // As the program's session asks before SDL starts: a window surface
    // drawn straight into, not through GL.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
  }
  void TearDown() override {
    presenter.Close();
    if (window != nullptr) SDL_DestroyWindow(window);
    SDL_SetHint(SDL_HINT_RENDER_DRIVER, nullptr);
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, nullptr);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }
  void Open(int width, int height) {
    // Shown: nothing is drawn into a hidden window.
    window = SDL_CreateWindow("presenter test", 0, 0, width, height, 0);
    ASSERT_NE(window, nullptr) << SDL_GetError();
    presenter.Open(window, 640, 480, "test");
  }

  SDL_Window* window = nullptr;
  Presenter presenter;
};

TEST_F(PresenterOnAWindow, TheWindowSurfaceWhereGlWouldRunOnTheCpuWithNoGlLoadedAndTheAskedRendererOtherwise) {
  const bool loadedBefore = GlLoaded();  // by an earlier test in this process
  Open(640, 480);
  const Presenter::Choice first = presenter.Chosen();
  const bool cpuOnly = !WhyGlRunsOnTheCpu(GatherGraphicsFacts(window)).empty();
  EXPECT_EQ(first.renderer == "window surface", cpuOnly) << first.renderer << ": " << first.reason;
  if (cpuOnly && !loadedBefore) {
    PixelBuffer front(640, 480);
    presenter.Present(front, "test");
    EXPECT_FALSE(GlLoaded()) << "GL was loaded where it would run on the CPU";
  }
  if (std::string(SDL_GetCurrentVideoDriver()) == "dummy") return;  // this driver has no OpenGL to ask for

  presenter.Close();
  SDL_DestroyWindow(window);
  SDL_SetHint(SDL_HINT_RENDER_DRIVER, "opengl");
  Open(640, 480);
  EXPECT_EQ(presenter.Chosen().renderer, "opengl");
}

TEST_F(PresenterOnAWindow, AnUnchangedFrameSendsNothingAnExposeOrAShowTheWholeWindowAndAHiddenOneNothing) {
  SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
  Open(1280, 1024);
  ASSERT_EQ(presenter.Chosen().renderer, "window surface") << presenter.Chosen().reason;
  PixelBuffer front(640, 480);
  presenter.Present(front, "test");
  ASSERT_EQ(presenter.LastSent().size(), 1u);
  presenter.Present(front, "test");
  EXPECT_TRUE(presenter.LastSent().empty());

  SDL_Event expose{};
  expose.type = SDL_WINDOWEVENT;
  expose.window.windowID = SDL_GetWindowID(window);
  expose.window.event = SDL_WINDOWEVENT_EXPOSED;
  SDL_PushEvent(&expose);
  presenter.Present(front, "test");
  ASSERT_EQ(presenter.LastSent().size(), 1u);
  const SDL_Rect whole{0, 0, 1280, 1024};
  EXPECT_TRUE(SDL_RectEquals(&presenter.LastSent()[0], &whole));

  presenter.DropTexture();  // a render reset, or a recovery
  presenter.Present(front, "test");
  ASSERT_EQ(presenter.LastSent().size(), 1u);
  EXPECT_TRUE(SDL_RectEquals(&presenter.LastSent()[0], &whole));

  SDL_HideWindow(window);
  front.MutablePixels()[0] = 0xFFFF;
  presenter.Present(front, "test");
  EXPECT_TRUE(presenter.LastSent().empty()) << "drawn into a hidden window";
  SDL_ShowWindow(window);
  presenter.Present(front, "test");
  ASSERT_EQ(presenter.LastSent().size(), 1u);
  EXPECT_TRUE(SDL_RectEquals(&presenter.LastSent()[0], &whole)) << "shown again: the whole window";
}

// Columns alternately white and black, one pixel wide: scaled down by two,
// nearest-neighbour sampling shows only white or only black, filtering
// shows grey. Scaled up, nothing but white and black.
std::set<std::uint32_t> LevelsShown(SDL_Window* window) {
  SDL_Surface* surface = SDL_GetWindowSurface(window);
  std::set<std::uint32_t> greens;
  for (int y = 0; y < surface->h; ++y) {
    for (int x = 0; x < surface->w; ++x) {
      Uint32 pixel = 0;
      std::memcpy(&pixel,
                  static_cast<Uint8*>(surface->pixels) + y * surface->pitch + x * surface->format->BytesPerPixel,
                  surface->format->BytesPerPixel);
      Uint8 r = 0, g = 0, b = 0;
      SDL_GetRGB(pixel, surface->format, &r, &g, &b);
      greens.insert(g);
    }
  }
  return greens;
}

TEST_F(PresenterOnAWindow, ScaledDownThePictureIsFilteredScaledUpItStaysSharp) {
  struct Row {
    int width;
    int height;
    bool filtered;
  };
  for (const Row& row : {Row{320, 240, true}, Row{1280, 960, false}}) {
    SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");  // the window's own pixels can be read back
    Open(row.width, row.height);
    PixelBuffer front(640, 480);
    front.Lock(RECT{0, 0, 640, 480});
    for (Long y = 0; y < 480; ++y) {
      for (Long x = 0; x < 640; x += 2) front.WriteLocked(x, y, 0xFFFF);
    }
    front.Unlock(RECT{0, 0, 640, 480});

    presenter.Present(front, "test");

    const auto levels = LevelsShown(window);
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
