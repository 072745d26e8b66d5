// The real runtime; see sdl_runtime.h.
#include "platform/sdl/sdl_runtime.h"

#include <cstdlib>
#include <string>

#include "platform/errors.h"
#include "platform/library_output.h"
#include "platform/sdl/window_system.h"
#include "platform/signals.h"

namespace sparkvale::sdl {

namespace {

// The display server as the deadline's line names it.
std::string DisplayServerName(bool wayland) {
  const char* named = std::getenv(wayland ? "WAYLAND_DISPLAY" : "DISPLAY");
  const std::string value = named != nullptr ? named : "";
  if (wayland) return "the Wayland compositor at WAYLAND_DISPLAY=" + (value.empty() ? "wayland-0" : value);
  return "the X server at DISPLAY=" + value;
}

}  // namespace

SdlRuntime::SdlRuntime() : state_(std::make_shared<DisplayState>()), pump_(*state_) {
  state_->headless = session_.Headless();
}

SdlRuntime::~SdlRuntime() {
  ReleaseLibraryOutput();
  // With the compositor's connection gone there is nothing left to give
  // back, and SDL would wait on the connection to take the window down: the
  // process is ending, so SDL's part is left as it is.
  if (ConnectionGone()) {
    state_->Abandon();
    window_->Abandon();
    session_.AbandonVideo();
    return;
  }
  // Renderer and fonts go before the window, the window before SDL itself.
  state_->Close();
  window_.reset();
}

bool SdlRuntime::ConnectionGone() const { return window_ && TheWindowSystem().ConnectionFailed(window_->Get()); }

void SdlRuntime::Load(FormEvents& form) {
  if (!window_) {
    // On Wayland the window's pixel size follows its outputs' scale, which
    // the frames are drawn at; X11 of SDL 2 has no such scale.
    const bool wayland = TheWindowSystem().IsWayland();
    window_.emplace(wayland);
    // From here on there is something to give back: a signal to end asks
    // for the orderly end, which the message pump carries out, and which a
    // display server that does not answer cannot hold up for longer than
    // the deadline (platform/signals.h).
    EndSignalsAskForOrderlyEnd(DisplayServerName(wayland));
    state_->window = window_->Get();
    state_->windowId = window_->Id();
    // On Wayland the renderer waits for the full screen (SetFullScreen).
    if (!TheWindowSystem().RendererWaitsForFullScreen()) {
      state_->presenter.CreateRenderer(window_->Get(), "creating the window");
    }
  }
  form_ = &form;
  form.OnLoad();
}

// On X11 the window is mapped once the program has said whether it is to be
// full screen, which it does next (SetCooperativeLevel), or by the next
// message pump: a window mapped at the size it keeps is not resized after
// its first map (see x11_window.h, PrepareFullScreenMap). A Wayland toplevel is
// mapped at once: it shows nothing before its first buffer.
void SdlRuntime::Show() {
  if (!window_) return;
  if (!state_->headless && !TheWindowSystem().IsWayland()) {
    showPending_ = true;
    return;
  }
  ShowNow(false, "Show");
}

void SdlRuntime::ShowNow(bool fullScreen, const char* operation) {
  showPending_ = false;
  if (fullScreen) window_->PrepareFullScreenShow(operation);
  window_->Show();
  const Uint32 flags = SDL_GetWindowFlags(window_->Get());
  // The headless drivers never report focus; their window is the only one.
  const bool focused = state_->headless || (flags & SDL_WINDOW_INPUT_FOCUS) != 0;
  state_->fullScreen.SetWindowState(focused, (flags & SDL_WINDOW_MINIMIZED) != 0, (flags & SDL_WINDOW_HIDDEN) != 0);
}

void SdlRuntime::PumpMessages() {
  if (showPending_) ShowNow(false, "the message pump");
  // The first pump comes once the start-up has worked (the window shown,
  // the font found, the first frame drawn): what the libraries said on the
  // way is not the user's business.
  ReleaseLibraryOutput();
  RefuseIfCompositorGone();
  pump_.PumpMessages(form_);
}

// A compositor that has gone cannot come back to this connection: the run
// ends as at any display failure, before SDL is asked for events again.
void SdlRuntime::RefuseIfCompositorGone() {
  if (ConnectionGone()) {
    RaiseDisplayFailure("the message pump", result::kDeviceFailure,
                        TheWindowSystem().ConnectionFailure(window_->Get()));
  }
}

std::shared_ptr<DirectX7> SdlRuntime::NewDirectX7() {
  return std::make_shared<SdlDirectX7>(state_, static_cast<WindowControl&>(*this));
}

void SdlRuntime::SetFullScreen(bool on, const char* operation) {
  // Nothing to take or give back over a connection that has gone. On the
  // way out the compositor is asked first: a protocol error that it has sent
  // and nobody has read yet (a signal came just after the request that
  // broke the protocol) is only learnt by reading, and SDL would wait on the
  // dead connection until the deadline ended the program.
  if (!window_ || ConnectionGone()) return;
  if (!on && !TheWindowSystem().ConnectionAnswers(window_->Get(), static_cast<int>(Window::kGiveBackWaitMs))) {
    return;
  }
  if (showPending_) ShowNow(on, operation);
  window_->SetFullScreen(on, operation);
  if (on && TheWindowSystem().RendererWaitsForFullScreen()) {
    TheWindowSystem().AwaitFullScreenConfigure(window_->Get(), Window::kWidth, Window::kHeight, Window::kCoverWaitMs);
    state_->presenter.CreateRenderer(window_->Get(), operation);
  }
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
  WindowSystem& system = TheWindowSystem();
  Uint32 flags = 0;
  for (;;) {
    // What came while the black frame was shown is read before any wait:
    // the focus is mostly there by then.
    RefuseIfCompositorGone();
    SDL_PumpEvents();
    flags = SDL_GetWindowFlags(window_->Get());
    if ((flags & SDL_WINDOW_INPUT_FOCUS) != 0 || system.SaysActivated(window_->Get()) || SDL_GetTicks64() >= deadline) {
      break;
    }
    SDL_Delay(1);
  }
  const bool reported = (flags & SDL_WINDOW_INPUT_FOCUS) != 0;
  // On Wayland the compositor's word decides.
  const bool focused = system.Active(window_->Get(), reported);
  state_->fullScreen.SetWindowState(focused, (flags & SDL_WINDOW_MINIMIZED) != 0, (flags & SDL_WINDOW_HIDDEN) != 0);
}

}  // namespace sparkvale::sdl
