// Does to a window of a wlroots compositor what a shell's window list does:
// finds the toplevel of the title given through the foreign-toplevel
// protocol and asks the compositor to close it, or to toggle its full
// screen (from the state the compositor last said of it).
//   Usage: wl_toplevel_action TITLE close|toggle-fullscreen
//   (WAYLAND_DISPLAY and XDG_RUNTIME_DIR name the compositor.)
// Prints what it asked ("close", "set_fullscreen", "unset_fullscreen").
// Status 0 once the compositor has had the request, 1 where no toplevel of
// that title is there, 3 where the compositor offers no such protocol, or
// too old a version of it for the full screen (2 for a wrong command line).
// The protocol is wlroots' own and no Debian package ships its description,
// so its two interfaces are spelt out here, in the protocol's order.
#include <wayland-client.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

extern const wl_interface kHandle;

const wl_interface* kNoTypes[] = {nullptr, nullptr, nullptr, nullptr, nullptr};
const wl_interface* kToplevelTypes[] = {&kHandle};
const wl_interface* kOutputTypes[] = {&wl_output_interface};
const wl_interface* kSeatTypes[] = {&wl_seat_interface};
const wl_interface* kRectangleTypes[] = {&wl_surface_interface, nullptr, nullptr, nullptr, nullptr};
const wl_interface* kParentTypes[] = {&kHandle};

const wl_message kManagerRequests[] = {{"stop", "", kNoTypes}};
const wl_message kManagerEvents[] = {{"toplevel", "n", kToplevelTypes}, {"finished", "", kNoTypes}};
const wl_interface kManager = {"zwlr_foreign_toplevel_manager_v1", 3, 1, kManagerRequests, 2, kManagerEvents};

enum HandleRequest : uint32_t {
  kSetMaximized,
  kUnsetMaximized,
  kSetMinimized,
  kUnsetMinimized,
  kActivate,
  kClose,
  kSetRectangle,
  kDestroy,
  kSetFullscreen,    // version 2
  kUnsetFullscreen,  // version 2
};
const wl_message kHandleRequests[] = {
    {"set_maximized", "", kNoTypes},
    {"unset_maximized", "", kNoTypes},
    {"set_minimized", "", kNoTypes},
    {"unset_minimized", "", kNoTypes},
    {"activate", "o", kSeatTypes},
    {"close", "", kNoTypes},
    {"set_rectangle", "oiiii", kRectangleTypes},
    {"destroy", "", kNoTypes},
    {"set_fullscreen", "2?o", kOutputTypes},
    {"unset_fullscreen", "2", kNoTypes},
};
enum HandleEvent : uint32_t { kTitle, kAppId, kOutputEnter, kOutputLeave, kState, kDone, kClosed, kParent };
const wl_message kHandleEvents[] = {
    {"title", "s", kNoTypes},
    {"app_id", "s", kNoTypes},
    {"output_enter", "o", kOutputTypes},
    {"output_leave", "o", kOutputTypes},
    {"state", "a", kNoTypes},
    {"done", "", kNoTypes},
    {"closed", "", kNoTypes},
    {"parent", "3?o", kParentTypes},
};
const wl_interface kHandle = {"zwlr_foreign_toplevel_handle_v1", 3, 10, kHandleRequests, 8, kHandleEvents};

constexpr uint32_t kStateFullscreen = 3;  // the handle's state enum, version 2

struct Toplevel {
  wl_proxy* proxy = nullptr;
  std::string title;       // as of the last done
  std::string titleSoFar;  // since it
  bool fullScreen = false;
  bool fullScreenSoFar = false;
  bool done = false;
  bool closed = false;
};

struct Found {
  wl_proxy* manager = nullptr;
  uint32_t managerVersion = 0;
  std::vector<std::unique_ptr<Toplevel>> toplevels;
};

