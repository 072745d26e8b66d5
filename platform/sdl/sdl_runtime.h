// The program's run-time services on a Linux desktop, over SDL2, SDL_ttf and
// fontconfig: the window and its events, fonts, the timer, and the display
// interface's root object.
// Does: everything Runtime promises; see window.h, event_pump.h,
//       direct_draw.h and surface.h for each part.
// Does not: run without a display (the constructor refuses, saying why);
//       catch signals: a process that takes them (TakeEndSignals, in
//       platform/end_signals.h) has each of them end the run the orderly way
//       once the window exists, at the next message pump.
#pragma once

#include <memory>
#include <optional>

#include "platform/runtime.h"
#include "platform/sdl/direct_draw.h"
#include "platform/sdl/display_state.h"
#include "platform/sdl/event_pump.h"
#include "platform/sdl/sdl_session.h"
#include "platform/sdl/window.h"

namespace sparkvale::sdl {

class SdlRuntime final : public Runtime, private WindowControl {
 public:
  SdlRuntime();  // throws sparkvale::Error if there is no display
  ~SdlRuntime() override;

  void Load(FormEvents& form) override;
  void Show() override;
  Long WindowHandle() override { return state_->windowId; }
  void PumpMessages() override;
  std::shared_ptr<StdFont> NewStdFont() override { return std::make_shared<StdFont>(); }
  double SystemTimer() override { return state_->clock.SystemTimer(); }
  std::shared_ptr<DirectX7> NewDirectX7() override;

  // For tests and tools: the parts behind the interface.
  EventPump& Pump() { return pump_; }
  const DisplayState& State() const { return *state_; }
  const Window* GetWindow() const { return window_ ? &*window_ : nullptr; }

 private:
  void SetFullScreen(bool on, const char* operation) override;
  void ShowNow(bool fullScreen, const char* operation);
  void RefuseIfCompositorGone();
  // The compositor's connection has failed (it ended, or closed it).
  bool ConnectionGone() const;
  void ShowBlackFrame();
  void AwaitFocus();

  SdlSession session_;
  std::shared_ptr<DisplayState> state_;
  std::optional<Window> window_;
  EventPump pump_;
  FormEvents* form_ = nullptr;
  bool showPending_ = false;  // Show was called; the X11 window is mapped once its state is known
};

}  // namespace sparkvale::sdl
