// Shared-memory frames on SDL's Wayland window; see wayland_shm_presenter.h.
#include "platform/sdl/wayland_shm_presenter.h"

#include <SDL_syswm.h>
#include <wayland-client.h>

namespace sparkvale::sdl {

namespace {

// Whether SDL 2.26 may make a viewport of its own on the window's surface.
bool SdlMayMakeAViewport(SDL_Window* window) {
  const Uint32 flags = SDL_GetWindowFlags(window);
  const bool emulatedMode = (flags & SDL_WINDOW_FULLSCREEN_DESKTOP) == SDL_WINDOW_FULLSCREEN;
  return emulatedMode || (flags & SDL_WINDOW_ALLOW_HIGHDPI) != 0;
}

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
  // Our own scaler draws the frames at the window's size: SDL 2.26 damages
  // the whole surface on each of its own frame callbacks
  // (surface_damage_frame_done), so a compositor would scale the whole
  // window again every frame, and where GL runs on the CPU the compositor
  // most likely renders on the CPU too (headless sway at 1920 x 1080: 12.4 ms
  // of its CPU a frame and 35 frames/s scaled by it; 0.16 ms and 60 frames/s
  // drawn by us at the window's size).
  if (!surface_.Open(info.info.wl.display, info.info.wl.surface, !SdlMayMakeAViewport(window),
                     wayland::ShmSurface::Scaling::kOwn)) {
    SDL_SetError("the Wayland compositor offers no shared memory");
    return false;
  }
  window_ = window;
  return true;
}

void WaylandShmPresenter::Detach() {
  surface_.Close();
  window_ = nullptr;
}

wayland::ShmSurface::Size WaylandShmPresenter::SurfaceSize() const {
  wayland::ShmSurface::Size size;
  SDL_GetWindowSize(window_, &size.width, &size.height);
  return size;
}

wayland::ShmSurface::Size WaylandShmPresenter::PixelSize() const {
  wayland::ShmSurface::Size size;
  SDL_GetWindowSizeInPixels(window_, &size.width, &size.height);
  return size;
}

bool WaylandShmPresenter::Present(const PixelBuffer& front) {
  if (window_ == nullptr) return false;
  // Nothing is drawn into a window that is not shown, as SDL's renderers do
  // not draw there either.
  if ((SDL_GetWindowFlags(window_) & (SDL_WINDOW_HIDDEN | SDL_WINDOW_MINIMIZED)) != 0) return false;
  using Outcome = wayland::ShmSurface::Outcome;
  const Outcome outcome = surface_.Present(front, SurfaceSize(), PixelSize(), &PumpSdl, nullptr);
  return outcome == Outcome::kCommitted || outcome == Outcome::kWaited;
}

void WaylandShmPresenter::ShowBlack() {
  if (window_ != nullptr) surface_.ShowBlack(SurfaceSize(), PixelSize());
}

Uint32 WaylandShmPresenter::Format() const {
  return surface_.Format() == WL_SHM_FORMAT_RGB565 ? Uint32{SDL_PIXELFORMAT_RGB565} : Uint32{SDL_PIXELFORMAT_XRGB8888};
}

const char* WaylandShmPresenter::Name() const { return "wayland shared memory"; }

}  // namespace sparkvale::sdl
