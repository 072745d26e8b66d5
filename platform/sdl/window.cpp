// The SDL window; see window.h.
#include "platform/sdl/window.h"

#include <cstring>
#include <string>

#include "icon/window_icon.h"
#include "platform/errors.h"
#include "platform/sdl/screen_saver.h"
#include "platform/sdl/wayland/wayland_window.h"
#include "platform/sdl/x11/x11_errors.h"
#include "platform/sdl/x11/x11_window.h"

namespace sparkvale::sdl {

SurfacePtr MakeIconSurface(int size) {
  const IconImage image = DrawIcon(size);
  SurfacePtr surface(SDL_CreateRGBSurfaceWithFormat(0, size, size, 8, SDL_PIXELFORMAT_INDEX8));
  if (!surface) return nullptr;
  SDL_Color colours[kIconPalette.size()];
  for (std::size_t i = 0; i < kIconPalette.size(); ++i) {
    colours[i] = SDL_Color{kIconPalette[i].red, kIconPalette[i].green, kIconPalette[i].blue, 255};
  }
  SDL_SetPaletteColors(surface->format->palette, colours, 0, static_cast<int>(kIconPalette.size()));
  for (int y = 0; y < size; ++y) {
    std::memcpy(static_cast<Uint8*>(surface->pixels) + y * surface->pitch,
                &image.indices[static_cast<std::size_t>(y * size)], static_cast<std::size_t>(size));
  }
  SDL_SetColorKey(surface.get(), SDL_TRUE, kIconTransparent);
  return surface;
}

Window::Window(bool devicePixels) {
  const Uint32 flags = SDL_WINDOW_HIDDEN | SDL_WINDOW_BORDERLESS | (devicePixels ? SDL_WINDOW_ALLOW_HIGHDPI : 0);
  window_ = SDL_CreateWindow("Sparkvale", kLeft, kTop, kWidth, kHeight, flags);
  if (window_ == nullptr) {
    RaiseDisplayFailure("creating the window", result::kDeviceFailure, SDL_GetError());
  }
  // An icon is a courtesy: a desktop that cannot show it costs nothing.
  icon32_ = MakeIconSurface(32);
  icon16_ = MakeIconSurface(16);
  if (icon32_) SDL_SetWindowIcon(window_, icon32_.get());
  x11::InstallErrorHandlers();
  wayland::PrepareWindow(window_);
}

Window::~Window() {
  if (window_ == nullptr) return;
  // On X11 SDL would leave the full screen on its way to unmapping the
  // window without waiting for the window manager to have done so.
  if ((SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN) != 0 && x11::IsX11(window_) &&
      x11::WindowGoneReason().empty()) {
    SDL_SetWindowFullscreen(window_, 0);
    x11::AwaitFullScreenGivenBack(window_, kGiveBackWaitMs);
  }
  x11::PrepareToDestroyLostWindow(window_);
  wayland::StopFollowing(window_);
  StopFollowingThePicture(window_);
  SDL_DestroyWindow(window_);
}

void Window::Show() {
  // Here, not at creation: making the renderer can replace the X window.
  // SDL2 sets one icon image; X11's property holds both. (Wayland of this
  // era has no icon protocol: there the desktop entry's icon shows.)
  x11::SetIcons(window_, {DrawIcon(32), DrawIcon(16)});
  x11::WatchForDestruction(window_);
  x11::FollowScreenChanges(window_);
  SDL_ShowWindow(window_);
  // SDL has mapped the toplevel: from here its configures are followed.
  wayland::FollowToplevel(window_);
  SDL_RaiseWindow(window_);
  // Without a window manager nobody else gives the window the keyboard.
  x11::RequestFocusIfViewable(window_);
}

void Window::PrepareFullScreenShow(const char* operation) {
  // While the window is hidden SDL only notes the request; it makes it
  // again once the window is shown, where it then changes nothing.
  if (SDL_SetWindowFullscreen(window_, SDL_WINDOW_FULLSCREEN_DESKTOP) != 0) {
    RaiseDisplayFailure(operation, result::kDeviceFailure, std::string("full screen refused: ") + SDL_GetError());
  }
  // Laid over the screen by the program: put back when the full screen ends.
  if (x11::PrepareFullScreenMap(window_)) coveredHere_ = true;
}

void Window::SetFullScreen(bool on, const char* operation) {
  if (SDL_SetWindowFullscreen(window_, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) != 0) {
    RaiseDisplayFailure(operation, result::kDeviceFailure,
                        std::string(on ? "full screen refused: " : "leaving full screen refused: ") + SDL_GetError());
  }
  if (on) {
    const bool coveredItself = x11::EnsureCovering(window_, kCoverWaitMs);
    // Taken once the window manager says so in the window's state; the
    // way back waits for a saying that comes later (x11_window.h).
    if (!coveredItself) x11::AwaitFullScreenTaken(window_, kStateWaitMs);
    coveredHere_ = coveredItself || coveredHere_;
    SDL_RaiseWindow(window_);
    x11::RequestFocusIfViewable(window_);
    return;
  }
  // SDL's own wait after the request ends as soon as the window moves,
  // which the window manager may do before it drops the full screen from
  // the window's state: a window unmapped then would stay listed as full
  // screen.
  x11::AwaitFullScreenGivenBack(window_, kGiveBackWaitMs);
  if (coveredHere_) {
    x11::PlaceWindow(window_, SDL_Rect{kLeft, kTop, kWidth, kHeight});
    coveredHere_ = false;
  }
}

}  // namespace sparkvale::sdl
