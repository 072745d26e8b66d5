// An X11 window's pixels as an X shared-memory image of its own visual;
// see x11_shared_image.h.
#include "platform/sdl/present/x11_shared_image.h"

#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <bit>
#include <string_view>

namespace sparkvale::sdl {

namespace {

// A channel mask of `bits` bits in a row; its lowest bit, or -1.
int ChannelShift(unsigned long mask, int bits) {
  if (std::popcount(mask) != bits || (mask >> std::countr_zero(mask)) != (1ul << bits) - 1) return -1;
  return std::countr_zero(mask);
}

// What the scaler writes for a visual: 30-bit 10-10-10, 24-bit 8-8-8 in 32
// bits, or 16-bit 5-6-5; false for any other.
bool KindOfVisual(const XVisualInfo& visual, OutputPixels::Kind& kind, PixelLayout& layout) {
  if (visual.depth == 16) {
    kind = OutputPixels::Kind::Rgb565;
    return visual.red_mask == 0xF800 && visual.green_mask == 0x07E0 && visual.blue_mask == 0x001F;
  }
  const int bits = visual.depth == 30 ? 10 : 8;
  if (visual.depth != 30 && visual.depth != 24) return false;
  kind = bits == 10 ? OutputPixels::Kind::Rgb30 : OutputPixels::Kind::Rgb32;
  layout.redShift = ChannelShift(visual.red_mask, bits);
  layout.greenShift = ChannelShift(visual.green_mask, bits);
  layout.blueShift = ChannelShift(visual.blue_mask, bits);
  layout.otherBits =
      bits == 10 ? 0u : ~static_cast<std::uint32_t>(visual.red_mask | visual.green_mask | visual.blue_mask);
  return layout.redShift >= 0 && layout.greenShift >= 0 && layout.blueShift >= 0;
}

bool attachRefused = false;
int OnAttachError(Display*, XErrorEvent*) {
  attachRefused = true;
  return 0;
}

class X11SharedImage : public WindowPixels {
 public:
  X11SharedImage(SDL_Window* window, Display* display, ::Window xwindow, Visual* visual, int depth,
                 OutputPixels::Kind kind, const PixelLayout& layout, Uint32 format)
      : window_(window),
        display_(display),
        xwindow_(xwindow),
        visual_(visual),
        depth_(depth),
        kind_(kind),
        layout_(layout),
        format_(format) {
    gc_ = XCreateGC(display_, xwindow_, 0, nullptr);
    completionType_ = XShmGetEventBase(display_) + ShmCompletion;
  }
  ~X11SharedImage() override {
    Free();
    if (gc_ != nullptr) XFreeGC(display_, gc_);
  }
  X11SharedImage(const X11SharedImage&) = delete;
  X11SharedImage& operator=(const X11SharedImage&) = delete;

  bool Acquire(OutputPixels& output, bool& fresh) override {
    int width = 0;
    int height = 0;
    SDL_GetWindowSizeInPixels(window_, &width, &height);
    fresh = image_ == nullptr || width != image_->width || height != image_->height;
    if (fresh && !Make(width, height)) return false;
    WaitUntilRead();
    output.kind = kind_;
    output.layout = layout_;
    output.black = 0;
    output.pixels = image_->data;
    output.pitch = image_->bytes_per_line;
    output.width = image_->width;
    output.height = image_->height;
    return true;
  }

  bool Send(const SDL_Rect* rects, int count) override {
    if (count <= 0) return true;
    WaitUntilRead();
    for (int i = 0; i < count; ++i) {
      const SDL_Rect& r = rects[i];
      // The server answers the last request with a completion event; the
      // message pump reads it before the next frame as it reads any event.
      const bool last = i == count - 1;
      if (last) lastPut_ = NextRequest(display_);
      XShmPutImage(display_, xwindow_, gc_, image_, r.x, r.y, r.x, r.y, static_cast<unsigned>(r.w),
                   static_cast<unsigned>(r.h), last ? True : False);
    }
    XFlush(display_);
    unread_ = true;
    return true;
  }
  // The completion events are ours alone: taken here, they leave the
  // message pump nothing to read on a frame when nothing else happened.
  // One is owed for each frame sent, and it is usually all the server has
  // sent since: one call reads it and takes it. A call that finds none
  // reads the connection twice more, so none is made for an answer
  // already read, unless it may still be queued.
  void TakeAnswers() override {
    if (!unread_ || (Answered() && QLength(display_) == 0)) return;
    XEvent event;
    XCheckTypedWindowEvent(display_, xwindow_, completionType_, &event);
  }
  Uint32 Format() const override { return format_; }
  const char* Name() const override { return "X shared-memory image"; }

