// The choice of the window system; see window_system.h. The one file besides
// the session that knows both rooms.
#include "platform/sdl/window_system.h"

#include "platform/sdl/wayland/wayland_system.h"
#include "platform/sdl/x11/x11_system.h"

namespace sparkvale::sdl {

namespace {

WindowSystem neither;
// Owned while chosen; the choice is made again by each SDL session.
std::unique_ptr<WindowSystem> chosen;

}  // namespace

WindowSystem& TheWindowSystem() { return chosen ? *chosen : neither; }

void ChooseWindowSystem(std::string_view videoDriver) {
  if (videoDriver == "x11") {
    chosen = x11::MakeSystem();
  } else if (videoDriver == "wayland") {
    chosen = wayland::MakeSystem();
  } else {
    chosen.reset();
  }
}

}  // namespace sparkvale::sdl
