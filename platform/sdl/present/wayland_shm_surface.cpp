// Shared-memory frames on a Wayland surface; see wayland_shm_surface.h.
#include "platform/sdl/present/wayland_shm_surface.h"

#include <poll.h>
#include <wayland-client.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

#include "viewporter-client-protocol.h"

namespace sparkvale::sdl::wayland {

namespace {

using Clock = std::chrono::steady_clock;

void Global(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t version) {
  static_cast<ShmSurface*>(data)->OnGlobal(registry, name, interface, version);
}
void GlobalRemoved(void*, wl_registry*, uint32_t) {}
const wl_registry_listener kRegistryListener = {Global, GlobalRemoved};

void Format(void* data, wl_shm*, uint32_t format) { static_cast<ShmSurface*>(data)->OnFormat(format); }
const wl_shm_listener kShmListener = {Format};

void FrameDone(void* data, wl_callback*, uint32_t) { static_cast<ShmSurface*>(data)->OnFrameDone(); }
const wl_callback_listener kFrameListener = {FrameDone};

int RoundUpTo(int value, int step) { return (value + step - 1) / step * step; }

// A buffer rectangle in surface coordinates, grown to whole units.
SDL_Rect ToSurface(const SDL_Rect& area, int bufferWidth, int bufferHeight, int surfaceWidth, int surfaceHeight) {
  const auto scale = [](int at, int from, int to, bool up) {
    const double exact = static_cast<double>(at) * to / from;
    return static_cast<int>(up ? std::ceil(exact) : std::floor(exact));
  };
  const int left = scale(area.x, bufferWidth, surfaceWidth, false);
  const int top = scale(area.y, bufferHeight, surfaceHeight, false);
  const int right = scale(area.x + area.w, bufferWidth, surfaceWidth, true);
  const int bottom = scale(area.y + area.h, bufferHeight, surfaceHeight, true);
  return SDL_Rect{left, top, right - left, bottom - top};
}

}  // namespace

void ShmSurface::OnGlobal(wl_registry* registry, std::uint32_t name, const char* interface, std::uint32_t version) {
  if (scale_.OnGlobal(registry, name, interface, version)) return;
  if (shm_ == nullptr && std::strcmp(interface, wl_shm_interface.name) == 0) {
    shm_ = static_cast<wl_shm*>(wl_registry_bind(registry, name, &wl_shm_interface, 1));
    wl_shm_add_listener(shm_, &kShmListener, this);
  } else if (compositor_ == nullptr && std::strcmp(interface, wl_compositor_interface.name) == 0) {
    // Version 4 brings damage in buffer pixels; 3 the buffer scale.
    const std::uint32_t wanted = std::min<std::uint32_t>(version, WL_SURFACE_DAMAGE_BUFFER_SINCE_VERSION);
    compositor_ = static_cast<wl_compositor*>(wl_registry_bind(registry, name, &wl_compositor_interface, wanted));
  } else if (subcompositor_ == nullptr && std::strcmp(interface, wl_subcompositor_interface.name) == 0) {
    subcompositor_ = static_cast<wl_subcompositor*>(wl_registry_bind(registry, name, &wl_subcompositor_interface, 1));
  } else if (viewporter_ == nullptr && std::strcmp(interface, wp_viewporter_interface.name) == 0) {
    viewporter_ = static_cast<wp_viewporter*>(wl_registry_bind(registry, name, &wp_viewporter_interface, 1));
  }
}

void ShmSurface::OnFormat(std::uint32_t format) {
  if (format == WL_SHM_FORMAT_RGB565) rgb565Offered_ = true;
}

void ShmSurface::OnFrameDone() {
  if (frameCallback_ != nullptr) wl_callback_destroy(frameCallback_);
  frameCallback_ = nullptr;
}

bool ShmSurface::Open(wl_display* display, wl_surface* window, Scaling scaling) {
  Close();
  scaling_ = scaling;
  if (display == nullptr || window == nullptr) return false;
  display_ = display;
  window_ = window;
  queue_ = wl_display_create_queue(display_);
  if (queue_ == nullptr) {
    Close();
    return false;
  }
  // The registry is made through a wrapper of the display that sends its
  // events to this queue alone; what it binds inherits the queue.
  auto* wrapper = static_cast<wl_display*>(wl_proxy_create_wrapper(display_));
  if (wrapper == nullptr) {
    Close();
    return false;
  }
  wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(wrapper), queue_);
  registry_ = wl_display_get_registry(wrapper);
  wl_proxy_wrapper_destroy(wrapper);
  if (registry_ != nullptr) wl_registry_add_listener(registry_, &kRegistryListener, this);
  // The globals, then wl_shm's formats.
  if (registry_ == nullptr || wl_display_roundtrip_queue(display_, queue_) < 0 || shm_ == nullptr ||
      compositor_ == nullptr || subcompositor_ == nullptr || wl_display_roundtrip_queue(display_, queue_) < 0 ||
      !MakeSubsurface(window)) {
    Close();
    return false;
  }
  if (rgb565Offered_) {
    format_ = WL_SHM_FORMAT_RGB565;
    kind_ = OutputPixels::Kind::Rgb565;
  } else {
    format_ = WL_SHM_FORMAT_XRGB8888;
    OutputKindOf(SDL_PIXELFORMAT_XRGB8888, kind_, layout_);
  }
  wl_display_flush(display_);
  return true;
}

