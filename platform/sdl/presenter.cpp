// Frame presentation; see presenter.h.
#include "platform/sdl/presenter.h"

#include <SDL_opengl.h>

#include <bit>
#include <cstdint>
#include <cstring>
#include <thread>

#include "platform/errors.h"
#include "platform/sdl/pixel_format.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace sparkvale::sdl {

namespace {

// The GL driver that SDL loads for the renderer keeps some memory until the
// process ends (some of it made on the first frames), and it is unloaded by
// then, so that LeakSanitizer can neither name it nor be told to spare it.
// What this thread allocates inside the renderer's calls is therefore left
// out of the leak check; the presenter's own texture and renderer are freed
// explicitly in Close.
class DriverAllocations {
 public:
#if defined(__SANITIZE_ADDRESS__)
  DriverAllocations() { __lsan_disable(); }
  ~DriverAllocations() { __lsan_enable(); }
#else
  DriverAllocations() {}
  ~DriverAllocations() {}
#endif
  DriverAllocations(const DriverAllocations&) = delete;
  DriverAllocations& operator=(const DriverAllocations&) = delete;
};

constexpr int kRefreshWhereNoneIsReported = 60;

// GL_RENDERER of the renderer's current OpenGL context; empty for a
// renderer that is not OpenGL.
std::string GlRendererOf(SDL_Renderer* renderer) {
  SDL_RendererInfo info{};
  if (SDL_GetRendererInfo(renderer, &info) != 0 || std::strncmp(info.name, "opengl", 6) != 0) return {};
  using GetString = const GLubyte* (*)(GLenum);
  const auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
  if (getString == nullptr) return {};
  const GLubyte* name = getString(GL_RENDERER);
  return name != nullptr ? reinterpret_cast<const char*>(name) : "";
}

// The window's own format when the renderer takes it (the software renderer
// then copies without converting), else the first 32-bit RGB format it lists.
Uint32 PreferredFormat(SDL_Renderer* renderer, SDL_Window* window) {
  SDL_RendererInfo info{};
  if (SDL_GetRendererInfo(renderer, &info) != 0) return SDL_PIXELFORMAT_ARGB8888;
  PixelLayout unused;
  const Uint32 own = SDL_GetWindowPixelFormat(window);
  for (Uint32 i = 0; i < info.num_texture_formats; ++i) {
    if (info.texture_formats[i] == own && LayoutOf(own, unused)) return own;
  }
  for (Uint32 i = 0; i < info.num_texture_formats; ++i) {
    if (LayoutOf(info.texture_formats[i], unused)) return info.texture_formats[i];
  }
  return SDL_PIXELFORMAT_ARGB8888;
}

}  // namespace

bool LayoutOf(Uint32 format, PixelLayout& layout) {
  if (SDL_ISPIXELFORMAT_FOURCC(format) || SDL_BITSPERPIXEL(format) < 24 || SDL_BYTESPERPIXEL(format) != 4) return false;
  int bits = 0;
  Uint32 red = 0, green = 0, blue = 0, alpha = 0;
  if (SDL_PixelFormatEnumToMasks(format, &bits, &red, &green, &blue, &alpha) != SDL_TRUE) return false;
  for (Uint32 mask : {red, green, blue}) {
    if (std::popcount(mask) != 8 || (mask >> std::countr_zero(mask)) != 0xFFu) return false;
  }
  layout.redShift = std::countr_zero(red);
  layout.greenShift = std::countr_zero(green);
  layout.blueShift = std::countr_zero(blue);
  layout.otherBits = ~(red | green | blue);
  return true;
}

