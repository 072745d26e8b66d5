// X error handling; see x11_errors.h.
#include "platform/sdl/x11/x11_errors.h"

#include <X11/Xlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

// Xlib's True and False are macros, which would rename the values of the
// program's own Boolean (platform/types.h); this file uses neither.
#undef True
#undef False

#include "platform/library_output.h"
#include "platform/text.h"

namespace sparkvale::sdl::x11 {

namespace {

std::atomic<unsigned long> watchedWindow{0};
// The error code that said the window is gone (0: none yet); -1 for the
// server's destroy notice.
std::atomic<int> goneBy{0};

int OnError(Display*, XErrorEvent* error) {
  if (ClassifyError(error->error_code, error->resourceid, watchedWindow.load()) == ErrorVerdict::WindowGone) {
    int none = 0;
    goneBy.compare_exchange_strong(none, error->error_code);
  }
  return 0;  // Xlib ignores the value
}

// Xlib exits if this returns, and the display cannot be used again, so the
// program cannot unwind to its orderly end: nothing remains to give back
// (the server has dropped the connection and with it the window and the
// full screen). It writes the one line and ends at once, without running
// library exit code that might touch the dead connection again.
int OnConnectionLost(Display* display) {
  const int errorNumber = display != nullptr ? ConnectionErrorNumber(ConnectionNumber(display), errno) : errno;
  std::string line =
      "sparkvale: fatal error: the display connection was lost: " +
      text::Escaped(ConnectionLostReason(display != nullptr ? DisplayString(display) : nullptr, errorNumber));
  const std::string held = LibraryOutputClause(TakeLibraryOutput());
  if (!held.empty()) line += " (libraries wrote: " + held + ")";
  line += "\n";
  std::fflush(stdout);
  // The real stderr, also while the start-up holds the libraries' output.
  const ssize_t written = write(ProgramErrorDescriptor(), line.data(), line.size());
  (void)written;  // nothing more can be done if stderr is gone
  _exit(1);
}

}  // namespace

void InstallErrorHandlers() {
  XSetErrorHandler(OnError);
  XSetIOErrorHandler(OnConnectionLost);
}

void WatchWindow(std::uint32_t window) {
  watchedWindow.store(window);
  goneBy.store(0);
}

void NoteWindowDestroyed() {
  int none = 0;
  goneBy.compare_exchange_strong(none, -1);
}

std::string WindowGoneReason() {
  const int by = goneBy.load();
  if (by == 0) return {};
  const std::string reason = "the window was destroyed by another program";
  if (by == BadWindow) return reason + " (X error BadWindow)";
  if (by == BadDrawable) return reason + " (X error BadDrawable)";
  return reason;
}

ErrorVerdict ClassifyError(unsigned char errorCode, unsigned long resourceId, unsigned long watched) {
  // Only a window that does not exist gives these errors for its own id.
  const bool noSuchWindow = errorCode == BadWindow || errorCode == BadDrawable;
  if (noSuchWindow && watched != 0 && resourceId == watched) return ErrorVerdict::WindowGone;
  return ErrorVerdict::Ignore;
}

int ConnectionErrorNumber(int fd, int errorNumberThen) {
  // What the server sent before it went may still wait unread ahead of the
  // end: it is read and dropped, as the connection is not used again.
  char unread[4096];
  ssize_t got = 0;
  do {
    got = recv(fd, unread, sizeof unread, MSG_DONTWAIT);
  } while (got > 0 || (got < 0 && errno == EINTR));
  if (got == 0) return 0;  // the other end closed it
  if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EBADF && errno != ENOTSOCK) return errno;
  int pending = 0;
  socklen_t size = sizeof pending;
  if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &pending, &size) == 0 && pending != 0) return pending;
  return errorNumberThen;
}

std::string ConnectionLostReason(const char* displayName, int errorNumber) {
  const std::string server =
      std::string("the X server") +
      (displayName != nullptr && *displayName != '\0' ? std::string(" \"") + displayName + "\"" : "");
  // A read that finds the connection closed leaves errno at 0, or at
  // EAGAIN (the connection does not block); a write to it gives EPIPE or
  // ECONNRESET. Each way the other end hung up.
  if (errorNumber == 0 || errorNumber == EAGAIN || errorNumber == EPIPE || errorNumber == ECONNRESET) {
    return server + " closed the connection (it ended, or it was told to drop this program)";
  }
  return server + ": " + std::strerror(errorNumber);
}

}  // namespace sparkvale::sdl::x11
