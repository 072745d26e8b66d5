// The shared frame buffers; see wayland_shm_buffers.h.
#include "platform/sdl/present/wayland_shm_buffers.h"

#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

#include <algorithm>
#include <cstring>

namespace sparkvale::sdl::wayland {

namespace {

// `data` is the ShmBuffer given to the listener in MakeShmBuffer. Clearing `held` is what lets
// Free hand the buffer out again.
void OnRelease(void* data, wl_buffer*) { static_cast<ShmBuffer*>(data)->held = false; }
const wl_buffer_listener kBufferListener = {OnRelease};

int BytesPerPixel(const OutputPixels& output) { return output.kind == OutputPixels::Kind::Rgb565 ? 2 : 4; }

// Beyond this many rectangles a buffer's lag is kept as their bounding box.
constexpr std::size_t kMostBehind = 16;

}  // namespace

// Either pointer may still be null: MakeShmBuffer drops a half-made buffer on its early returns.
ShmBuffer::~ShmBuffer() {
  if (buffer != nullptr) wl_buffer_destroy(buffer);
  if (memory != nullptr) munmap(memory, bytes);
}

std::unique_ptr<ShmBuffer> MakeShmBuffer(wl_shm* shm, int width, int height, std::uint32_t format,
                                         OutputPixels::Kind kind, const PixelLayout& layout) {
  if (shm == nullptr || width <= 0 || height <= 0) return nullptr;
  auto made = std::make_unique<ShmBuffer>();
  made->output.kind = kind;
  made->output.layout = layout;
  made->output.black = 0;
  made->output.width = width;
  made->output.height = height;
  // Rows start at multiples of 4 bytes: pixman, which draws for wlroots'
  // and weston's software renderers, takes no other stride.
  made->output.pitch = (width * BytesPerPixel(made->output) + 3) / 4 * 4;
  made->format = format;
  // For RGB565 at 5 x 3 a row needs 10 bytes, the pitch becomes 12 and the whole buffer 36.
  made->bytes = static_cast<std::size_t>(made->output.pitch) * static_cast<std::size_t>(height);
  const int fd = memfd_create("sparkvale-frame", MFD_CLOEXEC);
  if (fd < 0) return nullptr;
  // A new memory file is empty; it must have its full length before the mapping is touched, since
  // access past its end raises SIGBUS.
  if (ftruncate(fd, static_cast<off_t>(made->bytes)) != 0) {
    close(fd);
    return nullptr;
  }
  void* memory = mmap(nullptr, made->bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (memory == MAP_FAILED) {
    close(fd);
    return nullptr;
  }
  // Stored only once the mapping has succeeded: MAP_FAILED is not null, and the destructor would
  // try to unmap it.
  made->memory = memory;
  made->output.pixels = memory;
  // The pool only lends the memory to the one buffer: the buffer keeps it.
  wl_shm_pool* pool = wl_shm_create_pool(shm, fd, static_cast<int32_t>(made->bytes));
  // The mapping and the pool keep the memory file alive without this descriptor.
  close(fd);
  if (pool == nullptr) return nullptr;
  made->buffer = wl_shm_pool_create_buffer(pool, 0, width, height, made->output.pitch, format);
  wl_shm_pool_destroy(pool);
  if (made->buffer == nullptr) return nullptr;
  // The listener keeps this raw address, which stays valid when the unique_ptr moves into the
  // vector.
  wl_buffer_add_listener(made->buffer, &kBufferListener, made.get());
  return made;
}

ShmBuffer* ShmBuffers::Free(wl_shm* shm, int width, int height, std::uint32_t format, OutputPixels::Kind kind,
                            const PixelLayout& layout) {
  for (auto& buffer : buffers_) {
    const OutputPixels& o = buffer->output;
    if (o.width != width || o.height != height || buffer->format != format) buffer->retired = true;
  }
  // Must come before the erase below, which may destroy that buffer and leave the pointer
  // dangling.
  if (lastShown_ != nullptr && lastShown_->retired) lastShown_ = nullptr;
  // A retired buffer goes once the compositor has let it go.
  std::erase_if(buffers_, [](const auto& buffer) { return buffer->retired && !buffer->held; });
  for (auto& buffer : buffers_) {
    if (!buffer->held && !buffer->retired) return buffer.get();
  }
  // Retired buffers still held count too: after a resize with all three held, this gives null
  // until one is released.
  if (buffers_.size() >= static_cast<std::size_t>(kMost)) return nullptr;
  auto made = MakeShmBuffer(shm, width, height, format, kind, layout);
  if (made == nullptr) return nullptr;
  buffers_.push_back(std::move(made));
  return buffers_.back().get();
}

bool ShmBuffers::CatchUp(ShmBuffer& target) const {
  if (&target == lastShown_) return true;
  const ShmBuffer* source = lastShown_;
  if (source == nullptr || source->output.width != target.output.width ||
      source->output.height != target.output.height || source->format != target.format) {
    // With no source to copy from, only a buffer with nothing recorded as missing will do. A new
    // one, or any after Forget, has `behindAll` set and so needs a whole frame.
    return !target.behindAll && target.behind.empty();
  }
  // Equal size and format give both buffers the same pitch and length, so one length and one
  // offset serve both. The lag is not cleared here but in Shown, once the buffer is committed.
  if (target.behindAll) {
    std::memcpy(target.memory, source->memory, target.bytes);
  } else {
    const int bytesPerPixel = BytesPerPixel(target.output);
    for (const SDL_Rect& area : target.behind) {
      const auto rowBytes = static_cast<std::size_t>(area.w * bytesPerPixel);
      for (int y = area.y; y < area.y + area.h; ++y) {
        // At a pitch of 12 in RGB565, an area at x 2, y 1 starts at byte 12 + 4 = 16.
        const std::ptrdiff_t at = static_cast<std::ptrdiff_t>(y) * target.output.pitch + area.x * bytesPerPixel;
        std::memcpy(static_cast<std::uint8_t*>(target.memory) + at,
                    static_cast<const std::uint8_t*>(source->memory) + at, rowBytes);
      }
    }
  }
  return true;
}

void ShmBuffers::Shown(ShmBuffer& shown, const std::vector<SDL_Rect>& drawn) {
  shown.behind.clear();
  shown.behindAll = false;
  for (auto& buffer : buffers_) {
    if (buffer.get() == &shown || buffer->behindAll) continue;
    buffer->behind.insert(buffer->behind.end(), drawn.begin(), drawn.end());
    // With 10 rectangles kept and 7 added, the 17 become one box. It may cover pixels that did not
    // change, which costs only extra copying, as the source holds the whole picture.
    if (buffer->behind.size() > kMostBehind) {
      SDL_Rect box = buffer->behind.front();
      for (const SDL_Rect& area : buffer->behind) SDL_UnionRect(&box, &area, &box);
      buffer->behind.assign(1, box);
    }
  }
  lastShown_ = &shown;
}

// The buffers stay allocated and `held` is left alone, since the compositor may still be reading
// them.
void ShmBuffers::Forget() {
  for (auto& buffer : buffers_) {
    buffer->behind.clear();
    buffer->behindAll = true;
  }
  lastShown_ = nullptr;
}

// Destroys even held buffers, so pointers got from Free are invalid afterwards.
void ShmBuffers::Clear() {
  buffers_.clear();
  lastShown_ = nullptr;
}

}  // namespace sparkvale::sdl::wayland
