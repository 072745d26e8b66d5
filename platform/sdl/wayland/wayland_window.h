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
// Does: follow the toplevel's configures; take a full-screen configure for
//       the full screen only at its output's size (asking again, a bounded
//       number of times, where it came at a window's size); take the size a
//       windowed configure asks for; wait, after a full-screen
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
#include "platform/sdl/wayland/wayland_window_size.h"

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

// A size in the compositor's (logical) pixels; 0 x 0 where it is not known.
struct Size {
  int width = 0;
  int height = 0;
  friend bool operator==(const Size&, const Size&) = default;
};

// A full-screen configure covers the window's output only at the output's
// size: one at a window's size is not the full screen, whatever its state
// says (Mir 2.12 sends the full-screen state with the size it last asked of
// the window while that was windowed). A size left to the client (0 x 0), or
// an output of unknown size, counts as covering; so does a size one pixel
// short, as a fractionally scaled output's logical size rounds either way.
inline constexpr int kOutputRoundingSlack = 1;
constexpr bool CoversOutput(const ToplevelState& state, Size output) {
  if (!state.fullScreen) return false;
  if (state.width <= 0 || state.height <= 0 || output.width <= 0 || output.height <= 0) return true;
  return state.width + kOutputRoundingSlack >= output.width && state.height + kOutputRoundingSlack >= output.height;
}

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
    // The full-screen state came at a window's size: ask the compositor for
    // it again, though the window is already listed as full screen.
    bool repeatFullScreenRequest = false;
    // A windowed configure named a size the window did not take: take it.
    bool takeConfiguredSize = false;
  };

  // At most this many repeated requests while full-screen configures keep
  // coming at a window's size; the count starts again at a windowed or a
  // covering configure.
  static constexpr int kMostRepeatedRequests = 2;

  // `output`: the size of the window's output; `window`: the window's size
  // as it stands after the configure; `fullScreenWanted`: the program asked
  // for the full screen.
  Actions Apply(const ToplevelState& now, Size output, Size window, bool fullScreenWanted, FullScreenState& mode);

 private:
  ToplevelState last_;
  Size lastOutput_;
  bool applied_ = false;
  int repeatedRequests_ = 0;
};

// The window is a Wayland one.
bool IsWayland(SDL_Window* window);

// Once the window is made. mutter offers its full-screen toggle (Super+F,
// say) only to a window whose size can change: a window of one fixed size
// that the toggle took out of the full screen could never go back by it.
void PrepareWindow(SDL_Window* window);

// The highest version of xdg_toplevel whose events the program's listener
// table holds (configure, close; configure_bounds, 4; wm_capabilities, 5;
// 6 and 7 add states alone: suspended, and the four constrained edges).
// libdecor binds xdg_wm_base at 6, and SDL 3 at 7 where the compositor
// offers it (mutter 51; 48 and phoc 0.58 offer 6): a table that stopped at 5 left their
// toplevels unfollowed.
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

// The size of the window's output in the compositor's units, from SDL's
// bounds of its display: those are counted as SDL's window sizes are, so
// where SDL counts in the device's pixels (SDL 3's display scaling on, no
// scale known here) the size is left untold, which counts as covered.
constexpr Size OutputSizeOf(SdlSizeUnits units, Size bounds) {
  return units == SdlSizeUnits::kSurface ? bounds : Size{};
}
// The same for the window's output now, by the linked SDL's units.
Size OutputSize(SDL_Window* window);
// Whether the window is full screen over its output, as the compositor says
// (CoversOutput; SDL's flag where the toplevel is not followed).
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

// Asks the compositor for the full screen again, where SDL's flag says the
// window no longer has it.
void AskFullScreen(SDL_Window* window);
// Asks again on the toplevel itself, where SDL's flag says the window has it
// (SDL would then send nothing).
void RepeatFullScreenRequest(SDL_Window* window);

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
