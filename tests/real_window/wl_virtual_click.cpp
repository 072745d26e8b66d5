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
#include <cstring>
#include <thread>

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

constexpr uint32_t kLeftButton = 0x110;  // BTN_LEFT
constexpr uint32_t kPressed = 1;
constexpr uint32_t kReleased = 0;

struct Globals {
  wl_proxy* manager = nullptr;
};

void OnGlobal(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t) {
  if (std::strcmp(interface, kManager.name) == 0) {
    static_cast<Globals*>(data)->manager = static_cast<wl_proxy*>(wl_registry_bind(registry, name, &kManager, 1));
  }
}
void OnGlobalRemoved(void*, wl_registry*, uint32_t) {}
const wl_registry_listener kRegistryListener = {OnGlobal, OnGlobalRemoved};

uint32_t NowMs() {
  using namespace std::chrono;
  return static_cast<uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

void Pause(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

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
  Globals globals;
  wl_registry* registry = wl_display_get_registry(display);
  wl_registry_add_listener(registry, &kRegistryListener, &globals);
  wl_display_roundtrip(display);
  if (globals.manager == nullptr) {
    std::fprintf(stderr, "wl_virtual_click: the compositor offers no virtual pointer\n");
    return 1;
  }
  wl_proxy* pointer = wl_proxy_marshal_constructor(globals.manager, 0, &kVirtualPointer, nullptr, nullptr);
  const auto send = [&](PointerRequest request, auto... arguments) {
    wl_proxy_marshal(pointer, request, arguments...);
    wl_proxy_marshal(pointer, kFrame);
    wl_display_roundtrip(display);
  };
  // The new pointer reaches the seat's clients as a new capability, which
  // they answer asynchronously: give them time to take a pointer before it
  // enters their surface, and the surface time to see it enter.
  send(kMotionAbsolute, NowMs(), x, y, width, height);
  Pause(300);
  send(kMotionAbsolute, NowMs(), x + 1, y, width, height);
  send(kMotionAbsolute, NowMs(), x, y, width, height);
  Pause(100);
  send(kButton, NowMs(), kLeftButton, kPressed);
  Pause(50);
  send(kButton, NowMs(), kLeftButton, kReleased);
  Pause(100);
  wl_proxy_marshal(pointer, kDestroy);
  wl_proxy_destroy(pointer);
  wl_proxy_destroy(globals.manager);
  wl_registry_destroy(registry);
  wl_display_roundtrip(display);
  wl_display_disconnect(display);
  return 0;
}
