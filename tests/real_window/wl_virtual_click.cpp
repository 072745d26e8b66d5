// Clicks at a point of a wlroots compositor's screen the way a mouse would:
// adds a virtual pointer to the seat, moves it there, presses and releases
// the left button, and removes the pointer again. A seat with no input
// device has no pointer that a test could move, so the pointer only exists
// for the click.
//   Usage: wl_virtual_click X Y SCREEN_WIDTH SCREEN_HEIGHT
//   (WAYLAND_DISPLAY and XDG_RUNTIME_DIR name the compositor.)
// The virtual-pointer protocol is wlroots' own and no Debian package ships
// its description, so the two interfaces are spelt out here: the requests
// in the protocol's order, no events.
#include <wayland-client.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "wl_click_steps.h"

namespace {

extern const wl_interface kVirtualPointer;

const wl_interface* kCreateTypes[] = {&wl_seat_interface, &kVirtualPointer};
const wl_interface* kNoTypes[] = {nullptr, nullptr, nullptr, nullptr, nullptr};

const wl_message kManagerRequests[] = {
    {"create_virtual_pointer", "?on", kCreateTypes},
    {"destroy", "", kNoTypes},
};
const wl_interface kManager = {"zwlr_virtual_pointer_manager_v1", 1, 2, kManagerRequests, 0, nullptr};

enum PointerRequest : uint32_t {
  kMotion,
  kMotionAbsolute,
  kButton,
  kAxis,
  kFrame,
  kAxisSource,
  kAxisStop,
  kAxisDiscrete,
  kDestroy
};
const wl_message kPointerRequests[] = {
    {"motion", "uff", kNoTypes},   {"motion_absolute", "uuuuu", kNoTypes},
    {"button", "uuu", kNoTypes},   {"axis", "uuf", kNoTypes},
    {"frame", "", kNoTypes},       {"axis_source", "u", kNoTypes},
    {"axis_stop", "uu", kNoTypes}, {"axis_discrete", "uufi", kNoTypes},
    {"destroy", "", kNoTypes},
};
const wl_interface kVirtualPointer = {"zwlr_virtual_pointer_v1", 1, 9, kPointerRequests, 0, nullptr};

uint32_t NowMs() {
  using namespace std::chrono;
  return static_cast<uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: wl_virtual_click X Y SCREEN_WIDTH SCREEN_HEIGHT\n");
    return 2;
  }
  const uint32_t x = static_cast<uint32_t>(std::atoi(argv[1]));
  const uint32_t y = static_cast<uint32_t>(std::atoi(argv[2]));
  const uint32_t width = static_cast<uint32_t>(std::atoi(argv[3]));
  const uint32_t height = static_cast<uint32_t>(std::atoi(argv[4]));

  wl_display* display = wl_display_connect(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "wl_virtual_click: cannot connect to the compositor\n");
    return 1;
  }
  wl_proxy* manager = click::BindGlobal(display, kManager, 1);
  if (manager == nullptr) {
    std::fprintf(stderr, "wl_virtual_click: the compositor offers no virtual pointer\n");
    return 1;
  }
  wl_proxy* pointer = wl_proxy_marshal_constructor(manager, 0, &kVirtualPointer, nullptr, nullptr);
  const auto send = [&](PointerRequest request, auto... arguments) {
    wl_proxy_marshal(pointer, request, arguments...);
    wl_proxy_marshal(pointer, kFrame);
    wl_display_roundtrip(display);
  };
  click::ClickAsAMouse([&](int dx) { send(kMotionAbsolute, NowMs(), x + static_cast<uint32_t>(dx), y, width, height); },
                       [&](bool down) { send(kButton, NowMs(), click::kLeftButton, down ? 1u : 0u); });
  wl_proxy_marshal(pointer, kDestroy);
  wl_proxy_destroy(pointer);
  wl_proxy_destroy(manager);
  wl_display_roundtrip(display);
  wl_display_disconnect(display);
  return 0;
}
