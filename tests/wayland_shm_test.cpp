// Frames through shared memory in a Wayland window (wayland_shm_surface.h),
// against a small compositor made here with the Wayland server library: it
// offers wl_compositor (at the version a test asks), wl_subcompositor, wl_shm
// (with or without RGB565) and, where asked, wp_viewporter, which refuses a
// second viewport on a surface as every real compositor does; it keeps a copy
// of every buffer committed, holds each buffer for as many commits as a test
// says before it releases it (checking that nobody wrote it meanwhile), and
// answers frame callbacks at once or only when told.
#include <gtest/gtest.h>
#include <wayland-client.h>
#include <wayland-server.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <deque>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "fractional-scale-v1-server-protocol.h"
#include "platform/pixel_buffer.h"
#include "platform/sdl/pixel_format.h"
#include "platform/sdl/present/wayland_shm_surface.h"
#include "platform/sdl/wayland/wayland_protocol_error.h"
#include "support/wayland_test_server.h"
#include "viewporter-client-protocol.h"
#include "viewporter-server-protocol.h"

namespace sparkvale::sdl::wayland {
namespace {

using Clock = std::chrono::steady_clock;

// One commit as the compositor took it.
struct Taken {
  bool subsurface = false;  // on a subsurface (else on the window's own surface)
  bool desync = false;      // the subsurface shows its commits at once
  bool takesInput = true;   // the surface's input region is not empty
  int width = 0;            // of the buffer (0: none attached)
  int height = 0;
  int stride = 0;
  uint32_t format = 0;
  int bufferScale = 1;
  int destinationWidth = -1;  // the viewport's, -1: none
  int destinationHeight = -1;
  std::vector<SDL_Rect> damage;  // as sent
  bool damageInBuffer = true;    // damage_buffer (else wl_surface.damage)
  std::vector<uint8_t> pixels;   // a copy of the buffer at the commit
};

struct Options {
  bool rgb565 = true;
  bool viewporter = true;
  int compositorVersion = 4;
  int holdCommits = 1;         // a buffer is released once this many newer ones are committed
  bool answerFrames = true;    // frame callbacks answered at each commit
  uint32_t fractional120 = 0;  // the preferred fractional scale, in 120ths (0: no wp_fractional_scale_v1)
};

// Whether a region has anything in it: all an input region tells here.
struct Region {
  bool empty = true;
};

class TestCompositor {
 public:
  TestCompositor(const std::string& socket, Options options) : options_(options) {
    wl_display* display = server_.Display();
    wl_display_init_shm(display);
    if (options_.rgb565) wl_display_add_shm_format(display, WL_SHM_FORMAT_RGB565);
    wl_global_create(display, &wl_compositor_interface, options_.compositorVersion, this, BindCompositor);
    wl_global_create(display, &wl_subcompositor_interface, 1, this, BindSubcompositor);
    if (options_.fractional120 > 0) {
      wl_global_create(display, &wp_fractional_scale_manager_v1_interface, 1, this, BindFractional);
    }
    if (options_.viewporter) wl_global_create(display, &wp_viewporter_interface, 1, this, BindViewporter);
    server_.Listen(socket);
  }

  bool Listening() const { return server_.Listening(); }
  std::vector<Taken> Commits() {
    const auto lock = server_.Lock();
    return commits_;
  }
  // Buffers written while the compositor held them.
  int WrittenWhileHeld() {
    const auto lock = server_.Lock();
    return writtenWhileHeld_;
  }
  void AnswerFrames() {
    const auto lock = server_.Lock();
    for (wl_resource* callback : frames_) {
      wl_callback_send_done(callback, 0);
      wl_resource_destroy(callback);
    }
    frames_.clear();
    wl_display_flush_clients(server_.Display());
  }

 private:
  struct Surface {
    TestCompositor* compositor = nullptr;
    wl_resource* buffer = nullptr;
    bool attached = false;
    Taken pending;
    std::vector<wl_resource*> frames;
    bool subsurface = false;
    bool desync = false;
    bool takesInput = true;
    bool viewport = false;
    int bufferScale = 1;
    int destinationWidth = -1;
    int destinationHeight = -1;
  };
  static Surface* MakeSurface(TestCompositor* compositor) {
    auto* surface = new Surface;
    surface->compositor = compositor;
    return surface;
  }
  struct Held {
    wl_resource* buffer;
    std::vector<uint8_t> pixels;
  };

  static std::vector<uint8_t> Copy(wl_shm_buffer* shm, Taken* size) {
    const int stride = wl_shm_buffer_get_stride(shm);
    const int height = wl_shm_buffer_get_height(shm);
    if (size != nullptr) {
      size->width = wl_shm_buffer_get_width(shm);
      size->height = height;
      size->stride = stride;
      size->format = wl_shm_buffer_get_format(shm);
    }
    wl_shm_buffer_begin_access(shm);
    const auto* data = static_cast<const uint8_t*>(wl_shm_buffer_get_data(shm));
    std::vector<uint8_t> copy(data, data + static_cast<std::ptrdiff_t>(stride) * height);
    wl_shm_buffer_end_access(shm);
    return copy;
  }

