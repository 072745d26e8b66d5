// SDL and SDL_ttf start-up and shut-down; see sdl_session.h.
#include "platform/sdl/sdl_session.h"

#include <SDL.h>
#include <SDL_ttf.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>
#include <string_view>

#include "platform/errors.h"
#include "platform/library_output.h"
#include "platform/sdl/screen_saver.h"
#include "platform/sdl/session_bus.h"
#include "platform/sdl/wayland/wayland_protocol_error.h"
#include "platform/sdl/wayland/wayland_window_size.h"
#include "platform/sdl/window_system.h"
#include "platform/sdl/x11/x11_errors.h"
#include "platform/sdl/x11/x11_probe.h"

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

std::string UnopenedDisplayReason(const char* display, const char* waylandDisplay, const std::string& why) {
  return "no display: cannot open " + NamedDisplays(display, waylandDisplay) + " (" +
         (why.empty() ? "is the display server running?" : why) + ")";
}

std::string VideoStartFailureReason(const DisplayEnvironment& environment, const std::string& sdlError,
                                    long openFileLimit) {
  std::string where;
  if (IsSet(environment.videoDriver)) {
    where = std::string(" with SDL_VIDEODRIVER=") + environment.videoDriver;
  } else {
    const std::string named = NamedDisplays(environment.display, environment.waylandDisplay);
    if (!named.empty()) where = " on " + named;
  }
  std::string reason = "no display: SDL could not start video" + where + ": " +
                       (sdlError.empty() ? std::string("it gave no reason") : sdlError);
  if (!IsSet(environment.display) && !IsSet(environment.waylandDisplay)) {
    reason += " (neither DISPLAY nor WAYLAND_DISPLAY is set)";
  }
  // SDL says only that the driver is not available when a descriptor for
  // its second connection or for a library it loads could not be had.
  if (openFileLimit >= 0 && openFileLimit < kFewestOpenFiles) {
    reason += " (at most " + std::to_string(openFileLimit) + " files may be open at once: ulimit -n)";
  }
  return reason;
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

std::string SilentCompositorReason(const DisplayEnvironment& environment) {
  const std::string named = IsSet(environment.waylandDisplay) ? std::string(environment.waylandDisplay) : "wayland-0";
  return "no display: the Wayland compositor at WAYLAND_DISPLAY=" + named +
         " took the connection but did not answer within " + std::to_string(kServerAnswerMs / 1000) +
         " s (is it hung or stopped?)";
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
    if (std::string_view(environment.videoDriver) == "wayland") {
      if (seatMissing) return {"", NoSeatReason(environment)};
      if (environment.compositor == WaylandCompositor::kSilent) return {"", SilentCompositorReason(environment)};
    }
    return {};
  }
  const std::string missing = MissingDisplayReason(nullptr, environment.display, environment.waylandDisplay);
  if (!missing.empty()) return {"", missing};
  // Named explicitly even where SDL would guess the same: with both
  // displays named SDL 2 would take X11 first, and with only an X display it
  // would try Wayland after a failed X11, whose library then prints its own
  // complaint on stderr.
  if (IsSet(environment.waylandDisplay)) {
    const bool answers = environment.compositor != WaylandCompositor::kUnreachable &&
                         environment.compositor != WaylandCompositor::kSilent;
    if (answers && !seatMissing) return {"wayland", ""};
    if (IsSet(environment.display)) return {"x11", ""};
    if (seatMissing) return {"", NoSeatReason(environment)};
    if (environment.compositor == WaylandCompositor::kSilent) return {"", SilentCompositorReason(environment)};
    return {"", UnopenedDisplayReason(environment.display, environment.waylandDisplay)};
  }
  return {"x11", ""};
}

namespace {

long OpenFileLimit() {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return -1;
  return static_cast<long>(limit.rlim_cur);
}

bool GoesToX11(const DisplayEnvironment& environment, const DriverChoice& choice) {
  return IsSet(environment.videoDriver) ? std::string_view(environment.videoDriver) == "x11" : choice.driver == "x11";
}

}  // namespace

