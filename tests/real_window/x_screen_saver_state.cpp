// Prints the X server's screen saver state as the MIT-SCREEN-SAVER extension
// reports it: "on" (saving the screen now), "off" (waiting to) or "disabled"
// (no time-out set), and the milliseconds until it starts or since it did.
// Usage: x_screen_saver_state   (on $DISPLAY)
#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>

#include <cstdio>

int main() {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "x_screen_saver_state: cannot open the display\n");
    return 1;
  }
  int event = 0, error = 0;
  XScreenSaverInfo* info = XScreenSaverAllocInfo();
  if (info == nullptr || !XScreenSaverQueryExtension(display, &event, &error) ||
      !XScreenSaverQueryInfo(display, DefaultRootWindow(display), info)) {
    std::fprintf(stderr, "x_screen_saver_state: no MIT-SCREEN-SAVER extension\n");
    return 1;
  }
  const char* state = info->state == ScreenSaverOn ? "on" : info->state == ScreenSaverOff ? "off" : "disabled";
  std::printf("%s %lu\n", state, info->til_or_since);
  XFree(info);
  XCloseDisplay(display);
  return 0;
}
