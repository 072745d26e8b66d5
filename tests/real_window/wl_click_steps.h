// What the two Wayland click tools (wl_virtual_click, wl_fake_input_click)
// share: the compositor's global that each needs, bound from its registry,
// and the steps of a click as a mouse makes it, with the pauses that let
// the seat's clients keep up.
#pragma once

#include <wayland-client.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <thread>

namespace click {

inline void Pause(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// The compositor's global of `interface`, bound at `version`; null where it
// offers none at that version or later.
inline wl_proxy* BindGlobal(wl_display* display, const wl_interface& interface, uint32_t version) {
  struct Wanted {
    const wl_interface* interface;
    uint32_t version;
    wl_proxy* bound = nullptr;
  } wanted{&interface, version};
  static constexpr wl_registry_listener kListener = {
      [](void* data, wl_registry* registry, uint32_t name, const char* offered, uint32_t offeredVersion) {
        auto* self = static_cast<Wanted*>(data);
        if (std::strcmp(offered, self->interface->name) == 0 && offeredVersion >= self->version) {
          self->bound = static_cast<wl_proxy*>(wl_registry_bind(registry, name, self->interface, self->version));
        }
      },
      [](void*, wl_registry*, uint32_t) {}};
  wl_registry* registry = wl_display_get_registry(display);
  wl_registry_add_listener(registry, &kListener, &wanted);
  wl_display_roundtrip(display);
  wl_registry_destroy(registry);
  return wanted.bound;
}

constexpr uint32_t kLeftButton = 0x110;  // BTN_LEFT

// A pointer new to the seat reaches its clients as a new capability, which
// they answer asynchronously: the first move gives them time to take a
// pointer before it enters their surface, one pixel there and back gives
// the surface time to see it enter; then the left button goes down and up.
// `move(dx)` puts the pointer dx pixels right of the point, `button(down)`
// presses or releases the left button; each sends its requests and waits
// for the compositor's answer.
template <typename Move, typename Button>
void ClickAsAMouse(const Move& move, const Button& button) {
  move(0);
  Pause(300);
  move(1);
  move(0);
  Pause(100);
  button(true);
  Pause(50);
  button(false);
  Pause(100);
}

}  // namespace click