SdlSession::SdlSession() {
  KeepSessionBusFromAutolaunching();
  // After the last change to the environment, which the font library reads;
  // and only while the libraries' output is held. Otherwise (no descriptor
  // free to hold it, as under a tiny open-file limit, or a trace asked for)
  // a complaint of the font library's would reach stderr beside the
  // program's own line whenever the display then fails, though no font was
  // ever asked for. The first match reads the configuration then.
  if (ProgramErrorDescriptor() != STDERR_FILENO) fontLookup_.Begin();
  DisplayEnvironment environment;
  environment.videoDriver = std::getenv("SDL_VIDEODRIVER");
  environment.display = std::getenv("DISPLAY");
  environment.waylandDisplay = std::getenv("WAYLAND_DISPLAY");
  if (MightUseWayland(environment.videoDriver, environment.waylandDisplay)) {
    environment.compositor = ProbeWaylandCompositor(kServerAnswerMs);
  }
  SDL_version linked{};
  SDL_GetVersion(&linked);
  environment.sdlMajor = linked.major;
  environment.sdlMinor = linked.minor;
  environment.sdlPatch = linked.patch;
  const DriverChoice choice = ChooseVideoDriver(environment);
  if (!choice.refusal.empty()) RaiseNoDisplay(choice.refusal);
  if (!choice.driver.empty()) SDL_SetHint(SDL_HINT_VIDEODRIVER, choice.driver.c_str());
  // Xlib waits for ever for a server that takes the connection and never
  // answers; this look does not. Kept open until SDL has connected.
  XServerCheck xServer;
  if (GoesToX11(environment, choice)) {
    const XServerProbe probe = xServer.Probe(environment.display, kServerAnswerMs);
    if (probe.outcome == XServerProbe::Outcome::kNoServer) {
      RaiseNoDisplay(UnopenedDisplayReason(environment.display, environment.waylandDisplay,
                                           XServerProbeReason(environment.display, probe, kServerAnswerMs)));
    }
    if (probe.outcome == XServerProbe::Outcome::kSilent) {
      RaiseNoDisplay(XServerProbeReason(environment.display, probe, kServerAnswerMs));
    }
  }

  // The program takes SIGINT and SIGTERM itself (platform/signals.h):
  // SDL's handlers would turn them into a quit event even while nothing is
  // there yet to take it, as while the display connection is made.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  // SDL's software renderer otherwise draws through a texture of an OpenGL
  // renderer made for the purpose, which loads the GL driver it was chosen
  // to avoid (and Mesa's software rasteriser crashes, SIGSEGV, where the
  // address space is limited): it draws straight into the window instead.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");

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
  // sdl2-compat turns SDL 3's display scaling on for every program, for
  // those that never asked for the device's pixels: SDL 3 then draws every
  // window at them and counts its window sizes in them. The window asks for
  // the device's pixels where it wants them (SDL_WINDOW_ALLOW_HIGHDPI), as
  // on SDL 2, and this keeps SDL's sizes in the compositor's units there too.
  // sdl2-compat sets its value within SDL_Init, over any set before at the
  // normal priority: so this one overrides, unless the environment names a
  // value of its own (which then stands: wayland_window_size.h).
  if (std::getenv(wayland::kScaleToDisplayHint) == nullptr) {
    SDL_SetHintWithPriority(wayland::kScaleToDisplayHint, "0", SDL_HINT_OVERRIDE);
  }
  // Nearest-neighbour scaling of the 640 x 480 picture.
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "0");
  NameScreenSaverInhibition();

  // Before SDL opens the display, so that SDL's own handler hands X errors on.
  x11::InstallErrorHandlers();
  // And libwayland's log, whose last error names a protocol error that
  // ends the connection.
  wayland::KeepProtocolErrors();
  // And SDL 3's word of an ended connection, which the program says itself.
  wayland::LeaveConnectionEndOutOfSdlLog();
  const int started = SDL_Init(SDL_INIT_VIDEO);
  xServer.Close();
  if (started != 0) {
    const std::string sdlError = SDL_GetError();
    // A server that answered a moment ago and is gone now ended while SDL
    // connected: that is the reason, not SDL's "not available".
    if (GoesToX11(environment, choice)) {
      const XServerProbe again = xServer.Probe(environment.display, kServerAnswerMs / 5);
      xServer.Close();
      if (again.outcome == XServerProbe::Outcome::kNoServer) {
        RaiseNoDisplay(std::string("no display: the X server at DISPLAY=") + environment.display +
                       " ended while the connection was made (" +
                       XServerProbeReason(environment.display, again, kServerAnswerMs) + ")");
      }
    }
    RaiseNoDisplay(VideoStartFailureReason(environment, sdlError, OpenFileLimit()));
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
  // Done by now, unless this machine is very busy: no thread of the
  // start-up may still run while the fill-rate benchmark measures.
  fontLookup_.Await();
  ChooseWindowSystem(driver);
}

// Both are counted: a second session (tests make several) leaves SDL
// running for the first.
SdlSession::~SdlSession() {
  TTF_Quit();
  if (videoAbandoned_) return;
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  if (SDL_WasInit(SDL_INIT_EVERYTHING) == 0) SDL_Quit();
}

}  // namespace sparkvale::sdl
