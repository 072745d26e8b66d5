// The SDL backend's choices for Wayland that need no compositor of their own:
// which video driver to start, what the look at a compositor tells (against
// a small compositor made here with the Wayland server library), and the
// focus that the full-screen state starts from.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <wayland-server.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

#include "platform/exclusive_mode.h"
#include "platform/sdl/sdl_session.h"
#include "platform/sdl/wayland_compositor.h"
#include "platform/sdl/wayland_focus.h"

namespace sparkvale::sdl {
namespace {

using enum WaylandCompositor;

TEST(VideoDriverChoice, FollowsTheDisplaysNamedAndWhatTheCompositorOffers) {
  struct Row {
    const char* what;
    const char* videoDriver;
    const char* display;
    const char* wayland;
    WaylandCompositor compositor;
    int sdlMinor;
    const char* driver;   // expected driver hint ("" = none)
    const char* refusal;  // text the refusal holds (null = no refusal)
  };
  const Row rows[] = {
      {"only an X display", nullptr, ":0", nullptr, kUnreachable, 26, "x11", nullptr},
      {"both, a compositor with a seat", nullptr, ":0", "wayland-1", kWithSeat, 26, "wayland", nullptr},
      {"both, no seat: XWayland", nullptr, ":0", "wayland-1", kWithoutSeat, 26, "x11", nullptr},
      {"both, compositor not there", nullptr, ":0", "wayland-1", kUnreachable, 26, "x11", nullptr},
      {"only Wayland, with a seat", nullptr, nullptr, "wayland-1", kWithSeat, 26, "wayland", nullptr},
      {"only Wayland, no seat", nullptr, nullptr, "wayland-1", kWithoutSeat, 26, "",
       "the Wayland compositor at WAYLAND_DISPLAY=wayland-1 offers no input seat, which SDL 2.26.5 needs"},
      {"only Wayland, no seat, an SDL that copes", nullptr, nullptr, "wayland-1", kWithoutSeat, 30, "wayland", nullptr},
      {"only Wayland, not there", nullptr, nullptr, "wayland-1", kUnreachable, 26, "",
       "cannot open WAYLAND_DISPLAY=wayland-1"},
      {"Wayland asked for by name, no seat", "wayland", nullptr, nullptr, kWithoutSeat, 26, "", "offers no input seat"},
      {"Wayland asked for by name, with a seat", "wayland", nullptr, "wayland-1", kWithSeat, 26, "", nullptr},
      {"X11 asked for by name, no seat", "x11", ":0", "wayland-1", kWithoutSeat, 26, "", nullptr},
      {"both, the compositor silent", nullptr, ":0", "wayland-1", kSilent, 26, "x11", nullptr},
      {"only Wayland, silent", nullptr, nullptr, "wayland-1", kSilent, 30, "",
       "the Wayland compositor at WAYLAND_DISPLAY=wayland-1 took the connection but did not answer within 5 s"},
      {"Wayland asked for by name, silent", "wayland", ":0", "wayland-1", kSilent, 30, "", "did not answer within"},
      {"nothing named", nullptr, nullptr, nullptr, kUnreachable, 26, "", "neither DISPLAY nor WAYLAND_DISPLAY"},
      {"empty values", "", "", "", kUnreachable, 26, "", "neither DISPLAY nor WAYLAND_DISPLAY"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    DisplayEnvironment environment;
    environment.videoDriver = row.videoDriver;
    environment.display = row.display;
    environment.waylandDisplay = row.wayland;
    environment.compositor = row.compositor;
    environment.sdlMajor = 2;
    environment.sdlMinor = row.sdlMinor;
    environment.sdlPatch = 5;
    const DriverChoice choice = ChooseVideoDriver(environment);
    EXPECT_EQ(choice.driver, row.driver);
    if (row.refusal == nullptr) {
      EXPECT_EQ(choice.refusal, "");
    } else {
      EXPECT_NE(choice.refusal.find(row.refusal), std::string::npos) << choice.refusal;
    }
  }
}

TEST(VideoDriverChoice, AsksTheCompositorOnlyWhereSdlCouldGoToIt) {
  EXPECT_TRUE(MightUseWayland(nullptr, "wayland-1"));
  EXPECT_TRUE(MightUseWayland("wayland", nullptr));
  EXPECT_FALSE(MightUseWayland("x11", "wayland-1"));
  EXPECT_FALSE(MightUseWayland("offscreen", nullptr));
  EXPECT_FALSE(MightUseWayland(nullptr, nullptr));
  EXPECT_FALSE(MightUseWayland(nullptr, ""));
}

TEST(VideoDriverChoice, OnlySdlBefore230NeedsASeat) {
  EXPECT_TRUE(SdlWaylandNeedsSeat(2, 26));
  EXPECT_TRUE(SdlWaylandNeedsSeat(2, 28));
  EXPECT_FALSE(SdlWaylandNeedsSeat(2, 30));
  EXPECT_FALSE(SdlWaylandNeedsSeat(3, 0));
}

// Sets an environment variable for the life of the object (null = unset).
class ScopedVariable {
 public:
  ScopedVariable(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value != nullptr) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
  }
  ~ScopedVariable() {
    if (old_) {
      setenv(name_, old_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }
  ScopedVariable(const ScopedVariable&) = delete;
  ScopedVariable& operator=(const ScopedVariable&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
};

// A compositor that only lists its globals: an output, and a seat or none.
class TinyCompositor {
 public:
  TinyCompositor(const std::string& socket, bool withSeat) : display_(wl_display_create()) {
    wl_global_create(display_, &wl_output_interface, 1, nullptr, [](wl_client*, void*, uint32_t, uint32_t) {});
    if (withSeat)
      wl_global_create(display_, &wl_seat_interface, 1, nullptr, [](wl_client*, void*, uint32_t, uint32_t) {});
    added_ = wl_display_add_socket(display_, socket.c_str()) == 0;
    server_ = std::thread([this] {
      wl_event_loop* loop = wl_display_get_event_loop(display_);
      while (!stop_) {
        wl_event_loop_dispatch(loop, 20);
        wl_display_flush_clients(display_);
      }
    });
  }
  ~TinyCompositor() {
    stop_ = true;
    server_.join();
    wl_display_destroy_clients(display_);
    wl_display_destroy(display_);
  }
  TinyCompositor(const TinyCompositor&) = delete;
  TinyCompositor& operator=(const TinyCompositor&) = delete;
  bool Listening() const { return added_; }

 private:
  wl_display* display_;
  bool added_ = false;
  std::atomic<bool> stop_ = false;
  std::thread server_;
};

class CompositorProbe : public testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/sparkvale-probe.XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    runtime_ = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(runtime_); }
  std::string runtime_;
};

TEST_F(CompositorProbe, TellsASeatFromNone) {
  for (const bool withSeat : {true, false}) {
    SCOPED_TRACE(withSeat ? "with a seat" : "without a seat");
    const ScopedVariable runtime("XDG_RUNTIME_DIR", runtime_.c_str());
    const std::string socket = withSeat ? "seat" : "no-seat";
    const ScopedVariable name("WAYLAND_DISPLAY", socket.c_str());
    const TinyCompositor compositor(socket, withSeat);
    ASSERT_TRUE(compositor.Listening());
    EXPECT_EQ(ProbeWaylandCompositor(), withSeat ? kWithSeat : kWithoutSeat);
  }
}

// A compositor that is stopped or hung takes the connection into its
// socket's queue and never answers: the look gives up in time.
TEST_F(CompositorProbe, GivesUpOnACompositorThatTakesTheConnectionAndNeverAnswers) {
  const ScopedVariable runtime("XDG_RUNTIME_DIR", runtime_.c_str());
  const ScopedVariable name("WAYLAND_DISPLAY", "silent");
  const int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un where{};
  where.sun_family = AF_UNIX;
  const std::string path = runtime_ + "/silent";
  ASSERT_LT(path.size(), sizeof where.sun_path);
  std::memcpy(where.sun_path, path.c_str(), path.size());
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&where), sizeof where), 0);
  ASSERT_EQ(listen(listener, 4), 0);
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(ProbeWaylandCompositor(300), kSilent);
  const auto took = std::chrono::steady_clock::now() - started;
  EXPECT_GE(took, std::chrono::milliseconds(290));
  EXPECT_LT(took, std::chrono::milliseconds(2000));
  close(listener);
}

