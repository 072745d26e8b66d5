// The compositor's preferred fractional scale for a surface of the
// program's own (wp_fractional_scale_v1), where it offers one: how many
// device pixels the surface should have for each of its own units, so that
// the picture stays sharp on a scaled output. Elsewhere the window's pixel
// size (SDL's, which follows the outputs' integer scales) says it.
//
// No wl_output is bound here: SDL's surface is told of every output binding
// of the connection, and SDL's handlers read any output they are told of,
// including one that has since been destroyed.
//
// Does: follow the preferred scale of one surface.
// Does not: size buffers or commit (wayland_shm_surface.h).
#pragma once

#include <cstdint>

struct wl_registry;
struct wl_surface;
struct wp_fractional_scale_manager_v1;
struct wp_fractional_scale_v1;

namespace sparkvale::sdl::wayland {

class SurfaceScale {
 public:
  SurfaceScale() = default;
  ~SurfaceScale() { Close(); }
  SurfaceScale(const SurfaceScale&) = delete;
  SurfaceScale& operator=(const SurfaceScale&) = delete;

  // A registry's global, as it comes (on the owner's queue); true where it
  // was taken here.
  bool OnGlobal(wl_registry* registry, std::uint32_t name, const char* interface, std::uint32_t version);
  // Follows `surface` (the owner's own, made on the same queue) from now on.
  void Follow(wl_surface* surface);
  void Close();

  // The preferred scale in 120ths (the protocol's unit), or 0 while none
  // has been said.
  std::uint32_t Preferred120() const { return preferred120_; }

  void OnPreferredScale(std::uint32_t scale120) { preferred120_ = scale120; }

 private:
  wp_fractional_scale_manager_v1* manager_ = nullptr;
  wp_fractional_scale_v1* fractional_ = nullptr;
  std::uint32_t preferred120_ = 0;
};

}  // namespace sparkvale::sdl::wayland
