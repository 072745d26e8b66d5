// Frames shown on a Wayland surface that someone else made (SDL's), through
// shared-memory buffers of the program's own, at the pace of the surface's
// frame callbacks.
//
// Where the compositor scales (Scaling::kCompositor), the frame is drawn 1:1
// into a buffer that also holds the letterbox's bars (so that it has the
// surface's proportions), and the compositor scales it to the surface
// through wp_viewporter. Where our own scaler does, where the compositor has
// no viewporter, or where the surface is smaller than the frame (then our
// filtered downscale keeps the text legible), the buffers have the surface's
// own pixel size and our scaler draws into them, the same picture as on X11. The 16-bit 5-6-5
// format where the compositor offers it, else XRGB8888.
//
// Every object of its own (registry, globals, buffers, viewport, frame
// callbacks) gets its events on an event queue of its own, so that the
// owner's dispatching of the connection (SDL's) never sees them; while it
// waits, it reads the connection for everyone and lets the owner dispatch
// its own events (`Pump`). Just before a commit it hands what came for the
// owner (on the default queue) to the owner's listeners, so that what they
// send on the surface joins the commit, and the pump after it sends both.
//
// Does: choose the format and the sizes, damage only the rectangles drawn
//       (wl_surface.damage_buffer, or damage in surface coordinates below
//       version 4), never write a buffer the compositor holds, wait for the
//       compositor's frame callback before the next frame for at most
//       kFrameWaitMs, and commit nothing while none comes.
// Does not: make the surface, give it a role, or look at its configures.
#pragma once

#include <SDL.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/pixel_buffer.h"
#include "platform/sdl/frame_painter.h"
#include "platform/sdl/wayland_shm_buffers.h"

struct wl_callback;
struct wl_display;
struct wl_event_queue;
struct wl_registry;
struct wl_shm;
struct wl_surface;
struct wp_viewport;
struct wp_viewporter;

namespace sparkvale::sdl::wayland {

class ShmSurface {
 public:
  struct Size {
    int width = 0;
    int height = 0;
    bool operator==(const Size&) const = default;
  };
  enum class Outcome {
    kCommitted,  // a frame went to the compositor
    kUnchanged,  // nothing differed from the frame shown: nothing sent
    kWaited,     // no frame callback came within kFrameWaitMs: nothing sent
    kFailed,     // not open, or the connection has failed
  };
  // Lets the surface's owner take its own events while Present waits.
  using Pump = void (*)(void* data);

  // How long a Present waits for the compositor's word that the last frame
  // was shown; a hidden surface gets none. Long enough for a frame at 30 Hz,
  // short enough that the loop still answers its events in good time.
  static constexpr int kFrameWaitMs = 50;
  // Without any frame callback for this long, a frame is sent anyway: a
  // compositor that never answers does not freeze the picture for good.
  static constexpr int kStalledMs = 1000;

  ShmSurface() = default;
  ~ShmSurface() { Close(); }
  ShmSurface(const ShmSurface&) = delete;
  ShmSurface& operator=(const ShmSurface&) = delete;

  // Who scales the frames to the surface: the compositor (a buffer of the
  // frame's size and its bars, through the viewport), or our own scaler (a
  // buffer of the surface's pixel size). The black answers to configures
  // go through the viewport either way.
  enum class Scaling { kCompositor, kOwn };
  // Binds wl_shm (and wp_viewporter, where `viewportAllowed`: the surface
  // has no viewport of anyone else's) on `display` for `surface`. False
  // where the compositor has no wl_shm or the connection fails.
  bool Open(wl_display* display, wl_surface* surface, bool viewportAllowed, Scaling scaling);
  void Close();
  bool IsOpen() const { return display_ != nullptr; }

  // Shows `frame` on the surface, whose size is `surface` in its own
  // coordinates and `pixels` in the buffer pixels it is drawn with.
  Outcome Present(const PixelBuffer& frame, Size surface, Size pixels, Pump pump, void* pumpData);
  // The surface black at that size at once (the answer to a configure); the
  // next frame is drawn whole.
  void ShowBlack(Size surface, Size pixels);
  void PresentWholeNext();

  // What is in use, for the measurements and the tests.
  std::uint32_t Format() const { return format_; }  // wl_shm's code
  bool HasViewport() const { return viewport_ != nullptr; }
  Size BufferSize() const { return bufferSize_; }
  // The rectangles of the last commit's damage, in buffer pixels.
  const std::vector<SDL_Rect>& LastDamage() const { return damage_; }
  std::chrono::nanoseconds LastWait() const { return lastWait_; }
  std::size_t BufferCount() const { return buffers_.Count(); }

  // The registry's and wl_shm's announcements, and the frame callback (for
  // their listeners).
  void OnGlobal(wl_registry* registry, std::uint32_t name, const char* interface, std::uint32_t version);
  void OnFormat(std::uint32_t format);
  void OnFrameDone();

 private:
  struct Layout {
    Size surface;
    Size buffer;
    Size destination;  // of the viewport; -1 x -1: none
    bool operator==(const Layout&) const = default;
  };
  Layout LayoutFor(const PixelBuffer& frame, Size surface, Size pixels) const;
  // Reads the connection for at most timeoutMs and dispatches this queue.
  bool ReadEvents(int timeoutMs);
  bool Broken() const;
  // Waits for the last frame callback; false where it did not come in time.
  bool AwaitFrameCallback(Pump pump, void* pumpData);
  ShmBuffer* FreeBuffer(Size size, Pump pump, void* pumpData);
  // Queues the commit; Flush sends it.
  void Commit(wl_buffer* buffer, const Layout& layout, const std::vector<SDL_Rect>& damage, bool wantFrame);
  void Flush();

  wl_display* display_ = nullptr;
  wl_surface* surface_ = nullptr;
  wl_surface* surfaceOnQueue_ = nullptr;  // a wrapper: its frame callbacks come to queue_
  wl_event_queue* queue_ = nullptr;
  wl_registry* registry_ = nullptr;
  wl_shm* shm_ = nullptr;
  wp_viewporter* viewporter_ = nullptr;
  wp_viewport* viewport_ = nullptr;
  Scaling scaling_ = Scaling::kCompositor;
  wl_callback* frameCallback_ = nullptr;
  bool rgb565Offered_ = false;
  std::uint32_t format_ = 0;
  OutputPixels::Kind kind_ = OutputPixels::Kind::Rgb32;
  PixelLayout layout_;

  ShmBuffers buffers_;
  std::unique_ptr<ShmBuffer> black_;  // tiny, black, never written again
  FramePainter painter_;
  Layout committed_{{0, 0}, {0, 0}, {-1, -1}};
  Size bufferSize_;
  bool mustCommit_ = true;                                // the next frame is sent even if nothing changed
  std::chrono::steady_clock::time_point frameAskedAt_{};  // when the pending callback was asked for
  std::vector<SDL_Rect> damage_;
  std::chrono::nanoseconds lastWait_{0};
};

}  // namespace sparkvale::sdl::wayland
