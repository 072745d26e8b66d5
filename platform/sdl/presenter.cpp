// Frame presentation; see presenter.h.
#include "platform/sdl/presenter.h"

#include <SDL_opengl.h>

#include <bit>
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

void ConvertRow565(const std::uint16_t* from, std::uint32_t* to, Long count, const PixelLayout& layout) {
  // Copied into locals so that the compiler keeps them in registers and
  // turns the loop into vector instructions.
  const int redShift = layout.redShift;
  const int greenShift = layout.greenShift;
  const int blueShift = layout.blueShift;
  const std::uint32_t other = layout.otherBits;
  for (Long i = 0; i < count; ++i) {
    const std::uint16_t p = from[i];
    to[i] = other | (Red8(p) << redShift) | (Green8(p) << greenShift) | (Blue8(p) << blueShift);
  }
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
  chosen_.vsync = (info.flags & SDL_RENDERER_PRESENTVSYNC) != 0;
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
  if (texture_ == nullptr) CreateTexture(operation);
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
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  SDL_RenderClear(renderer_);  // the bars beside the picture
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
