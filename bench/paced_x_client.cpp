// The least a paced X11 client pays a frame: a window of the screen's size,
// one 16 x 16 MIT-SHM put a frame (with its completion event, as the
// program's own presenter asks for) and a sleep to the next 60 Hz tick. No
// drawing, no toolkit, no event handling beyond the completion. The scaling
// table sets the program against it beside the bare SDL2 loops: whatever a
// frame draws, a program that wakes once a frame and tells the X server
// about it cannot cost less than this.
// Usage: sparkvale_paced_x_client SECONDS   (one second to settle, then the
//        same keys as sparkvale_probe over SECONDS)
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "bench/cpu_window.h"

namespace {

constexpr long long kFrameNs = 1'000'000'000LL / 60;
constexpr int kPut = 16;

long long MonotonicNs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return now.tv_sec * 1'000'000'000LL + now.tv_nsec;
}

int Fail(const char* what) {
  std::fprintf(stderr, "sparkvale_paced_x_client: %s\n", what);
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  const double seconds = argc > 1 ? std::atof(argv[1]) : 0;
  if (seconds <= 0) {
    std::fprintf(stderr, "usage: sparkvale_paced_x_client SECONDS\n");
    return 2;
  }
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return Fail("cannot open the display");
  if (XShmQueryExtension(display) == False) return Fail("the X server has no MIT-SHM");
  const int screen = DefaultScreen(display);
  const int width = DisplayWidth(display, screen);
  const int height = DisplayHeight(display, screen);
  const Window window = XCreateSimpleWindow(display, RootWindow(display, screen), 0, 0, static_cast<unsigned>(width),
                                            static_cast<unsigned>(height), 0, 0, 0);
  XMapWindow(display, window);

  XShmSegmentInfo segment{};
  XImage* image =
      XShmCreateImage(display, DefaultVisual(display, screen), static_cast<unsigned>(DefaultDepth(display, screen)),
                      ZPixmap, nullptr, &segment, kPut, kPut);
  if (image == nullptr) return Fail("cannot make the shared-memory image");
  segment.shmid = shmget(IPC_PRIVATE, static_cast<std::size_t>(image->bytes_per_line) * kPut, IPC_CREAT | 0600);
  if (segment.shmid < 0) return Fail("cannot make the shared-memory segment");
  void* memory = shmat(segment.shmid, nullptr, 0);
  if (memory == reinterpret_cast<void*>(-1)) {
    shmctl(segment.shmid, IPC_RMID, nullptr);
    return Fail("cannot attach the shared-memory segment");
  }
  segment.shmaddr = image->data = static_cast<char*>(memory);
  segment.readOnly = False;
  XShmAttach(display, &segment);
  XSync(display, False);
  shmctl(segment.shmid, IPC_RMID, nullptr);  // gone once both sides detach
  const GC gc = XCreateGC(display, window, 0, nullptr);
  const int completion = XShmGetEventBase(display) + ShmCompletion;

  sparkvale::bench::SettledCpuWindow cpu(seconds);
  long long next = MonotonicNs();
  long frame = 0;
  for (;;) {
    // A different square each frame, so that the server has pixels to copy.
    std::memset(image->data, static_cast<int>(frame & 0xff), static_cast<std::size_t>(image->bytes_per_line) * kPut);
    const int x = static_cast<int>((frame * kPut) % (width - kPut));
    XShmPutImage(display, window, gc, image, 0, 0, x, 0, kPut, kPut, True);
    XFlush(display);
    ++frame;
    if (cpu.Over(frame)) break;
    next += kFrameNs;
    const timespec wake{static_cast<time_t>(next / 1'000'000'000LL), static_cast<long>(next % 1'000'000'000LL)};
    clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &wake, nullptr);
    XEvent event;
    while (XCheckTypedWindowEvent(display, window, completion, &event)) {
    }
  }
  cpu.Print(frame);
  XShmDetach(display, &segment);
  shmdt(segment.shmaddr);
  XCloseDisplay(display);
  return 0;
}
