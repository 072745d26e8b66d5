// Frame presentation; see presenter.h.
#include "platform/sdl/presenter.h"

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

}  // namespace

void ConvertRow565ToArgb8888(const std::uint16_t* from, std::uint32_t* to, Long count) {
  for (Long i = 0; i < count; ++i) to[i] = ToArgb8888(from[i]);
}

void Presenter::CreateRenderer(SDL_Window* window, const char* operation) {
  if (renderer_ != nullptr) return;
  const DriverAllocations unchecked;
  renderer_ = SDL_CreateRenderer(window, -1, SDL_RENDERER_PRESENTVSYNC);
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

void Presenter::Present(const PixelBuffer& front, const char* operation) {
  if (renderer_ == nullptr) RaiseDisplayFailure(operation, result::kDeviceFailure, "no display mode is set");
  if (front.Width() != width_ || front.Height() != height_) {
    RaiseDisplayFailure(operation, result::kInvalidArgument, "the surface does not have the display mode's size");
  }
  const DriverAllocations unchecked;
  if (texture_ == nullptr) {
    texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, width_, height_);
    if (texture_ == nullptr) RaiseDisplayFailure(operation, result::kDeviceFailure, SDL_GetError());
    SDL_SetTextureScaleMode(texture_, SDL_ScaleModeNearest);
  }
  void* memory = nullptr;
  int pitch = 0;
  if (SDL_LockTexture(texture_, nullptr, &memory, &pitch) != 0) {
    RaiseDisplayFailure(operation, result::kDeviceFailure, SDL_GetError());
  }
  // Locked texture memory is write-only: every pixel is written each time.
  const std::uint16_t* source = front.Pixels().data();
  for (Long y = 0; y < height_; ++y) {
    ConvertRow565ToArgb8888(
        source + static_cast<std::size_t>(y) * static_cast<std::size_t>(width_),
        reinterpret_cast<std::uint32_t*>(static_cast<Uint8*>(memory) + static_cast<std::ptrdiff_t>(y) * pitch), width_);
  }
  SDL_UnlockTexture(texture_);
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  SDL_RenderClear(renderer_);  // the bars beside the picture
  SDL_RenderCopy(renderer_, texture_, nullptr, nullptr);
  SDL_RenderPresent(renderer_);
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
}

std::string Presenter::RendererName() const {
  SDL_RendererInfo info{};
  if (renderer_ == nullptr || SDL_GetRendererInfo(renderer_, &info) != 0) return {};
  return info.name;
}

}  // namespace sparkvale::sdl
