// Shared-memory frames on SDL's Wayland window; see wayland_shm_presenter.h.
#include "platform/sdl/present/wayland_shm_presenter.h"

#include <SDL_syswm.h>
#include <wayland-client.h>

#include "platform/sdl/wayland/wayland_window.h"
#include "platform/sdl/wayland/wayland_window_size.h"

namespace sparkvale::sdl {

namespace {

void PumpSdl(void*) { SDL_PumpEvents(); }

}  // namespace

bool WaylandShmPresenter::Attach(SDL_Window* window) {
  Detach();
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (window == nullptr || SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_WAYLAND) {
    SDL_SetError("the window is not a Wayland one");
    return false;
  }
  // Our own scaler draws the frames at the window's pixel size: where GL
  // runs on the CPU the compositor most likely renders on the CPU too, and
  // it scales a whole window far more slowly than our scaler draws the few
  // rectangles that changed.
  if (!surface_.Open(info.info.wl.display, info.info.wl.surface, wayland::ShmSurface::Scaling::kOwn)) {
    SDL_SetError("the Wayland compositor offers no shared memory or no subsurfaces");
    return false;
  }
  window_ = window;
  return true;
}

void WaylandShmPresenter::Detach() {
  surface_.Close();
  window_ = nullptr;
  configures_ = 0;
  configuredFlags_ = 0;
}

// In the units each needs whatever SDL counts its sizes in
// (wayland_window_size.h): the surface's in the compositor's, the pixels in
// the device's where SDL gives them.
WaylandShmPresenter::Sizes WaylandShmPresenter::WindowSizes() const {
  const wayland::WindowSizes sizes = wayland::SizesOf(window_, surface_.PreferredScale120());
  return Sizes{{sizes.width, sizes.height}, {sizes.pixelWidth, sizes.pixelHeight}};
}

bool WaylandShmPresenter::Present(const PixelBuffer& front) {
  if (window_ == nullptr) return false;
  // Nothing is drawn into a window that is not shown, as SDL's renderers do
  // not draw there either.
  if ((SDL_GetWindowFlags(window_) & (SDL_WINDOW_HIDDEN | SDL_WINDOW_MINIMIZED)) != 0) return false;
  if (ConfiguredSinceLastFrame()) surface_.CommitWindowNext();
  using Outcome = wayland::ShmSurface::Outcome;
  const Sizes sizes = WindowSizes();
  const Outcome outcome = surface_.Present(front, sizes.surface, sizes.pixels, &PumpSdl, nullptr);
  return outcome == Outcome::kCommitted || outcome == Outcome::kWaited;
}

bool WaylandShmPresenter::ConfiguredSinceLastFrame() {
  constexpr Uint32 kConfigured = SDL_WINDOW_FULLSCREEN | SDL_WINDOW_INPUT_FOCUS | SDL_WINDOW_MAXIMIZED;
  const Uint32 flags = SDL_GetWindowFlags(window_) & kConfigured;
  const auto toplevel = wayland::Toplevel(window_);
  const std::uint32_t configures = toplevel ? toplevel->configures : configures_;
  const bool configured = configures != configures_ || flags != configuredFlags_;
  configures_ = configures;
  configuredFlags_ = flags;
  return configured;
}

void WaylandShmPresenter::ShowBlack() {
  if (window_ == nullptr) return;
  const Sizes sizes = WindowSizes();
  surface_.ShowBlack(sizes.surface, sizes.pixels);
}

Uint32 WaylandShmPresenter::Format() const {
  return surface_.Format() == WL_SHM_FORMAT_RGB565 ? Uint32{SDL_PIXELFORMAT_RGB565} : Uint32{SDL_PIXELFORMAT_XRGB8888};
}

const char* WaylandShmPresenter::Name() const { return "wayland shared memory"; }

}  // namespace sparkvale::sdl
