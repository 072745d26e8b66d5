// The look at an X server before SDL connects: where DISPLAY points, and
// what a server that answers, closes, says nothing or is not there gives.
#include "platform/sdl/x11/x11_probe.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <string>
#include <thread>

namespace sparkvale::sdl {
namespace {

TEST(XDisplayAddress, IsReadAsXlibReadsIt) {
  const struct {
    const char* display;
    bool understood;
    const char* host;
    int number;
  } cases[] = {
      {":0", true, "", 0},
      {":12.1", true, "", 12},
      {"unix:3", true, "", 3},
      {"unix/:4", true, "", 4},
      {"localhost:10.0", true, "localhost", 10},
      {"tcp/example.org:2", true, "example.org", 2},
      {"", false, "", 0},
      {"/tmp/launch-x/org.xquartz:0", false, "", 0},
      {"host::0", false, "", 0},
      {":x", false, "", 0},
      {":1.", false, "", 0},
      {":", false, "", 0},
      {"nocolon", false, "", 0},
      {"decnet/host:0", false, "", 0},
  };
  for (const auto& c : cases) {
    const auto address = ParseXDisplay(c.display);
    ASSERT_EQ(address.has_value(), c.understood) << c.display;
    if (!address) continue;
    EXPECT_EQ(address->host, c.host) << c.display;
    EXPECT_EQ(address->number, c.number) << c.display;
  }
  EXPECT_FALSE(ParseXDisplay(nullptr).has_value());
}

// A stand-in for a local X server on the abstract socket that Xlib tries
// first, at a display number of its own: it takes connections into its
// queue and, as told, refuses the first (the set-up's "failed" answer),
// closes it, or does nothing.
class FakeXServer {
 public:
  enum class Does { kRefuse, kClose, kNothing };
  explicit FakeXServer(Does does) : does_(does) {
    listener_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    for (number_ = 40000 + getpid() % 10000; number_ < 60000; number_ += 97) {
      sockaddr_un where{};
      where.sun_family = AF_UNIX;
      const std::string path = "/tmp/.X11-unix/X" + std::to_string(number_);
      std::memcpy(where.sun_path + 1, path.data(), path.size());
      const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + path.size());
      if (bind(listener_, reinterpret_cast<sockaddr*>(&where), length) == 0) break;
    }
    listen(listener_, 4);
    if (does_ != Does::kNothing) {
      server_ = std::thread([this] {
        const int client = accept(listener_, nullptr, nullptr);
        if (client < 0) return;
        // The client's set-up first: answered before it, the refusal
        // might never be read.
        pollfd setUp{client, POLLIN, 0};
        char request[256];
        if (poll(&setUp, 1, 2000) == 1) (void)!recv(client, request, sizeof request, 0);
        if (does_ == Does::kRefuse) {
          // Status 0 (failed), the reason's length, protocol 11.0, the
          // length of what follows in 4-byte units, the reason padded.
          const unsigned char answer[8 + 8] = {0, 8, 11, 0, 0, 0, 2, 0, 'r', 'e', 'f', 'u', 's', 'e', 'd', '\n'};
          (void)!send(client, answer, sizeof answer, MSG_NOSIGNAL);
        }
        close(client);
      });
    }
  }
  ~FakeXServer() {
    shutdown(listener_, SHUT_RDWR);
    if (server_.joinable()) server_.join();
    close(listener_);
  }
  // Appended: GCC 12 warns wrongly (-Wrestrict) on a literal plus a string.
  std::string Display() const { return std::string(":").append(std::to_string(number_)); }

 private:
  Does does_;
  int listener_ = -1;
  int number_ = 0;
  std::thread server_;
};

TEST(XServerProbe, TellsARefusingOrClosingServerFromOneThatSaysNothingOrIsNotThere) {
  // As in the program (TakeProcessSignals): the connection library writes its
  // set-up to a server that may have closed the connection already.
  std::signal(SIGPIPE, SIG_IGN);
  using Outcome = XServerProbe::Outcome;
  const struct {
    FakeXServer::Does does;
    Outcome outcome;
    const char* printed;  // by the connection library, as when Xlib connects
  } cases[] = {
      {FakeXServer::Does::kRefuse, Outcome::kFailed, "refused\n"},
      {FakeXServer::Does::kClose, Outcome::kFailed, ""},
      {FakeXServer::Does::kNothing, Outcome::kSilent, ""},
  };
  for (const auto& c : cases) {
    FakeXServer server(c.does);
    XServerCheck check;
    testing::internal::CaptureStderr();
    const auto started = std::chrono::steady_clock::now();
    const XServerProbe probe = check.Probe(server.Display().c_str(), 300);
    const auto took = std::chrono::steady_clock::now() - started;
    const std::string printed = testing::internal::GetCapturedStderr();
    EXPECT_EQ(probe.outcome, c.outcome) << server.Display() << " errno " << probe.errorNumber;
    if (*c.printed == '\0') {
      EXPECT_EQ(printed, "");
    } else {
      EXPECT_EQ(printed.rfind(c.printed, 0), 0u) << "printed: " << printed;
    }
    if (c.outcome == Outcome::kSilent) {
      EXPECT_GE(took, std::chrono::milliseconds(290));
      EXPECT_LT(took, std::chrono::milliseconds(2000));
    }
  }
  // Nobody at the number any more.
  std::string gone;
  {
    FakeXServer server(FakeXServer::Does::kNothing);
    gone = server.Display();
  }
  XServerCheck check;
  const XServerProbe probe = check.Probe(gone.c_str(), 300);
  EXPECT_EQ(probe.outcome, Outcome::kNoServer);
  EXPECT_TRUE(probe.errorNumber == ENOENT || probe.errorNumber == ECONNREFUSED) << probe.errorNumber;
}

TEST(XServerProbe, ReasonNamesTheDisplayAndWhatTheServerDid) {
  using Outcome = XServerProbe::Outcome;
  EXPECT_EQ(XServerProbeReason(":75", XServerProbe{Outcome::kSilent, 0}, 5000),
            "no display: the X server at DISPLAY=:75 took the connection but did not answer within 5 s (is it hung or "
            "stopped?)");
  EXPECT_EQ(XServerProbeReason(":75", XServerProbe{Outcome::kNoServer, ENOENT}, 5000),
            "no X server listens there: No such file or directory");
}

}  // namespace
}  // namespace sparkvale::sdl