int OnHandleEvent(const void*, void* target, uint32_t opcode, const wl_message*, wl_argument* arguments) {
  auto* toplevel = static_cast<Toplevel*>(wl_proxy_get_user_data(static_cast<wl_proxy*>(target)));
  switch (opcode) {
    case kTitle:
      toplevel->titleSoFar = arguments[0].s != nullptr ? arguments[0].s : "";
      break;
    case kState: {
      const wl_array* states = arguments[0].a;
      const auto* each = static_cast<const uint32_t*>(states->data);
      const std::size_t count = states->size / sizeof(uint32_t);
      toplevel->fullScreenSoFar = std::find(each, each + count, kStateFullscreen) != each + count;
      break;
    }
    case kDone:
      toplevel->title = toplevel->titleSoFar;
      toplevel->fullScreen = toplevel->fullScreenSoFar;
      toplevel->done = true;
      break;
    case kClosed:
      toplevel->closed = true;
      break;
    default:
      break;
  }
  return 0;
}

int OnManagerEvent(const void*, void* target, uint32_t opcode, const wl_message*, wl_argument* arguments) {
  auto* found = static_cast<Found*>(wl_proxy_get_user_data(static_cast<wl_proxy*>(target)));
  if (opcode == 0) {
    auto toplevel = std::make_unique<Toplevel>();
    toplevel->proxy = reinterpret_cast<wl_proxy*>(arguments[0].o);
    wl_proxy_add_dispatcher(toplevel->proxy, OnHandleEvent, nullptr, toplevel.get());
    found->toplevels.push_back(std::move(toplevel));
  }
  return 0;
}

void OnGlobal(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t version) {
  auto* found = static_cast<Found*>(data);
  if (std::strcmp(interface, kManager.name) == 0 && found->manager == nullptr) {
    found->managerVersion = std::min(version, static_cast<uint32_t>(kManager.version));
    found->manager = static_cast<wl_proxy*>(wl_registry_bind(registry, name, &kManager, found->managerVersion));
    wl_proxy_add_dispatcher(found->manager, OnManagerEvent, nullptr, found);
  }
}
void OnGlobalRemoved(void*, wl_registry*, uint32_t) {}
const wl_registry_listener kRegistryListener = {OnGlobal, OnGlobalRemoved};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 || (std::strcmp(argv[2], "close") != 0 && std::strcmp(argv[2], "toggle-fullscreen") != 0)) {
    std::fprintf(stderr, "usage: wl_toplevel_action TITLE close|toggle-fullscreen\n");
    return 2;
  }
  const std::string title = argv[1];
  const bool close = std::strcmp(argv[2], "close") == 0;
  wl_display* display = wl_display_connect(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "wl_toplevel_action: no Wayland compositor to connect to\n");
    return 1;
  }
  Found found;
  wl_registry* registry = wl_display_get_registry(display);
  wl_registry_add_listener(registry, &kRegistryListener, &found);
  // The globals; then the toplevels, each with its title, state and done.
  for (int i = 0; i < 3; ++i) wl_display_roundtrip(display);
  if (found.manager == nullptr) {
    std::fprintf(stderr, "wl_toplevel_action: the compositor offers no %s\n", kManager.name);
    return 3;
  }
  if (!close && found.managerVersion < 2) {
    std::fprintf(stderr, "wl_toplevel_action: the compositor offers %s at version %u, without the full screen\n",
                 kManager.name, found.managerVersion);
    return 3;
  }
  const auto match = std::find_if(found.toplevels.begin(), found.toplevels.end(), [&](const auto& toplevel) {
    return toplevel->done && !toplevel->closed && toplevel->title == title;
  });
  if (match == found.toplevels.end()) {
    std::fprintf(stderr, "wl_toplevel_action: no toplevel titled '%s' among the %zu the compositor told of\n",
                 title.c_str(), found.toplevels.size());
    return 1;
  }
  Toplevel& toplevel = **match;
  const char* asked = "close";
  if (close) {
    wl_proxy_marshal(toplevel.proxy, kClose);
  } else if (toplevel.fullScreen) {
    asked = "unset_fullscreen";
    wl_proxy_marshal(toplevel.proxy, kUnsetFullscreen);
  } else {
    asked = "set_fullscreen";
    wl_proxy_marshal(toplevel.proxy, kSetFullscreen, nullptr);
  }
  wl_display_roundtrip(display);
  std::printf("%s\n", asked);
  for (const auto& each : found.toplevels) wl_proxy_destroy(each->proxy);
  wl_proxy_destroy(found.manager);
  wl_registry_destroy(registry);
  wl_display_disconnect(display);
  return 0;
}