  void OnCommit(Surface& surface) {
    Taken taken = std::move(surface.pending);
    surface.pending = Taken{};
    taken.subsurface = surface.subsurface;
    taken.desync = surface.desync;
    taken.takesInput = surface.takesInput;
    taken.bufferScale = surface.bufferScale;
    taken.destinationWidth = surface.destinationWidth;
    taken.destinationHeight = surface.destinationHeight;
    if (surface.attached && surface.buffer != nullptr) {
      if (wl_shm_buffer* shm = wl_shm_buffer_get(surface.buffer)) {
        taken.pixels = Copy(shm, &taken);
        held_.push_back(Held{surface.buffer, taken.pixels});
      }
    }
    surface.attached = false;
    // The oldest buffers go back, checked for writes while held; the
    // newest `holdCommits` stay.
    while (static_cast<int>(held_.size()) > options_.holdCommits) {
      Held oldest = std::move(held_.front());
      held_.pop_front();
      const bool stillHeld =
          std::any_of(held_.begin(), held_.end(), [&](const Held& h) { return h.buffer == oldest.buffer; });
      if (stillHeld) continue;
      if (wl_shm_buffer* shm = wl_shm_buffer_get(oldest.buffer)) {
        if (Copy(shm, nullptr) != oldest.pixels) ++writtenWhileHeld_;
      }
      wl_buffer_send_release(oldest.buffer);
    }
    for (wl_resource* callback : surface.frames) {
      if (options_.answerFrames) {
        wl_callback_send_done(callback, 0);
        wl_resource_destroy(callback);
      } else {
        frames_.push_back(callback);
      }
    }
    surface.frames.clear();
    commits_.push_back(std::move(taken));
  }

  static Surface& Of(wl_resource* resource) { return *static_cast<Surface*>(wl_resource_get_user_data(resource)); }
  static void Destroy(wl_client*, wl_resource* resource) { wl_resource_destroy(resource); }

