// The frames' memory shared with a Wayland compositor: a few wl_buffers,
// each in an anonymous memory file of its own (memfd), and what each one still
// lacks of the picture last shown.
//
// A buffer the compositor holds (attached, and not released yet) is never
// written: the compositor may be reading it. So frames alternate between
// buffers, and a buffer taken up again has missed the changes shown since it
// was last drawn into; those are copied over from the buffer shown last
// before the frame's own changes are drawn, so that every buffer committed
// holds the whole picture and the damage need name only what changed.
// Does: make, hand out, catch up and destroy the buffers.
// Does not: attach or commit them (wayland_shm_surface.h), draw the frame.
#pragma once

#include <SDL.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/sdl/present/frame_scaler.h"

struct wl_buffer;
struct wl_shm;

namespace sparkvale::sdl::wayland {

struct ShmBuffer {
  ShmBuffer() = default;
  ~ShmBuffer();
  ShmBuffer(const ShmBuffer&) = delete;
  ShmBuffer& operator=(const ShmBuffer&) = delete;

  wl_buffer* buffer = nullptr;
  void* memory = nullptr;
  std::size_t bytes = 0;
  std::uint32_t format = 0;  // wl_shm's code
  OutputPixels output;       // the memory as the scaler draws into it
  bool held = false;         // committed, and not released by the compositor yet
  bool retired = false;      // of a size no longer shown: destroyed once released
  // Every pixel black: as made (a new memory file reads as zeros, black in
  // every format used), or filled black since and not drawn into again.
  bool blank = true;
  // The output rectangles where it differs from the buffer shown last, or
  // (behindAll) all of it.
  std::vector<SDL_Rect> behind;
  bool behindAll = true;
};

// One buffer of width x height in `format` (wl_shm's code, drawn as `kind`
// with `layout`), or null where the memory or the buffer cannot be had. Its
// release by the compositor clears `held`.
std::unique_ptr<ShmBuffer> MakeShmBuffer(wl_shm* shm, int width, int height, std::uint32_t format,
                                         OutputPixels::Kind kind, const PixelLayout& layout);

class ShmBuffers {
 public:
  // At most this many: one the compositor shows, one it may still read
  // while the next is drawn, one to draw into.
  static constexpr int kMost = 3;

  // A buffer the compositor does not hold, of that size and format, made if
  // need be; null where all are held. Buffers of another size or format are
  // retired.
  ShmBuffer* Free(wl_shm* shm, int width, int height, std::uint32_t format, OutputPixels::Kind kind,
                  const PixelLayout& layout);
  // Copies into `target` what it lacks of the buffer shown last. False
  // where that cannot be done (nothing shown yet, or only a picture of
  // another size): the whole frame must be drawn.
  bool CatchUp(ShmBuffer& target) const;
  // `shown` was committed with the `drawn` rectangles new in it: every other
  // buffer now lacks them.
  void Shown(ShmBuffer& shown, const std::vector<SDL_Rect>& drawn);
  // Something else was shown (a black frame): no buffer holds the picture.
  void Forget();
  void Clear();
  std::size_t Count() const { return buffers_.size(); }

 private:
  std::vector<std::unique_ptr<ShmBuffer>> buffers_;
  const ShmBuffer* lastShown_ = nullptr;
};

}  // namespace sparkvale::sdl::wayland