namespace {

std::uint32_t ConvertPixel(std::uint16_t p, const PixelLayout& layout) {
  return layout.otherBits | (Red8(p) << layout.redShift) | (Green8(p) << layout.greenShift) |
         (Blue8(p) << layout.blueShift);
}

// Eight or sixteen pixels at a time in 16-bit lanes, each 32-bit pixel made
// of a low and a high half. GCC's vector types keep this portable across
// CPUs; on x86-64 the sixteen-lane form is used where the CPU has AVX2.
using Lanes8 = std::uint16_t __attribute__((vector_size(16)));
using Lanes16 = std::uint16_t __attribute__((vector_size(32)));

// Adds a channel's part to the low (Half 0) or high (Half 1) 16 bits of the
// pixels. Vectors pass by reference: by value their ABI would depend on the
// CPU the code is made for.
template <typename Lanes, int Shift, int Half>
[[gnu::always_inline]] inline void AddPart(Lanes& half, const Lanes& channel) {
  if constexpr (Shift / 16 == Half) half |= channel << (Shift % 16);
}

// Pixel i of the result takes its low half from lane i of `low` and its
// high half from lane i of `high`; `first` gets the first half of the lanes.
template <typename Lanes>
[[gnu::always_inline]] inline void Interleave(const Lanes& low, const Lanes& high, Lanes& first, Lanes& second) {
  if constexpr (sizeof(Lanes) == 16) {
    first = __builtin_shufflevector(low, high, 0, 8, 1, 9, 2, 10, 3, 11);
    second = __builtin_shufflevector(low, high, 4, 12, 5, 13, 6, 14, 7, 15);
  } else {
    first = __builtin_shufflevector(low, high, 0, 16, 1, 17, 2, 18, 3, 19, 4, 20, 5, 21, 6, 22, 7, 23);
    second = __builtin_shufflevector(low, high, 8, 24, 9, 25, 10, 26, 11, 27, 12, 28, 13, 29, 14, 30, 15, 31);
  }
}

template <typename Lanes, int RedShift, int GreenShift, int BlueShift>
[[gnu::always_inline]] inline void ConvertRowAs(const std::uint16_t* from, std::uint32_t* to, Long count,
                                                const PixelLayout& layout) {
  constexpr Long kLanes = sizeof(Lanes) / 2;
  const auto otherLow = static_cast<std::uint16_t>(layout.otherBits);
  const auto otherHigh = static_cast<std::uint16_t>(layout.otherBits >> 16);
  Long i = 0;
  for (; i + kLanes <= count; i += kLanes) {
    Lanes p;
    std::memcpy(&p, from + i, sizeof p);
    // Each channel widened to 8 bits by repeating its top bits.
    Lanes red = (p >> 8) & 0xF8;
    red |= red >> 5;
    Lanes green = (p >> 3) & 0xFC;
    green |= green >> 6;
    Lanes blue = (p << 3) & 0xF8;
    blue |= blue >> 5;
    Lanes low = Lanes{} | otherLow;
    AddPart<Lanes, RedShift, 0>(low, red);
    AddPart<Lanes, GreenShift, 0>(low, green);
    AddPart<Lanes, BlueShift, 0>(low, blue);
    Lanes high = Lanes{} | otherHigh;
    AddPart<Lanes, RedShift, 1>(high, red);
    AddPart<Lanes, GreenShift, 1>(high, green);
    AddPart<Lanes, BlueShift, 1>(high, blue);
    Lanes first;
    Lanes second;
    if constexpr (std::endian::native == std::endian::little) {
      Interleave(low, high, first, second);
    } else {
      Interleave(high, low, first, second);
    }
    std::memcpy(to + i, &first, sizeof first);
    std::memcpy(to + i + kLanes / 2, &second, sizeof second);
  }
  for (; i < count; ++i) to[i] = ConvertPixel(from[i], layout);
}

template <typename Lanes>
[[gnu::always_inline]] inline void ConvertRowWith(const std::uint16_t* from, std::uint32_t* to, Long count,
                                                  const PixelLayout& layout) {
  const auto is = [&layout](int red, int green, int blue) {
    return layout.redShift == red && layout.greenShift == green && layout.blueShift == blue;
  };
  if (is(16, 8, 0)) return ConvertRowAs<Lanes, 16, 8, 0>(from, to, count, layout);    // ARGB8888, RGB888
  if (is(0, 8, 16)) return ConvertRowAs<Lanes, 0, 8, 16>(from, to, count, layout);    // ABGR8888, BGR888
  if (is(24, 16, 8)) return ConvertRowAs<Lanes, 24, 16, 8>(from, to, count, layout);  // RGBA8888
  if (is(8, 16, 24)) return ConvertRowAs<Lanes, 8, 16, 24>(from, to, count, layout);  // BGRA8888
  for (Long i = 0; i < count; ++i) to[i] = ConvertPixel(from[i], layout);
}

#if defined(__x86_64__)
[[gnu::target("avx2")]] void ConvertRowWithAvx2(const std::uint16_t* from, std::uint32_t* to, Long count,
                                                const PixelLayout& layout) {
  ConvertRowWith<Lanes16>(from, to, count, layout);
}
#endif

}  // namespace

