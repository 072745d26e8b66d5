// A look at the X server named by DISPLAY before SDL connects to it. Xlib
// waits for the server's answer to a new connection without a time limit:
// a server that accepts connections and never answers (one that hangs, or
// is stopped; a forwarded display whose other end is gone) would keep the
// program waiting for ever, with no window and nothing said.
// Does: connect where Xlib would (the local socket, abstract first, or TCP
//       port 6000 + N), send the connection set-up without credentials and
//       wait for the first byte of any answer; the connection is kept open
//       until Close, so that the server does not reset (or, started with
//       -terminate, end) when it goes before the real one has come.
// Does not: authenticate, or take the server's answer for a verdict on the
//       real connection (which brings the credentials this one does not).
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
    kAnswered,   // it answered the set-up
    kNoServer,   // nobody listens there (errorNumber says why)
    kSilent,     // it took the connection and said nothing within the time
    kClosed,     // it closed the connection without a word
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
  int fd_ = -1;
};

// The fatal line's reason for an outcome other than kAnswered, kNotProbed:
// names DISPLAY and what the server did.
std::string XServerProbeReason(const char* display, const XServerProbe& probe, int timeoutMs);

}  // namespace sparkvale::sdl
