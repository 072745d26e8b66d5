// SDL and SDL_ttf start-up and shut-down; see sdl_session.h.
#include "platform/sdl/sdl_session.h"

#include <SDL.h>
#include <SDL_ttf.h>

#include <cstdlib>
#include <string_view>

#include "platform/errors.h"
#include "platform/sdl/screen_saver.h"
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

namespace {

std::string NoSeatReason(const DisplayEnvironment& environment) {
  const std::string named = IsSet(environment.waylandDisplay) ? std::string(environment.waylandDisplay) : "wayland-0";
  return "no display: the Wayland compositor at WAYLAND_DISPLAY=" + named + " offers no input seat, which SDL " +
         std::to_string(environment.sdlMajor) + "." + std::to_string(environment.sdlMinor) + "." +
         std::to_string(environment.sdlPatch) +
         " needs to start on Wayland (SDL 2.30 does not); give the compositor an input device, or set DISPLAY to"
         " run under XWayland";
}

}  // namespace

bool MightUseWayland(const char* videoDriver, const char* waylandDisplay) {
  return IsSet(videoDriver) ? std::string_view(videoDriver) == "wayland" : IsSet(waylandDisplay);
}

DriverChoice ChooseVideoDriver(const DisplayEnvironment& environment) {
  const bool seatMissing = environment.compositor == WaylandCompositor::kWithoutSeat &&
                           SdlWaylandNeedsSeat(environment.sdlMajor, environment.sdlMinor);
  if (IsSet(environment.videoDriver)) {
    // Asked for by name: SDL goes there, and must not die there.
    if (std::string_view(environment.videoDriver) == "wayland" && seatMissing) return {"", NoSeatReason(environment)};
    return {};
  }
  const std::string missing = MissingDisplayReason(nullptr, environment.display, environment.waylandDisplay);
  if (!missing.empty()) return {"", missing};
  // Named explicitly even where SDL would guess the same: with both
  // displays named SDL 2 would take X11 first, and with only an X display it
  // would try Wayland after a failed X11, whose library then prints its own
  // complaint on stderr.
  if (IsSet(environment.waylandDisplay)) {
    if (environment.compositor != WaylandCompositor::kUnreachable && !seatMissing) return {"wayland", ""};
    if (IsSet(environment.display)) return {"x11", ""};
    if (seatMissing) return {"", NoSeatReason(environment)};
    return {"", UnopenedDisplayReason(environment.display, environment.waylandDisplay)};
  }
  return {"x11", ""};
}

SdlSession::SdlSession() {
  DisplayEnvironment environment;
  environment.videoDriver = std::getenv("SDL_VIDEODRIVER");
  environment.display = std::getenv("DISPLAY");
  environment.waylandDisplay = std::getenv("WAYLAND_DISPLAY");
  if (MightUseWayland(environment.videoDriver, environment.waylandDisplay)) {
    environment.compositor = ProbeWaylandCompositor();
  }
  SDL_version linked{};
  SDL_GetVersion(&linked);
  environment.sdlMajor = linked.major;
  environment.sdlMinor = linked.minor;
  environment.sdlPatch = linked.patch;
  const DriverChoice choice = ChooseVideoDriver(environment);
  if (!choice.refusal.empty()) RaiseNoDisplay(choice.refusal);
  if (!choice.driver.empty()) SDL_SetHint(SDL_HINT_VIDEODRIVER, choice.driver.c_str());

  // On Wayland the compositor's word for "this window is the active one" is
  // the toplevel's activated state, which the backend reads from the
  // toplevel's configures (wayland_window.h). Where it cannot, SDL 2.26's
  // focus is all there is, and it reports the activated state only when it
  // drives the window through libdecor; otherwise it follows the keyboard
  // alone, which a seat without one never gives. A borderless full-screen
  // window shows no decorations either way.
  SDL_SetHint(SDL_HINT_VIDEO_WAYLAND_PREFER_LIBDECOR, "1");
  // Alt-tab away from a desktop-sized full-screen window leaves it where it
  // is instead of minimising it; the program treats the focus loss itself.
  SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
  // Nearest-neighbour scaling of the 640 x 480 picture.
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "0");
  NameScreenSaverInhibition();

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
  wayland_ = driver == "wayland";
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
