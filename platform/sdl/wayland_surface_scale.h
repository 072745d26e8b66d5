// How many device pixels a surface of the program's own should have for
// each of its own units: the compositor's preferred fractional scale where
// it offers wp_fractional_scale_v1, else the highest integer scale of the
// outputs the surface is on (wl_output.scale). On a scaled output a buffer of
// that many pixels is drawn 1:1 by the compositor, so the picture stays
// sharp at the device's resolution.
//
// Its outputs are bound on the owner's event queue, so that the surface's
// enter and leave events name them; outputs bound by others (SDL) are not
// counted.
//
// Does: follow the outputs' scales, the surface's outputs and the preferred
//       fractional scale.
// Does not: size buffers or commit (wayland_shm_surface.h).
#pragma once

#include <cstdint>
#include <map>
#include <set>

struct wl_output;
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

  // The registry's globals, as they come (on the owner's queue); true
  // where one was taken here.
  bool OnGlobal(wl_registry* registry, std::uint32_t name, const char* interface, std::uint32_t version);
  void OnGlobalRemoved(std::uint32_t name);
  // Follows `surface` (the owner's own, made on the same queue) from now on.
  void Follow(wl_surface* surface);
  void Close();

  // Device pixels per surface unit, in 120ths (wp_fractional_scale_v1's
  // unit): 120 until anything is known.
  std::uint32_t Scale120() const;
  // Whether the scale is a whole number of pixels.
  bool Whole() const { return Scale120() % 120 == 0; }

  // The events (for the listeners).
  void OnOutputScale(wl_output* output, std::int32_t factor);
  void OnEnter(wl_output* output);
  void OnLeave(wl_output* output);
  void OnPreferredScale(std::uint32_t scale120);

 private:
  struct Output {
    std::uint32_t name = 0;
    std::int32_t factor = 1;
  };
  std::map<wl_output*, Output> outputs_;
  std::set<wl_output*> entered_;
  wp_fractional_scale_manager_v1* fractionalManager_ = nullptr;
  wp_fractional_scale_v1* fractional_ = nullptr;
  std::uint32_t preferred120_ = 0;  // 0: none said
};

}  // namespace sparkvale::sdl::wayland
