// Gives a window a fixed size in its size hints (WM_NORMAL_HINTS), as SDL 3
// does to a window that cannot be resized whenever the window manager takes
// its full screen away, or tells what limits the hints hold.
//   x_size_hints WINDOW-ID WIDTH HEIGHT   the least and the most size set to
//       WIDTH x HEIGHT, the rest of the hints as they were;
//   x_size_hints WINDOW-ID                one line: "least WxH", "most WxH"
//       and "aspect" for each limit the hints hold, or "no limits".
// WINDOW-ID is decimal or 0x hex; DISPLAY comes from the environment.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
  if (argc != 2 && argc != 4) {
    std::fprintf(stderr, "usage: x_size_hints WINDOW-ID [WIDTH HEIGHT]\n");
    return 2;
  }
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "x_size_hints: cannot open the display\n");
    return 1;
  }
  const Window window = std::strtoul(argv[1], nullptr, 0);
  XSizeHints* hints = XAllocSizeHints();
  long supplied = 0;
  if (XGetWMNormalHints(display, window, hints, &supplied) == 0) hints->flags = 0;
  if (argc == 4) {
    hints->flags |= PMinSize | PMaxSize;
    hints->min_width = hints->max_width = std::atoi(argv[2]);
    hints->min_height = hints->max_height = std::atoi(argv[3]);
    XSetWMNormalHints(display, window, hints);
    XSync(display, False);
  } else {
    std::string said;
    if ((hints->flags & PMinSize) != 0) {
      said += " least " + std::to_string(hints->min_width) + "x" + std::to_string(hints->min_height);
    }
    if ((hints->flags & PMaxSize) != 0) {
      said += " most " + std::to_string(hints->max_width) + "x" + std::to_string(hints->max_height);
    }
    if ((hints->flags & PAspect) != 0) said += " aspect";
    std::printf("%s\n", said.empty() ? "no limits" : said.c_str() + 1);
  }
  XFree(hints);
  XCloseDisplay(display);
  return 0;
}
