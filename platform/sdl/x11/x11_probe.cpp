// The look at the X server before SDL connects; see x11_probe.h.
#include "platform/sdl/x11/x11_probe.h"

#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <string_view>

#include "platform/threads.h"

namespace sparkvale::sdl {

std::optional<XServerAddress> ParseXDisplay(const char* display) {
  if (display == nullptr || *display == '\0' || *display == '/') return std::nullopt;
  std::string_view text = display;
  XServerAddress address;
  const std::size_t colon = text.rfind(':');
  if (colon == std::string_view::npos) return std::nullopt;
  std::string_view host = text.substr(0, colon);
  std::string_view number = text.substr(colon + 1);
  // "protocol/host": unix is the local socket, tcp (inet) the network.
  bool local = false;
  if (const std::size_t slash = host.find('/'); slash != std::string_view::npos) {
    const std::string_view protocol = host.substr(0, slash);
    host = host.substr(slash + 1);
    if (protocol == "unix") {
      local = true;
    } else if (protocol != "tcp" && protocol != "inet" && protocol != "inet6") {
      return std::nullopt;
    }
  }
  // "host::0" is DECnet, and a bare IPv6 address is not what Xlib parses.
  if (host.find(':') != std::string_view::npos) return std::nullopt;
  if (host == "unix") local = true;
  if (!local) address.host = host;
  if (const std::size_t dot = number.find('.'); dot != std::string_view::npos) {
    const std::string_view screen = number.substr(dot + 1);
    if (screen.empty() || screen.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
    number = number.substr(0, dot);
  }
  if (number.empty() || number.size() > 5 || number.find_first_not_of("0123456789") != std::string_view::npos) {
    return std::nullopt;
  }
  address.number = std::stoi(std::string(number));
  if (!address.host.empty() && address.number > 65535 - 6000) return std::nullopt;
  return address;
}

namespace {

long NowMs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return now.tv_sec * 1000 + now.tv_nsec / 1000000;
}

int RemainingMs(long deadline) {
  const long left = deadline - NowMs();
  return left > 0 ? static_cast<int>(left) : 0;
}

// Waits for `events` on `fd` until the deadline; false on time out.
bool Await(int fd, short events, long deadline) {
  pollfd entry{fd, events, 0};
  for (;;) {
    const int ready = poll(&entry, 1, RemainingMs(deadline));
    if (ready > 0) return true;
    if (ready == 0) return false;
    if (errno != EINTR) return true;  // the next call says what is wrong
  }
}

struct Connected {
  int fd = -1;
  int errorNumber = 0;
  bool silent = false;  // the server took no connection within the time
};

// A connection that is refused at once is refused; one that is neither
// taken nor refused (a full queue of a server that does not take them, or
// a network that drops the packets) counts as silent.
Connected ConnectTo(int family, const sockaddr* where, socklen_t length, long deadline) {
  Connected result;
  const int fd = socket(family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    result.errorNumber = errno;
    return result;
  }
  if (connect(fd, where, length) == 0) {
    result.fd = fd;
    return result;
  }
  const int why = errno;
  if (why == EINPROGRESS || (family == AF_UNIX && why == EAGAIN)) {
    int error = 0;
    socklen_t size = sizeof error;
    if (family != AF_UNIX && Await(fd, POLLOUT, deadline) && getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) == 0) {
      if (error == 0) {
        result.fd = fd;
        return result;
      }
      result.errorNumber = error;
    } else {
      result.silent = true;
    }
  } else {
    result.errorNumber = why;
  }
  close(fd);
  return result;
}

Connected ConnectLocal(int number, long deadline) {
  sockaddr_un where{};
  where.sun_family = AF_UNIX;
  const std::string path = "/tmp/.X11-unix/X" + std::to_string(number);
  // First the abstract name (a NUL and then the path), as Xlib tries it.
  std::memcpy(where.sun_path + 1, path.data(), path.size());
  const auto abstractLength = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + path.size());
  Connected abstract = ConnectTo(AF_UNIX, reinterpret_cast<sockaddr*>(&where), abstractLength, deadline);
  if (abstract.fd >= 0 || abstract.silent || abstract.errorNumber == EMFILE || abstract.errorNumber == ENFILE) {
    return abstract;
  }
  std::memset(where.sun_path, 0, sizeof where.sun_path);
  std::memcpy(where.sun_path, path.data(), path.size());
  return ConnectTo(AF_UNIX, reinterpret_cast<sockaddr*>(&where), sizeof where, deadline);
}

