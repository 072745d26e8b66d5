// A look at the X server named by DISPLAY before SDL connects to it. Xlib
// waits for the server's answer to a new connection without a time limit:
// a server that accepts connections and never answers (one that hangs, or
// is stopped; a forwarded display whose other end is gone) would keep the
// program waiting for ever, with no window and nothing said.
// Does: make the connection as Xlib makes it (the same library, with the
//       user's credentials: an ssh-forwarded display refuses a connection
//       without them, and ssh then complains on the user's terminal) in a
//       thread of its own, and wait a limited time for it; the connection
//       is kept open until Close, so that the server does not reset (or,
//       started with -terminate, end) when it goes before the real one has
//       come. Where it failed, a bare connect to the same socket tells a
//       place where nobody listens from a server that refused.
// Does not: keep the connection library from printing a server's refusal
//       on stderr, as it does when Xlib connects (the program holds that
//       output, platform/library_output.h); ignore SIGPIPE, which a server that closes the connection
//       at once raises here as it does in Xlib (the program ignores it).
#pragma once

#include <optional>
#include <string>

namespace sparkvale::sdl {

// Where DISPLAY says the X server listens.
struct XServerAddress {
  std::string host;        // empty: this machine's socket
  std::string socketPath;  // DISPLAY was a path to a socket itself
  int number = 0;
};
// Nothing for a DISPLAY this probe does not understand: then SDL alone decides.
std::optional<XServerAddress> ParseXDisplay(const char* display);

struct XServerProbe {
  enum class Outcome {
    kAnswered,   // the connection is made
    kNoServer,   // nobody listens there (errorNumber says why)
    kSilent,     // it took the connection and said nothing within the time
    kFailed,     // a server is there, but the connection failed (refused,
                 // or closed): SDL, trying the same, says why
    kNotProbed,  // DISPLAY not understood, or no descriptor to be had
  };
  Outcome outcome = Outcome::kNotProbed;
  int errorNumber = 0;
};

class XServerCheck {
 public:
  XServerCheck() = default;
  ~XServerCheck() { Close(); }
  XServerCheck(const XServerCheck&) = delete;
  XServerCheck& operator=(const XServerCheck&) = delete;

  XServerProbe Probe(const char* display, int timeoutMs);
  void Close();

 private:
  void* connection_ = nullptr;  // the connection library's, while open
};

// The fatal line's reason for kSilent and kNoServer (for kNoServer, what
// was found there): names DISPLAY and what the server did.
std::string XServerProbeReason(const char* display, const XServerProbe& probe, int timeoutMs);

}  // namespace sparkvale::sdl
