// Whether the program holds the full screen, and which surfaces that loss
// has made lost. Pure state, fed by the event pump and the display object;
// it knows nothing of SDL.
//
// Does: the full-screen request, focus / minimised / hidden, whether the
//       window covers its screen (a window manager can take the full screen
//       away and leave the window focused), loss on every transition out of
//       the held state, on a render reset and on a change of the window's
//       size while held, restore.
// Does not: read SDL window flags itself (the pump and the window do).
#pragma once

#include <cstdint>

namespace sparkvale {

class FullScreenState {
 public:
  using Generation = std::uint64_t;

  // The window's state as SDL last described it, e.g. right after showing.
  void SetWindowState(bool focused, bool minimised, bool hidden);
  // The program asked for the full screen (true) or a normal window.
  void SetFullScreen(bool on);

  void OnFocusGained();
  void OnFocusLost();
  void OnMinimised();
  void OnRestored();
  void OnShown();
  void OnHidden();
  void OnExposed();
  // The renderer dropped its textures: the picture has to be built again.
  void OnRenderReset();
  // Whether the window lies over the whole screen, as the display server
  // has it (where it cannot be told, it is taken to).
  void OnCoverage(bool coversScreen);
  // The window's size as the display server has it now. A change while the
  // full screen is held (the screen's mode changed under it) loses the
  // surfaces, as a render reset does: the picture is made again at the new
  // size, and the fill rate measured again.
  void OnWindowSize(int width, int height);

  // The program asked for the full screen (and has not asked to leave it).
  bool FullScreenAsked() const { return fullScreen_; }
  // The full screen is held: asked for, focused, neither minimised nor
  // hidden, and covering the screen.
  bool Held() const { return fullScreen_ && WindowActive() && coversScreen_; }
  // The window can be seen and takes input, full screen or not.
  bool WindowActive() const { return focused_ && !minimised_ && !hidden_; }
  // Nothing drawn now would be seen as the program means it: the window is
  // not active, or the full screen was asked for and is not there. A
  // waiting caller should sleep rather than poll.
  bool Idle() const { return !WindowActive() || (fullScreen_ && !coversScreen_); }
  // The window is the user's, but the full screen asked for is not there:
  // a window manager took it away.
  bool FullScreenMissing() const { return fullScreen_ && WindowActive() && !coversScreen_; }

  // A surface created now is not lost; it is lost after a later loss until
  // RestoreAll.
  Generation CurrentGeneration() const { return losses_; }
  bool IsLost(Generation createdAt) const { return losses_ > createdAt && losses_ > restoredAt_; }
  void RestoreAll() { restoredAt_ = losses_; }

 private:
  // Applies a window-state change, counting a loss if it ends the held state.
  template <typename Change>
  void Update(Change change);

  bool fullScreen_ = false;
  bool focused_ = false;
  bool minimised_ = false;
  bool hidden_ = true;
  bool coversScreen_ = true;
  int width_ = 0;  // the window's last known size; 0 x 0 before any
  int height_ = 0;
  Generation losses_ = 0;
  Generation restoredAt_ = 0;
};

}  // namespace sparkvale