Connected ConnectTcp(const std::string& host, int number, long deadline) {
  addrinfo hints{};
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  Connected result;
  if (getaddrinfo(host.c_str(), std::to_string(6000 + number).c_str(), &hints, &found) != 0) {
    result.errorNumber = EHOSTUNREACH;
    return result;
  }
  for (addrinfo* each = found; each != nullptr; each = each->ai_next) {
    result = ConnectTo(each->ai_family, each->ai_addr, each->ai_addrlen, deadline);
    if (result.fd >= 0 || result.silent) break;
  }
  freeaddrinfo(found);
  return result;
}

}  // namespace

namespace {

// The connection attempt, shared with its thread: a thread that is given up
// on may finish later, and then drops what it got.
struct Attempt {
  std::mutex lock;
  std::condition_variable finished;
  bool done = false;
  bool abandoned = false;
  xcb_connection_t* connection = nullptr;
};

}  // namespace

XServerProbe XServerCheck::Probe(const char* display, int timeoutMs) {
  Close();
  XServerProbe probe;
  const std::optional<XServerAddress> address = ParseXDisplay(display);
  if (!address) return probe;
  auto attempt = std::make_shared<Attempt>();
  Thread connecting;
  const bool started = connecting.Start(
      [attempt, name = std::string(display)] {
        xcb_connection_t* connection = xcb_connect(name.c_str(), nullptr);
        const std::lock_guard<std::mutex> hold(attempt->lock);
        if (attempt->abandoned) {
          xcb_disconnect(connection);
          return;
        }
        attempt->connection = connection;
        attempt->done = true;
        attempt->finished.notify_all();
      },
      kThreadStackBytes);
  if (!started) return probe;  // no thread to be had: SDL alone decides
  connecting.Detach();
  std::unique_lock<std::mutex> hold(attempt->lock);
  if (!attempt->finished.wait_for(hold, std::chrono::milliseconds(timeoutMs), [&attempt] { return attempt->done; })) {
    // Left waiting in its thread; the program ends without it.
    attempt->abandoned = true;
    probe.outcome = XServerProbe::Outcome::kSilent;
    return probe;
  }
  xcb_connection_t* const connection = attempt->connection;
  hold.unlock();
  if (xcb_connection_has_error(connection) == 0) {
    connection_ = connection;
    probe.outcome = XServerProbe::Outcome::kAnswered;
    return probe;
  }
  xcb_disconnect(connection);
  // Nobody there, or a server that refused or closed the connection: a
  // bare connect, with nothing sent, tells which.
  const long deadline = NowMs() + timeoutMs;
  const Connected bare = address->host.empty() ? ConnectLocal(address->number, deadline)
                                               : ConnectTcp(address->host, address->number, deadline);
  if (bare.fd >= 0 || bare.silent) {
    if (bare.fd >= 0) close(bare.fd);
    probe.outcome = XServerProbe::Outcome::kFailed;
    return probe;
  }
  probe.errorNumber = bare.errorNumber;
  const bool noDescriptor = bare.errorNumber == EMFILE || bare.errorNumber == ENFILE;
  probe.outcome = noDescriptor ? XServerProbe::Outcome::kNotProbed : XServerProbe::Outcome::kNoServer;
  return probe;
}

void XServerCheck::Close() {
  if (connection_ != nullptr) xcb_disconnect(static_cast<xcb_connection_t*>(connection_));
  connection_ = nullptr;
}

std::string XServerProbeReason(const char* display, const XServerProbe& probe, int timeoutMs) {
  const std::string server = std::string("the X server at DISPLAY=") + (display != nullptr ? display : "");
  switch (probe.outcome) {
    case XServerProbe::Outcome::kSilent:
      return "no display: " + server + " took the connection but did not answer within " +
             std::to_string(timeoutMs / 1000) + " s (is it hung or stopped?)";
    case XServerProbe::Outcome::kNoServer:
      return std::string("no X server listens there: ") + std::strerror(probe.errorNumber);
    default:
      return {};
  }
}

}  // namespace sparkvale::sdl
