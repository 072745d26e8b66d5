// Whether a screen saver answers on the session bus now
// (org.freedesktop.ScreenSaver has an owner). On Wayland SDL 2.26 is asked
// to inhibit only where one does: there it inhibits on the bus and releases
// it again, where elsewhere it would fall back to an idle inhibitor it never
// releases (wayland_idle_inhibitor.h).
// Does: one private connection to the session bus, one question, closed
//       again; no bus is started (session_bus.h names a dead one where
//       none runs).
#pragma once

namespace sparkvale::sdl {

bool ScreenSaverAnswersOnSessionBus();

}  // namespace sparkvale::sdl