void ConvertRow565(const std::uint16_t* from, std::uint32_t* to, Long count, const PixelLayout& layout) {
#if defined(__x86_64__)
  static const bool avx2 = __builtin_cpu_supports("avx2");
  if (avx2) return ConvertRowWithAvx2(from, to, count, layout);
#endif
  ConvertRowWith<Lanes8>(from, to, count, layout);
}

bool IsSoftwareRasteriser(const char* glRenderer) {
  for (const char* name : {"llvmpipe", "softpipe", "swrast", "Software Rasterizer"}) {
    if (std::strstr(glRenderer, name) != nullptr) return true;
  }
  return false;
}

void Presenter::CreateRenderer(SDL_Window* window, const char* operation) {
  if (renderer_ != nullptr) return;
  const DriverAllocations unchecked;
  const char* asked = SDL_GetHint(SDL_HINT_RENDER_DRIVER);
  const bool driverAsked = asked != nullptr && *asked != '\0';
  renderer_ = SDL_CreateRenderer(window, -1, SDL_RENDERER_PRESENTVSYNC);
  chosen_.glRenderer = renderer_ != nullptr ? GlRendererOf(renderer_) : "";
  if (renderer_ != nullptr && !driverAsked && IsSoftwareRasteriser(chosen_.glRenderer.c_str())) {
    SDL_DestroyRenderer(renderer_);
    // Straight into the window's own memory (X11 shared memory), not
    // through a texture of yet another GL renderer.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    renderer_ = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
    if (renderer_ == nullptr) renderer_ = SDL_CreateRenderer(window, -1, SDL_RENDERER_PRESENTVSYNC);
  }
  if (renderer_ == nullptr) renderer_ = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
  if (renderer_ == nullptr) {
    // An 8-bit palette screen, for one, has no renderer at all, and SDL
    // does not know its pixel format.
    const std::string why = SDL_GetError();
    SDL_DisplayMode desktop{};
    std::string screen = "this screen, whose pixel format SDL does not support";
    if (SDL_GetDesktopDisplayMode(SDL_GetWindowDisplayIndex(window), &desktop) == 0 &&
        desktop.format != SDL_PIXELFORMAT_UNKNOWN) {
      screen = "a screen of " + std::to_string(SDL_BITSPERPIXEL(desktop.format)) + "-bit colour (" +
               SDL_GetPixelFormatName(desktop.format) + ")";
    }
    RaiseDisplayFailure(operation, result::kDeviceFailure, "no renderer can draw on " + screen + ": " + why);
  }
  SDL_RendererInfo info{};
  SDL_GetRendererInfo(renderer_, &info);
  chosen_.renderer = info.name;
  drawsIntoWindowMemory_ = (info.flags & SDL_RENDERER_SOFTWARE) != 0;
  // The software renderer may report the vsync flag, but it shows each
  // frame at once.
  chosen_.vsync = (info.flags & SDL_RENDERER_PRESENTVSYNC) != 0 && (info.flags & SDL_RENDERER_SOFTWARE) == 0;
  chosen_.textureFormat = PreferredFormat(renderer_, window);
  LayoutOf(chosen_.textureFormat, layout_);
}

void Presenter::Open(SDL_Window* window, Long width, Long height, const char* operation) {
  CreateRenderer(window, operation);
  if (width != width_ || height != height_) DropTexture();
  if (SDL_RenderSetLogicalSize(renderer_, width, height) != 0) {
    RaiseDisplayFailure(operation, result::kDeviceFailure, SDL_GetError());
  }
  SDL_RenderSetIntegerScale(renderer_, SDL_FALSE);
  width_ = width;
  height_ = height;
}

void Presenter::CreateTexture(const char* operation) {
  texture_ = SDL_CreateTexture(renderer_, chosen_.textureFormat, SDL_TEXTUREACCESS_STREAMING, width_, height_);
  if (texture_ == nullptr) RaiseDisplayFailure(operation, result::kDeviceFailure, SDL_GetError());
  // Every pixel is opaque: blending would only cost time.
  SDL_SetTextureBlendMode(texture_, SDL_BLENDMODE_NONE);
  chosen_.scaleMode = SDL_ScaleModeNearest;
  SDL_SetTextureScaleMode(texture_, chosen_.scaleMode);
}

