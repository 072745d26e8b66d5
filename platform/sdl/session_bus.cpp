// No autolaunched session bus; see session_bus.h.
#include "platform/sdl/session_bus.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace sparkvale::sdl {

bool SessionBusWouldAutolaunch(const char* address, bool userBusSocketExists) {
  // The bus library takes an empty variable for an unset one.
  const bool named = address != nullptr && *address != '\0';
  return !named && !userBusSocketExists;
}

namespace {

// As the bus library looks for it: a socket of this user's.
bool UserBusSocketExists() {
  const char* runtimeDir = std::getenv("XDG_RUNTIME_DIR");
  if (runtimeDir == nullptr || *runtimeDir == '\0') return false;
  struct stat status = {};
  const std::string path = std::string(runtimeDir) + "/bus";
  return stat(path.c_str(), &status) == 0 && S_ISSOCK(status.st_mode) && status.st_uid == getuid();
}

}  // namespace

void KeepSessionBusFromAutolaunching() {
  if (SessionBusWouldAutolaunch(std::getenv("DBUS_SESSION_BUS_ADDRESS"), UserBusSocketExists())) {
    setenv("DBUS_SESSION_BUS_ADDRESS", kNoSessionBus, 1);
  }
}

}  // namespace sparkvale::sdl
