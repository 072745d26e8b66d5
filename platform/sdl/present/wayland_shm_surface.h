// Frames shown in a Wayland window that someone else made (SDL's), through
// a surface and shared-memory buffers of the program's own, at the pace of
// that surface's frame callbacks.
//
// The frames go to a subsurface of the window's surface, placed over all of
// it and taking no input (clicks reach the window beneath). Nothing of the
// program's is put on the window's surface itself but black buffers: SDL
// puts objects of its own there (a viewport, a buffer scale, damage of the
// whole surface at each of its frame callbacks), and which ones depends on
// its version; a second viewport on one surface is a protocol error. The
// window's surface is committed only to answer the compositor's configures,
// so the compositor is told, frame after frame, only what changed in the
// subsurface.
//
// Where the compositor scales (Scaling::kCompositor), the frame is drawn 1:1
// into a buffer that also holds the letterbox's bars (so that it has the
// surface's proportions), and the compositor scales it to the surface
// through wp_viewporter. Where our own scaler does, where the compositor has
// no viewporter, or where the surface is smaller than the frame (then our
// filtered downscale keeps the text legible), the buffers have the window's
// pixel size and our scaler draws into them, the same picture as on X11. On
// a scaled output that size is the device's (the compositor's preferred
// fractional scale, wayland_surface_scale.h, else the window's pixel size),
// laid over the window's size by our viewport, so that the picture stays
// sharp.
// The 16-bit 5-6-5 format where the compositor offers it, else XRGB8888.
//
// Every object of its own (registry, globals, the subsurface, buffers,
// viewport, frame callbacks) gets its events on an event queue of its own,
// so that the owner's dispatching of the connection (SDL's) never sees
// them; while it waits, it reads the connection for everyone and lets the
// owner dispatch its own events (`Pump`).
//
// Does: choose the format and the sizes, damage only the rectangles drawn
//       (wl_surface.damage_buffer, or damage in surface coordinates below
//       version 4), never write a buffer the compositor holds, wait for the
//       compositor's frame callback before the next frame for at most
//       kFrameWaitMs, and commit nothing while none comes.
// Does not: make the window's surface, give it a role, or look at its
//           configures.
#pragma once

#include <SDL.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/pixel_buffer.h"
#include "platform/sdl/present/frame_painter.h"
#include "platform/sdl/present/wayland_shm_buffers.h"
#include "platform/sdl/present/wayland_surface_scale.h"

struct wl_callback;
struct wl_compositor;
struct wl_display;
struct wl_event_queue;
struct wl_registry;
struct wl_shm;
struct wl_subcompositor;
struct wl_subsurface;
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
  // buffer of the window's pixel size).
  enum class Scaling { kCompositor, kOwn };
  // Binds what it needs on `display` and makes its subsurface over
  // `window`. False where the compositor offers no wl_shm or no
  // subsurfaces, or the connection fails.
  bool Open(wl_display* display, wl_surface* window, Scaling scaling);
  void Close();
  bool IsOpen() const { return display_ != nullptr; }

  // Shows `frame` over the window, whose size is `surface` in its own
  // coordinates and `pixels` in the buffer pixels its owner draws it with.
  Outcome Present(const PixelBuffer& frame, Size surface, Size pixels, Pump pump, void* pumpData);
  // The window black at that size at once (the answer to a configure: a
  // black buffer of `pixels` on the window's surface, the subsurface
  // emptied); the next frame is drawn whole.
  void ShowBlack(Size surface, Size pixels);
  void PresentWholeNext();
  // The window's own surface is committed with the next frame: a state the
  // compositor configured (and SDL acknowledged) takes effect only at the
  // window's next commit, and a compositor holds the next state change
  // until then (weston sends no deactivation while an activation is not
  // committed).
  void CommitWindowNext() { windowCommitOwed_ = true; }

  // What is in use, for the measurements and the tests.
  std::uint32_t Format() const { return format_; }  // wl_shm's code
  bool HasViewport() const { return viewport_ != nullptr; }
  Size BufferSize() const { return bufferSize_; }
  // The rectangles of the last commit's damage, in buffer pixels (of the
  // window's black, for ShowBlack).
  const std::vector<SDL_Rect>& LastDamage() const { return damage_; }
  std::chrono::nanoseconds LastWait() const { return lastWait_; }
  std::size_t BufferCount() const { return buffers_.Count(); }
  // The compositor's preferred fractional scale of our surface, in 120ths
  // (0 while none has been said).
  std::uint32_t PreferredScale120() const { return scale_.Preferred120(); }

  // The registry's and wl_shm's announcements, and the frame callback (for
  // their listeners).
  void OnGlobal(wl_registry* registry, std::uint32_t name, const char* interface, std::uint32_t version);
  void OnFormat(std::uint32_t format);
  void OnFrameDone();

 private:
  struct Layout {
    Size surface;
    Size buffer;
    Size destination{-1, -1};  // of the viewport; -1 x -1: none
    int scale = 1;             // our surface's buffer scale, where it has no viewport
    bool operator==(const Layout&) const = default;
  };
  Layout LayoutFor(const PixelBuffer& frame, Size surface, Size pixels) const;
  // Reads the connection for at most timeoutMs and dispatches this queue.
  bool ReadEvents(int timeoutMs);
  bool Broken() const;
  bool MakeSubsurface(wl_surface* window);
  // The window's own surface black at that size; false where no buffer
  // could be had.
  bool CommitWindowBlack(Size surface, Size pixels);
  // Waits for the last frame callback; false where it did not come in time.
  bool AwaitFrameCallback(Pump pump, void* pumpData);
  ShmBuffer* FreeBuffer(Size size, Pump pump, void* pumpData);
  // Queues the commit; Flush sends it.
  void Commit(wl_buffer* buffer, const Layout& layout, const std::vector<SDL_Rect>& damage, bool wantFrame);
  void Flush();

  wl_display* display_ = nullptr;
  wl_surface* window_ = nullptr;   // the owner's
  wl_surface* surface_ = nullptr;  // ours, a subsurface of window_
  wl_subsurface* subsurface_ = nullptr;
  wl_event_queue* queue_ = nullptr;
  wl_registry* registry_ = nullptr;
  wl_compositor* compositor_ = nullptr;
  wl_subcompositor* subcompositor_ = nullptr;
  wl_shm* shm_ = nullptr;
  wp_viewporter* viewporter_ = nullptr;
  wp_viewport* viewport_ = nullptr;
  Scaling scaling_ = Scaling::kCompositor;
  wl_callback* frameCallback_ = nullptr;
  bool rgb565Offered_ = false;
  std::uint32_t format_ = 0;
  OutputPixels::Kind kind_ = OutputPixels::Kind::Rgb32;
  PixelLayout layout_;

  SurfaceScale scale_;
  ShmBuffers buffers_;
  // The window's black, never written: a new memory file reads as zeros.
  // The one before it stays until the compositor has the new one.
  std::unique_ptr<ShmBuffer> black_;
  std::unique_ptr<ShmBuffer> blackBefore_;
  Size windowSize_;  // of the black last committed on the window's surface
  bool windowCommitOwed_ = false;
  int bufferScale_ = 1;  // of our surface, where there is no viewport
  FramePainter painter_;
  Layout committed_;
  Size bufferSize_;
  bool mustCommit_ = true;                                // the next frame is sent even if nothing changed
  std::chrono::steady_clock::time_point frameAskedAt_{};  // when the pending callback was asked for
  std::vector<SDL_Rect> damage_;
  std::chrono::nanoseconds lastWait_{0};
};

}  // namespace sparkvale::sdl::wayland