TEST_F(CompositorProbe, FindsNobodyWhereNoneListensAndSaysNothingOfItsOwn) {
  struct Row {
    const char* what;
    const char* runtimeDir;  // "" = the test's empty folder
    const char* name;
  };
  for (const Row& row : {Row{"no socket of that name", "", "wayland-none"},
                         Row{"no runtime folder to find it in", nullptr, "wayland-none"},
                         Row{"an absolute path to nothing", nullptr, "/nonexistent/wayland-0"}}) {
    SCOPED_TRACE(row.what);
    const ScopedVariable runtime(
        "XDG_RUNTIME_DIR", row.runtimeDir == nullptr ? nullptr : (*row.runtimeDir ? row.runtimeDir : runtime_.c_str()));
    const ScopedVariable name("WAYLAND_DISPLAY", row.name);
    testing::internal::CaptureStderr();
    const WaylandCompositor found = ProbeWaylandCompositor();
    const std::string printed = testing::internal::GetCapturedStderr();
    EXPECT_EQ(found, kUnreachable);
    EXPECT_EQ(printed, "");
  }
}

// The full-screen state as the runtime leaves it after the wait that
// follows the first frame, then the compositor's later word.
TEST(WaylandFocus, AWindowNeverActivatedStillHoldsTheFullScreenAndLosesItOnDeactivation) {
  struct Row {
    const char* what;
    bool reported;
    bool wayland;
    bool held;
  };
  for (const Row& row :
       {Row{"X11, focused", true, false, true}, Row{"X11, no focus yet", false, false, false},
        Row{"Wayland, activated", true, true, true}, Row{"Wayland, no word of activation", false, true, true}}) {
    SCOPED_TRACE(row.what);
    ExclusiveMode mode;
    mode.SetFullScreen(true);
    mode.SetWindowState(FocusAfterWait(row.reported, row.wayland), false, false);
    EXPECT_EQ(mode.Held(), row.held);
    if (!row.held) continue;
    // A window that counts as active without word loses the full screen like
    // any other once the compositor deactivates it, and holds it again once
    // it is activated.
    const ExclusiveMode::Generation drawn = mode.CurrentGeneration();
    mode.OnFocusLost();
    EXPECT_FALSE(mode.Held());
    EXPECT_TRUE(mode.IsLost(drawn));
    mode.OnFocusGained();
    EXPECT_TRUE(mode.Held());
  }
}

}  // namespace
}  // namespace sparkvale::sdl
