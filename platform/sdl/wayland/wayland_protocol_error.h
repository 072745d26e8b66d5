// What ended a Wayland connection, in words: the compositor ends a client's
// connection when one of its requests breaks the protocol, and then says
// which object, which error and why. libwayland hands that message only to
// its log; this keeps the last one it logged for the program's fatal line,
// and passes every other message on to stderr as libwayland does itself.
// SDL 3 logs, on stderr, that its connection has ended ("Wayland display
// connection closed by server (fatal)"): the program says that itself, in
// its one fatal line where it ends of it, or ends quietly on a signal that
// came first; so that message of SDL's is left out of SDL's log.
//
// Does: keep libwayland's last error message; leave SDL's word of the ended
// connection out of SDL's log; describe a failed connection.
// Does not: decide what a failed connection ends (sdl_runtime.h).
#pragma once

#include <string>

struct wl_display;

namespace sparkvale::sdl::wayland {

// Once, before any Wayland connection is made.
void KeepProtocolErrors();

// Once, before SDL's video starts: every message of SDL's log but its word
// of an ended Wayland connection goes on to the output SDL's log had.
void LeaveConnectionEndOutOfSdlLog();
// Whether SDL's log message `message` of category `category` is its word of
// an ended Wayland connection.
bool IsSdlConnectionEnd(int category, const char* message);

// Why `display`'s connection failed: the protocol error the compositor gave,
// with its message, or that the compositor ended it.
std::string ConnectionFailureReason(wl_display* display);

// The description for an error that libwayland logged as `logged` (its last
// error line, or empty), from wl_display_get_error's `code` and, for a
// protocol error, the interface and error code it names.
std::string DescribeConnectionFailure(int code, const char* interface, unsigned protocolCode,
                                      const std::string& logged);

}  // namespace sparkvale::sdl::wayland
