// The SDL backend's choices for Wayland that need no compositor of their own:
// which video driver to start, what the look at a compositor tells (against
// a small compositor made here with the Wayland server library), and what
// the compositor's configures of the toplevel make of the full screen.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <wayland-client.h>
#include <wayland-server.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "platform/sdl/full_screen_state.h"
#include "platform/sdl/sdl_session.h"
#include "platform/sdl/wayland/wayland_compositor.h"
#include "platform/sdl/wayland/wayland_protocol_error.h"
#include "platform/sdl/wayland/wayland_window.h"
#include "platform/sdl/wayland/wayland_window_size.h"
#include "support/scoped_variable.h"
#include "support/wayland_test_server.h"

namespace sparkvale::sdl {
namespace {

using enum WaylandCompositor;

TEST(WaylandConnectionFailure, SaysWhatEndedIt) {
  struct Row {
    const char* what;
    int code;  // wl_display_get_error's
    const char* interface;
    unsigned protocolCode;
    std::string logged;
    std::vector<std::string> holds;
  };
  const Row rows[] = {
      {"a protocol error, as libwayland logged it",
       EPROTO,
       "wp_viewporter",
       0,
       "wp_viewporter#12: error 0: wp_viewport for this surface already exists",
       {"protocol error in one of this program's requests", "wp_viewporter#12: error 0: wp_viewport for this surface"}},
      {"a protocol error with nothing logged", EPROTO, "xdg_wm_base", 4, "", {"protocol error", "xdg_wm_base error 4"}},
      {"a logged message that would split the line",
       EPROTO,
       "wl_surface",
       2,
       "wl_surface@3: error 2: bad\nsize",
       {"bad\\nsize"}},
      {"the compositor went away", EPIPE, nullptr, 0, "", {"closed the connection", std::strerror(EPIPE)}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const std::string reason =
        wayland::DescribeConnectionFailure(row.code, row.interface, row.protocolCode, row.logged);
    EXPECT_EQ(reason.find('\n'), std::string::npos) << reason;
    for (const std::string& part : row.holds) EXPECT_NE(reason.find(part), std::string::npos) << reason;
  }
}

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

// SDL 3 beneath sdl2-compat counts the window's sizes in the device's
// pixels while its display scaling is on; real SDL 2 has no such scaling,
// whatever the hint says.
TEST(WaylandWindowSize, TheUnitsFollowTheLinkedSdlAndItsDisplayScaling) {
  struct Row {
    const char* what;
    SDL_version linked;
    bool scaleToDisplay;
    wayland::SdlSizeUnits units;
  };
  using enum wayland::SdlSizeUnits;
  const Row rows[] = {
      {"SDL 2.26", {2, 26, 5}, false, kSurface},
      {"SDL 2.26, the hint set in vain", {2, 26, 5}, true, kSurface},
      {"SDL 2.32, the hint set in vain", {2, 32, 4}, true, kSurface},
      {"SDL 2.32's last releases", {2, 32, 10}, true, kSurface},
      {"sdl2-compat, its scaling on", {2, 32, 74}, true, kDevice},
      {"sdl2-compat, its scaling off", {2, 32, 74}, false, kSurface},
      {"the first sdl2-compat", {2, 30, 50}, true, kDevice},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    EXPECT_EQ(wayland::SizeUnitsOf(row.linked, row.scaleToDisplay), row.units);
  }
}

// The program's surface is laid over the window at its size in the
// compositor's units, and its buffers have the device's pixels, whichever
// units SDL counts in.
TEST(WaylandWindowSize, TheSurfaceHasTheCompositorsUnitsWhateverSdlCountsIn) {
  struct Row {
    const char* what;
    wayland::SdlSizeUnits units;
    wayland::WindowFacts facts;
    wayland::WindowSizes sizes;
  };
  using enum wayland::SdlSizeUnits;
  const Row rows[] = {
      {"SDL 2 at scale 2", kSurface, {640, 512, 1280, 1024, 240, 640, 512}, {640, 512, 1280, 1024}},
      {"SDL 2 at 1.5 (its whole scale 2)", kSurface, {853, 682, 1706, 1364, 180, 853, 682}, {853, 682, 1706, 1364}},
      {"SDL 2 without device pixels", kSurface, {853, 682, 853, 682, 180, 853, 682}, {853, 682, 853, 682}},
      {"SDL 2 windowed, the client's size", kSurface, {471, 375, 942, 750, 240, 0, 0}, {471, 375, 942, 750}},
      {"device pixels at scale 2", kDevice, {1280, 1024, 1280, 1024, 240, 640, 512}, {640, 512, 1280, 1024}},
      {"device pixels at 1.5, rounded as SDL does",
       kDevice,
       {1280, 1023, 1280, 1023, 180, 853, 682},
       {853, 682, 1280, 1023}},
      {"device pixels at 1.25", kDevice, {1600, 1280, 1600, 1280, 150, 0, 0}, {1280, 1024, 1600, 1280}},
      {"device pixels, windowed at 2", kDevice, {942, 750, 942, 750, 240, 0, 0}, {471, 375, 942, 750}},
      {"device pixels, no scale said: the configured size",
       kDevice,
       {1280, 1024, 1280, 1024, 0, 640, 512},
       {640, 512, 1280, 1024}},
      {"device pixels, nothing known: unscaled", kDevice, {942, 750, 942, 750, 0, 0, 0}, {942, 750, 942, 750}},
      {"device pixels at scale 1", kDevice, {1280, 1024, 1280, 1024, 120, 1280, 1024}, {1280, 1024, 1280, 1024}},
      {"SDL 3's scaling left off (no viewporter)",
       kDevice,
       {640, 512, 1280, 1024, 240, 640, 512},
       {640, 512, 1280, 1024}},
      {"not yet sized", kDevice, {0, 0, 0, 0, 240, 0, 0}, {0, 0, 0, 0}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const wayland::WindowSizes sizes = wayland::SizesOf(row.units, row.facts);
    EXPECT_EQ(sizes.width, row.sizes.width);
    EXPECT_EQ(sizes.height, row.sizes.height);
    EXPECT_EQ(sizes.pixelWidth, row.sizes.pixelWidth);
    EXPECT_EQ(sizes.pixelHeight, row.sizes.pixelHeight);
  }
}

// A compositor that only lists its globals: an output, and those that
// `addGlobals` adds (a seat, a toplevel of its own) where it is given.
class TinyCompositor {
 public:
  using AddGlobals = void (*)(wl_display*);
  TinyCompositor(const std::string& socket, AddGlobals addGlobals) {
    wl_global_create(server_.Display(), &wl_output_interface, 1, nullptr, [](wl_client*, void*, uint32_t, uint32_t) {});
    if (addGlobals != nullptr) addGlobals(server_.Display());
    server_.Listen(socket);
  }
  bool Listening() const { return server_.Listening(); }

 private:
  WaylandTestServer server_;
};

void AddSeat(wl_display* display) {
  wl_global_create(display, &wl_seat_interface, 1, nullptr, [](wl_client*, void*, uint32_t, uint32_t) {});
}

class CompositorProbe : public WaylandRuntimeTest {};

TEST_F(CompositorProbe, TellsASeatFromNone) {
  for (const bool withSeat : {true, false}) {
    SCOPED_TRACE(withSeat ? "with a seat" : "without a seat");
    const std::string socket = withSeat ? "seat" : "no-seat";
    const ScopedVariable name("WAYLAND_DISPLAY", socket.c_str());
    const TinyCompositor compositor(socket, withSeat ? AddSeat : nullptr);
    ASSERT_TRUE(compositor.Listening());
    EXPECT_EQ(ProbeWaylandCompositor(), withSeat ? kWithSeat : kWithoutSeat);
  }
}

// A compositor that is stopped or hung takes the connection into its
// socket's queue and never answers: the look gives up in time.
TEST_F(CompositorProbe, GivesUpOnACompositorThatTakesTheConnectionAndNeverAnswers) {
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

// The toplevel's configures are read by swapping the listener that SDL (or
// libdecor) set on the proxy. A compositor made here offers a global of the
// toplevel's interface, as far as its configure goes: on bind and on each
// "again" request it sends a configure, full screen and activated first,
// then activated alone.
struct wl_message const kToplevelRequests[] = {{"again", "", nullptr}};
struct wl_message const kToplevelEvents[] = {{"configure", "iia", nullptr}, {"close", "", nullptr}};
// Offered at one version above the highest whose events the program's
// listener table knows; the client binds the version a test asks for.
constexpr int kToplevelVersionOffered = static_cast<int>(wayland::kHighestToplevelVersionKnown) + 1;
const wl_interface kToplevelInterface = {"xdg_toplevel", kToplevelVersionOffered, 1, kToplevelRequests, 2,
                                         kToplevelEvents};

void SendConfigure(wl_resource* toplevel, int32_t width, int32_t height, std::vector<uint32_t> states) {
  wl_array array;
  wl_array_init(&array);
  void* data = wl_array_add(&array, states.size() * sizeof(uint32_t));
  std::memcpy(data, states.data(), states.size() * sizeof(uint32_t));
  wl_resource_post_event(toplevel, 0, width, height, &array);
  wl_array_release(&array);
}

void AddToplevel(wl_display* display) {
  wl_global_create(display, &kToplevelInterface, kToplevelVersionOffered, nullptr,
                   [](wl_client* client, void*, uint32_t version, uint32_t id) {
                     static void (*const again[])(wl_client*, wl_resource*) = {
                         [](wl_client*, wl_resource* resource) { SendConfigure(resource, 0, 0, {4}); }};
                     wl_resource* resource =
                         wl_resource_create(client, &kToplevelInterface, static_cast<int>(version), id);
                     wl_resource_set_implementation(resource, again, nullptr, nullptr);
                     SendConfigure(resource, 1280, 1024, {2, 4});
                   });
}

// What the listener the toolkit set has been handed.
struct Handed {
  int configures = 0;
  int width = -1;
  std::size_t states = 0;
};

// The client's side: the two globals bound, the toolkit's listener on the
// toplevel.
class ToplevelClient {
 public:
  explicit ToplevelClient(uint32_t version = 1) : display_(wl_display_connect(nullptr)), version_(version) {
    if (display_ == nullptr) return;
    wl_registry* registry = wl_display_get_registry(display_);
    wl_registry_add_listener(registry, &kRegistryListener, this);
    wl_display_roundtrip(display_);
    wl_registry_destroy(registry);
    if (toplevel_ != nullptr) wl_proxy_add_listener(toplevel_, const_cast<Implementation*>(kToolkitListener), &handed_);
  }
  ~ToplevelClient() {
    if (toplevel_ != nullptr) wl_proxy_destroy(toplevel_);
    if (output_ != nullptr) wl_proxy_destroy(output_);
    if (display_ != nullptr) wl_display_disconnect(display_);
  }
  ToplevelClient(const ToplevelClient&) = delete;
  ToplevelClient& operator=(const ToplevelClient&) = delete;

  wl_proxy* Toplevel() const { return toplevel_; }
  wl_proxy* Output() const { return output_; }
  const Handed& Toolkit() const { return handed_; }
  void Roundtrip() { wl_display_roundtrip(display_); }
  void AskAgain() {
    wl_proxy_marshal(toplevel_, 0);
    Roundtrip();
  }

 private:
  static void OnGlobal(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t) {
    auto* self = static_cast<ToplevelClient*>(data);
    if (std::strcmp(interface, "xdg_toplevel") == 0) {
      self->toplevel_ = static_cast<wl_proxy*>(wl_registry_bind(registry, name, &kToplevelInterface, self->version_));
    } else if (std::strcmp(interface, "wl_output") == 0) {
      self->output_ = static_cast<wl_proxy*>(wl_registry_bind(registry, name, &wl_output_interface, 1));
    }
  }
  static void OnGlobalRemoved(void*, wl_registry*, uint32_t) {}
  static constexpr wl_registry_listener kRegistryListener = {OnGlobal, OnGlobalRemoved};

  static void OnConfigure(void* data, wl_proxy*, int32_t width, int32_t, wl_array* states) {
    auto* handed = static_cast<Handed*>(data);
    ++handed->configures;
    handed->width = width;
    handed->states = states->size / sizeof(uint32_t);
  }
  static void OnClose(void*, wl_proxy*) {}
  using Implementation = void (*)();
  static inline const Implementation kToolkitListener[] = {reinterpret_cast<Implementation>(OnConfigure),
                                                           reinterpret_cast<Implementation>(OnClose)};

  wl_display* display_;
  uint32_t version_;
  wl_proxy* toplevel_ = nullptr;
  wl_proxy* output_ = nullptr;
  Handed handed_;
};

TEST_F(CompositorProbe, TheToplevelsConfiguresAreReadAndHandedOnUnchanged) {
  const ScopedVariable name("WAYLAND_DISPLAY", "toplevel");
  const TinyCompositor compositor("toplevel", AddToplevel);
  ASSERT_TRUE(compositor.Listening());
  ToplevelClient client;
  ASSERT_NE(client.Toplevel(), nullptr);
  ASSERT_NE(client.Output(), nullptr);

  // Only a toplevel is followed.
  EXPECT_FALSE(wayland::FollowToplevelProxy(client.Output()));
  ASSERT_TRUE(wayland::FollowToplevelProxy(client.Toplevel()));
  client.Roundtrip();
  auto state = wayland::FollowedState(client.Toplevel());
  ASSERT_TRUE(state.has_value());
  EXPECT_EQ(state->configures, 1u);
  EXPECT_TRUE(state->fullScreen);
  EXPECT_TRUE(state->activated);
  EXPECT_EQ(state->width, 1280);
  EXPECT_EQ(state->height, 1024);
  EXPECT_EQ(client.Toolkit().configures, 1);
  EXPECT_EQ(client.Toolkit().width, 1280);
  EXPECT_EQ(client.Toolkit().states, 2u);

  // Each configure sets the states anew: one that leaves the full screen out
  // has taken it away.
  client.AskAgain();
  state = wayland::FollowedState(client.Toplevel());
  ASSERT_TRUE(state.has_value());
  EXPECT_EQ(state->configures, 2u);
  EXPECT_FALSE(state->fullScreen);
  EXPECT_TRUE(state->activated);
  EXPECT_EQ(client.Toolkit().configures, 2);
  EXPECT_EQ(client.Toolkit().width, 0);

  // Stopped, the toolkit's listener is the proxy's own again.
  wayland::StopFollowingProxy(client.Toplevel());
  EXPECT_FALSE(wayland::FollowedState(client.Toplevel()).has_value());
  client.AskAgain();
  EXPECT_EQ(client.Toolkit().configures, 3);
}

// A toplevel bound at a version above the highest the listener table knows
// may have events past the table's end, which the swapped listener would
// make libwayland call: it is left alone, and SDL's focus decides as where
// the swap is refused for any other reason. Up to the highest known it is
// followed: 6 is libdecor's, 7 SDL 3's on mutter 51, versions that added
// states and no event.
TEST_F(CompositorProbe, AToplevelOfAVersionAboveWhatTheListenerTableKnowsIsNotFollowed) {
  const ScopedVariable name("WAYLAND_DISPLAY", "toplevel");
  const TinyCompositor compositor("toplevel", AddToplevel);
  ASSERT_TRUE(compositor.Listening());
  static_assert(wayland::kHighestToplevelVersionKnown >= 7);
  for (const uint32_t version : {5u, 6u, 7u, wayland::kHighestToplevelVersionKnown + 1}) {
    SCOPED_TRACE("version " + std::to_string(version));
    ToplevelClient client(version);
    ASSERT_NE(client.Toplevel(), nullptr);
    ASSERT_EQ(wl_proxy_get_version(client.Toplevel()), version);
    const bool known = version <= wayland::kHighestToplevelVersionKnown;

    EXPECT_EQ(wayland::FollowToplevelProxy(client.Toplevel()), known);
    client.Roundtrip();

    EXPECT_EQ(wayland::FollowedState(client.Toplevel()).has_value(), known);
    EXPECT_EQ(client.Toolkit().configures, 1) << "the toolkit's listener is handed every configure either way";
    wayland::StopFollowingProxy(client.Toplevel());
  }
}

// SDL 3's word of its ended connection is left out of SDL's log (the program
// says it in its own line, or ends quietly on a signal that came first);
// every other message goes on to the output the log had.
struct Logged {
  int category;
  std::string message;
};
std::vector<Logged> reached;  // what SDL's log handed its output
void Reach(void*, int category, SDL_LogPriority, const char* message) { reached.push_back({category, message}); }

TEST(WaylandConnectionFailure, SdlsWordOfTheEndedConnectionIsLeftOutOfItsLog) {
  reached.clear();
  SDL_LogOutputFunction before = nullptr;
  void* beforeData = nullptr;
  SDL_LogGetOutputFunction(&before, &beforeData);
  SDL_LogSetOutputFunction(Reach, nullptr);
  wayland::LeaveConnectionEndOutOfSdlLog();
  wayland::LeaveConnectionEndOutOfSdlLog();  // once is enough: a second call changes nothing
  // SDL 2 logs the video's errors only from this priority on; SDL 3 does by
  // default.
  SDL_LogSetPriority(SDL_LOG_CATEGORY_VIDEO, SDL_LOG_PRIORITY_ERROR);

  SDL_LogError(SDL_LOG_CATEGORY_VIDEO, "Wayland display connection closed by server (fatal)");
  SDL_LogError(SDL_LOG_CATEGORY_VIDEO, "Some other trouble of the video's");
  SDL_LogError(SDL_LOG_CATEGORY_APPLICATION, "Wayland display connection closed, said by someone else");

  ASSERT_EQ(reached.size(), 2u);
  EXPECT_EQ(reached[0].message, "Some other trouble of the video's");
  EXPECT_EQ(reached[1].category, SDL_LOG_CATEGORY_APPLICATION);
  EXPECT_TRUE(wayland::IsSdlConnectionEnd(SDL_LOG_CATEGORY_VIDEO, "Wayland display connection closed by server"));
  EXPECT_FALSE(wayland::IsSdlConnectionEnd(SDL_LOG_CATEGORY_VIDEO, nullptr));
  SDL_LogResetPriorities();
  SDL_LogSetOutputFunction(before, beforeData);
}

// A compositor that ends the connection over a protocol error the moment a
// client binds its one global: it sends the error, then closes its end.
const wl_interface kBrokenInterface = {"sparkvale_broken", 1, 0, nullptr, 0, nullptr};
void AddBreakingGlobal(wl_display* display) {
  wl_global_create(display, &kBrokenInterface, 1, nullptr, [](wl_client* client, void*, uint32_t version, uint32_t id) {
    wl_resource* resource = wl_resource_create(client, &kBrokenInterface, static_cast<int>(version), id);
    wl_resource_post_error(resource, 3, "refused at once");
  });
}

// Whether the connection answers, asked once the compositor has closed its
// end over a protocol error that nothing has read yet (a signal came just
// after the request that broke the protocol): writing the question fails
// (EPIPE), and what the compositor sent before closing must still be read,
// so that the connection counts as failed with the compositor's reason.
// Taken for answering, SDL 3 would wait on it for ever to leave the full
// screen.
TEST_F(CompositorProbe, AConnectionClosedOverAnUnreadProtocolErrorDoesNotAnswer) {
  const ScopedVariable name("WAYLAND_DISPLAY", "breaking");
  const TinyCompositor compositor("breaking", AddBreakingGlobal);
  ASSERT_TRUE(compositor.Listening());
  wl_display* display = wl_display_connect(nullptr);
  ASSERT_NE(display, nullptr);
  wl_registry* registry = wl_display_get_registry(display);
  static const wl_registry_listener kBindBroken = {
      [](void* data, wl_registry* each, uint32_t id, const char* interface, uint32_t) {
        if (std::strcmp(interface, kBrokenInterface.name) != 0) return;
        *static_cast<void**>(data) = wl_registry_bind(each, id, &kBrokenInterface, 1);
      },
      [](void*, wl_registry*, uint32_t) {}};
  void* broken = nullptr;
  wl_registry_add_listener(registry, &kBindBroken, &broken);
  wl_display_roundtrip(display);  // the globals; the bind, made as they come, then sent
  ASSERT_GE(wl_display_flush(display), 0);
  ASSERT_EQ(wl_display_get_error(display), 0) << "the error must be left unread";
  // Until the compositor has closed its end: readable, then at its end.
  pollfd fd{wl_display_get_fd(display), POLLIN, 0};
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  while ((fd.revents & POLLHUP) == 0 && std::chrono::steady_clock::now() < deadline) {
    fd.revents = 0;
    poll(&fd, 1, 50);
  }
  ASSERT_NE(fd.revents & POLLHUP, 0) << "the compositor did not close the connection";

  EXPECT_FALSE(wayland::DisplayAnswers(display, 1000));
  EXPECT_EQ(wl_display_get_error(display), EPROTO) << "the compositor's own reason, read after the failed write";
  const wl_interface* interface = nullptr;
  EXPECT_EQ(wl_display_get_protocol_error(display, &interface, nullptr), 3u);
  if (broken != nullptr) wl_proxy_destroy(static_cast<wl_proxy*>(broken));
  wl_registry_destroy(registry);
  wl_display_disconnect(display);
}

// One configure of the toplevel, as the compositor sends it, and the
// window's size once SDL has handled it.
struct Configure {
  bool activated;
  bool fullScreen;
  wayland::Size size{};                   // 0 x 0: left to the client
  std::optional<wayland::Size> window{};  // nothing: the window took `size`
};

struct ToplevelCase {
  const char* what;
  bool fullScreenWanted;
  std::vector<Configure> configures;  // after the program took the full screen
  bool held;
  bool lost;  // the surfaces drawn before the configures are lost
  bool answerConfigure;
  bool askFullScreenAgain;
  bool repeatFullScreenRequest = false;
  bool takeConfiguredSize = false;
  wayland::Size output{1024, 600};
};

// Hands one configure to the rules, as the pump does after SDL handled it.
wayland::ToplevelRules::Actions ApplyOne(wayland::ToplevelRules& rules, wayland::ToplevelState& state,
                                         const Configure& configure, wayland::Size output, bool fullScreenWanted,
                                         FullScreenState& mode) {
  state.activated = configure.activated;
  state.everActivated = state.everActivated || configure.activated;
  state.fullScreen = configure.fullScreen;
  state.width = configure.size.width;
  state.height = configure.size.height;
  ++state.configures;
  return rules.Apply(state, output, configure.window.value_or(configure.size), fullScreenWanted, mode);
}

// The row's configures, one after another, to a program that took the full
// screen (or a window), and what it holds and does after the last.
void ExpectOutcome(const ToplevelCase& row) {
  SCOPED_TRACE(row.what);
  FullScreenState mode;
  mode.SetWindowState(true, false, false);
  mode.SetFullScreen(row.fullScreenWanted);
  const FullScreenState::Generation drawn = mode.CurrentGeneration();
  wayland::ToplevelRules rules;
  wayland::ToplevelState state;
  wayland::ToplevelRules::Actions actions;
  for (const Configure& configure : row.configures) {
    actions = ApplyOne(rules, state, configure, row.output, row.fullScreenWanted, mode);
  }
  EXPECT_EQ(mode.Held(), row.held);
  // Not held while the window is the user's: the program waits for the
  // full screen, as when a window manager takes it away.
  EXPECT_EQ(mode.FullScreenMissing(), row.fullScreenWanted && !row.held && row.configures.back().activated);
  EXPECT_EQ(mode.IsLost(drawn), row.lost);
  EXPECT_EQ(actions.answerConfigure, row.answerConfigure);
  EXPECT_EQ(actions.askFullScreenAgain, row.askFullScreenAgain);
  EXPECT_EQ(actions.repeatFullScreenRequest, row.repeatFullScreenRequest);
  EXPECT_EQ(actions.takeConfiguredSize, row.takeConfiguredSize);
}

// Feeds the configures, one Apply each, to a mode that holds the full screen
// as the runtime leaves it once the window is shown; the actions are those
// of the last configure.
TEST(ToplevelRules, TheCompositorsStatesDecideLossCommitsAndTheNewRequest) {
  constexpr Configure kActiveFull{true, true};
  constexpr Configure kInactiveFull{false, true};
  constexpr Configure kActiveWindowed{true, false};
  constexpr Configure kInactiveWindowed{false, false};
  const ToplevelCase cases[] = {
      {"activated and full screen", true, {kActiveFull}, true, false, false, false},
      {"full screen, never activated (a compositor that does not)", true, {kInactiveFull}, true, false, false, false},
      {"another window activated", true, {kActiveFull, kInactiveFull}, false, true, true, false},
      {"the compositor's toggle, the window still active",
       true,
       {kActiveFull, kActiveWindowed},
       false,
       true,
       true,
       false},
      {"toggled off and on again", true, {kActiveFull, kActiveWindowed, kActiveFull}, true, true, false, false},
      {"toggled off, focus away and back",
       true,
       {kActiveFull, kActiveWindowed, kInactiveWindowed, kActiveWindowed},
       false,
       true,
       true,
       true},
      {"focus away and back, still full screen",
       true,
       {kActiveFull, kInactiveFull, kActiveFull},
       true,
       true,
       false,
       false},
      {"a normal window asked for, focus away and back",
       false,
       {kActiveWindowed, kInactiveWindowed, kActiveWindowed},
       false,
       false,
       true,
       false},
  };
  for (const ToplevelCase& row : cases) ExpectOutcome(row);
}

// A full-screen configure at a window's size is not the full screen: the
// program neither holds it nor draws as if it did, and asks again where the
// window came into the full screen so; a windowed configure's size is taken.
TEST(ToplevelRules, AFullScreenAtAWindowsSizeIsNotTheFullScreen) {
  constexpr wayland::Size kOutput{1024, 600};
  constexpr wayland::Size kWindowed{471, 375};
  const Configure activeFullAtOutput{true, true, kOutput};
  const Configure activeFullAtWindow{true, true, kWindowed};
  const Configure activeWindowed{true, false, kWindowed};
  const ToplevelCase cases[] = {
      {"full screen at the output's size", true, {activeFullAtOutput}, true, false, false, false},
      {"the full-screen state at the windowed size (Mir's toggle back)",
       true,
       {activeFullAtOutput, activeWindowed, activeFullAtWindow},
       false,
       true,
       true,
       false,
       true},
      {"the first full-screen configure already at a window's size",
       true,
       {activeFullAtWindow},
       false,
       true,
       true,
       false,
       true},
      {"shrunk while full screen: the size half of a toggle out, not asked again",
       true,
       {activeFullAtOutput, activeFullAtWindow},
       false,
       true,
       true,
       false,
       false},
      {"full screen at a window's size while another window is active",
       true,
       {activeFullAtOutput, activeWindowed, {false, true, kWindowed}},
       false,
       true,
       true,
       false,
       false},
      {"full screen at a window's size that the program did not ask for",
       false,
       {activeWindowed, activeFullAtWindow},
       false,
       false,
       true,
       false,
       false},
      {"one pixel short of a fractionally scaled output's size",
       true,
       {{true, true, {853, 682}}},
       true,
       false,
       false,
       false,
       false,
       false,
       {853, 683}},
      {"two pixels short", true, {{true, true, {853, 681}}}, false, true, true, false, true, false, {853, 683}},
      {"an output of untold size", true, {activeFullAtWindow}, true, false, false, false, false, false, {0, 0}},
      {"the size left to the client", true, {{true, true, {0, 0}}}, true, false, false, false},
      {"a windowed configure answered at the size from before the full screen (SDL 2.26)",
       true,
       {activeFullAtOutput, {true, false, kWindowed, kOutput}},
       false,
       true,
       true,
       false,
       false,
       true},
      {"a windowed configure answered at its size",
       true,
       {activeFullAtOutput, activeWindowed},
       false,
       true,
       true,
       false},
      {"a windowed configure leaving the size to the client",
       true,
       {activeFullAtOutput, {true, false, {0, 0}, kOutput}},
       false,
       true,
       true,
       false},
      {"back at the output's size after the windowed configure was taken",
       true,
       {activeFullAtOutput, activeWindowed, activeFullAtOutput},
       true,
       true,
       false,
       false},
  };
  for (const ToplevelCase& row : cases) ExpectOutcome(row);
}

// A compositor that keeps answering at a window's size is asked twice, no
// more; a windowed or a covering configure starts the count again.
TEST(ToplevelRules, TheFullScreenIsAskedAgainAtMostTwiceInARow) {
  constexpr wayland::Size kOutput{1024, 600};
  const Configure windowed{true, false, {471, 375}};
  const Configure small{true, true, {471, 375}};
  const Configure whole{true, true, kOutput};
  const struct {
    Configure configure;
    bool repeat;
  } steps[] = {
      {windowed, false}, {small, true}, {small, true},  {small, false},    {small, false},
      {windowed, false}, {small, true}, {whole, false}, {windowed, false}, {small, true},
  };
  FullScreenState mode;
  mode.SetWindowState(true, false, false);
  mode.SetFullScreen(true);
  wayland::ToplevelRules rules;
  wayland::ToplevelState state;
  int step = 0;
  for (const auto& each : steps) {
    SCOPED_TRACE(step++);
    EXPECT_EQ(ApplyOne(rules, state, each.configure, kOutput, true, mode).repeatFullScreenRequest, each.repeat);
    EXPECT_EQ(mode.Held(), each.configure.size == kOutput);
  }
}

// SDL's bounds of a display are counted as its window sizes are: in the
// compositor's units they are the output's size, in the device's pixels
// (SDL 3's display scaling on) they say nothing of it, and the full screen
// is then taken at whatever size the compositor gives.
TEST(ToplevelRules, TheOutputsSizeIsSdlsBoundsOnlyInTheCompositorsUnits) {
  EXPECT_EQ(wayland::OutputSizeOf(wayland::SdlSizeUnits::kSurface, {640, 512}), (wayland::Size{640, 512}));
  EXPECT_EQ(wayland::OutputSizeOf(wayland::SdlSizeUnits::kDevice, {1280, 1024}), (wayland::Size{}));
  FullScreenState mode;
  mode.SetWindowState(true, false, false);
  mode.SetFullScreen(true);
  wayland::ToplevelRules rules;
  wayland::ToplevelState state;
  const Configure full{true, true, {640, 512}};
  ApplyOne(rules, state, full, wayland::OutputSizeOf(wayland::SdlSizeUnits::kDevice, {1280, 1024}), true, mode);
  EXPECT_TRUE(mode.Held());
}

// The output the window is on can change size (or become known) with no
// configure: the cover is decided again, and nothing is owed for it.
TEST(ToplevelRules, AnOutputOfAnotherSizeDecidesTheCoverAgain) {
  FullScreenState mode;
  mode.SetWindowState(true, false, false);
  mode.SetFullScreen(true);
  wayland::ToplevelRules rules;
  wayland::ToplevelState state;
  const Configure full{true, true, {1024, 600}};
  ApplyOne(rules, state, full, {1024, 600}, true, mode);
  ASSERT_TRUE(mode.Held());
  const FullScreenState::Generation drawn = mode.CurrentGeneration();
  const auto larger = rules.Apply(state, {1280, 1024}, {1024, 600}, true, mode);
  EXPECT_FALSE(mode.Held());
  EXPECT_TRUE(mode.IsLost(drawn));
  EXPECT_FALSE(larger.answerConfigure);
  EXPECT_FALSE(larger.repeatFullScreenRequest);
  const auto back = rules.Apply(state, {1024, 600}, {1024, 600}, true, mode);
  EXPECT_TRUE(mode.Held());
  EXPECT_FALSE(back.answerConfigure);
  // The same output again is no news.
  const FullScreenState::Generation now = mode.CurrentGeneration();
  rules.Apply(state, {1024, 600}, {1024, 600}, true, mode);
  EXPECT_EQ(mode.CurrentGeneration(), now);
  EXPECT_TRUE(mode.Held());
}

// The pump asks after every batch of events; only a new configure is news.
TEST(ToplevelRules, NoNewConfigureNoActionsAndNoLoss) {
  FullScreenState mode;
  mode.SetWindowState(true, false, false);
  mode.SetFullScreen(true);
  wayland::ToplevelRules rules;
  wayland::ToplevelState state;
  state.configures = 1;
  state.activated = state.everActivated = true;
  state.fullScreen = false;
  EXPECT_TRUE(rules.Apply(state, {1024, 600}, {471, 375}, true, mode).answerConfigure);
  const FullScreenState::Generation after = mode.CurrentGeneration();
  const auto again = rules.Apply(state, {1024, 600}, {471, 375}, true, mode);
  EXPECT_FALSE(again.answerConfigure);
  EXPECT_FALSE(again.askFullScreenAgain);
  EXPECT_EQ(mode.CurrentGeneration(), after);
  // Before any configure is seen, nothing is owed to the compositor.
  wayland::ToplevelRules fresh;
  FullScreenState waiting;
  EXPECT_FALSE(fresh.Apply(wayland::ToplevelState{}, {1024, 600}, {471, 375}, true, waiting).answerConfigure);
}

}  // namespace
}  // namespace sparkvale::sdl
