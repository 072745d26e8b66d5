// Starts and stops SDL's video and SDL_ttf for one runtime, with the hints
// the program relies on. Chooses the video driver, and refuses to start when
// there is no display to open or SDL could not work on the one there is.
// Does not create windows or renderers.
#pragma once

#include <string>

#include "platform/sdl/font_lookup.h"
#include "platform/sdl/wayland/wayland_compositor.h"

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
  // The display connection has gone: SDL's video is left as it is at the
  // end (shutting it down would wait on the connection).
  void AbandonVideo() { videoAbandoned_ = true; }

 private:
  FontLookupHeadStart fontLookup_;
  bool headless_ = false;
  bool videoAbandoned_ = false;
};

// What decides the video driver: the environment's values (null = unset),
// what the Wayland compositor answered (looked at only where SDL could go to
// it), and the version of the SDL library loaded.
struct DisplayEnvironment {
  const char* videoDriver = nullptr;     // SDL_VIDEODRIVER
  const char* display = nullptr;         // DISPLAY
  const char* waylandDisplay = nullptr;  // WAYLAND_DISPLAY
  WaylandCompositor compositor = WaylandCompositor::kUnreachable;
  int sdlMajor = 2;
  int sdlMinor = 0;
  int sdlPatch = 0;
};

struct DriverChoice {
  std::string driver;   // for SDL's driver hint; empty: SDL_VIDEODRIVER or SDL decides
  std::string refusal;  // not empty: SDL must not be started, and this says why
};

// Where both a Wayland compositor and an X display are named, native Wayland
// is chosen: the compositor itself then holds the window full screen and
// says when it is active, with no X window manager translating in between
// and no extra copy of every frame through XWayland. X11 is chosen where the
// compositor cannot be reached, or has no input seat and this SDL cannot
// start its Wayland driver without one.
DriverChoice ChooseVideoDriver(const DisplayEnvironment& environment);

// Whether the compositor needs to be asked at all before choosing.
bool MightUseWayland(const char* videoDriver, const char* waylandDisplay);

// Why no display can be opened with these settings, or empty if SDL should
// try. Takes the environment's values (null = unset).
std::string MissingDisplayReason(const char* videoDriver, const char* display, const char* waylandDisplay);

// The reason given when the displays named by DISPLAY and WAYLAND_DISPLAY
// (null = unset; one at least is set) could not be opened; `why` (if not
// empty) says what was found there.
std::string UnopenedDisplayReason(const char* display, const char* waylandDisplay, const std::string& why = {});

// How long an X server may take to answer a new connection.
inline constexpr int kServerAnswerMs = 5000;
// Below this limit on open files (ulimit -n) the display cannot be opened.
inline constexpr long kFewestOpenFiles = 16;

// The reason given when SDL_Init failed: SDL's own error, where SDL went
// (the driver asked for, or the displays named), and the limit on open
// files where it is too low for SDL (-1: none).
std::string VideoStartFailureReason(const DisplayEnvironment& environment, const std::string& sdlError,
                                    long openFileLimit);

}  // namespace sparkvale::sdl
