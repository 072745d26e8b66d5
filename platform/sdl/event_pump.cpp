// The event pump; see event_pump.h.
#include "platform/sdl/event_pump.h"

#include <string>

#include "platform/end_signals.h"
#include "platform/errors.h"
#include "platform/sdl/x11_errors.h"
#include "platform/sdl/x11_window.h"

namespace sparkvale::sdl {

void EventPump::PumpMessages(FormEvents* form) {
  SDL_Event event;
  if (state_.exclusive.Idle() && SDL_WaitEventTimeout(&event, kInactiveWaitMs) == 1) {
    Dispatch(event, form);
  }
  while (SDL_PollEvent(&event) == 1) Dispatch(event, form);
  // SIGTERM, SIGINT or SIGHUP: the same as the window manager's close.
  if (OrderlyEndRequested() && form != nullptr) form->OnCloseRequest();
  // A window destroyed by another program cannot come back: the run ends
  // as at any display failure, with one line saying so.
  const std::string gone = x11::WindowGoneReason();
  if (!gone.empty()) RaiseDisplayFailure("the message pump", result::kDeviceFailure, gone);
}

void EventPump::Dispatch(const SDL_Event& event, FormEvents* form) {
  // State changes come first, so a handler that throws leaves them done.
  switch (event.type) {
    case SDL_QUIT:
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
      if (x11::IsDestroyedNotice(event, state_.window)) x11::NoteWindowDestroyed();
      break;
    case SDL_RENDER_TARGETS_RESET:
    case SDL_RENDER_DEVICE_RESET:
      state_.presenter.DropTexture();
      state_.exclusive.OnRenderReset();
      break;
    default:
      break;
  }
}

void EventPump::OnWindowEvent(const SDL_WindowEvent& event, FormEvents* form) {
  ExclusiveMode& mode = state_.exclusive;
  switch (event.event) {
    case SDL_WINDOWEVENT_FOCUS_GAINED:
      mode.OnFocusGained();
      break;
    case SDL_WINDOWEVENT_FOCUS_LOST:
      mode.OnFocusLost();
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
  if (!state_.headless && ChangesPlaceOrState(event.event)) mode.OnCoverage(CoversItsScreen(state_.window));
  if (event.event == SDL_WINDOWEVENT_EXPOSED && form != nullptr) form->OnPaint();
}

// An X server tells where the window really is. A Wayland compositor tells
// nobody where a window lies, but it does say whether the window is full
// screen, and SDL keeps that in the window's flags: a compositor that takes
// the full screen away (sway's toggle) clears it there.
bool EventPump::CoversItsScreen(SDL_Window* window) {
  if (x11::IsX11(window)) return x11::CoversItsScreen(window);
  return (SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN) != 0;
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
