// The program's own Wayland idle inhibitor; see wayland_idle_inhibitor.h.
#include "platform/sdl/wayland/wayland_idle_inhibitor.h"

#include <SDL_syswm.h>
#include <wayland-client.h>

#include <cstring>

#include "idle-inhibit-unstable-v1-client-protocol.h"

namespace sparkvale::sdl::wayland {

namespace {

void Global(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t version) {
  static_cast<IdleInhibitor*>(data)->OnGlobal(registry, name, interface, version);
}
void GlobalRemoved(void*, wl_registry*, uint32_t) {}

const wl_registry_listener kRegistryListener = {Global, GlobalRemoved};

}  // namespace

IdleInhibitor::IdleInhibitor(SDL_Window* window) {
  SDL_SysWMinfo info;
  // SDL reads this version to learn which layout of the struct the caller has, so it must be set
  // before the query.
  SDL_VERSION(&info.version);
  if (window == nullptr || SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_WAYLAND) {
    return;
  }
  display_ = info.info.wl.display;
  surface_ = info.info.wl.surface;
  // Both or neither: the other methods test `display_` alone and may then use `surface_`.
  if (display_ == nullptr || surface_ == nullptr) display_ = nullptr;
}

// What lives on the queue (inhibitor, manager, registry) goes before the queue itself. The display
// is SDL's, so it is only flushed, to send the destroy requests, and not disconnected.
IdleInhibitor::~IdleInhibitor() {
  Release();
  if (manager_ != nullptr) zwp_idle_inhibit_manager_v1_destroy(manager_);
  if (registry_ != nullptr) wl_registry_destroy(registry_);
  if (queue_ != nullptr) wl_event_queue_destroy(queue_);
  if (display_ != nullptr) wl_display_flush(display_);
}

void IdleInhibitor::OnGlobal(wl_registry* registry, unsigned name, const char* interface, unsigned) {
  // The first manager announced is kept; a second would overwrite the pointer and leak the first.
  if (manager_ == nullptr && std::strcmp(interface, zwp_idle_inhibit_manager_v1_interface.name) == 0) {
    manager_ = static_cast<zwp_idle_inhibit_manager_v1*>(
        wl_registry_bind(registry, name, &zwp_idle_inhibit_manager_v1_interface, 1));
  }
}

void IdleInhibitor::BindManager() {
  // Set before anything can fail, so a failed attempt is final and later Holds do not repeat the
  // round trip.
  looked_ = true;
  queue_ = wl_display_create_queue(display_);
  if (queue_ == nullptr) return;
  // The registry is made through a wrapper of the display that sends its
  // events to this queue alone; what it binds inherits the queue.
  auto* wrapper = static_cast<wl_display*>(wl_proxy_create_wrapper(display_));
  if (wrapper == nullptr) return;
  wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(wrapper), queue_);
  registry_ = wl_display_get_registry(wrapper);
  wl_proxy_wrapper_destroy(wrapper);
  if (registry_ == nullptr) return;
  // The listener runs inside the round trip below, so `manager_` is already set, or known to be
  // missing, when Hold tests it.
  wl_registry_add_listener(registry_, &kRegistryListener, this);
  // A failed connection is SDL's to report (the pump's check); here it
  // only means no inhibitor.
  wl_display_roundtrip_queue(display_, queue_);
}

void IdleInhibitor::Hold() {
  if (display_ == nullptr || inhibitor_ != nullptr) return;
  if (!looked_) BindManager();
  if (manager_ == nullptr) return;
  inhibitor_ = zwp_idle_inhibit_manager_v1_create_inhibitor(manager_, surface_);
  // Without the flush the request could sit in the client's buffer while the screen goes idle.
  wl_display_flush(display_);
}

void IdleInhibitor::Release() {
  if (inhibitor_ == nullptr) return;
  zwp_idle_inhibitor_v1_destroy(inhibitor_);
  // Null again, so a second Release does nothing and the next Hold makes a new inhibitor from the
  // same manager.
  inhibitor_ = nullptr;
  wl_display_flush(display_);
}

}  // namespace sparkvale::sdl::wayland