// Made through our own wl_compositor, the surface and what hangs on it send
// their events (frame callbacks among them) to our queue.
bool ShmSurface::MakeSubsurface(wl_surface* window) {
  surface_ = wl_compositor_create_surface(compositor_);
  if (surface_ == nullptr) return false;
  scale_.Follow(surface_);
  subsurface_ = wl_subcompositor_get_subsurface(subcompositor_, surface_, window);
  if (subsurface_ == nullptr) return false;
  // Each frame is shown when it is committed, not with the window's next
  // commit (which comes only with a configure).
  wl_subsurface_set_desync(subsurface_);
  // An empty input region: the pointer's events go to the window beneath,
  // where SDL takes them.
  wl_region* none = wl_compositor_create_region(compositor_);
  if (none == nullptr) return false;
  wl_surface_set_input_region(surface_, none);
  wl_region_destroy(none);
  if (viewporter_ != nullptr) viewport_ = wp_viewporter_get_viewport(viewporter_, surface_);
  return true;
}

void ShmSurface::Close() {
  if (display_ == nullptr) return;
  if (frameCallback_ != nullptr) wl_callback_destroy(frameCallback_);
  frameCallback_ = nullptr;
  buffers_.Clear();
  black_.reset();
  blackBefore_.reset();
  if (viewport_ != nullptr) wp_viewport_destroy(viewport_);
  scale_.Close();
  if (subsurface_ != nullptr) wl_subsurface_destroy(subsurface_);
  if (surface_ != nullptr) wl_surface_destroy(surface_);
  if (viewporter_ != nullptr) wp_viewporter_destroy(viewporter_);
  if (subcompositor_ != nullptr) wl_subcompositor_destroy(subcompositor_);
  if (compositor_ != nullptr) wl_compositor_destroy(compositor_);
  if (shm_ != nullptr) wl_shm_destroy(shm_);
  if (registry_ != nullptr) wl_registry_destroy(registry_);
  if (queue_ != nullptr) wl_event_queue_destroy(queue_);
  wl_display_flush(display_);
  viewport_ = nullptr;
  subsurface_ = nullptr;
  surface_ = nullptr;
  viewporter_ = nullptr;
  subcompositor_ = nullptr;
  compositor_ = nullptr;
  shm_ = nullptr;
  registry_ = nullptr;
  queue_ = nullptr;
  display_ = nullptr;
  window_ = nullptr;
  windowSize_ = Size{};
  windowCommitOwed_ = false;
  bufferScale_ = 1;
  rgb565Offered_ = false;
  format_ = 0;
  painter_ = FramePainter{};
  committed_ = Layout{};
  bufferSize_ = Size{};
  mustCommit_ = true;
  damage_.clear();
}

