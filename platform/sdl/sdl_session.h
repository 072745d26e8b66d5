// Starts and stops SDL's video and SDL_ttf for one runtime, with the hints
// the program relies on. Refuses to start when there is no display to open.
// Does not create windows or renderers.
#pragma once

#include <string>

namespace sparkvale::sdl {

class SdlSession {
 public:
  // Throws sparkvale::Error (device failure) saying what is missing.
  SdlSession();
  ~SdlSession();
  SdlSession(const SdlSession&) = delete;
  SdlSession& operator=(const SdlSession&) = delete;

  // The headless drivers (offscreen, dummy) have no window manager and
  // never report keyboard focus.
  bool Headless() const { return headless_; }

 private:
  bool headless_ = false;
};

// Why no display can be opened with these settings, or empty if SDL should
// try. Takes the environment's values (null = unset).
std::string MissingDisplayReason(const char* videoDriver, const char* display, const char* waylandDisplay);

// The reason given when the displays named by DISPLAY and WAYLAND_DISPLAY
// (null = unset; one at least is set) could not be opened.
std::string UnopenedDisplayReason(const char* display, const char* waylandDisplay);

}  // namespace sparkvale::sdl
