#include "app/process_setup.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

namespace sparkvale {

bool OpenStandardStreams() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // Those below are open, so the lowest free descriptor is this one. A
    // closed standard output stays one that refuses writes (/dev/null opened
    // for reading): the help, the version and the figures of --measure must
    // fail there as they would have, not vanish with status 0.
    const int opened = open("/dev/null", fd == 1 ? O_RDONLY : O_RDWR);
    if (opened != fd) {
      if (opened >= 0) close(opened);
      return false;
    }
  }
  return true;
}

void IgnoreBrokenPipes() { std::signal(SIGPIPE, SIG_IGN); }

namespace {

// The display backend turns SIGTERM into the close request; raise is
// async-signal-safe and runs that handler at once, in this thread.
void HandOnAsTerminate(int) {
  const int saved = errno;
  raise(SIGTERM);
  errno = saved;
}

}  // namespace

void EndOnHangUpAsOnTerminate() {
  struct sigaction current {};
  if (sigaction(SIGHUP, nullptr, &current) != 0 || current.sa_handler == SIG_IGN) return;
  struct sigaction hand_on {};
  hand_on.sa_handler = HandOnAsTerminate;
  sigemptyset(&hand_on.sa_mask);
  hand_on.sa_flags = SA_RESTART;
  sigaction(SIGHUP, &hand_on, nullptr);
}

}  // namespace sparkvale
