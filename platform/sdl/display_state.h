// What the runtime, the display objects and the surfaces share: the window,
// the full-screen state, the presenter, the fonts and the text cache.
// The runtime owns it through a shared pointer; display objects and surfaces
// keep it alive, and find it closed once the runtime is gone.
#pragma once

#include <SDL.h>

#include "platform/sdl/clock.h"
#include "platform/sdl/font_lookup.h"
#include "platform/sdl/full_screen_state.h"
#include "platform/sdl/present/presenter.h"
#include "platform/sdl/text_renderer.h"

namespace sparkvale::sdl {

struct DisplayState {
  SDL_Window* window = nullptr;  // owned by the runtime's Window; null before Load
  Long windowId = 0;
  bool closed = false;    // the runtime is gone: every operation fails
  bool headless = false;  // an off-screen driver: no window manager, no pointer

  Clock clock;
  FullScreenState fullScreen;
  Presenter presenter;
  FontLibrary fonts;
  TextRenderer text;

  // The display mode set by SetDisplayMode, or 0 x 0.
  Long modeWidth = 0;
  Long modeHeight = 0;

  // Releases every SDL object, in the reverse order of their making.
  void Close() {
    text.Forget();
    fonts.CloseAll();
    presenter.Close();
    window = nullptr;
    closed = true;
  }
  // The same where the display connection has gone: SDL's renderer is left
  // as it is (taking it down would wait on the connection).
  void Abandon() {
    text.Forget();
    fonts.CloseAll();
    presenter.Abandon();
    window = nullptr;
    closed = true;
  }
};

}  // namespace sparkvale::sdl