  // Each interface is set request by request on a zeroed struct: libwayland
  // adds requests to them from one release to the next (1.26: wl_surface's
  // get_release, wl_compositor's release), and a request this compositor does
  // not take stays null, which the version it offers keeps clients from
  // sending.
  static constexpr struct wl_surface_interface kSurface = [] {
    struct wl_surface_interface i = {};
    i.destroy = Destroy;
    i.attach = [](wl_client*, wl_resource* s, wl_resource* buffer, int32_t, int32_t) {
      Of(s).buffer = buffer;
      Of(s).attached = true;
    };
    i.damage = [](wl_client*, wl_resource* s, int32_t x, int32_t y, int32_t w, int32_t h) {
      Of(s).pending.damage.push_back(SDL_Rect{x, y, w, h});
      Of(s).pending.damageInBuffer = false;
    };
    i.frame = [](wl_client* client, wl_resource* s, uint32_t id) {
      Of(s).frames.push_back(wl_resource_create(client, &wl_callback_interface, 1, id));
    };
    i.set_opaque_region = [](wl_client*, wl_resource*, wl_resource*) {};
    i.set_input_region = [](wl_client*, wl_resource* s, wl_resource* region) {
      Of(s).takesInput = region == nullptr || !static_cast<Region*>(wl_resource_get_user_data(region))->empty;
    };
    i.commit = [](wl_client*, wl_resource* s) { Of(s).compositor->OnCommit(Of(s)); };
    i.set_buffer_transform = [](wl_client*, wl_resource*, int32_t) {};
    i.set_buffer_scale = [](wl_client*, wl_resource* s, int32_t scale) { Of(s).bufferScale = scale; };
    i.damage_buffer = [](wl_client*, wl_resource* s, int32_t x, int32_t y, int32_t w, int32_t h) {
      Of(s).pending.damage.push_back(SDL_Rect{x, y, w, h});
    };
    i.offset = [](wl_client*, wl_resource*, int32_t, int32_t) {};
    return i;
  }();
  static constexpr struct wl_region_interface kRegion = [] {
    struct wl_region_interface i = {};
    i.destroy = Destroy;
    i.add = [](wl_client*, wl_resource* r, int32_t, int32_t, int32_t w, int32_t h) {
      static_cast<Region*>(wl_resource_get_user_data(r))->empty &= w <= 0 || h <= 0;
    };
    i.subtract = [](wl_client*, wl_resource*, int32_t, int32_t, int32_t, int32_t) {};
    return i;
  }();
  static constexpr struct wl_compositor_interface kCompositor = [] {
    struct wl_compositor_interface i = {};
    i.create_surface = [](wl_client* client, wl_resource* c, uint32_t id) {
      auto* compositor = static_cast<TestCompositor*>(wl_resource_get_user_data(c));
      wl_resource* resource = wl_resource_create(client, &wl_surface_interface, wl_resource_get_version(c), id);
      wl_resource_set_implementation(resource, &kSurface, MakeSurface(compositor),
                                     [](wl_resource* r) { delete &Of(r); });
    };
    i.create_region = [](wl_client* client, wl_resource* c, uint32_t id) {
      wl_resource* resource = wl_resource_create(client, &wl_region_interface, wl_resource_get_version(c), id);
      wl_resource_set_implementation(resource, &kRegion, new Region,
                                     [](wl_resource* r) { delete static_cast<Region*>(wl_resource_get_user_data(r)); });
    };
    return i;
  }();
  static constexpr struct wl_subsurface_interface kSubsurface = [] {
    struct wl_subsurface_interface i = {};
    i.destroy = Destroy;
    i.set_position = [](wl_client*, wl_resource*, int32_t, int32_t) {};
    i.place_above = [](wl_client*, wl_resource*, wl_resource*) {};
    i.place_below = [](wl_client*, wl_resource*, wl_resource*) {};
    i.set_sync = [](wl_client*, wl_resource* r) { Of(r).desync = false; };
    i.set_desync = [](wl_client*, wl_resource* r) { Of(r).desync = true; };
    return i;
  }();
  static constexpr struct wl_subcompositor_interface kSubcompositor = [] {
    struct wl_subcompositor_interface i = {};
    i.destroy = Destroy;
    i.get_subsurface = [](wl_client* client, wl_resource*, uint32_t id, wl_resource* surface, wl_resource*) {
      Of(surface).subsurface = true;
      wl_resource* resource = wl_resource_create(client, &wl_subsurface_interface, 1, id);
      wl_resource_set_implementation(resource, &kSubsurface, &Of(surface), nullptr);
    };
    return i;
  }();
  static constexpr struct wp_fractional_scale_v1_interface kFractionalScale = [] {
    struct wp_fractional_scale_v1_interface i = {};
    i.destroy = Destroy;
    return i;
  }();
  static void GetFractionalScale(wl_client* client, wl_resource* manager, uint32_t id, wl_resource*) {
    wl_resource* resource = wl_resource_create(client, &wp_fractional_scale_v1_interface, 1, id);
    wl_resource_set_implementation(resource, &kFractionalScale, nullptr, nullptr);
    auto* compositor = static_cast<TestCompositor*>(wl_resource_get_user_data(manager));
    wp_fractional_scale_v1_send_preferred_scale(resource, compositor->options_.fractional120);
  }
  static constexpr struct wp_fractional_scale_manager_v1_interface kFractionalManager = [] {
    struct wp_fractional_scale_manager_v1_interface i = {};
    i.destroy = Destroy;
    i.get_fractional_scale = GetFractionalScale;
    return i;
  }();
  static void BindFractional(wl_client* client, void* data, uint32_t, uint32_t id) {
    wl_resource* resource = wl_resource_create(client, &wp_fractional_scale_manager_v1_interface, 1, id);
    wl_resource_set_implementation(resource, &kFractionalManager, data, nullptr);
  }
  static void BindSubcompositor(wl_client* client, void* data, uint32_t, uint32_t id) {
    wl_resource* resource = wl_resource_create(client, &wl_subcompositor_interface, 1, id);
    wl_resource_set_implementation(resource, &kSubcompositor, data, nullptr);
  }
  static void BindCompositor(wl_client* client, void* data, uint32_t version, uint32_t id) {
    wl_resource* resource = wl_resource_create(client, &wl_compositor_interface, static_cast<int>(version), id);
    wl_resource_set_implementation(resource, &kCompositor, data, nullptr);
  }
  static constexpr struct wp_viewport_interface kViewport = [] {
    struct wp_viewport_interface i = {};
    i.destroy = Destroy;
    i.set_source = [](wl_client*, wl_resource*, wl_fixed_t, wl_fixed_t, wl_fixed_t, wl_fixed_t) {};
    i.set_destination = [](wl_client*, wl_resource* v, int32_t w, int32_t h) {
      auto* surface = static_cast<Surface*>(wl_resource_get_user_data(v));
      surface->destinationWidth = w;
      surface->destinationHeight = h;
    };
    return i;
  }();
  static constexpr struct wp_viewporter_interface kViewporter = [] {
    struct wp_viewporter_interface i = {};
    i.destroy = Destroy;
    i.get_viewport = [](wl_client* client, wl_resource* viewporter, uint32_t id, wl_resource* surface) {
      if (Of(surface).viewport) {
        wl_resource_post_error(viewporter, WP_VIEWPORTER_ERROR_VIEWPORT_EXISTS,
                               "wp_viewport for this surface already exists");
        return;
      }
      Of(surface).viewport = true;
      wl_resource* resource = wl_resource_create(client, &wp_viewport_interface, 1, id);
      wl_resource_set_implementation(resource, &kViewport, &Of(surface), nullptr);
    };
    return i;
  }();
  static void BindViewporter(wl_client* client, void* data, uint32_t, uint32_t id) {
    wl_resource* resource = wl_resource_create(client, &wp_viewporter_interface, 1, id);
    wl_resource_set_implementation(resource, &kViewporter, data, nullptr);
  }

