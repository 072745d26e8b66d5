// What the program decides on X11 without asking the server: which X errors
// end the run, the line for a lost connection, the icon property's layout,
// which monitor a window is on and whether it covers it, and how covering
// feeds the held state, and where the window is laid before its first map.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string>
#include <vector>

#include "icon/window_icon.h"
#include "platform/sdl/full_screen_state.h"
#include "platform/sdl/sdl_version.h"
#include "platform/sdl/x11/x11_errors.h"
#include "platform/sdl/x11/x11_window.h"

namespace sparkvale::sdl {
namespace {

constexpr unsigned long kOurs = 0x400008;
// The core protocol's error codes (X11/X.h's names would clash with the
// test framework's).
constexpr unsigned char BadWindow = 3, BadMatch = 8, BadDrawable = 9, BadAccess = 10;

struct ErrorCase {
  const char* name;
  unsigned char code;
  unsigned long resource;
  unsigned long watched;
  x11::ErrorVerdict verdict;
};

class XErrorVerdict : public testing::TestWithParam<ErrorCase> {};

TEST_P(XErrorVerdict, EndsTheRunOnlyWhenTheWindowIsGone) {
  const ErrorCase& c = GetParam();
  EXPECT_EQ(x11::ClassifyError(c.code, c.resource, c.watched), c.verdict);
}

using V = x11::ErrorVerdict;
INSTANTIATE_TEST_SUITE_P(Cases, XErrorVerdict,
                         testing::Values(ErrorCase{"BadWindowOnOurs", BadWindow, kOurs, kOurs, V::WindowGone},
                                         ErrorCase{"BadDrawableOnOurs", BadDrawable, kOurs, kOurs, V::WindowGone},
                                         // the focus request some window managers refuse
                                         ErrorCase{"BadMatchOnOurs", BadMatch, kOurs, kOurs, V::Ignore},
                                         // SDL asks about the window manager's frames, which come and go
                                         ErrorCase{"BadWindowOnAnother", BadWindow, 0x200101, kOurs, V::Ignore},
                                         ErrorCase{"BadWindowBeforeAnyWindow", BadWindow, 0, 0, V::Ignore},
                                         ErrorCase{"BadAccessOnOurs", BadAccess, kOurs, kOurs, V::Ignore}),
                         [](const testing::TestParamInfo<ErrorCase>& param) { return param.param.name; });

TEST(XWindowGone, ReasonNamesTheErrorUntilANewWindowIsWatched) {
  x11::WatchWindow(kOurs);
  EXPECT_EQ(x11::WindowGoneReason(), "");
  x11::NoteWindowDestroyed();
  EXPECT_EQ(x11::WindowGoneReason(), "the window was destroyed by another program");
  x11::WatchWindow(kOurs + 1);
  EXPECT_EQ(x11::WindowGoneReason(), "");
}

TEST(XConnectionLost, SaysTheServerHungUpOrWhatFailed) {
  const struct {
    int errorNumber;
    const char* expected;
  } cases[] = {
      {0, "the X server \":5\" closed the connection (it ended, or it was told to drop this program)"},
      {EAGAIN, "the X server \":5\" closed the connection (it ended, or it was told to drop this program)"},
      {EPIPE, "the X server \":5\" closed the connection (it ended, or it was told to drop this program)"},
      {ECONNRESET, "the X server \":5\" closed the connection (it ended, or it was told to drop this program)"},
      {ETIMEDOUT, "the X server \":5\": Connection timed out"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(x11::ConnectionLostReason(":5", c.errorNumber), c.expected) << "errno " << c.errorNumber;
  }
  EXPECT_EQ(x11::ConnectionLostReason(nullptr, EIO), "the X server: Input/output error");
}

// Xlib reports a connection that the server closed with errno as it was:
// left from an earlier call, it named a file not found.
TEST(XConnectionLost, TheReasonIsAskedOfTheConnectionNotOfAStaleErrno) {
  int ends[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, ends), 0);
  EXPECT_EQ(x11::ConnectionErrorNumber(ends[0], ENOENT), ENOENT) << "still open: nothing better is known";
  // Events the server sent before it went wait ahead of the end.
  ASSERT_EQ(write(ends[1], "unread events", 13), 13);
  close(ends[1]);
  EXPECT_EQ(x11::ConnectionErrorNumber(ends[0], ENOENT), 0) << "the other end closed it";
  close(ends[0]);
}

TEST(XIconProperty, HoldsBothImagesInOrderWithTheirColours) {
  const IconImage large = DrawIcon(32);
  const IconImage small = DrawIcon(16);
  const auto data = x11::IconProperty({large, small});
  ASSERT_EQ(data.size(), 2u + 32 * 32 + 2u + 16 * 16);
  EXPECT_EQ(data[0], 32u);
  EXPECT_EQ(data[1], 32u);
  EXPECT_EQ(data[2 + 32 * 32], 16u);
  EXPECT_EQ(data[3 + 32 * 32], 16u);
  const auto check = [](const IconImage& image, const unsigned long* pixels) {
    for (std::size_t i = 0; i < image.indices.size(); ++i) {
      const std::uint8_t index = image.indices[i];
      const IconColour& colour = kIconPalette[index];
      const unsigned long expected =
          index == kIconTransparent ? 0 : 0xFF000000UL | colour.red << 16 | colour.green << 8 | colour.blue;
      ASSERT_EQ(pixels[i], expected) << image.size << " x " << image.size << " pixel " << i;
    }
  };
  check(large, &data[2]);
  check(small, &data[4 + 32 * 32]);
  EXPECT_EQ(data[2], 0u) << "the corner is transparent";
  EXPECT_EQ(data[2 + 16 * 32 + 16], 0xFFFFFFFFu) << "the centre is opaque white";
}

TEST(XCoverage, WindowCoversTheScreenOnlyWhenItLiesOverAllOfIt) {
  const SDL_Rect screen{0, 0, 1024, 600};
  const struct {
    SDL_Rect window;
    bool covers;
  } cases[] = {
      {{0, 0, 1024, 600}, true},    {{157, 108, 471, 375}, false},  // the window at its own size
      {{0, 27, 1024, 600}, false},                                  // below a title bar
      {{-2, -20, 1028, 622}, true},                                 // a frame pushed past the edges
      {{0, 0, 1023, 600}, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(x11::Covers(c.window, screen), c.covers)
        << c.window.w << "x" << c.window.h << "+" << c.window.x << "+" << c.window.y;
  }
  // The second of two screens side by side.
  EXPECT_TRUE(x11::Covers({1024, 0, 1280, 1024}, {1024, 0, 1280, 1024}));
  EXPECT_FALSE(x11::Covers({0, 0, 1024, 600}, {1024, 0, 1280, 1024}));
}

// The SDL loaded, by the version it reports: SDL 2's own releases, and the
// compatibility library over SDL 3, which numbers from patch level 50.
TEST(SdlUnderneath, IsSdl3FromPatchLevelFiftyOfSdl2On) {
  const struct {
    SDL_version linked;
    bool sdl3;
  } cases[] = {
      {{2, 26, 5}, false}, {{2, 32, 4}, false}, {{2, 32, 10}, false}, {{2, 30, 50}, true}, {{2, 32, 74}, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsSdl3Underneath(c.linked), c.sdl3)
        << int{c.linked.major} << "." << int{c.linked.minor} << "." << int{c.linked.patch};
  }
}

// Before the first map: one pixel off the screen's corner where a window
// manager takes the full-screen request and SDL 2 itself waits for it to
// move the window; left at its windowed place where SDL 3 runs underneath
// (it moves the window itself); exactly over the screen where nobody takes
// the request. The same on a second screen.
TEST(XFullScreenMapPlace, OnePixelOffForSdl2LeftAloneForSdl3InPlaceWithoutAManager) {
  const SDL_Rect first{0, 0, 1280, 1024};
  const SDL_Rect second{1280, 0, 1024, 768};
  const struct {
    const char* what;
    SDL_Rect screen;
    bool managerTakesRequest;
    SDL_version linked;
    std::optional<SDL_Rect> place;
  } cases[] = {
      {"SDL 2.26, a window manager", first, true, {2, 26, 5}, SDL_Rect{1, 1, 1280, 1024}},
      {"SDL 2.32, a window manager, second screen", second, true, {2, 32, 4}, SDL_Rect{1281, 1, 1024, 768}},
      {"SDL 3 underneath, a window manager", first, true, {2, 32, 74}, std::nullopt},
      {"SDL 3 underneath, a window manager, second screen", second, true, {2, 32, 74}, std::nullopt},
      {"SDL 2.26, nobody takes the request", first, false, {2, 26, 5}, first},
      {"SDL 3 underneath, nobody takes the request", second, false, {2, 32, 74}, second},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto place = x11::FullScreenMapPlace(c.screen, c.managerTakesRequest, c.linked);
    ASSERT_EQ(place.has_value(), c.place.has_value());
    if (place) {
      EXPECT_TRUE(SDL_RectEquals(&*place, &*c.place))
          << place->w << "x" << place->h << "+" << place->x << "+" << place->y;
    }
  }
}

// The monitors of the set-ups the program meets: one output, two outputs
// side by side, and one 2560 x 1024 output declared as two monitors (the
// same rectangles as two outputs: RandR 1.5 reports both alike).
TEST(XMonitorUnder, IsTheMonitorTheWindowOverlapsMostAndDecidesTheCover) {
  const std::vector<SDL_Rect> one{{0, 0, 1280, 1024}};
  const std::vector<SDL_Rect> afterModeChange{{0, 0, 1024, 768}};
  const std::vector<SDL_Rect> two{{0, 0, 1280, 1024}, {1280, 0, 1280, 1024}};
  const std::vector<SDL_Rect> twoRightFirst{{1280, 0, 1280, 1024}, {0, 0, 1280, 1024}};
  const std::vector<SDL_Rect> stacked{{0, 0, 1024, 768}, {0, 768, 1280, 1024}};
  const struct {
    const char* name;
    SDL_Rect window;
    std::vector<SDL_Rect> monitors;
    SDL_Rect monitor;
    bool covers;
  } cases[] = {
      {"full screen on the one monitor", {0, 0, 1280, 1024}, one, {0, 0, 1280, 1024}, true},
      {"its own size", {157, 108, 471, 375}, one, {0, 0, 1280, 1024}, false},
      // SDL still says 1280 x 1024 here; the server says 1024 x 768
      {"the mode made smaller", {0, 0, 1024, 768}, afterModeChange, {0, 0, 1024, 768}, true},
      {"the mode made larger, before the window manager", {0, 0, 1024, 768}, one, {0, 0, 1280, 1024}, false},
      {"full screen on the left", {0, 0, 1280, 1024}, two, {0, 0, 1280, 1024}, true},
      {"full screen on the right", {1280, 0, 1280, 1024}, two, {1280, 0, 1280, 1024}, true},
      {"its own size on the right", {1500, 200, 471, 375}, two, {1280, 0, 1280, 1024}, false},
      {"mostly on the right", {1000, 0, 1280, 1024}, two, {1280, 0, 1280, 1024}, false},
      {"across both, the first listed wins", {0, 0, 2560, 1024}, twoRightFirst, {1280, 0, 1280, 1024}, true},
      {"across both, as SDL sizes it", {0, 0, 2560, 1024}, two, {0, 0, 1280, 1024}, true},
      {"on the lower of two of different sizes", {0, 768, 1280, 1024}, stacked, {0, 768, 1280, 1024}, true},
      {"off every monitor: the first", {3000, 0, 100, 100}, two, {0, 0, 1280, 1024}, false},
      {"no monitors: cannot be told", {5, 5, 10, 10}, {}, {5, 5, 10, 10}, true},
  };
  for (const auto& c : cases) {
    const SDL_Rect monitor = x11::MonitorUnder(c.window, c.monitors);
    EXPECT_TRUE(monitor.x == c.monitor.x && monitor.y == c.monitor.y && monitor.w == c.monitor.w &&
                monitor.h == c.monitor.h)
        << c.name << ": " << monitor.w << "x" << monitor.h << "+" << monitor.x << "+" << monitor.y;
    EXPECT_EQ(x11::Covers(c.window, monitor), c.covers) << c.name;
  }
}

class CoverageOfTheFullScreen : public testing::Test {
 protected:
  void SetUp() override {
    mode.SetWindowState(true, false, false);
    mode.SetFullScreen(true);
    surface = mode.CurrentGeneration();
  }
  FullScreenState mode;
  FullScreenState::Generation surface = 0;
};

TEST_F(CoverageOfTheFullScreen, TakenAwayWhileFocusedIsALossAndTheWaitSleeps) {
  ASSERT_TRUE(mode.Held());
  mode.OnCoverage(false);
  EXPECT_FALSE(mode.Held());
  EXPECT_TRUE(mode.IsLost(surface));
  EXPECT_TRUE(mode.WindowActive());
  EXPECT_TRUE(mode.Idle());
  mode.OnCoverage(true);
  EXPECT_TRUE(mode.Held());
  EXPECT_FALSE(mode.Idle());
  mode.RestoreAll();
  EXPECT_FALSE(mode.IsLost(surface));
}

TEST_F(CoverageOfTheFullScreen, CountsOneLossWhenFocusAndCoverGoTogether) {
  mode.OnFocusLost();
  const auto afterFocus = mode.CurrentGeneration();
  mode.OnCoverage(false);
  EXPECT_EQ(mode.CurrentGeneration(), afterFocus);
  mode.OnFocusGained();
  EXPECT_FALSE(mode.Held()) << "focused again, but the window does not cover the screen";
  EXPECT_TRUE(mode.Idle());
}

TEST_F(CoverageOfTheFullScreen, MissingOnlyWhileTheWindowIsTheUsersWithoutTheCover) {
  EXPECT_FALSE(mode.FullScreenMissing());
  mode.OnCoverage(false);  // the window manager took the full screen away
  EXPECT_TRUE(mode.FullScreenMissing());
  mode.OnFocusLost();
  EXPECT_FALSE(mode.FullScreenMissing()) << "nothing to ask for while the user is elsewhere";
  mode.OnFocusGained();
  EXPECT_TRUE(mode.FullScreenMissing()) << "back, still without it: time to ask again";
  mode.OnCoverage(true);
  EXPECT_FALSE(mode.FullScreenMissing());
  mode.SetFullScreen(false);
  mode.OnCoverage(false);
  EXPECT_FALSE(mode.FullScreenMissing()) << "a normal window asked for none";
}

TEST(CoverageOfANormalWindow, DoesNotMatterWhenTheFullScreenWasNotAskedFor) {
  FullScreenState mode;
  mode.SetWindowState(true, false, false);
  mode.OnCoverage(false);
  EXPECT_FALSE(mode.Idle()) << "a normal window that can be seen is not waiting for anything";
  EXPECT_FALSE(mode.Held());
}

}  // namespace
}  // namespace sparkvale::sdl
