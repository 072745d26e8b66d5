// Frame presentation; see presenter.h.
#include "platform/sdl/present/presenter.h"

#include <SDL_opengl.h>
#include <strings.h>

#include <cstdint>
#include <cstring>

#include "platform/errors.h"
#include "platform/sdl/pixel_format.h"
#include "platform/sdl/wayland/wayland_window.h"
#include "platform/sdl/window_system.h"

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
void Presenter::CreateRenderer(SDL_Window* window, const char* operation) {
  if (window_ != nullptr) return;
  const char* asked = SDL_GetHint(SDL_HINT_RENDER_DRIVER);
  const bool driverAsked = asked != nullptr && *asked != '\0';
  const bool softwareAsked = driverAsked && strcasecmp(asked, "software") == 0;
  std::string cpuOnly;
  if (softwareAsked) {
    cpuOnly = "SDL_RENDER_DRIVER asks for software";
  } else if (!driverAsked) {
    cpuOnly = WhyGlRunsOnTheCpu(GatherGraphicsFacts(window));
  }
  // On Wayland SDL has no window framebuffer: shared memory of our own over
  // its surface instead, unless the environment names another of SDL's
  // renderers. SDL's software renderer would need a window surface, which
  // SDL 2 makes there through GL and SDL 3 refuses without acceleration.
  const bool wayland = TheWindowSystem().IsWayland();
  if (!cpuOnly.empty() && (!driverAsked || softwareAsked) && wayland) {
    if (shm_.Attach(window)) {
      window_ = window;
      chosen_.renderer = shm_.Name();
      chosen_.reason = cpuOnly;
      chosen_.vsync = true;  // paced by the surface's frame callbacks
      chosen_.textureFormat = shm_.Format();
      return;
    }
    cpuOnly += std::string("; shared memory failed: ") + SDL_GetError();
  }
  if (!cpuOnly.empty()) {
    // Straight into the window's own memory (X11 shared memory, or SDL's
    // window surface, which the session asks SDL not to draw through GL),
    // not through a texture of a GL renderer.
    if (direct_.Attach(window)) {
      window_ = window;
      chosen_.renderer = direct_.Name();
      chosen_.reason = cpuOnly;
      chosen_.textureFormat = direct_.Format();
      return;
    }
    chosen_.reason = cpuOnly + "; the window surface failed: " + SDL_GetError();
  }
  CreateSdlRenderer(window, !cpuOnly.empty(), operation);
  window_ = window;
}

void Presenter::CreateSdlRenderer(SDL_Window* window, bool cpuOnly, const char* operation) {
  const DriverAllocations unchecked;
  renderer_ = SDL_CreateRenderer(window, -1, cpuOnly ? SDL_RENDERER_SOFTWARE : SDL_RENDERER_PRESENTVSYNC);
  if (renderer_ == nullptr) {
    renderer_ = SDL_CreateRenderer(window, -1, cpuOnly ? SDL_RENDERER_PRESENTVSYNC : SDL_RENDERER_SOFTWARE);
  }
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
  chosen_.glRenderer = GlRendererOf(renderer_);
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
  if (renderer_ != nullptr) {
    if (SDL_RenderSetLogicalSize(renderer_, width, height) != 0) {
      RaiseDisplayFailure(operation, result::kDeviceFailure, SDL_GetError());
    }
    SDL_RenderSetIntegerScale(renderer_, SDL_FALSE);
  }
  // A new mode (or the same again, after a loss) starts from a whole frame.
  direct_.PresentWholeNext();
  shm_.PresentWholeNext();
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
  if (window_ == nullptr || width_ == 0) {
    RaiseDisplayFailure(operation, result::kDeviceFailure, "no display mode is set");
  }
  if (front.Width() != width_ || front.Height() != height_) {
    RaiseDisplayFailure(operation, result::kInvalidArgument, "the surface does not have the display mode's size");
  }
  if (shm_.Attached()) {
    if (!shm_.Present(front)) WaitForNextRefresh(window_);
    lastWait_ = shm_.LastWait();
    return;
  }
  if (direct_.Attached()) {
    if (!direct_.Present(front)) RaiseDisplayFailure(operation, result::kDeviceFailure, SDL_GetError());
    chosen_.scaleMode = direct_.Filtered() ? SDL_ScaleModeLinear : SDL_ScaleModeNearest;
    chosen_.textureFormat = direct_.Format();
  } else {
    PresentThroughRenderer(front, operation);
  }
  if (!chosen_.vsync) WaitForNextRefresh(window_);
  // By now the server has answered what was sent before the wait.
  if (direct_.Attached()) direct_.TakeAnswers();
}

void Presenter::PresentThroughRenderer(const PixelBuffer& front, const char* operation) {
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
}

void Presenter::WaitForNextRefresh(SDL_Window* window) {
  SDL_DisplayMode mode{};
  int hz = kRefreshWhereNoneIsReported;
  if (window != nullptr && SDL_GetWindowDisplayMode(window, &mode) == 0 && mode.refresh_rate > 0)
    hz = mode.refresh_rate;
  chosen_.refreshHz = hz;
  lastWait_ = pacer_.Wait(hz);
}

void Presenter::ShowBlackFrame() {
  if (shm_.Attached()) {
    shm_.ShowBlack();
  } else if (direct_.Attached()) {
    direct_.ShowBlack();
  } else if (renderer_ != nullptr) {
    const DriverAllocations unchecked;
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    SDL_RenderPresent(renderer_);
  }
}

void Presenter::AnswerConfigure(SDL_Window* window) {
  if (shm_.Attached()) {
    shm_.ShowBlack();
  } else {
    wayland::AnswerConfigure(window);
  }
}

void Presenter::DropTexture() {
  if (texture_ != nullptr) SDL_DestroyTexture(texture_);
  texture_ = nullptr;
  direct_.PresentWholeNext();
  shm_.PresentWholeNext();
}

void Presenter::Abandon() {
  texture_ = nullptr;
  renderer_ = nullptr;
  Close();
}

void Presenter::Close() {
  DropTexture();
  direct_.Detach();
  shm_.Detach();
  if (renderer_ != nullptr) SDL_DestroyRenderer(renderer_);
  renderer_ = nullptr;
  window_ = nullptr;
  width_ = height_ = 0;
  chosen_ = Choice{};
  pacer_.Restart();
}

}  // namespace sparkvale::sdl
