// The real runtime; see sdl_runtime.h.
#include "platform/sdl/sdl_runtime.h"

#include "platform/errors.h"
#include "platform/sdl/wayland_compositor.h"
#include "platform/sdl/wayland_focus.h"

namespace sparkvale::sdl {

SdlRuntime::SdlRuntime() : state_(std::make_shared<DisplayState>()), pump_(*state_) {
  state_->headless = session_.Headless();
}

SdlRuntime::~SdlRuntime() {
  // Renderer and fonts go before the window, the window before SDL itself.
  state_->Close();
  window_.reset();
}

void SdlRuntime::Load(FormEvents& form) {
  if (!window_) {
    window_.emplace();
    state_->window = window_->Get();
    state_->windowId = window_->Id();
    state_->presenter.CreateRenderer(window_->Get(), "creating the window");
  }
  form_ = &form;
  form.OnLoad();
}

void SdlRuntime::Show() {
  if (!window_) return;
  window_->Show();
  const Uint32 flags = SDL_GetWindowFlags(window_->Get());
  // The headless drivers never report focus; their window is the only one.
  const bool focused = state_->headless || (flags & SDL_WINDOW_INPUT_FOCUS) != 0;
  state_->exclusive.SetWindowState(focused, (flags & SDL_WINDOW_MINIMIZED) != 0, (flags & SDL_WINDOW_HIDDEN) != 0);
}

void SdlRuntime::PumpMessages() {
  RefuseIfCompositorGone();
  pump_.PumpMessages(form_);
}

// A compositor that has gone cannot come back to this connection: the run
// ends as at any display failure, before SDL is asked for events again.
void SdlRuntime::RefuseIfCompositorGone() {
  if (session_.Wayland() && window_ && WaylandConnectionFailed(window_->Get())) {
    RaiseDisplayFailure("the message pump", result::kDeviceFailure, "the Wayland compositor closed the connection");
  }
}

std::shared_ptr<DirectX7> SdlRuntime::NewDirectX7() {
  return std::make_shared<SdlDirectX7>(state_, static_cast<WindowControl&>(*this));
}

void SdlRuntime::SetFullScreen(bool on, const char* operation) {
  if (!window_) return;
  window_->SetFullScreen(on, operation);
  if (on && !state_->headless) {
    ShowBlackFrame();
    AwaitFocus();
  }
}

// A Wayland surface is put on the screen only once it has shown a frame,
// and only then can the compositor make it the active window (XWayland
// maps an X window on the same terms). The frame is the black that the
// picture starts from.
void SdlRuntime::ShowBlackFrame() { state_->presenter.ShowBlackFrame(); }

// Taking the full screen is complete once the window manager has given the
// window the focus, which it does a little later. Without this wait the
// first frame would find the focus still on its way, take that for a lost
// full screen, and rebuild the work surface and measure again for nothing.
// Only SDL's own queue is filled here; the program's events wait for the
// next message pump.
void SdlRuntime::AwaitFocus() {
  constexpr Uint64 kFocusWaitMs = 500;
  const Uint64 deadline = SDL_GetTicks64() + kFocusWaitMs;
  Uint32 flags = SDL_GetWindowFlags(window_->Get());
  while ((flags & SDL_WINDOW_INPUT_FOCUS) == 0 && SDL_GetTicks64() < deadline) {
    SDL_Delay(1);
    RefuseIfCompositorGone();
    SDL_PumpEvents();
    flags = SDL_GetWindowFlags(window_->Get());
  }
  const bool focused = FocusAfterWait((flags & SDL_WINDOW_INPUT_FOCUS) != 0, session_.Wayland());
  state_->exclusive.SetWindowState(focused, (flags & SDL_WINDOW_MINIMIZED) != 0, (flags & SDL_WINDOW_HIDDEN) != 0);
}

}  // namespace sparkvale::sdl
