// Clicks at a point of KWin's screen the way a mouse would, through KWin's
// fake-input protocol (its counterpart of XTest): says who asks and why,
// moves the pointer there, presses and releases the left button. KWin lets
// any client use it when it runs with KWIN_WAYLAND_NO_PERMISSION_CHECKS=1.
//   Usage: wl_fake_input_click X Y
//   (WAYLAND_DISPLAY and XDG_RUNTIME_DIR name the compositor.)
// No Debian package of the distribution's runtime ships the protocol's
// description, so the interface is spelt out here: the requests in the
// protocol's order up to the ones used, no events.
#include <wayland-client.h>

#include <cstdio>
#include <cstdlib>

#include "wl_click_steps.h"

namespace {

const wl_interface* kNoTypes[] = {nullptr, nullptr, nullptr};

enum FakeInputRequest : uint32_t {
  kAuthenticate,
  kPointerMotion,
  kButton,
  kAxis,
  kTouchDown,
  kTouchMotion,
  kTouchUp,
  kTouchCancel,
  kTouchFrame,
  kPointerMotionAbsolute,  // since version 3
};
const wl_message kFakeInputRequests[] = {
    {"authenticate", "ss", kNoTypes}, {"pointer_motion", "ff", kNoTypes},
    {"button", "uu", kNoTypes},       {"axis", "uf", kNoTypes},
    {"touch_down", "2uff", kNoTypes}, {"touch_motion", "2uff", kNoTypes},
    {"touch_up", "2u", kNoTypes},     {"touch_cancel", "2", kNoTypes},
    {"touch_frame", "2", kNoTypes},   {"pointer_motion_absolute", "3ff", kNoTypes},
};
constexpr uint32_t kVersion = 3;
const wl_interface kFakeInput = {"org_kde_kwin_fake_input", kVersion, 10, kFakeInputRequests, 0, nullptr};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: wl_fake_input_click X Y\n");
    return 2;
  }
  const wl_fixed_t x = wl_fixed_from_int(std::atoi(argv[1]));
  const wl_fixed_t y = wl_fixed_from_int(std::atoi(argv[2]));

  wl_display* display = wl_display_connect(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "wl_fake_input_click: cannot connect to the compositor\n");
    return 1;
  }
  wl_proxy* fake_input = click::BindGlobal(display, kFakeInput, kVersion);
  if (fake_input == nullptr) {
    std::fprintf(stderr, "wl_fake_input_click: the compositor offers no fake input (version %u)\n", kVersion);
    return 1;
  }
  const auto send = [&](FakeInputRequest request, auto... arguments) {
    wl_proxy_marshal(fake_input, request, arguments...);
    wl_display_roundtrip(display);
  };
  // The device KWin makes for this client is the seat's new pointer: its
  // clients are given time to see it come before it moves.
  send(kAuthenticate, "sparkvale tests", "clicks in the desktop matrix");
  click::Pause(300);
  click::ClickAsAMouse([&](int dx) { send(kPointerMotionAbsolute, x + wl_fixed_from_int(dx), y); },
                       [&](bool down) { send(kButton, click::kLeftButton, down ? 1u : 0u); });
  wl_proxy_destroy(fake_input);
  wl_display_roundtrip(display);
  wl_display_disconnect(display);
  return 0;
}
