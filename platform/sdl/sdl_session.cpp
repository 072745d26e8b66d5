// SDL and SDL_ttf start-up and shut-down; see sdl_session.h.
#include "platform/sdl/sdl_session.h"

#include <SDL.h>
#include <SDL_ttf.h>

#include <cstdlib>
#include <string_view>

#include "platform/errors.h"
#include "platform/sdl/x11_errors.h"

namespace sparkvale::sdl {

namespace {

bool IsSet(const char* value) { return value != nullptr && *value != '\0'; }

[[noreturn]] void RaiseNoDisplay(const std::string& why) {
  RaiseDisplayFailure("opening the display", result::kDeviceFailure, why);
}

}  // namespace

std::string MissingDisplayReason(const char* videoDriver, const char* display, const char* waylandDisplay) {
  // Without a desktop SDL would quietly pick its off-screen driver and the
  // program would run where nobody can see or click it.
  if (IsSet(videoDriver) || IsSet(display) || IsSet(waylandDisplay)) return {};
  return "no display: neither DISPLAY nor WAYLAND_DISPLAY is set (run it on a desktop, or set SDL_VIDEODRIVER)";
}

namespace {

std::string NamedDisplays(const char* display, const char* waylandDisplay) {
  std::string named;
  if (IsSet(display)) named = std::string("DISPLAY=") + display;
  if (IsSet(waylandDisplay)) named += (named.empty() ? "" : " or ") + std::string("WAYLAND_DISPLAY=") + waylandDisplay;
  return named;
}

}  // namespace

std::string UnopenedDisplayReason(const char* display, const char* waylandDisplay) {
  return "no display: cannot open " + NamedDisplays(display, waylandDisplay) + " (is the display server running?)";
}

SdlSession::SdlSession() {
  const std::string missing =
      MissingDisplayReason(std::getenv("SDL_VIDEODRIVER"), std::getenv("DISPLAY"), std::getenv("WAYLAND_DISPLAY"));
  if (!missing.empty()) RaiseNoDisplay(missing);

  // With only an X display named, SDL would still try Wayland first, and the
  // Wayland library prints its own complaint on stderr when that fails.
  if (!IsSet(std::getenv("SDL_VIDEODRIVER")) && !IsSet(std::getenv("WAYLAND_DISPLAY"))) {
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
  }

  // Alt-tab away from a desktop-sized full-screen window leaves it where it
  // is instead of minimising it; the program treats the focus loss itself.
  SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
  // Nearest-neighbour scaling of the 640 x 480 picture.
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "0");

  // Before SDL opens the display, so that SDL's own handler hands X errors on.
  x11::InstallErrorHandlers();
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    const std::string named = NamedDisplays(std::getenv("DISPLAY"), std::getenv("WAYLAND_DISPLAY"));
    if (!named.empty()) RaiseNoDisplay(UnopenedDisplayReason(std::getenv("DISPLAY"), std::getenv("WAYLAND_DISPLAY")));
    RaiseNoDisplay(std::string("no display: SDL could not start video: ") + SDL_GetError() +
                   " (neither DISPLAY nor WAYLAND_DISPLAY is set)");
  }
  const std::string_view driver = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
  headless_ = driver == "offscreen" || driver == "dummy";
  // Unasked for, an off-screen driver means that none of the displays named
  // could be opened: SDL falls back to one rather than fail.
  if (headless_ && !IsSet(std::getenv("SDL_VIDEODRIVER"))) {
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    RaiseNoDisplay(UnopenedDisplayReason(std::getenv("DISPLAY"), std::getenv("WAYLAND_DISPLAY")));
  }
  if (TTF_Init() != 0) {
    const std::string why = std::string("SDL_ttf could not start: ") + TTF_GetError();
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    RaiseDisplayFailure("starting text output", result::kDeviceFailure, why);
  }
}

// Both are counted: a second session (tests make several) leaves SDL
// running for the first.
SdlSession::~SdlSession() {
  TTF_Quit();
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  if (SDL_WasInit(SDL_INIT_EVERYTHING) == 0) SDL_Quit();
}

}  // namespace sparkvale::sdl

// Under LeakSanitizer only (elsewhere nobody calls these): fontconfig keeps
// its configuration and D-Bus its connection until the process ends, by
// design. Nothing of ours is allocated through them.
extern "C" const char* __lsan_default_options() { return "print_suppressions=0"; }
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\n"
         "leak:libdbus-1.so\n";
}