void Presenter::Present(const PixelBuffer& front, const char* operation) {
  if (renderer_ == nullptr) RaiseDisplayFailure(operation, result::kDeviceFailure, "no display mode is set");
  if (front.Width() != width_ || front.Height() != height_) {
    RaiseDisplayFailure(operation, result::kInvalidArgument, "the surface does not have the display mode's size");
  }
  const DriverAllocations unchecked;
  const bool newTexture = texture_ == nullptr;
  if (newTexture) CreateTexture(operation);
  // Scaled down, nearest-neighbour sampling drops whole rows and columns
  // (and with them strokes of the text); filtering keeps them. Scaled up,
  // sharp pixels look as the picture was drawn.
  int outputWidth = 0;
  int outputHeight = 0;
  SDL_GetRendererOutputSize(renderer_, &outputWidth, &outputHeight);
  const SDL_ScaleMode mode =
      outputWidth < width_ || outputHeight < height_ ? SDL_ScaleModeLinear : SDL_ScaleModeNearest;
  if (mode != chosen_.scaleMode) {
    SDL_SetTextureScaleMode(texture_, mode);
    chosen_.scaleMode = mode;
  }
  void* memory = nullptr;
  int pitch = 0;
  if (SDL_LockTexture(texture_, nullptr, &memory, &pitch) != 0) {
    RaiseDisplayFailure(operation, result::kDeviceFailure, SDL_GetError());
  }
  // Locked texture memory is write-only: every pixel is written each time.
  const std::uint16_t* source = front.Pixels().data();
  for (Long y = 0; y < height_; ++y) {
    ConvertRow565(
        source + static_cast<std::size_t>(y) * static_cast<std::size_t>(width_),
        reinterpret_cast<std::uint32_t*>(static_cast<Uint8*>(memory) + static_cast<std::ptrdiff_t>(y) * pitch), width_,
        layout_);
  }
  SDL_UnlockTexture(texture_);
  // The bars beside the picture. The software renderer draws into the
  // window's own memory, which keeps them from frame to frame: there they
  // are cleared only when that memory may be new (at 3840 x 2160 a clear
  // costs as much as the picture). A GL back buffer holds nothing after a
  // present, so it is cleared every time.
  if (outputWidth != clearedWidth_ || outputHeight != clearedHeight_ || newTexture) clearsOwed_ = 2;
  if (!drawsIntoWindowMemory_ || clearsOwed_ > 0) {
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    clearedWidth_ = outputWidth;
    clearedHeight_ = outputHeight;
    if (clearsOwed_ > 0) --clearsOwed_;
  }
  SDL_RenderCopy(renderer_, texture_, nullptr, nullptr);
  SDL_RenderPresent(renderer_);
  if (!chosen_.vsync) WaitForNextRefresh(SDL_RenderGetWindow(renderer_));
}

void Presenter::WaitForNextRefresh(SDL_Window* window) {
  SDL_DisplayMode mode{};
  int hz = kRefreshWhereNoneIsReported;
  if (window != nullptr && SDL_GetWindowDisplayMode(window, &mode) == 0 && mode.refresh_rate > 0)
    hz = mode.refresh_rate;
  chosen_.refreshHz = hz;
  const auto period = std::chrono::nanoseconds(1'000'000'000 / hz);
  auto now = std::chrono::steady_clock::now();
  lastWait_ = std::chrono::nanoseconds(0);
  if (now < nextRefresh_) {
    std::this_thread::sleep_until(nextRefresh_);
    lastWait_ = std::chrono::steady_clock::now() - now;
    now = nextRefresh_;
  }
  // A frame later than a whole refresh starts the count again from now,
  // rather than hurrying to catch up.
  nextRefresh_ = now - nextRefresh_ > period ? now + period : nextRefresh_ + period;
}

void Presenter::DropTexture() {
  if (texture_ != nullptr) SDL_DestroyTexture(texture_);
  texture_ = nullptr;
}

void Presenter::Close() {
  DropTexture();
  if (renderer_ != nullptr) SDL_DestroyRenderer(renderer_);
  renderer_ = nullptr;
  width_ = height_ = 0;
  chosen_ = Choice{};
}

}  // namespace sparkvale::sdl
