// The event pump; see event_pump.h.
#include "platform/sdl/event_pump.h"

#include <chrono>
#include <string>

#include "platform/errors.h"
#include "platform/sdl/screen_saver.h"
#include "platform/sdl/window_system.h"
#include "platform/signals.h"

namespace sparkvale::sdl {

void EventPump::PumpMessages(FormEvents* form) {
  WindowSystem& system = TheWindowSystem();
  SDL_Event event;
  if (state_.fullScreen.Idle() && SDL_WaitEventTimeout(&event, kInactiveWaitMs) == 1) {
    Dispatch(event, form);
  }
  // One look at the display server a call at most: SDL_PollEvent would look
  // again for each event it returns (some system calls each time), and on
  // X11 a pump with nothing to read costs several. What comes while these
  // are handled waits for the next call, a frame later.
  // A look that found nothing holds for kLookHoldsUs: the frame pumps
  // twice in a row (after one frame, before the next), and the second look
  // would only cost a system call.
  const auto now = std::chrono::steady_clock::now();
  const bool lookedJustNow = now - lastEmptyLook_ < std::chrono::microseconds(kLookHoldsUs);
  if (++callsWithoutPump_ > kMostCallsWithoutPump) {
    SDL_PumpEvents();
    callsWithoutPump_ = 0;
  } else if (!lookedJustNow) {
    if (system.NothingToRead(state_.window)) {
      lastEmptyLook_ = now;
    } else {
      SDL_PumpEvents();
      callsWithoutPump_ = 0;
    }
  }
  while (SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 1) Dispatch(event, form);
  // What the display server said of the window's state meanwhile (a
  // Wayland compositor's configures).
  system.FollowWindowState(state_.window, state_.fullScreen, state_.presenter);
  // Every loss and recovery of the full screen comes through here.
  KeepScreenAwake(state_.window, state_.fullScreen.Held());
  // SIGTERM, SIGINT or SIGHUP: the same as the window manager's close.
  if (OrderlyEndRequested() && form != nullptr) form->OnCloseRequest();
  // A window destroyed by another program cannot come back: the run ends
  // as at any display failure, with one line saying so.
  const std::string gone = system.WindowGoneReason();
  if (!gone.empty()) RaiseDisplayFailure("the message pump", result::kDeviceFailure, gone);
}

void EventPump::Dispatch(const SDL_Event& event, FormEvents* form) {
  // State changes come first, so a handler that throws leaves them done.
  switch (event.type) {
    case SDL_QUIT:
      // SDL 3 sends a quit of its own once its Wayland connection has
      // failed: that is no close request, and ending on it with status 0
      // would report the failure as success. A write that the compositor
      // refused is such a failure too, before its reason has been read:
      // a round trip reads it.
      if (!TheWindowSystem().ConnectionAnswers(state_.window, kQuitAskMs)) {
        RaiseDisplayFailure("the message pump", result::kDeviceFailure,
                            TheWindowSystem().ConnectionFailure(state_.window));
      }
      if (form != nullptr) form->OnCloseRequest();
      break;
    case SDL_WINDOWEVENT:
      if (static_cast<Long>(event.window.windowID) == state_.windowId) OnWindowEvent(event.window, form);
      break;
    case SDL_MOUSEBUTTONDOWN:
      if (static_cast<Long>(event.button.windowID) == state_.windowId)
        buttonsPressed_ |= static_cast<Uint32>(SDL_BUTTON(event.button.button));
      break;
    case SDL_MOUSEBUTTONUP: {
      const Uint32 mask = SDL_BUTTON(event.button.button);
      const bool pressedHere = (buttonsPressed_ & mask) != 0;
      buttonsPressed_ &= ~mask;
      // Released over the window: it still has the pointer. The headless
      // drivers have no pointer, so there the event's window decides.
      SDL_Window* const pointerOver = SDL_GetMouseFocus();
      const bool releasedHere = static_cast<Long>(event.button.windowID) == state_.windowId &&
                                (pointerOver == state_.window || (pointerOver == nullptr && state_.headless));
      if (pressedHere && releasedHere && form != nullptr) form->OnClick();
      break;
    }
    case SDL_SYSWMEVENT:
      // A new mode or new monitors: the window may no longer cover the
      // monitor it is on, or cover it again, before the window manager moves it.
      if (TheWindowSystem().OnSystemEvent(event, state_.window) && !state_.headless) {
        TheWindowSystem().RefitAfterScreenChange(state_.window, kRefitWaitMs);
        CheckPlace();
      } else if (TheWindowSystem().SaysPlaceChanged(event, state_.window) && !state_.headless) {
        // SDL 3 reports a move to where it already thinks the window is
        // as no move at all (and it moves its idea of the window ahead of
        // the window manager for the full screen): a window manager that
        // only moves the window, as awesome does for its toggle, would go
        // unseen.
        CheckPlace();
      }
      break;
    case SDL_RENDER_TARGETS_RESET:
    case SDL_RENDER_DEVICE_RESET:
      state_.presenter.DropTexture();
      state_.fullScreen.OnRenderReset();
      break;
    default:
      break;
  }
}

void EventPump::OnWindowEvent(const SDL_WindowEvent& event, FormEvents* form) {
  FullScreenState& mode = state_.fullScreen;
  const bool wasActive = mode.WindowActive();
  // Where the display server says whether the window is active (a Wayland
  // compositor), SDL's focus, which also follows the keyboard, is not used.
  const bool compositorSays = TheWindowSystem().SaysWhetherActive(state_.window);
  switch (event.event) {
    case SDL_WINDOWEVENT_FOCUS_GAINED:
      if (!compositorSays) mode.OnFocusGained();
      break;
    case SDL_WINDOWEVENT_FOCUS_LOST:
      if (!compositorSays) mode.OnFocusLost();
      break;
    case SDL_WINDOWEVENT_MINIMIZED:
      mode.OnMinimised();
      break;
    case SDL_WINDOWEVENT_RESTORED:
    case SDL_WINDOWEVENT_MAXIMIZED:
      mode.OnRestored();
      break;
    case SDL_WINDOWEVENT_SHOWN:
      mode.OnShown();
      break;
    case SDL_WINDOWEVENT_HIDDEN:
      mode.OnHidden();
      break;
    case SDL_WINDOWEVENT_EXPOSED:
      mode.OnExposed();
      break;
    default:
      break;
  }
  // A window manager can take the full screen away (or give it back) by
  // resizing the window alone, leaving it focused; and SDL reports a
  // full-screen request as done before anyone has honoured it. So whether
  // the window covers its screen is asked of the display server whenever
  // the window changes. The headless drivers have no screen to cover.
  if (!state_.headless && ChangesPlaceOrState(event.event)) CheckPlace();
  // Given back to the user (focus back, restored) without the full screen
  // that a window manager took away: the user came back to the program, so
  // it asks for the full screen again, as when it started.
  if (!wasActive && mode.FullScreenMissing()) TheWindowSystem().AskForFullScreenAgain(state_.window);
  if (event.event == SDL_WINDOWEVENT_EXPOSED && form != nullptr) form->OnPaint();
}

// The size first: a new size while the full screen is held is a loss of
// the surfaces, and one that comes with the loss of the cover is not a
// second one.
void EventPump::CheckPlace() {
  WindowSystem& system = TheWindowSystem();
  if (const auto place = system.Geometry(state_.window)) state_.fullScreen.OnWindowSize(place->w, place->h);
  state_.fullScreen.OnCoverage(system.CoversItsScreen(state_.window));
}

bool EventPump::ChangesPlaceOrState(Uint8 windowEvent) {
  switch (windowEvent) {
    case SDL_WINDOWEVENT_SHOWN:
    case SDL_WINDOWEVENT_EXPOSED:
    case SDL_WINDOWEVENT_MOVED:
    case SDL_WINDOWEVENT_RESIZED:
    case SDL_WINDOWEVENT_SIZE_CHANGED:
    case SDL_WINDOWEVENT_MAXIMIZED:
    case SDL_WINDOWEVENT_RESTORED:
    case SDL_WINDOWEVENT_FOCUS_GAINED:
      return true;
    default:
      return false;
  }
}

}  // namespace sparkvale::sdl