// A full socket (EAGAIN) empties while the compositor reads; the next
// flush, or the read before a wait, sends the rest.
void ShmSurface::Flush() { wl_display_flush(display_); }

bool ShmSurface::Broken() const { return display_ == nullptr || wl_display_get_error(display_) != 0; }

ShmSurface::Layout ShmSurface::LayoutFor(const PixelBuffer& frame, Size surface, Size pixels) const {
  Layout layout{surface, {0, 0}, {-1, -1}, 1};
  if (surface.width <= 0 || surface.height <= 0) return layout;
  if (pixels.width <= 0 || pixels.height <= 0) pixels = surface;
  const std::uint32_t preferred120 = scale_.Preferred120();
  if (viewport_ == nullptr) {
    // Our surface's buffers are its size times a whole buffer scale: the
    // window's pixels where they are a whole multiple of its size, or the
    // preferred fractional scale rounded up.
    const int ratio = pixels.width / surface.width;
    const bool wholeRatio =
        ratio >= 1 && pixels.width == surface.width * ratio && pixels.height == surface.height * ratio;
    const int scale = std::max(static_cast<int>((preferred120 + 119) / 120), wholeRatio ? ratio : 1);
    const bool scalable =
        wl_proxy_get_version(reinterpret_cast<wl_proxy*>(surface_)) >= WL_SURFACE_SET_BUFFER_SCALE_SINCE_VERSION;
    layout.scale = scalable ? scale : 1;
    layout.buffer = Size{surface.width * layout.scale, surface.height * layout.scale};
    return layout;
  }
  // At the preferred fractional scale, the device's pixels: the surface's
  // size times the scale, rounded halfway away from zero (as the protocol
  // asks).
  if (preferred120 > 0) {
    const auto device = [preferred120](int side) {
      return static_cast<int>((static_cast<std::int64_t>(side) * preferred120 + 60) / 120);
    };
    pixels = Size{device(surface.width), device(surface.height)};
  }
  layout.destination = surface;
  const auto frameWidth = static_cast<int>(frame.Width());
  const auto frameHeight = static_cast<int>(frame.Height());
  // Scaled down, our own filter keeps the text legible: the compositor's
  // scaling serves only to enlarge.
  if (scaling_ == Scaling::kOwn || pixels.width < frameWidth || pixels.height < frameHeight) {
    layout.buffer = pixels;
    return layout;
  }
  // The frame 1:1 with the bars of its letterbox beside it: the buffer has
  // the surface's proportions, so that the compositor scales both sides
  // alike. Its sides are whole multiples of the surface's buffer scale.
  const int scale = std::max(1, pixels.width / surface.width);
  int width = frameWidth;
  int height = frameHeight;
  if (static_cast<long>(surface.width) * frameHeight >= static_cast<long>(surface.height) * frameWidth) {
    width = static_cast<int>(std::lround(static_cast<double>(surface.width) * frameHeight / surface.height));
  } else {
    height = static_cast<int>(std::lround(static_cast<double>(surface.height) * frameWidth / surface.width));
  }
  layout.buffer = Size{RoundUpTo(std::max(width, frameWidth), scale), RoundUpTo(std::max(height, frameHeight), scale)};
  return layout;
}

bool ShmSurface::ReadEvents(int timeoutMs) {
  while (wl_display_prepare_read_queue(display_, queue_) != 0) {
    if (wl_display_dispatch_queue_pending(display_, queue_) < 0) return false;
  }
  // A full socket (EAGAIN) empties while the compositor reads.
  if (wl_display_flush(display_) < 0 && errno != EAGAIN) {
    wl_display_cancel_read(display_);
    return false;
  }
  pollfd connection{wl_display_get_fd(display_), POLLIN, 0};
  if (poll(&connection, 1, timeoutMs) > 0) {
    // Events for every queue are read; SDL's wait on its own queue for its
    // next dispatch.
    if (wl_display_read_events(display_) < 0) return false;
  } else {
    wl_display_cancel_read(display_);
  }
  return wl_display_dispatch_queue_pending(display_, queue_) >= 0;
}

