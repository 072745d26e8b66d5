// What ended a Wayland connection, in words: the compositor ends a client's
// connection when one of its requests breaks the protocol, and then says
// which object, which error and why. libwayland hands that message only to
// its log; this keeps the last one it logged for the program's fatal line,
// and passes every other message on to stderr as libwayland does itself.
//
// Does: keep libwayland's last error message; describe a failed connection.
// Does not: decide what a failed connection ends (sdl_runtime.h).
#pragma once

#include <string>

struct wl_display;

namespace sparkvale::sdl::wayland {

// Once, before any Wayland connection is made.
void KeepProtocolErrors();

// Why `display`'s connection failed: the protocol error the compositor gave,
// with its message, or that the compositor ended it.
std::string ConnectionFailureReason(wl_display* display);

// The description for an error that libwayland logged as `logged` (its last
// error line, or empty), from wl_display_get_error's `code` and, for a
// protocol error, the interface and error code it names.
std::string DescribeConnectionFailure(int code, const char* interface, unsigned protocolCode,
                                      const std::string& logged);

}  // namespace sparkvale::sdl::wayland