  Options options_;
  std::vector<Taken> commits_;
  std::deque<Held> held_;
  std::vector<wl_resource*> frames_;
  int writtenWhileHeld_ = 0;
  WaylandTestServer server_;  // last: it stops serving before the state above goes
};

// The client: a connection and a surface of "the toolkit's", on its default
// queue, as SDL makes them; with a viewport of the toolkit's on it where
// asked, as SDL 2.32 and SDL 3 make one.
class Client {
 public:
  explicit Client(const std::string& socket, bool toolkitViewport = false)
      : display_(wl_display_connect(socket.c_str())) {
    if (display_ == nullptr) return;
    wl_registry* registry = wl_display_get_registry(display_);
    wl_registry_add_listener(registry, &kListener, this);
    wl_display_roundtrip(display_);
    wl_registry_destroy(registry);
    if (compositor_ != nullptr) surface_ = wl_compositor_create_surface(compositor_);
    if (toolkitViewport && viewporter_ != nullptr && surface_ != nullptr) {
      viewport_ = wp_viewporter_get_viewport(viewporter_, surface_);
    }
  }
  ~Client() {
    if (viewport_ != nullptr) wp_viewport_destroy(viewport_);
    if (viewporter_ != nullptr) wp_viewporter_destroy(viewporter_);
    if (surface_ != nullptr) wl_surface_destroy(surface_);
    if (compositor_ != nullptr) wl_compositor_destroy(compositor_);
    if (display_ != nullptr) wl_display_disconnect(display_);
  }
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;
  wl_display* Display() const { return display_; }
  wl_surface* Surface() const { return surface_; }
  wp_viewporter* Viewporter() const { return viewporter_; }

