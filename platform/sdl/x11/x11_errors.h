// What the program does with the X server's error reports, on X11 only.
// Xlib's own handlers end the process: any protocol error prints five lines
// and exits, and a lost connection prints two. Some window managers answer
// ordinary requests (a focus request for a window they have not yet framed)
// with an error, so an error must not end the program by itself.
// Does: handlers installed once for the process, before SDL opens the
//       display, so SDL's own handler passes errors on to them; an error
//       about the program's window that says the window no longer exists is
//       kept for the message pump to report; every other error is ignored;
//       a lost connection ends the program with one line and status 1.
// Does not: make X requests (an error handler must not).
#pragma once

#include <cstdint>
#include <string>

namespace sparkvale::sdl::x11 {

// Safe to call more than once and on a desktop without X (it only sets
// Xlib's handlers).
void InstallErrorHandlers();

// The program's X window, whose errors mean it was destroyed (0: none).
void WatchWindow(std::uint32_t window);

// Why the program's window is gone, if an error or a notice said so;
// empty while it exists.
std::string WindowGoneReason();
// Noted by the message pump when the X server says the window was destroyed.
void NoteWindowDestroyed();

// What an X error report means for the program. Plain numbers, so that the
// choice can be tested without a server.
enum class ErrorVerdict { Ignore, WindowGone };
ErrorVerdict ClassifyError(unsigned char errorCode, unsigned long resourceId, unsigned long watchedWindow);

// Why the connection on descriptor `fd` failed, asked of the connection
// itself: 0 when the other end closed it (what it sent before is read and
// dropped), else the socket's error, else `errorNumberThen` (errno when Xlib
// reported the loss). Xlib reports a connection that the server closed with
// errno untouched, which may be left from any earlier call (a file looked
// for and not found). Only for a connection that is not used again.
int ConnectionErrorNumber(int fd, int errorNumberThen);

// The fatal line's reason when the connection to DISPLAY-NAME is lost;
// `errorNumber` is errno at that moment (0 when the server closed it).
std::string ConnectionLostReason(const char* displayName, int errorNumber);

}  // namespace sparkvale::sdl::x11
