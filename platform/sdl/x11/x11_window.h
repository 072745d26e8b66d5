// What the program's window needs on X11 beyond what SDL2 does, through the
// window's X handle (SDL_GetWindowWMInfo). Every function does nothing, and
// says so where it returns something, when the window is not an X11 one.
// Does: the focus request only for a viewable window (a window manager that
//       has not yet framed it answers BadMatch); the window's real place and
//       size as the X server has them (SDL's own figures take a full-screen
//       request for done); covering the monitor it is on where nobody
//       honours the full-screen request, and asking again for the full
//       screen that a window manager took away; the wait for the window
//       manager to say that the full screen is taken, and that it is given
//       back before the window goes; no limits on the window's size while
//       the full screen is asked for; the notices that the window moved,
//       changed size or state; both icon images on _NET_WM_ICON; the
//       notice that the window was destroyed by another program.
// Does not: decide what a loss of the full screen is (full_screen_state.h).
#pragma once

#include <SDL.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "icon/window_icon.h"
#include "platform/sdl/x11/x11_screen.h"

namespace sparkvale::sdl::x11 {

// The window is an X11 one.
bool IsX11(SDL_Window* window);
// The window is an X11 one and its connection holds nothing to read: no
// event in Xlib's queue and nothing waiting on the socket (one poll).
bool NothingToRead(SDL_Window* window);
// Asks for the keyboard focus only once the window can take it.
void RequestFocusIfViewable(SDL_Window* window);

// The window's place and size on the screen as the X server has them;
// nothing if it is not an X11 window or cannot be told.
std::optional<SDL_Rect> Geometry(SDL_Window* window);
// The window covers the monitor it is on, as the server has the monitors
// now (true where that cannot be told).
bool CoversItsScreen(SDL_Window* window);
// Has SDL hand the message pump the notices that the screen changed.
void WatchScreenChanges(SDL_Window* window);
// Asks the window manager for the full screen again (after it took it away
// and the window was given back to the user); where no window manager
// knows full-screen requests, does nothing: nobody took it.
void AskForFullScreenAgain(SDL_Window* window);

// After a full-screen request: waits up to `waitMs` for the window manager
// to make the window cover its screen; if nobody does (there is no window
// manager, or it ignores the request), moves and sizes the window over the
// screen itself. Returns whether it did so.
bool EnsureCovering(SDL_Window* window, Uint32 waitMs);
// Puts the window back at `windowed` (after EnsureCovering moved it).
void PlaceWindow(SDL_Window* window, const SDL_Rect& windowed);
// After the screen changed: a window that EnsureCovering moved over its
// monitor is moved and sized over the monitor it is on now (nobody else
// will), waiting up to `waitMs` for it to land there.
void RefitAfterScreenChange(SDL_Window* window, Uint32 waitMs);

// Before the first map of a window that is to be full screen: gives it the
// size of the screen it would be on, so that the full-screen request after
// the map does not resize it, where FullScreenMapPlace says so. Returns
// whether it did (the window is an X11 one, and was laid there).
bool PrepareFullScreenMap(SDL_Window* window);

// Where PrepareFullScreenMap lays the window over `screen`, or nothing
// where the window is left at its windowed place. SDL 2 waits after its
// full-screen request until the window moves or changes size, for up to
// 100 ms, so a window already in place would spend them all: where a
// window manager takes the request (`managerTakesRequest`) it is laid one
// pixel off the corner, for the request to move it. SDL 3 (under the
// compatibility library: `linked` is the version SDL_GetVersion gives)
// moves the window to the screen's corner itself with its request and
// waits only until the window is where it expects: the window is left as
// it is. Laid one pixel off, mutter 51 took SDL 3's move as done and left
// the window there, listed full screen, for good; laid over the screen, it
// would be given back there by the window manager's toggle, which would
// then take nothing away. Where nobody takes the request, nobody would
// move the window: it is laid exactly over the screen.
std::optional<SDL_Rect> FullScreenMapPlace(const SDL_Rect& screen, bool managerTakesRequest, const SDL_version& linked);

// A window manager does part of its work for a full-screen request (moving
// the window) before it says so in the window's state (_NET_WM_STATE), and
// a window unmapped before it has said the full screen is over stays listed
// as full screen. Both do nothing where no window manager keeps that state.
// After the program asked for the full screen: waits up to `waitMs` for the
// window manager to list the window as full screen. A request it has not
// answered by then is remembered (as is AskForFullScreenAgain's).
void AwaitFullScreenTaken(SDL_Window* window, Uint32 waitMs);
// After the program asked to leave the full screen: waits up to `waitMs`
// for a request for the full screen not yet answered to be answered, and
// then until the window manager no longer lists the window as full screen.
// Returns whether it came to that.
bool AwaitFullScreenGivenBack(SDL_Window* window, Uint32 waitMs);

// SDL 3 gives a window that cannot be resized a fixed size in its size hints
// (WM_NORMAL_HINTS, the least size and the most the same) whenever the window
// manager takes the full screen away, and nothing lifts them when the window
// manager gives the full screen back: a window manager that keeps to the
// hints then lists the window as full screen and leaves it at the windowed
// size. While the program asks for the full screen, the window carries no
// such limits (SDL 2 takes them off for the full screen and leaves them so).
// The hints' flags less the limits on the window's size and shape.
long FlagsWithoutSizeLimits(long flags);
// The flags hold a limit on the window's size or shape.
bool LimitsSize(long flags);
// The event is the X server's notice that the window moved or changed size
// (a ConfigureNotify, the window manager's own included) or that the window
// manager changed its state (_NET_WM_STATE).
bool IsPlaceNotice(const SDL_Event& event, SDL_Window* window);
// The event is the X server's notice that the window's size hints changed.
bool IsSizeHintsNotice(const SDL_Event& event, SDL_Window* window);
// Takes the limits out of the window's size hints, where it has any.
// Returns whether it had.
bool LiftSizeLimits(SDL_Window* window);

// When the window's size hints are to be looked at: after a pump that
// brought the notice that they changed, while the program asks for the full
// screen. A change seen while it does not is not looked at later: a new
// full-screen request of the program's own goes through SDL, which takes
// the limits off itself.
class SizeLimitWatch {
 public:
  void OnHintsChanged() { changed_ = true; }
  // After each pump; forgets the change.
  bool LookNow(bool fullScreenAsked) {
    const bool look = changed_ && fullScreenAsked;
    changed_ = false;
    return look;
  }

 private:
  bool changed_ = false;
};

// _NET_WM_ICON's data for these images, in order: width, height, then the
// pixels row by row as 0xAARRGGBB, for each image. Transparent is 0.
std::vector<unsigned long> IconProperty(const std::vector<IconImage>& images);
// Sets _NET_WM_ICON of the window to all the images (SDL2 sets only one).
void SetIcons(SDL_Window* window, const std::vector<IconImage>& images);

// Has SDL hand the message pump the X server's events, so that the
// window's destruction is seen even while the program draws nothing.
void WatchForDestruction(SDL_Window* window);
// The event is the X server's notice that `window` was destroyed.
bool IsDestroyedNotice(const SDL_Event& event, SDL_Window* window);
// Before SDL_DestroyWindow of a window that another program destroyed: SDL
// withdraws the window and waits for the server to say it is unmapped,
// which it never does for a window that is gone; this says it in its place.
void PrepareToDestroyLostWindow(SDL_Window* window);

}  // namespace sparkvale::sdl::x11