bool ShmSurface::AwaitFrameCallback(Pump pump, void* pumpData) {
  const auto start = Clock::now();
  if (frameCallback_ == nullptr) {
    // Only what has come already: releases of buffers.
    return ReadEvents(0);
  }
  const auto deadline = start + std::chrono::milliseconds(kFrameWaitMs);
  while (frameCallback_ != nullptr && !Broken()) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0 || !ReadEvents(static_cast<int>(left))) break;
    // The owner's events are taken as they come: a click, a configure, a
    // loss of the full screen are all seen while the frame waits. Once the
    // callback has come, the pump that follows the commit takes them.
    if (frameCallback_ != nullptr && pump != nullptr && !Broken()) pump(pumpData);
  }
  const auto end = Clock::now();
  lastWait_ = end - start;
  if (frameCallback_ == nullptr) return true;
  if (Broken()) return false;
  if (end - frameAskedAt_ < std::chrono::milliseconds(kStalledMs)) return false;
  wl_callback_destroy(frameCallback_);
  frameCallback_ = nullptr;
  return true;
}

ShmBuffer* ShmSurface::FreeBuffer(Size size, Pump pump, void* pumpData) {
  ShmBuffer* free = buffers_.Free(shm_, size.width, size.height, format_, kind_, layout_);
  const auto deadline = Clock::now() + std::chrono::milliseconds(kFrameWaitMs);
  // All held: the compositor lets one go once it has read the next.
  while (free == nullptr && buffers_.Count() > 0 && !Broken()) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0 || !ReadEvents(static_cast<int>(left))) break;
    if (pump != nullptr && !Broken()) pump(pumpData);
    free = buffers_.Free(shm_, size.width, size.height, format_, kind_, layout_);
  }
  return free;
}

ShmSurface::Outcome ShmSurface::Present(const PixelBuffer& frame, Size surface, Size pixels, Pump pump,
                                        void* pumpData) {
  damage_.clear();
  lastWait_ = std::chrono::nanoseconds{0};
  if (!IsOpen() || Broken()) return Outcome::kFailed;
  if (pixels.width <= 0 || pixels.height <= 0) pixels = surface;
  if (surface.width <= 0 || surface.height <= 0) return Outcome::kUnchanged;
  if (!AwaitFrameCallback(pump, pumpData)) return Broken() ? Outcome::kFailed : Outcome::kWaited;
  // After the wait, which takes what the compositor said meanwhile (a new
  // preferred scale among it).
  const Layout layout = LayoutFor(frame, surface, pixels);
  ShmBuffer* target = FreeBuffer(layout.buffer, pump, pumpData);
  if (target == nullptr) {
    if (Broken()) return Outcome::kFailed;
    // All held, after a wait for one; or none could be made at all, and
    // nothing waited: the caller paces.
    return buffers_.Count() > 0 ? Outcome::kWaited : Outcome::kUnchanged;
  }
  if (!(layout == committed_)) mustCommit_ = true;
  // The buffer first holds the picture shown last; then the frame's changes.
  if (!buffers_.CatchUp(*target)) painter_.PaintWholeNext();
  const std::vector<SDL_Rect>& drawn = painter_.Paint(frame, target->output);
  target->blank = false;
  if (drawn.empty() && !mustCommit_) return Outcome::kUnchanged;
  damage_.assign(drawn.begin(), drawn.end());
  // A window whose size has changed (the answer to a configure) shows its
  // new size first: our surface is only laid over it.
  if (!(windowSize_ == pixels) || windowCommitOwed_) CommitWindowBlack(surface, pixels);
  Commit(target->buffer, layout, damage_, true);
  target->held = true;
  buffers_.Shown(*target, damage_);
  mustCommit_ = false;
  // The owner's other events that came with the frame callback.
  if (pump != nullptr && !Broken()) pump(pumpData);
  Flush();
  return Outcome::kCommitted;
}

