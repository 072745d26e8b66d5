// The exclusive-mode state machine; see exclusive_mode.h.
#include "platform/sdl/exclusive_mode.h"

namespace sparkvale {

template <typename Change>
void ExclusiveMode::Update(Change change) {
  const bool wasHeld = Held();
  change();
  if (wasHeld && !Held()) ++losses_;
}

void ExclusiveMode::SetWindowState(bool focused, bool minimised, bool hidden) {
  Update([&] {
    focused_ = focused;
    minimised_ = minimised;
    hidden_ = hidden;
  });
}

// Leaving the full screen on request is not a loss: the program chose it.
void ExclusiveMode::SetFullScreen(bool on) { fullScreen_ = on; }

// Window managers do not all send the whole set of events (a minimised
// window may regain focus with no "restored", a shown one may only be
// "exposed"), so each sign of a usable window clears what it contradicts.
void ExclusiveMode::OnFocusGained() {
  Update([&] {
    focused_ = true;
    minimised_ = false;
    hidden_ = false;
  });
}
void ExclusiveMode::OnFocusLost() {
  Update([&] { focused_ = false; });
}
void ExclusiveMode::OnMinimised() {
  Update([&] { minimised_ = true; });
}
void ExclusiveMode::OnRestored() {
  Update([&] {
    minimised_ = false;
    hidden_ = false;
  });
}
void ExclusiveMode::OnShown() {
  Update([&] { hidden_ = false; });
}
void ExclusiveMode::OnHidden() {
  Update([&] { hidden_ = true; });
}
void ExclusiveMode::OnExposed() {
  Update([&] {
    minimised_ = false;
    hidden_ = false;
  });
}

void ExclusiveMode::OnCoverage(bool coversScreen) {
  Update([&] { coversScreen_ = coversScreen; });
}

void ExclusiveMode::OnWindowSize(int width, int height) {
  const bool known = width_ != 0 || height_ != 0;
  if (Held() && known && (width != width_ || height != height_)) ++losses_;
  width_ = width;
  height_ = height;
}

void ExclusiveMode::OnRenderReset() { ++losses_; }

}  // namespace sparkvale
