// When the program frees its X11 window's size hints for the full screen,
// and what it takes out of them (decided without asking the server).
#include <gtest/gtest.h>

#include <vector>

#include "platform/sdl/x11/x11_window.h"

// After the test framework: Xlib's macros (None, Bool) clash with its names.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace sparkvale::sdl {
namespace {

// The size hints SDL 3 leaves on a window that cannot be resized, once the
// window manager has taken the full screen away: the least and the most
// size the windowed one. Everything else in the hints stays as it is.
TEST(XSizeLimits, OnlyTheLimitsOnSizeAndShapeAreTakenOut) {
  const struct {
    const char* name;
    long flags;
    bool limits;
    long without;
  } cases[] = {
      {"a fixed size, as SDL 3 sets it", PMinSize | PMaxSize | USPosition | USSize, true, USPosition | USSize},
      {"a least size only", PMinSize | PPosition, true, PPosition},
      {"a most size only", PMaxSize, true, 0},
      {"an aspect ratio", PAspect | PWinGravity, true, PWinGravity},
      {"no limits: the program's own hints", USPosition | USSize, false, USPosition | USSize},
      {"no hints at all", 0, false, 0},
      {"a size step and a base size are no limits", PResizeInc | PBaseSize, false, PResizeInc | PBaseSize},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(x11::LimitsSize(c.flags), c.limits) << c.name;
    EXPECT_EQ(x11::FlagsWithoutSizeLimits(c.flags), c.without) << c.name;
    EXPECT_FALSE(x11::LimitsSize(x11::FlagsWithoutSizeLimits(c.flags))) << c.name;
  }
}

// The pumps that follow changes of the hints, in order: how many notices of
// a change each brought, whether the full screen is asked for then, and
// whether the hints are looked at there.
TEST(XSizeLimitWatch, LooksOnceAfterEachChangeWhileTheFullScreenIsAskedFor) {
  struct Pump {
    int notices;
    bool fullScreenAsked;
    bool looks;
  };
  const struct {
    const char* name;
    std::vector<Pump> pumps;
  } cases[] = {
      {"nothing changed: no look", {{0, true, false}, {0, true, false}}},
      {"the window manager took the full screen away: one look, then none", {{1, true, true}, {0, true, false}}},
      {"each change while asked for: a look each", {{1, true, true}, {0, true, false}, {1, true, true}}},
      {"changed while a normal window: no look, then or later", {{1, false, false}, {0, true, false}}},
      {"two notices in one pump: one look", {{2, true, true}, {0, true, false}}},
  };
  for (const auto& c : cases) {
    x11::SizeLimitWatch watch;
    for (std::size_t i = 0; i < c.pumps.size(); ++i) {
      const Pump& pump = c.pumps[i];
      for (int n = 0; n < pump.notices; ++n) watch.OnHintsChanged();
      EXPECT_EQ(watch.LookNow(pump.fullScreenAsked), pump.looks) << c.name << ", pump " << i;
    }
  }
}

}  // namespace
}  // namespace sparkvale::sdl