 private:
  static void Global(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t version) {
    auto* client = static_cast<Client*>(data);
    if (std::strcmp(interface, "wl_compositor") == 0) {
      client->compositor_ =
          static_cast<wl_compositor*>(wl_registry_bind(registry, name, &wl_compositor_interface, version));
    } else if (std::strcmp(interface, wp_viewporter_interface.name) == 0) {
      client->viewporter_ = static_cast<wp_viewporter*>(wl_registry_bind(registry, name, &wp_viewporter_interface, 1));
    }
  }
  static void GlobalRemoved(void*, wl_registry*, uint32_t) {}
  static constexpr wl_registry_listener kListener = {Global, GlobalRemoved};
  wl_display* display_;
  wl_compositor* compositor_ = nullptr;
  wl_surface* surface_ = nullptr;
  wp_viewporter* viewporter_ = nullptr;
  wp_viewport* viewport_ = nullptr;
};

std::vector<Taken> OnSubsurface(const std::vector<Taken>& commits, bool subsurface) {
  std::vector<Taken> on;
  for (const Taken& taken : commits) {
    if (taken.subsurface == subsurface) on.push_back(taken);
  }
  return on;
}

bool AllBlack(const Taken& taken) {
  return !taken.pixels.empty() &&
         std::all_of(taken.pixels.begin(), taken.pixels.end(), [](uint8_t b) { return b == 0; });
}

class ShmFrames : public WaylandRuntimeTest {};

// Counts the owner's pumps while a Present waits.
void CountPump(void* data) { ++*static_cast<int*>(data); }

PixelBuffer Frame() {
  PixelBuffer frame(640, 480);
  std::mt19937 random(7);
  for (auto& pixel : frame.MutablePixels()) pixel = static_cast<uint16_t>(random());
  return frame;
}

// A few single pixels changed, as the stars change them.
void ChangeAFew(PixelBuffer& frame, std::mt19937& random) {
  for (int i = 0; i < 4; ++i) {
    const auto at = random() % frame.Pixels().size();
    frame.MutablePixels()[at] = static_cast<uint16_t>(frame.Pixels()[at] ^ 0x5A5A);
  }
}

// Presents `frame` once the last one was shown. A Present gives up after
// kFrameWaitMs without the compositor's frame callback and sends nothing
// (kWaited); on a loaded machine the test compositor's thread can answer
// later than that, so it is asked again, for half the stall limit at most:
// past the limit a frame would go out without any callback, and a
// compositor whose callbacks went unseen would look answered.
ShmSurface::Outcome PresentShown(ShmSurface& shm, const PixelBuffer& frame, ShmSurface::Size surface,
                                 ShmSurface::Size pixels) {
  const auto giveUp = Clock::now() + std::chrono::milliseconds(ShmSurface::kStalledMs / 2);
  ShmSurface::Outcome outcome = shm.Present(frame, surface, pixels, nullptr, nullptr);
  while (outcome == ShmSurface::Outcome::kWaited && Clock::now() < giveUp) {
    outcome = shm.Present(frame, surface, pixels, nullptr, nullptr);
  }
  return outcome;
}

TEST_F(ShmFrames, TheFormatAndTheSizesFollowWhatTheCompositorOffers) {
  struct Row {
    const char* what;
    bool rgb565;
    bool viewporter;
    ShmSurface::Scaling scaling;
    ShmSurface::Size surface;
    int scale;  // the window's pixels are `scale` times its size
    uint32_t format;
    int bufferWidth, bufferHeight;
    int destinationWidth, destinationHeight;  // -1: none set
    int bufferScale;
  };
  using enum ShmSurface::Scaling;
  constexpr uint32_t k565 = WL_SHM_FORMAT_RGB565;
  constexpr uint32_t k8888 = WL_SHM_FORMAT_XRGB8888;
  // clang-format off
  const Row rows[] = {
      // The frame 1:1 with its bars, stretched to the surface: 1024 x 600 is
      // 819.2 x 480 at the frame's scale.
      {"compositor scales, 16:10", true, true, kCompositor, {1024, 600}, 1, k565, 819, 480, 1024, 600, 1},
      {"compositor scales, taller", true, true, kCompositor, {1280, 1024}, 1, k565, 640, 512, 1280, 1024, 1},
      {"no RGB565 offered", false, true, kCompositor, {1280, 960}, 1, k8888, 640, 480, 1280, 960, 1},
      // Sides that are whole multiples of the window's scale.
      {"compositor scales, window scale 2", true, true, kCompositor, {1024, 600}, 2, k565, 820, 480, 1024, 600, 1},
      {"no viewporter: our scaler at the surface's size", true, false, kCompositor, {1024, 600}, 1, k565, 1024, 600,
       -1, -1, 1},
      {"no viewporter, window scale 2: a buffer scale of our own", true, false, kOwn, {1024, 600}, 2, k565, 2048,
       1200, -1, -1, 2},
      {"our own scaler asked for", false, true, kOwn, {1920, 1080}, 1, k8888, 1920, 1080, 1920, 1080, 1},
      {"our own scaler, window scale 2: the window's pixels", true, true, kOwn, {1024, 600}, 2, k565, 2048, 1200,
       1024, 600, 1},
      {"smaller than the frame: our filtered downscale", true, true, kCompositor, {320, 240}, 1, k565, 320, 240,
       320, 240, 1},
  };
  // clang-format on
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    Options options;
    options.rgb565 = row.rgb565;
    options.viewporter = row.viewporter;
    TestCompositor compositor("sizes", options);
    ASSERT_TRUE(compositor.Listening());
    Client client("sizes");
    ASSERT_NE(client.Surface(), nullptr);
    ShmSurface shm;
    ASSERT_TRUE(shm.Open(client.Display(), client.Surface(), row.scaling));
    EXPECT_EQ(shm.Format(), row.format);
    const ShmSurface::Size pixels{row.surface.width * row.scale, row.surface.height * row.scale};
    // The black answer to a configure: our subsurface emptied, then a black
    // buffer of the window's pixels on the window's own surface.
    shm.ShowBlack(row.surface, pixels);
    const PixelBuffer frame = Frame();
    EXPECT_EQ(PresentShown(shm, frame, row.surface, pixels), ShmSurface::Outcome::kCommitted);
    wl_display_roundtrip(client.Display());
    const std::vector<Taken> commits = compositor.Commits();
    ASSERT_EQ(commits.size(), 3u);
    EXPECT_TRUE(commits[0].subsurface);
    EXPECT_EQ(commits[0].width, 0) << "the subsurface is emptied before the window's black";
    const Taken& black = commits[1];
    EXPECT_FALSE(black.subsurface);
    EXPECT_EQ(black.width, pixels.width);
    EXPECT_EQ(black.height, pixels.height);
    EXPECT_TRUE(AllBlack(black));
    const Taken& shown = commits[2];
    EXPECT_TRUE(shown.subsurface);
    EXPECT_TRUE(shown.desync);
    EXPECT_FALSE(shown.takesInput);
    EXPECT_EQ(shown.format, row.format);
    EXPECT_EQ(shown.width, row.bufferWidth);
    EXPECT_EQ(shown.height, row.bufferHeight);
    EXPECT_EQ(shown.stride % 4, 0);
    EXPECT_EQ(shown.destinationWidth, row.destinationWidth);
    EXPECT_EQ(shown.destinationHeight, row.destinationHeight);
    EXPECT_EQ(shown.bufferScale, row.bufferScale);
  }
}

// SDL puts objects of its own on the window's surface, and which depends on
// its version (2.26 no viewport there, 2.32 and SDL 3 one from the start): a
// second viewport on a surface ends the connection with a protocol error.
// Nothing of ours goes on the window's surface but black, at each size the
// window takes (the compositor takes the window's size from it); the
// frames, however many, go to our subsurface.
TEST_F(ShmFrames, TheWindowsSurfaceGetsOnlyBlackWhateverTheToolkitPutOnIt) {
  for (const bool toolkitViewport : {false, true}) {
    SCOPED_TRACE(toolkitViewport ? "a viewport of the toolkit's on the window" : "nothing of the toolkit's on it");
    TestCompositor compositor("window", Options{});
    ASSERT_TRUE(compositor.Listening());
    Client client("window", toolkitViewport);
    ASSERT_NE(client.Surface(), nullptr);
    ShmSurface shm;
    ASSERT_TRUE(shm.Open(client.Display(), client.Surface(), ShmSurface::Scaling::kOwn));
    const ShmSurface::Size size{1280, 1024};
    shm.ShowBlack(size, size);
    PixelBuffer frame = Frame();
    std::mt19937 random(13);
    for (int i = 0; i < 10; ++i) {
      ASSERT_EQ(PresentShown(shm, frame, size, size), ShmSurface::Outcome::kCommitted);
      ChangeAFew(frame, random);
    }
    // A configure answered by the next frame: the window's black at the
    // new size comes first.
    const ShmSurface::Size resized{800, 600};
    ASSERT_EQ(PresentShown(shm, frame, resized, resized), ShmSurface::Outcome::kCommitted);
    ASSERT_GE(wl_display_roundtrip(client.Display()), 0);
    EXPECT_EQ(wl_display_get_error(client.Display()), 0);
    const std::vector<Taken> commits = compositor.Commits();
    const std::vector<Taken> window = OnSubsurface(commits, false);
    ASSERT_EQ(window.size(), 2u);
    EXPECT_TRUE(AllBlack(window[0]));
    EXPECT_EQ(window[0].width, size.width);
    EXPECT_TRUE(AllBlack(window[1]));
    EXPECT_EQ(window[1].width, resized.width);
    EXPECT_EQ(window[1].height, resized.height);
    ASSERT_GE(commits.size(), 2u);
    EXPECT_FALSE(commits[commits.size() - 2].subsurface);
    EXPECT_EQ(commits.back().width, resized.width);
    EXPECT_EQ(OnSubsurface(commits, true).size(), 12u);

    // A configure of the same size: the window's surface is committed with
    // the next frame alone, so that the compositor applies the state.
    shm.CommitWindowNext();
    for (int i = 0; i < 3; ++i) {
      ChangeAFew(frame, random);
      ASSERT_EQ(PresentShown(shm, frame, resized, resized), ShmSurface::Outcome::kCommitted);
    }
    ASSERT_GE(wl_display_roundtrip(client.Display()), 0);
    const std::vector<Taken> later = compositor.Commits();
    ASSERT_EQ(later.size(), commits.size() + 4);
    EXPECT_FALSE(later[commits.size()].subsurface);
    EXPECT_EQ(OnSubsurface(later, false).size(), 3u);
  }
}

// On a scaled output the frames are drawn at the device's pixels and the
// viewport lays them over the window's size: the compositor's preferred
// fractional scale (rounded halfway away from zero), else the window's pixel
// size; without a viewporter a whole buffer scale, a fraction rounded up.
TEST_F(ShmFrames, OnAScaledOutputTheBuffersHaveTheDevicesPixels) {
  struct Row {
    const char* what;
    int windowScale;  // the window's pixels are that many times its size
    uint32_t fractional120;
    bool viewporter;
    int bufferWidth, bufferHeight;
    int bufferScale;
  };
  const Row rows[] = {
      {"the window's pixels twice its size", 2, 0, true, 2560, 2048, 1},
      {"a preferred scale of 1.5 over the window's 2", 2, 180, true, 1920, 1536, 1},
      {"a preferred scale of 1.25", 1, 150, true, 1600, 1280, 1},
      {"a preferred scale of 1.1, rounded", 1, 132, true, 1408, 1126, 1},
      {"twice without a viewporter", 2, 0, false, 2560, 2048, 2},
      {"1.5 without a viewporter: rounded up to 2", 1, 180, false, 2560, 2048, 2},
      {"unscaled", 1, 0, true, 1280, 1024, 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    Options options;
    options.fractional120 = row.fractional120;
    options.viewporter = row.viewporter;
    TestCompositor compositor("scaled", options);
    ASSERT_TRUE(compositor.Listening());
    Client client("scaled");
    ShmSurface shm;
    ASSERT_TRUE(shm.Open(client.Display(), client.Surface(), ShmSurface::Scaling::kOwn));
    const ShmSurface::Size size{1280, 1024};
    const ShmSurface::Size pixels{size.width * row.windowScale, size.height * row.windowScale};
    PixelBuffer frame = Frame();
    std::mt19937 random(17);
    // The preferred scale comes as an event after the surface is made.
    for (int i = 0; i < 2; ++i) {
      ASSERT_EQ(PresentShown(shm, frame, size, pixels), ShmSurface::Outcome::kCommitted);
      ChangeAFew(frame, random);
      wl_display_roundtrip(client.Display());
    }
    const Taken last = OnSubsurface(compositor.Commits(), true).back();
    EXPECT_EQ(last.width, row.bufferWidth);
    EXPECT_EQ(last.height, row.bufferHeight);
    EXPECT_EQ(last.bufferScale, row.bufferScale);
    EXPECT_EQ(last.destinationWidth, row.viewporter ? size.width : -1);
    EXPECT_EQ(last.destinationHeight, row.viewporter ? size.height : -1);
  }
}

// A request that breaks the protocol makes the compositor end the
// connection; the reason given names the object, the error and the
// compositor's words, not merely that the connection closed.
TEST_F(ShmFrames, AProtocolErrorThatEndsTheConnectionIsNamed) {
  KeepProtocolErrors();
  TestCompositor compositor("refused", Options{});
  ASSERT_TRUE(compositor.Listening());
  Client client("refused", true);
  ASSERT_NE(client.Viewporter(), nullptr);
  wp_viewport* second = wp_viewporter_get_viewport(client.Viewporter(), client.Surface());
  EXPECT_LT(wl_display_roundtrip(client.Display()), 0);
  const std::string reason = ConnectionFailureReason(client.Display());
  EXPECT_NE(reason.find("protocol error"), std::string::npos) << reason;
  EXPECT_NE(reason.find("wp_viewporter"), std::string::npos) << reason;
  EXPECT_NE(reason.find("error 0"), std::string::npos) << reason;
  EXPECT_NE(reason.find("wp_viewport for this surface already exists"), std::string::npos) << reason;
  wp_viewport_destroy(second);
}

// The pixel of a committed buffer at (x, y), as 5-6-5.
uint16_t PixelAt(const Taken& taken, int x, int y) {
  const uint8_t* row = taken.pixels.data() + static_cast<std::ptrdiff_t>(y) * taken.stride;
  if (taken.format == WL_SHM_FORMAT_RGB565) {
    uint16_t pixel;
    std::memcpy(&pixel, row + x * 2, 2);
    return pixel;
  }
  uint32_t pixel;
  std::memcpy(&pixel, row + x * 4, 4);
  return Pack565((pixel >> 16) & 0xFF, (pixel >> 8) & 0xFF, pixel & 0xFF);
}

bool Inside(const std::vector<SDL_Rect>& areas, int x, int y) {
  const SDL_Point point{x, y};
  return std::any_of(areas.begin(), areas.end(), [&](const SDL_Rect& r) { return SDL_PointInRect(&point, &r); });
}

// Frames of a few changed pixels, the compositor holding two or three
// buffers: each commit's buffer must hold the whole frame (bars black), its
// damage must cover every pixel that differs from the buffer shown before,
// and stay small; no buffer may be written while held.
TEST_F(ShmFrames, EveryBufferCommittedHoldsTheWholeFrameAndItsDamageCoversWhatChanged) {
  struct Row {
    const char* what;
    bool rgb565;
    int compositorVersion;
    int holdCommits;
    ShmSurface::Size surface;
  };
  const Row rows[] = {
      {"RGB565, damage_buffer, two held", true, 4, 2, {640, 480}},
      {"XRGB8888 with bars, two held", false, 4, 2, {1024, 600}},
      {"surface damage below version 4, scaled twice", true, 3, 2, {1280, 960}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    Options options;
    options.rgb565 = row.rgb565;
    options.compositorVersion = row.compositorVersion;
    options.holdCommits = row.holdCommits;
    TestCompositor compositor("frames", options);
    ASSERT_TRUE(compositor.Listening());
    Client client("frames");
    ShmSurface shm;
    ASSERT_TRUE(shm.Open(client.Display(), client.Surface(), ShmSurface::Scaling::kCompositor));
    PixelBuffer frame = Frame();
    std::vector<PixelBuffer> sent;
    std::mt19937 random(11);
    for (int i = 0; i < 12; ++i) {
      ASSERT_EQ(PresentShown(shm, frame, row.surface, row.surface), ShmSurface::Outcome::kCommitted);
      sent.push_back(frame);
      ChangeAFew(frame, random);
    }
    wl_display_roundtrip(client.Display());
    const std::vector<Taken> commits = OnSubsurface(compositor.Commits(), true);
    ASSERT_EQ(commits.size(), sent.size());
    EXPECT_GE(shm.BufferCount(), static_cast<std::size_t>(row.holdCommits));
    EXPECT_EQ(compositor.WrittenWhileHeld(), 0);
    for (std::size_t n = 0; n < commits.size(); ++n) {
      SCOPED_TRACE("commit " + std::to_string(n));
      const Taken& taken = commits[n];
      const int left = (taken.width - 640) / 2;
      const int top = (taken.height - 480) / 2;
      int wrong = 0;
      for (int y = 0; y < taken.height; ++y) {
        for (int x = 0; x < taken.width; ++x) {
          const bool picture = x >= left && x < left + 640 && y >= top && y < top + 480;
          const uint16_t expected =
              picture ? sent[n].Pixels()[static_cast<std::size_t>((y - top) * 640 + x - left)] : 0;
          if (PixelAt(taken, x, y) != expected) ++wrong;
        }
      }
      EXPECT_EQ(wrong, 0);
      if (n == 0) continue;
      // Damage in buffer pixels, from the surface's coordinates where sent so.
      std::vector<SDL_Rect> damage = taken.damage;
      EXPECT_EQ(taken.damageInBuffer, row.compositorVersion >= 4);
      if (!taken.damageInBuffer) {
        const int scale = row.surface.width / taken.width;
        for (SDL_Rect& area : damage) area = SDL_Rect{area.x / scale, area.y / scale, area.w / scale, area.h / scale};
      }
      long area = 0;
      for (const SDL_Rect& r : damage) area += static_cast<long>(r.w) * r.h;
      EXPECT_LT(area, taken.width * taken.height / 50) << "damage of " << area << " pixels for four changed";
      int uncovered = 0;
      for (int y = 0; y < taken.height; ++y) {
        for (int x = 0; x < taken.width; ++x) {
          if (PixelAt(taken, x, y) != PixelAt(commits[n - 1], x, y) && !Inside(damage, x, y)) ++uncovered;
        }
      }
      EXPECT_EQ(uncovered, 0);
    }
  }
}

// No frame callback comes (a hidden surface): Present neither hangs nor
// commits, gives up after kFrameWaitMs while the owner's events are pumped,
// and goes on at once when the callback comes.
TEST_F(ShmFrames, WithoutFrameCallbacksNothingIsCommittedAndTheOwnersEventsArePumped) {
  Options options;
  options.answerFrames = false;
  TestCompositor compositor("paced", options);
  ASSERT_TRUE(compositor.Listening());
  Client client("paced");
  ShmSurface shm;
  ASSERT_TRUE(shm.Open(client.Display(), client.Surface(), ShmSurface::Scaling::kCompositor));
  PixelBuffer frame = Frame();
  std::mt19937 random(3);
  const ShmSurface::Size size{640, 480};
  int pumps = 0;
  ASSERT_EQ(shm.Present(frame, size, size, CountPump, &pumps), ShmSurface::Outcome::kCommitted);
  for (int i = 0; i < 3; ++i) {
    ChangeAFew(frame, random);
    pumps = 0;
    const auto start = Clock::now();
    EXPECT_EQ(shm.Present(frame, size, size, CountPump, &pumps), ShmSurface::Outcome::kWaited);
    const auto took = Clock::now() - start;
    EXPECT_GE(took, std::chrono::milliseconds(ShmSurface::kFrameWaitMs - 1));
    EXPECT_LT(took, std::chrono::milliseconds(ShmSurface::kFrameWaitMs * 10));
    // Pumped while waiting, but not spinning: the connection's wake-ups only.
    EXPECT_LE(pumps, 20);
  }
  wl_display_roundtrip(client.Display());
  EXPECT_EQ(OnSubsurface(compositor.Commits(), true).size(), 1u);
  // The callback comes part-way through a wait: the frame goes at once (a
  // machine too busy to answer within one wait gets another).
  std::thread answer([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    compositor.AnswerFrames();
  });
  pumps = 0;
  ShmSurface::Outcome outcome = ShmSurface::Outcome::kWaited;
  for (int tries = 0; tries < 5 && outcome == ShmSurface::Outcome::kWaited; ++tries) {
    outcome = shm.Present(frame, size, size, CountPump, &pumps);
  }
  answer.join();
  EXPECT_EQ(outcome, ShmSurface::Outcome::kCommitted);
  EXPECT_LT(shm.LastWait(), std::chrono::milliseconds(ShmSurface::kFrameWaitMs));
  EXPECT_GE(pumps, 1);
  wl_display_roundtrip(client.Display());
  EXPECT_EQ(OnSubsurface(compositor.Commits(), true).size(), 2u);
}

// Each commit is sent as it is made: the compositor sees the frame, and the
// black answer to a configure, with no further call on the connection (the
// owner may not read it for a while).
TEST_F(ShmFrames, EachCommitReachesTheCompositorWithoutAnotherCall) {
  for (const bool viewporter : {true, false}) {
    SCOPED_TRACE(viewporter ? "with a viewporter" : "without one");
    Options options;
    options.viewporter = viewporter;
    TestCompositor compositor("sent", options);
    ASSERT_TRUE(compositor.Listening());
    Client client("sent");
    ShmSurface shm;
    ASSERT_TRUE(shm.Open(client.Display(), client.Surface(), ShmSurface::Scaling::kOwn));
    const ShmSurface::Size size{640, 480};
    const auto arrives = [&](std::size_t commits) {
      const auto deadline = Clock::now() + std::chrono::seconds(2);
      while (compositor.Commits().size() < commits && Clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      return compositor.Commits().size() == commits;
    };
    shm.ShowBlack(size, size);
    EXPECT_TRUE(arrives(2));  // our subsurface emptied, the window black
    int pumps = 0;
    ASSERT_EQ(shm.Present(Frame(), size, size, CountPump, &pumps), ShmSurface::Outcome::kCommitted);
    EXPECT_TRUE(arrives(3));
    // The owner's events are taken with every frame sent.
    EXPECT_GE(pumps, 1);
  }
}

// A configure answered with black after frames were shown: the window gets
// black, our emptied subsurface shows nothing of the old picture, and the
// first frame after it is whole, damaged whole, in buffers never written
// while held.
TEST_F(ShmFrames, AfterBlackTheNextFrameIsWholeAndDamagedWhole) {
  Options options;
  options.holdCommits = 1;
  TestCompositor compositor("black", options);
  ASSERT_TRUE(compositor.Listening());
  Client client("black");
  ShmSurface shm;
  ASSERT_TRUE(shm.Open(client.Display(), client.Surface(), ShmSurface::Scaling::kOwn));
  const ShmSurface::Size size{640, 480};
  PixelBuffer frame = Frame();
  std::mt19937 random(5);
  for (int round = 0; round < 2; ++round) {
    for (int i = 0; i < 3; ++i) {
      ASSERT_EQ(PresentShown(shm, frame, size, size), ShmSurface::Outcome::kCommitted);
      ChangeAFew(frame, random);
      wl_display_roundtrip(client.Display());
    }
    shm.ShowBlack(size, size);
    wl_display_roundtrip(client.Display());
  }
  ASSERT_EQ(PresentShown(shm, frame, size, size), ShmSurface::Outcome::kCommitted);
  wl_display_roundtrip(client.Display());
  const std::vector<Taken> commits = compositor.Commits();
  EXPECT_EQ(compositor.WrittenWhileHeld(), 0);
  // The window's size given by the first frame, then the two answers.
  const std::vector<Taken> window = OnSubsurface(commits, false);
  ASSERT_EQ(window.size(), 3u);
  for (const Taken& black : window) EXPECT_TRUE(AllBlack(black));
  ASSERT_FALSE(commits.empty());
  const Taken& last = commits.back();
  ASSERT_TRUE(last.subsurface);
  ASSERT_EQ(last.width, 640);
  int wrong = 0;
  for (int y = 0; y < 480; ++y) {
    for (int x = 0; x < 640; ++x) {
      if (PixelAt(last, x, y) != frame.Pixels()[static_cast<std::size_t>(y * 640 + x)]) ++wrong;
    }
  }
  EXPECT_EQ(wrong, 0);
  ASSERT_EQ(last.damage.size(), 1u);
  EXPECT_TRUE(SDL_RectEquals(&last.damage[0], std::array<SDL_Rect, 1>{SDL_Rect{0, 0, 640, 480}}.data()));
}

}  // namespace
}  // namespace sparkvale::sdl::wayland