 private:
  // The server reads the image while it carries out the request: nothing
  // is written there again before it has. Its answer has come once Xlib has
  // read anything the server sent after that request (the completion event,
  // read by the message pump); only where it has not yet is the server
  // waited for, with a round trip. A server that has gone ends the program
  // there, through Xlib's error handler, as any other X call would.
  void WaitUntilRead() {
    if (!unread_) return;
    if (!Answered()) XSync(display_, False);
    unread_ = false;
  }
  bool Answered() const { return static_cast<long>(LastKnownRequestProcessed(display_) - lastPut_) >= 0; }
  bool Make(int width, int height) {
    WaitUntilRead();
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
    // A server in another IPC namespace (a container) refuses the memory
    // with an error that comes later: caught here, as SDL does.
    XSync(display_, False);
    attachRefused = false;
    const auto previous = XSetErrorHandler(OnAttachError);
    const Status taken = XShmAttach(display_, &shm_);
    XSync(display_, False);
    XSetErrorHandler(previous);
    if (taken == 0 || attachRefused) return Fail("the X server did not take the shared memory");
    attached_ = true;
    image_->byte_order = LSBFirst;
    if (image_->bits_per_pixel != (kind_ == OutputPixels::Kind::Rgb565 ? 16 : 32)) {
      return Fail("the window's pixels are not laid out as the scaler writes them");
    }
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
  OutputPixels::Kind kind_;
  PixelLayout layout_;
  Uint32 format_;  // SDL's for the visual, or SDL_PIXELFORMAT_UNKNOWN (30-bit)
  GC gc_ = nullptr;
  XImage* image_ = nullptr;
  XShmSegmentInfo shm_{};
  bool attached_ = false;
  unsigned long lastPut_ = 0;  // the request number of the last image sent
  bool unread_ = false;        // the server may not have read it yet
  int completionType_ = 0;
};

}  // namespace

std::unique_ptr<WindowPixels> OpenX11SharedImage(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) return nullptr;
  Display* display = info.info.x11.display;
  // Shared memory works only with a server on this machine.
  const std::string_view name = DisplayString(display);
  const std::string_view host = name.substr(0, name.rfind(':'));
  if (!host.empty() && host != "unix") return nullptr;
  XWindowAttributes attributes{};
  if (XGetWindowAttributes(display, info.info.x11.window, &attributes) == 0) return nullptr;
  XVisualInfo wanted{};
  wanted.visualid = XVisualIDFromVisual(attributes.visual);
  int found = 0;
  XVisualInfo* visual = XGetVisualInfo(display, VisualIDMask, &wanted, &found);
  if (visual == nullptr) return nullptr;
  PixelLayout layout;
  OutputPixels::Kind kind = OutputPixels::Kind::Rgb32;
  // Xvfb gives its 30-bit screens a DirectColor visual, whose default
  // colour map is a ramp: taken as SDL takes such visuals, as true colour.
  const bool usable =
      (visual->c_class == TrueColor || visual->c_class == DirectColor) && KindOfVisual(*visual, kind, layout);
  const Uint32 format = visual->depth == 30
                            ? Uint32{SDL_PIXELFORMAT_UNKNOWN}
                            : SDL_MasksToPixelFormatEnum(
                                  visual->depth == 16 ? 16 : 32, static_cast<Uint32>(visual->red_mask),
                                  static_cast<Uint32>(visual->green_mask), static_cast<Uint32>(visual->blue_mask), 0);
  XFree(visual);
  if (!usable) return nullptr;
  int major = 0, minor = 0;
  Bool pixmaps = False;
  if (!XShmQueryVersion(display, &major, &minor, &pixmaps)) return nullptr;
  auto image = std::make_unique<X11SharedImage>(window, display, info.info.x11.window, attributes.visual,
                                                attributes.depth, kind, layout, format);
  // Made at once, so that a server that refuses it leaves SDL's surface.
  OutputPixels output;
  bool fresh = false;
  if (!image->Acquire(output, fresh)) return nullptr;
  return image;
}

}  // namespace sparkvale::sdl
