// Sends a window a storm of Expose events, as a compositor or a window
// manager that keeps spoiling it would: COUNT events, COUNT / BURSTS at a
// time, each burst flushed at once, PAUSE-MS milliseconds between bursts.
//   x_expose_storm WINDOW-ID COUNT BURSTS PAUSE-MS
// WINDOW-ID is decimal or 0x hex; DISPLAY comes from the environment.
// Prints "sent N" once the server has taken them all.
#include <X11/Xlib.h>
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: x_expose_storm WINDOW-ID COUNT BURSTS PAUSE-MS\n");
    return 2;
  }
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "x_expose_storm: cannot open the display\n");
    return 1;
  }
  const Window window = std::strtoul(argv[1], nullptr, 0);
  const long count = std::strtol(argv[2], nullptr, 10);
  const long bursts = std::max(1L, std::strtol(argv[3], nullptr, 10));
  const long pauseMs = std::strtol(argv[4], nullptr, 10);
  XEvent event{};
  event.xexpose.type = Expose;
  event.xexpose.window = window;
  event.xexpose.width = 640;
  event.xexpose.height = 480;
  long sent = 0;
  for (long burst = 0; burst < bursts; ++burst) {
    const long until = count * (burst + 1) / bursts;
    for (; sent < until; ++sent) XSendEvent(display, window, False, ExposureMask, &event);
    XFlush(display);
    const timespec pause{pauseMs / 1000, (pauseMs % 1000) * 1'000'000};
    nanosleep(&pause, nullptr);
  }
  XSync(display, False);
  std::printf("sent %ld\n", sent);
  XCloseDisplay(display);
  return 0;
}
