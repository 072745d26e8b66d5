// The session bus's screen saver; see bus_screen_saver.h.
#include "platform/sdl/bus_screen_saver.h"

#include <dbus/dbus.h>

namespace sparkvale::sdl {

bool ScreenSaverAnswersOnSessionBus() {
  DBusError error;
  dbus_error_init(&error);
  DBusConnection* bus = dbus_bus_get_private(DBUS_BUS_SESSION, &error);
  if (bus == nullptr) {
    dbus_error_free(&error);
    return false;
  }
  // The library's default is to end the process when the bus goes away.
  dbus_connection_set_exit_on_disconnect(bus, FALSE);
  const bool answers = dbus_bus_name_has_owner(bus, "org.freedesktop.ScreenSaver", &error) == TRUE;
  dbus_error_free(&error);
  dbus_connection_close(bus);
  dbus_connection_unref(bus);
  return answers;
}

}  // namespace sparkvale::sdl
