// The full-screen state machine; see full_screen_state.h.
#include "platform/sdl/full_screen_state.h"

namespace sparkvale {

template <typename Change>
void FullScreenState::Update(Change change) {
  const bool wasHeld = Held();
  change();
  if (wasHeld && !Held()) ++losses_;
}

void FullScreenState::SetWindowState(bool focused, bool minimised, bool hidden) {
  Update([&] {
    focused_ = focused;
    minimised_ = minimised;
    hidden_ = hidden;
  });
}

// Leaving the full screen on request is not a loss: the program chose it.
void FullScreenState::SetFullScreen(bool on) { fullScreen_ = on; }

// Window managers do not all send the whole set of events (a minimised
// window may regain focus with no "restored", a shown one may only be
// "exposed"), so each sign of a usable window clears what it contradicts.
void FullScreenState::OnFocusGained() {
  Update([&] {
    focused_ = true;
    minimised_ = false;
    hidden_ = false;
  });
}
void FullScreenState::OnFocusLost() {
  Update([&] { focused_ = false; });
}
void FullScreenState::OnMinimised() {
  Update([&] { minimised_ = true; });
}
void FullScreenState::OnRestored() {
  Update([&] {
    minimised_ = false;
    hidden_ = false;
  });
}
void FullScreenState::OnShown() {
  Update([&] { hidden_ = false; });
}
void FullScreenState::OnHidden() {
  Update([&] { hidden_ = true; });
}
void FullScreenState::OnExposed() {
  Update([&] {
    minimised_ = false;
    hidden_ = false;
  });
}

void FullScreenState::OnCoverage(bool coversScreen) {
  Update([&] { coversScreen_ = coversScreen; });
}

void FullScreenState::OnWindowSize(int width, int height) {
  const bool known = width_ != 0 || height_ != 0;
  if (Held() && known && (width != width_ || height != height_)) ++losses_;
  width_ = width;
  height_ = height;
}

void FullScreenState::OnRenderReset() { ++losses_; }

}  // namespace sparkvale