void ShmSurface::ShowBlack(Size surface, Size pixels) {
  damage_.clear();
  if (!IsOpen() || Broken() || surface.width <= 0 || surface.height <= 0) return;
  if (pixels.width <= 0 || pixels.height <= 0) pixels = surface;
  // Our surface emptied first: until the next frame the window's black
  // shows, and the window's size is its own surface's alone.
  wl_surface_attach(surface_, nullptr, 0, 0);
  wl_surface_commit(surface_);
  committed_ = Layout{};
  bufferSize_ = Size{};
  if (CommitWindowBlack(surface, pixels)) damage_.push_back(SDL_Rect{0, 0, pixels.width, pixels.height});
  Flush();
  // No buffer of ours holds the picture now.
  buffers_.Forget();
  PresentWholeNext();
}

// At the window's pixel size, the size SDL gives its surface's buffers,
// whatever viewport or buffer scale SDL has put on it: the compositor takes
// the window's size from it.
bool ShmSurface::CommitWindowBlack(Size surface, Size pixels) {
  if (black_ == nullptr || black_->output.width != pixels.width || black_->output.height != pixels.height) {
    auto made = MakeShmBuffer(shm_, pixels.width, pixels.height, format_, kind_, layout_);
    if (made == nullptr) return false;
    blackBefore_ = std::move(black_);
    black_ = std::move(made);
  }
  wl_surface_attach(window_, black_->buffer, 0, 0);
  if (wl_proxy_get_version(reinterpret_cast<wl_proxy*>(window_)) >= WL_SURFACE_DAMAGE_BUFFER_SINCE_VERSION) {
    wl_surface_damage_buffer(window_, 0, 0, pixels.width, pixels.height);
  } else {
    wl_surface_damage(window_, 0, 0, surface.width, surface.height);
  }
  wl_surface_commit(window_);
  windowSize_ = pixels;
  windowCommitOwed_ = false;
  return true;
}

void ShmSurface::PresentWholeNext() {
  painter_.PaintWholeNext();
  mustCommit_ = true;
}

void ShmSurface::Commit(wl_buffer* buffer, const Layout& layout, const std::vector<SDL_Rect>& damage, bool wantFrame) {
  if (viewport_ != nullptr && !(layout.destination == committed_.destination)) {
    wp_viewport_set_destination(viewport_, layout.destination.width, layout.destination.height);
  }
  if (viewport_ == nullptr && layout.scale != bufferScale_ &&
      wl_proxy_get_version(reinterpret_cast<wl_proxy*>(surface_)) >= WL_SURFACE_SET_BUFFER_SCALE_SINCE_VERSION) {
    wl_surface_set_buffer_scale(surface_, layout.scale);
    bufferScale_ = layout.scale;
  }
  wl_surface_attach(surface_, buffer, 0, 0);
  if (wl_proxy_get_version(reinterpret_cast<wl_proxy*>(surface_)) >= WL_SURFACE_DAMAGE_BUFFER_SINCE_VERSION) {
    for (const SDL_Rect& area : damage) wl_surface_damage_buffer(surface_, area.x, area.y, area.w, area.h);
  } else {
    // Before version 4 damage is in surface coordinates: the buffer's
    // rectangles scaled to the surface, grown to whole units.
    for (const SDL_Rect& area : damage) {
      const SDL_Rect on =
          ToSurface(area, layout.buffer.width, layout.buffer.height, layout.surface.width, layout.surface.height);
      wl_surface_damage(surface_, on.x, on.y, on.w, on.h);
    }
  }
  if (wantFrame) {
    if (frameCallback_ != nullptr) wl_callback_destroy(frameCallback_);
    frameCallback_ = wl_surface_frame(surface_);
    wl_callback_add_listener(frameCallback_, &kFrameListener, this);
    frameAskedAt_ = Clock::now();
  }
  wl_surface_commit(surface_);
  committed_ = layout;
  bufferSize_ = layout.buffer;
}

}  // namespace sparkvale::sdl::wayland
