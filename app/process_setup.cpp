#include "app/process_setup.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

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

}  // namespace sparkvale
