// What the program's window needs on Wayland beyond what SDL2 does: the
// Wayland rules of the backend, in one place. Every function does nothing,
// and says so where it returns something, when the window is not a Wayland
// one.
//
// Loss of the full screen on Wayland is what the compositor says of the
// toplevel in its configures: activated or not, full screen or not. SDL 2.26
// folds the keyboard into its focus (a keyboard that leaves the seat, or a
// seat that loses its keyboard, reads as a lost focus while the compositor
// still shows the window active and full screen), so the toplevel's own
// configures are followed here and SDL's focus events are not used while
// they are.
//
// Does: follow the toplevel's configures; wait, after a full-screen
//       request, until SDL has taken the configured size (so that nothing is
//       drawn at the old size); answer a configure with a black frame at the
//       size asked while the program draws nothing (a compositor holds a
//       state change until the client commits a buffer for it); ask for the
//       full screen again when the compositor activates the window again;
//       tell whether the connection to the compositor has failed.
// Does not: decide what a loss of the full screen is (full_screen_state.h).
#pragma once

#include <SDL.h>

#include <cstdint>
#include <optional>
#include <string>

#include "platform/sdl/full_screen_state.h"

struct wl_display;
struct wl_proxy;

namespace sparkvale::sdl::wayland {

// What the compositor last said of the toplevel, from its configures.
struct ToplevelState {
  std::uint32_t configures = 0;  // configures received since it was followed
  bool activated = false;
  bool everActivated = false;  // some configure has said "activated"
  bool fullScreen = false;
  int width = 0;  // the size asked; 0 x 0 lets the client choose
  int height = 0;
};

// A compositor need not activate a window at all (and SDL's own focus would
// then follow the keyboard alone, which a seat without one never gives), so a
// window that has had no word of activation counts as active; once the
// compositor has said "activated", its word decides.
constexpr bool CountsAsActive(const ToplevelState& state) { return !state.everActivated || state.activated; }

// Turns the compositor's configures into changes of the full-screen state
// and into what the window owes the compositor. Pure: fed snapshots.
class ToplevelRules {
 public:
  struct Actions {
    bool answerConfigure = false;     // commit a frame at the size asked now
    bool askFullScreenAgain = false;  // the window is given back and is not full screen
  };

  // `fullScreenWanted`: the program asked for the full screen.
  Actions Apply(const ToplevelState& now, bool fullScreenWanted, FullScreenState& mode);

 private:
  ToplevelState last_;
  bool applied_ = false;
};

// The window is a Wayland one.
bool IsWayland(SDL_Window* window);

// Once the window is made. mutter offers its full-screen toggle (Super+F,
// say) only to a window whose size can change: a window of one fixed size
// that the toggle took out of the full screen could never go back by it.
void PrepareWindow(SDL_Window* window);

// The highest version of xdg_toplevel whose events the program's listener
// table holds (configure, close; configure_bounds, 4; wm_capabilities, 5).
// Versions 6 and 7 added states only (suspended; the four constrained edges),
// no event: the table holds all of theirs. SDL 3 binds 6 where the compositor
// offers it (phoc 0.58 does).
inline constexpr uint32_t kHighestToplevelVersionKnown = 7;

// Starts following the toplevel's configures, once SDL has mapped the window.
// Returns false where it cannot (then SDL's focus and flags are all there is):
// among others, where the toplevel's version is above the highest known.
bool FollowToplevel(SDL_Window* window);
// Before the window is destroyed.
void StopFollowing(SDL_Window* window);
// The toplevel's state, or nothing while it is not followed.
std::optional<ToplevelState> Toplevel(SDL_Window* window);

// The same for the toplevel's proxy itself, which tests reach through a
// compositor of their own.
bool FollowToplevelProxy(wl_proxy* toplevel);
void StopFollowingProxy(wl_proxy* toplevel);
std::optional<ToplevelState> FollowedState(wl_proxy* toplevel);

// Whether the window is full screen, as the compositor says (SDL's flag where
// the toplevel is not followed).
bool CoversItsScreen(SDL_Window* window);
// Whether the window counts as active: the compositor's word where the
// toplevel is followed, else `sdlFocus`.
bool Active(SDL_Window* window, bool sdlFocus);

// After a full-screen request: waits up to `waitMs` for the compositor's
// full-screen configure to have been handled by SDL, so that the first
// buffer is drawn at the configured size. Only SDL's queue is filled.
void AwaitFullScreenConfigure(SDL_Window* window, int windowedWidth, int windowedHeight, Uint32 waitMs);

// Commits a black frame at the window's current size.
void AnswerConfigure(SDL_Window* window);

// Asks the compositor for the full screen again.
void AskFullScreen(SDL_Window* window);

// Whether the connection SDL holds to the window's compositor has failed
// (the compositor ended, or closed it). libdecor's drawing plugin, which
// SDL calls first whenever it takes events, then loops for ever at full
// CPU, deaf to SIGTERM: so this is asked before each time SDL is.
bool ConnectionFailed(SDL_Window* window);
// Whether the compositor still answers on that connection: a round trip of
// its own, on a queue of its own (SDL's events are read, not handled), of
// at most `timeoutMs`. A protocol error of one of the program's requests
// that the compositor has not yet been heard to refuse comes back instead of
// the answer, and the connection counts as failed from then on: SDL 3 would
// otherwise wait on it for ever, at full CPU, to leave the full screen and to
// destroy the window. False only where it failed; a compositor that does not
// answer in time still counts as there (it may be slow, or stopped).
bool ConnectionAnswers(SDL_Window* window, int timeoutMs);
// The same for a connection itself, which tests reach through a compositor
// of their own.
bool DisplayAnswers(wl_display* display, int timeoutMs);
// Why it failed, in words (wayland_protocol_error.h); empty while it has not.
std::string ConnectionFailure(SDL_Window* window);

}  // namespace sparkvale::sdl::wayland
