// The window system that SDL's video driver runs on, chosen once after
// SDL_Init, as SDL chooses its own driver: X11 (x11/), Wayland (wayland/), or
// neither (the headless drivers, and any other). The generic files of the
// backend ask it for what differs from one system to the other; each room
// answers for its own, and the system of neither does what SDL alone does.
// Does: one table of what the window, the message pump, the runtime and the
//       screen saver need of the system, with what SDL alone gives as each
//       entry's default.
// Does not: reach a display server before SDL has connected (the session
//       looks at the X server and the compositor itself, sdl_session.cpp).
#pragma once

#include <SDL.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace sparkvale {
class FullScreenState;
}

namespace sparkvale::sdl {

class Presenter;

class WindowSystem {
 public:
  enum class Kind { kX11, kWayland, kNeither };

  virtual ~WindowSystem() = default;
  virtual Kind Which() const { return Kind::kNeither; }
  bool IsWayland() const { return Which() == Kind::kWayland; }

  // --- The window (window.cpp) ---
  // Once SDL has made the window.
  virtual void PrepareWindow(SDL_Window*) {}
  // Before the window is first shown, and right after SDL has shown it.
  virtual void BeforeShow(SDL_Window*) {}
  virtual void AfterShow(SDL_Window*) {}
  // Asks for the keyboard focus where nobody else gives it.
  virtual void RequestFocus(SDL_Window*) {}
  // Before the first map of a window that is to be full screen. Returns
  // whether the window was laid over the screen by the program.
  virtual bool PrepareFullScreenMap(SDL_Window*) { return false; }
  // After the full-screen request: waits for it to be honoured. Returns
  // whether the program had to cover the screen itself.
  virtual bool AwaitFullScreenTaken(SDL_Window*, Uint32 /*coverWaitMs*/, Uint32 /*stateWaitMs*/) { return false; }
  // After the request to leave the full screen: waits for it to be over.
  virtual void AwaitFullScreenGivenBack(SDL_Window*, Uint32 /*waitMs*/) {}
  // Puts back a window that the program itself laid over the screen.
  virtual void PlaceWindow(SDL_Window*, const SDL_Rect& /*windowed*/) {}
  // Before SDL destroys the window.
  virtual void BeforeDestroy(SDL_Window*, Uint32 /*giveBackWaitMs*/) {}

  // --- The message pump (event_pump.cpp) ---
  // The connection has certainly nothing to read: SDL's pump can be skipped.
  virtual bool NothingToRead(SDL_Window*) { return false; }
  // An SDL_SYSWMEVENT. Returns whether it says that the screen changed.
  virtual bool OnSystemEvent(const SDL_Event&, SDL_Window*) { return false; }
  // Whether an SDL_SYSWMEVENT says that the window moved, changed size or
  // changed state, which SDL's own window events may not tell.
  virtual bool SaysPlaceChanged(const SDL_Event&, SDL_Window*) { return false; }
  // After the screen changed, for a window the program laid over it.
  virtual void RefitAfterScreenChange(SDL_Window*, Uint32 /*waitMs*/) {}
  // Why the window can no longer be used (another program destroyed it),
  // or nothing.
  virtual std::string WindowGoneReason() const { return {}; }
  // The display server itself says whether the window is active, so SDL's
  // focus (which follows the keyboard) is not taken for it.
  virtual bool SaysWhetherActive(SDL_Window*) { return false; }
  // After each pump: what the display server said of the window's state
  // since the last one, applied to `mode`.
  virtual void FollowWindowState(SDL_Window*, FullScreenState&, Presenter&) {}
  // Asks for the full screen again, after a window manager took it away
  // and the user came back.
  virtual void AskForFullScreenAgain(SDL_Window*) {}
  // The window's place and size as the display server has them.
  virtual std::optional<SDL_Rect> Geometry(SDL_Window*) { return std::nullopt; }
  // Whether the window covers its screen: by default SDL's full-screen flag.
  virtual bool CoversItsScreen(SDL_Window* window) { return (SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN) != 0; }

  // --- The runtime (sdl_runtime.cpp) and the message pump ---
  // Whether the connection to the display server has failed, and why.
  virtual bool ConnectionFailed(SDL_Window*) { return false; }
  virtual std::string ConnectionFailure(SDL_Window*) { return {}; }
  // Whether the display server still answers: a round trip of at most
  // `timeoutMs`, which also brings in a protocol error sent and not yet
  // read. False only where the connection failed.
  virtual bool ConnectionAnswers(SDL_Window*, int /*timeoutMs*/) { return true; }
  // The renderer is made only once the full screen is configured (its
  // first use fixes the size of the first buffer).
  virtual bool RendererWaitsForFullScreen() const { return false; }
  // After the full-screen request, before the first frame.
  virtual void AwaitFullScreenConfigure(SDL_Window*, int /*windowedWidth*/, int /*windowedHeight*/, Uint32 /*waitMs*/) {
  }
  // The display server has said that the window is the active one.
  virtual bool SaysActivated(SDL_Window*) { return false; }
  // Whether the window counts as active, where SDL says `sdlFocus`.
  virtual bool Active(SDL_Window*, bool sdlFocus) { return sdlFocus; }

  // --- The screen saver (screen_saver.cpp) ---
  // Keeps the screen saver off while `pictureShown` by the system's own
  // means. Returns false where it has none (SDL's inhibition then serves).
  virtual bool KeepScreenAwake(SDL_Window*, bool /*pictureShown*/) { return false; }
  // Drops what KeepScreenAwake made for the window.
  virtual void StopKeepingScreenAwake(SDL_Window*) {}
  // After SDL let the screen saver run again.
  virtual void ScreenSaverAllowed(SDL_Window*) {}
};

// The system chosen last (neither, before the first choice).
WindowSystem& TheWindowSystem();
// Once SDL's video has started, from its current driver ("x11", "wayland",
// ...): by each session, afresh.
void ChooseWindowSystem(std::string_view videoDriver);

}  // namespace sparkvale::sdl
