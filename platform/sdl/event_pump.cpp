// The event pump; see event_pump.h.
#include "platform/sdl/event_pump.h"

namespace sparkvale::sdl {

void EventPump::PumpMessages(FormEvents* form) {
  SDL_Event event;
  if (!state_.exclusive.WindowActive() && SDL_WaitEventTimeout(&event, kInactiveWaitMs) == 1) {
    Dispatch(event, form);
  }
  while (SDL_PollEvent(&event) == 1) Dispatch(event, form);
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
      if (form != nullptr) form->OnPaint();
      break;
    default:
      break;
  }
}

}  // namespace sparkvale::sdl
