// The preferred fractional scale of a surface; see wayland_surface_scale.h.
#include "platform/sdl/present/wayland_surface_scale.h"

#include <wayland-client.h>

#include <cstring>

#include "fractional-scale-v1-client-protocol.h"

namespace sparkvale::sdl::wayland {

namespace {

// Filled member by member, so that a newer header's extra members stay null.
wp_fractional_scale_v1_listener MakeListener() {
  wp_fractional_scale_v1_listener listener{};
  // The lambda captures nothing, so it converts to the plain C function pointer the listener
  // holds; the object comes back through `data`.
  listener.preferred_scale = [](void* data, wp_fractional_scale_v1*, uint32_t scale) {
    static_cast<SurfaceScale*>(data)->OnPreferredScale(scale);
  };
  return listener;
}
// Kept for the whole program, since libwayland stores the listener's address and not a copy.
const wp_fractional_scale_v1_listener kListener = MakeListener();

}  // namespace

bool SurfaceScale::OnGlobal(wl_registry* registry, std::uint32_t name, const char* interface, std::uint32_t) {
  if (manager_ != nullptr || std::strcmp(interface, wp_fractional_scale_manager_v1_interface.name) != 0) return false;
  // The new proxy inherits the registry's event queue, so its events are dispatched there too.
  manager_ = static_cast<wp_fractional_scale_manager_v1*>(
      wl_registry_bind(registry, name, &wp_fractional_scale_manager_v1_interface, 1));
  return true;
}

void SurfaceScale::Follow(wl_surface* surface) {
  // The manager must have been bound by OnGlobal first; a second call keeps the first surface
  // until Close.
  if (manager_ == nullptr || fractional_ != nullptr) return;
  fractional_ = wp_fractional_scale_manager_v1_get_fractional_scale(manager_, surface);
  if (fractional_ != nullptr) wp_fractional_scale_v1_add_listener(fractional_, &kListener, this);
}

// Must run while the connection is still open; the nulled pointers make a repeated call, as from
// the destructor, harmless.
void SurfaceScale::Close() {
  if (fractional_ != nullptr) wp_fractional_scale_v1_destroy(fractional_);
  if (manager_ != nullptr) wp_fractional_scale_manager_v1_destroy(manager_);
  fractional_ = nullptr;
  manager_ = nullptr;
  preferred120_ = 0;
}

}  // namespace sparkvale::sdl::wayland
