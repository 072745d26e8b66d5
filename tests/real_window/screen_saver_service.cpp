// A stand-in for the desktop's screen saver on a private session bus: owns
// org.freedesktop.ScreenSaver, answers Inhibit with a new cookie and
// UnInhibit, and prints each call on its own line as it comes:
//   Inhibit APPLICATION | REASON -> COOKIE
//   UnInhibit COOKIE
// "ready" once it owns the name. Any other call is answered with an error.
#include <dbus/dbus.h>

#include <cstdint>
#include <cstdio>

namespace {

constexpr const char* kName = "org.freedesktop.ScreenSaver";

void Answer(DBusConnection* bus, DBusMessage* call, std::uint32_t* nextCookie) {
  DBusError error;
  dbus_error_init(&error);
  DBusMessage* reply = nullptr;
  if (dbus_message_is_method_call(call, kName, "Inhibit")) {
    const char* application = nullptr;
    const char* reason = nullptr;
    if (dbus_message_get_args(call, &error, DBUS_TYPE_STRING, &application, DBUS_TYPE_STRING, &reason,
                              DBUS_TYPE_INVALID)) {
      const dbus_uint32_t cookie = (*nextCookie)++;
      std::printf("Inhibit %s | %s -> %u\n", application, reason, cookie);
      reply = dbus_message_new_method_return(call);
      dbus_message_append_args(reply, DBUS_TYPE_UINT32, &cookie, DBUS_TYPE_INVALID);
    }
  } else if (dbus_message_is_method_call(call, kName, "UnInhibit")) {
    dbus_uint32_t cookie = 0;
    if (dbus_message_get_args(call, &error, DBUS_TYPE_UINT32, &cookie, DBUS_TYPE_INVALID)) {
      std::printf("UnInhibit %u\n", cookie);
      reply = dbus_message_new_method_return(call);
    }
  } else if (dbus_message_get_type(call) == DBUS_MESSAGE_TYPE_METHOD_CALL) {
    std::printf("other %s.%s\n", dbus_message_get_interface(call) ? dbus_message_get_interface(call) : "?",
                dbus_message_get_member(call) ? dbus_message_get_member(call) : "?");
  }
  if (reply == nullptr && dbus_message_get_type(call) == DBUS_MESSAGE_TYPE_METHOD_CALL) {
    reply = dbus_message_new_error(call, DBUS_ERROR_UNKNOWN_METHOD, "not a call this stand-in answers");
  }
  if (reply != nullptr) {
    dbus_connection_send(bus, reply, nullptr);
    dbus_message_unref(reply);
  }
  dbus_error_free(&error);
  std::fflush(stdout);
}

}  // namespace

int main() {
  DBusError error;
  dbus_error_init(&error);
  DBusConnection* bus = dbus_bus_get(DBUS_BUS_SESSION, &error);
  if (bus == nullptr) {
    std::fprintf(stderr, "screen_saver_service: no session bus: %s\n", error.message);
    return 1;
  }
  if (dbus_bus_request_name(bus, kName, DBUS_NAME_FLAG_DO_NOT_QUEUE, &error) != DBUS_REQUEST_NAME_REPLY_PRIMARY_OWNER) {
    std::fprintf(stderr, "screen_saver_service: cannot own %s\n", kName);
    return 1;
  }
  std::printf("ready\n");
  std::fflush(stdout);
  std::uint32_t nextCookie = 1;
  while (dbus_connection_read_write(bus, -1)) {
    while (DBusMessage* call = dbus_connection_pop_message(bus)) {
      Answer(bus, call, &nextCookie);
      dbus_message_unref(call);
    }
  }
  return 0;
}
