// Takes SDL's pending events and turns them into the window's events and
// into changes of the full-screen state.
// Does: click (pressed and released on the window) -> OnClick, expose ->
//       OnPaint, SDL_QUIT (close, SIGINT, SIGTERM; not SDL 3's own quit on a
//       failed connection, a display failure) -> OnCloseRequest;
//       focus lost / minimised / hidden -> full screen lost; render resets
//       -> texture dropped and surfaces lost; whether the window covers
//       its screen (and its size) after every change of its place or state
//       and of the screen; the full screen asked for again when the window
//       is given back to the user without it; the screen saver kept off
//       while the full screen is held; a short wait
//       for an event while nothing drawn would be seen, so a waiting
//       caller does not spin; the window destroyed by another program ->
//       a display failure.
// Does not: keyboard input, or catch what the handlers throw (it leaves the
//       remaining events queued for the next call).
#pragma once

#include <SDL.h>

#include <chrono>

#include "platform/runtime.h"
#include "platform/sdl/display_state.h"

namespace sparkvale::sdl {

class EventPump {
 public:
  static constexpr Uint32 kInactiveWaitMs = 5;
  // On X11, SDL is asked to read the display server's events only when
  // there are some, and at least this often (calls, a frame each) for what
  // it does on its own in the pump (timed focus changes, keeping the X
  // screen saver off).
  static constexpr int kMostCallsWithoutPump = 6;
  // How long a look at the X server that found nothing to read counts for
  // the calls after it.
  static constexpr int kLookHoldsUs = 1000;
  // How long a quit from SDL waits for the display server's answer to a
  // round trip, which tells whether the connection has failed.
  static constexpr int kQuitAskMs = 500;
  // How long a window that the program covers its monitor with may take to
  // land on the monitor after the screen changed (a window manager that
  // knows no full-screen requests frames it first).
  static constexpr Uint32 kRefitWaitMs = 500;

  explicit EventPump(DisplayState& state) : state_(state) {}

  // Dispatches every pending event to `form` (none before Load: null).
  void PumpMessages(FormEvents* form);
  // One event; public so that tests can feed made-up events.
  void Dispatch(const SDL_Event& event, FormEvents* form);

 private:
  void OnWindowEvent(const SDL_WindowEvent& event, FormEvents* form);
  static bool ChangesPlaceOrState(Uint8 windowEvent);
  // Tells the full-screen state the window's size and whether it covers its
  // screen, as the display server has them now.
  void CheckPlace();

  DisplayState& state_;
  int callsWithoutPump_ = 0;
  std::chrono::steady_clock::time_point lastEmptyLook_{};
  Uint32 buttonsPressed_ = 0;  // buttons pressed on the window, as SDL_BUTTON masks
};

}  // namespace sparkvale::sdl
