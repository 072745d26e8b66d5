// A 30-bit X11 window's pixels as an X shared-memory image; see
// window_pixels.h. SDL 2.26 knows no pixel format for a 30-bit visual, so
// it has neither a window surface nor a software renderer for such a
// window, and its GL renderer would run on the CPU there at many times the
// cost.
#include "platform/sdl/x11_deep_image.h"

#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <bit>

namespace sparkvale::sdl {

namespace {

// A channel mask of ten bits in a row; its lowest bit, or -1.
int TenBitShift(unsigned long mask) {
  if (std::popcount(mask) != 10 || (mask >> std::countr_zero(mask)) != 0x3FFu) return -1;
  return std::countr_zero(mask);
}

class X11DeepImage : public WindowPixels {
 public:
  X11DeepImage(SDL_Window* window, Display* display, ::Window xwindow, Visual* visual, int depth,
               const PixelLayout& layout)
      : window_(window), display_(display), xwindow_(xwindow), visual_(visual), depth_(depth), layout_(layout) {
    gc_ = XCreateGC(display_, xwindow_, 0, nullptr);
  }
  ~X11DeepImage() override {
    Free();
    if (gc_ != nullptr) XFreeGC(display_, gc_);
  }
  X11DeepImage(const X11DeepImage&) = delete;
  X11DeepImage& operator=(const X11DeepImage&) = delete;

  bool Acquire(OutputPixels& output, bool& fresh) override {
    int width = 0;
    int height = 0;
    SDL_GetWindowSizeInPixels(window_, &width, &height);
    fresh = image_ == nullptr || width != image_->width || height != image_->height;
    if (fresh && !Make(width, height)) return false;
    output.kind = OutputPixels::Kind::Rgb30;
    output.layout = layout_;
    output.black = 0;
    output.pixels = image_->data;
    output.pitch = image_->bytes_per_line;
    output.width = image_->width;
    output.height = image_->height;
    return true;
  }

  bool Send(const SDL_Rect* rects, int count) override {
    for (int i = 0; i < count; ++i) {
      const SDL_Rect& r = rects[i];
      XShmPutImage(display_, xwindow_, gc_, image_, r.x, r.y, r.x, r.y, static_cast<unsigned>(r.w),
                   static_cast<unsigned>(r.h), False);
    }
    // The server reads the memory while it draws: wait for it, as SDL's own
    // window surface does, before the next frame writes there.
    XSync(display_, False);
    return true;
  }
  Uint32 Format() const override { return SDL_PIXELFORMAT_UNKNOWN; }
  const char* Name() const override { return "X shared-memory image, 30-bit"; }

 private:
  bool Make(int width, int height) {
    Free();
    image_ = XShmCreateImage(display_, visual_, static_cast<unsigned>(depth_), ZPixmap, nullptr, &shm_,
                             static_cast<unsigned>(width), static_cast<unsigned>(height));
    if (image_ == nullptr) return SDL_SetError("the X server made no shared-memory image") == 0;
    shm_.shmid =
        shmget(IPC_PRIVATE, static_cast<std::size_t>(image_->bytes_per_line) * static_cast<std::size_t>(height),
               IPC_CREAT | 0600);
    if (shm_.shmid < 0) return Fail("no shared memory for the window's image");
    shm_.shmaddr = image_->data = static_cast<char*>(shmat(shm_.shmid, nullptr, 0));
    // Removed now, so that it goes with the last process to detach.
    shmctl(shm_.shmid, IPC_RMID, nullptr);
    if (shm_.shmaddr == reinterpret_cast<char*>(-1)) {
      shm_.shmaddr = image_->data = nullptr;
      return Fail("no shared memory for the window's image");
    }
    shm_.readOnly = False;
    if (!XShmAttach(display_, &shm_)) return Fail("the X server did not take the shared memory");
    XSync(display_, False);
    attached_ = true;
    image_->byte_order = LSBFirst;
    return true;
  }
  bool Fail(const char* why) {
    Free();
    return SDL_SetError("%s", why) == 0;
  }
  void Free() {
    if (attached_) XShmDetach(display_, &shm_);
    attached_ = false;
    if (shm_.shmaddr != nullptr) shmdt(shm_.shmaddr);
    shm_.shmaddr = nullptr;
    if (image_ != nullptr) {
      image_->data = nullptr;  // the shared memory, not Xlib's to free
      XDestroyImage(image_);
    }
    image_ = nullptr;
  }

  SDL_Window* window_;
  Display* display_;
  ::Window xwindow_;
  Visual* visual_;
  int depth_;
  PixelLayout layout_;
  GC gc_ = nullptr;
  XImage* image_ = nullptr;
  XShmSegmentInfo shm_{};
  bool attached_ = false;
};

}  // namespace

std::unique_ptr<WindowPixels> OpenX11DeepImage(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) return nullptr;
  Display* display = info.info.x11.display;
  XWindowAttributes attributes{};
  if (XGetWindowAttributes(display, info.info.x11.window, &attributes) == 0 || attributes.depth != 30) return nullptr;
  XVisualInfo wanted{};
  wanted.visualid = XVisualIDFromVisual(attributes.visual);
  int found = 0;
  XVisualInfo* visual = XGetVisualInfo(display, VisualIDMask, &wanted, &found);
  if (visual == nullptr) return nullptr;
  PixelLayout layout;
  layout.redShift = TenBitShift(visual->red_mask);
  layout.greenShift = TenBitShift(visual->green_mask);
  layout.blueShift = TenBitShift(visual->blue_mask);
  layout.otherBits = 0;
  // Xvfb gives its 30-bit screens a DirectColor visual, whose default
  // colour map is a ramp: taken as SDL takes such visuals, as true colour.
  const bool trueColour = visual->c_class == TrueColor || visual->c_class == DirectColor;
  XFree(visual);
  if (!trueColour || layout.redShift < 0 || layout.greenShift < 0 || layout.blueShift < 0) return nullptr;
  int major = 0, minor = 0;
  Bool pixmaps = False;
  if (!XShmQueryVersion(display, &major, &minor, &pixmaps)) return nullptr;
  return std::make_unique<X11DeepImage>(window, display, info.info.x11.window, attributes.visual, attributes.depth,
                                        layout);
}

}  // namespace sparkvale::sdl
