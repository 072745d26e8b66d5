// What a compositor costs a frame for the least a paced Wayland client can
// ask of it: a full-screen xdg toplevel with shared-memory buffers, paced by
// the compositor's frame callbacks, each frame one new 16 x 16 square
// damaged with damage_buffer and committed. No toolkit, no subsurface, no
// event handling beyond the shell's. The Wayland rows set the compositor's
// CPU a frame under the program against its CPU a frame under this client,
// and the program's own CPU against this client's.
// Usage: sparkvale_paced_wayland_client SECONDS   (one second to settle,
//        then the same keys as sparkvale_probe over SECONDS, and output=WxH)
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "bench/cpu_window.h"
#include "xdg-shell-client-protocol.h"

namespace {

constexpr int kSquare = 16;
// Three, so that one is free while the compositor holds the one shown and
// the one before it.
constexpr int kBuffers = 3;

struct Buffer {
  wl_buffer* buffer = nullptr;
  std::uint32_t* pixels = nullptr;
  bool busy = false;
  long holds = 0;  // the last frame whose square it has
};

struct Client {
  wl_compositor* compositor = nullptr;
  wl_shm* shm = nullptr;
  xdg_wm_base* shell = nullptr;
  int width = 0;
  int height = 0;
  bool configured = false;
  bool frameDone = false;
  Buffer buffers[kBuffers];
};

int Fail(const char* what) {
  std::fprintf(stderr, "sparkvale_paced_wayland_client: %s\n", what);
  return 1;
}

void Global(void* data, wl_registry* registry, std::uint32_t name, const char* interface, std::uint32_t version) {
  auto* client = static_cast<Client*>(data);
  if (std::strcmp(interface, wl_compositor_interface.name) == 0 && version >= 4) {
    // Version 4 for damage in buffer pixels, as the program sends it.
    client->compositor = static_cast<wl_compositor*>(wl_registry_bind(registry, name, &wl_compositor_interface, 4));
  } else if (std::strcmp(interface, wl_shm_interface.name) == 0) {
    client->shm = static_cast<wl_shm*>(wl_registry_bind(registry, name, &wl_shm_interface, 1));
  } else if (std::strcmp(interface, xdg_wm_base_interface.name) == 0) {
    client->shell = static_cast<xdg_wm_base*>(wl_registry_bind(registry, name, &xdg_wm_base_interface, 1));
  }
}
void GlobalRemove(void*, wl_registry*, std::uint32_t) {}
const wl_registry_listener kRegistry{Global, GlobalRemove};

void Ping(void*, xdg_wm_base* shell, std::uint32_t serial) { xdg_wm_base_pong(shell, serial); }
const xdg_wm_base_listener kShell{Ping};

void SurfaceConfigure(void* data, xdg_surface* surface, std::uint32_t serial) {
  xdg_surface_ack_configure(surface, serial);
  static_cast<Client*>(data)->configured = true;
}
const xdg_surface_listener kSurface{SurfaceConfigure};

void ToplevelConfigure(void* data, xdg_toplevel*, std::int32_t width, std::int32_t height, wl_array*) {
  auto* client = static_cast<Client*>(data);
  if (width > 0 && height > 0 && client->width == 0) {
    client->width = width;
    client->height = height;
  }
}
void ToplevelClose(void*, xdg_toplevel*) {}
// Bound at version 1, the shell sends neither of these.
void ToplevelBounds(void*, xdg_toplevel*, std::int32_t, std::int32_t) {}
void ToplevelCapabilities(void*, xdg_toplevel*, wl_array*) {}
const xdg_toplevel_listener kToplevel{ToplevelConfigure, ToplevelClose, ToplevelBounds, ToplevelCapabilities};

void Released(void* data, wl_buffer*) { static_cast<Buffer*>(data)->busy = false; }
const wl_buffer_listener kBuffer{Released};

void FrameDone(void* data, wl_callback* callback, std::uint32_t) {
  wl_callback_destroy(callback);
  static_cast<Client*>(data)->frameDone = true;
}
const wl_callback_listener kFrame{FrameDone};

// The square of frame `frame` (from 1): along the rows, a colour of its own.
void SquareOf(long frame, const Client& client, int& x, int& y) {
  const long across = client.width / kSquare;
  const long down = client.height / kSquare;
  const long at = (frame - 1) % (across * down);
  x = static_cast<int>(at % across) * kSquare;
  y = static_cast<int>(at / across) * kSquare;
}
void DrawSquare(const Client& client, Buffer& buffer, long frame) {
  int x = 0;
  int y = 0;
  SquareOf(frame, client, x, y);
  const auto colour = static_cast<std::uint32_t>(frame * 0x10305) & 0xffffffu;
  for (int row = y; row < y + kSquare; ++row) {
    std::uint32_t* line = buffer.pixels + static_cast<std::size_t>(row) * static_cast<std::size_t>(client.width);
    for (int column = x; column < x + kSquare; ++column) line[column] = colour;
  }
}

// COUNT buffers of WIDTH x HEIGHT in one pool, black.
bool MakeBuffers(wl_shm* shm, int width, int height, int count, Buffer* buffers) {
  const std::size_t stride = static_cast<std::size_t>(width) * 4;
  const std::size_t one = stride * static_cast<std::size_t>(height);
  const std::size_t all = one * static_cast<std::size_t>(count);
  const int fd = memfd_create("sparkvale-paced-client", MFD_CLOEXEC);
  if (fd < 0 || ftruncate(fd, static_cast<off_t>(all)) != 0) return false;
  void* memory = mmap(nullptr, all, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (memory == MAP_FAILED) return false;
  wl_shm_pool* pool = wl_shm_create_pool(shm, fd, static_cast<std::int32_t>(all));
  for (int i = 0; i < count; ++i) {
    Buffer& buffer = buffers[i];
    const std::size_t offset = one * static_cast<std::size_t>(i);
    buffer.pixels = reinterpret_cast<std::uint32_t*>(static_cast<char*>(memory) + offset);
    buffer.buffer = wl_shm_pool_create_buffer(pool, static_cast<std::int32_t>(offset), width, height,
                                              static_cast<std::int32_t>(stride), WL_SHM_FORMAT_XRGB8888);
    wl_buffer_add_listener(buffer.buffer, &kBuffer, &buffer);
  }
  wl_shm_pool_destroy(pool);
  close(fd);
  return true;
}

// The free buffer that is furthest on (all start black, the first frame's
// picture).
Buffer* FreeBuffer(Client& client) {
  Buffer* best = nullptr;
  for (Buffer& buffer : client.buffers) {
    if (!buffer.busy && (best == nullptr || buffer.holds > best->holds)) best = &buffer;
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  const double seconds = argc > 1 ? std::atof(argv[1]) : 0;
  if (seconds <= 0) {
    std::fprintf(stderr, "usage: sparkvale_paced_wayland_client SECONDS\n");
    return 2;
  }
  wl_display* display = wl_display_connect(nullptr);
  if (display == nullptr) return Fail("cannot connect to the compositor");
  Client client;
  wl_registry* registry = wl_display_get_registry(display);
  wl_registry_add_listener(registry, &kRegistry, &client);
  wl_display_roundtrip(display);
  if (client.compositor == nullptr || client.shm == nullptr || client.shell == nullptr) {
    return Fail("the compositor lacks wl_compositor 4, wl_shm or xdg_wm_base");
  }
  xdg_wm_base_add_listener(client.shell, &kShell, nullptr);
  wl_surface* surface = wl_compositor_create_surface(client.compositor);
  xdg_surface* shellSurface = xdg_wm_base_get_xdg_surface(client.shell, surface);
  xdg_surface_add_listener(shellSurface, &kSurface, &client);
  xdg_toplevel* toplevel = xdg_surface_get_toplevel(shellSurface);
  xdg_toplevel_add_listener(toplevel, &kToplevel, &client);
  xdg_toplevel_set_fullscreen(toplevel, nullptr);
  wl_surface_commit(surface);
  // sway 1.7 sizes a full-screen toplevel only once it is mapped: its first
  // configure is 0 x 0, so a small black buffer maps it, and the next
  // configure has the output's size.
  Buffer placeholder;
  while (client.width == 0) {
    if (wl_display_dispatch(display) < 0) return Fail("the compositor went away before the first configure");
    if (client.configured && client.width == 0 && placeholder.buffer == nullptr) {
      if (!MakeBuffers(client.shm, kSquare, kSquare, 1, &placeholder)) return Fail("cannot make a buffer");
      wl_surface_attach(surface, placeholder.buffer, 0, 0);
      wl_surface_commit(surface);
    }
  }
  if (!MakeBuffers(client.shm, client.width, client.height, kBuffers, client.buffers)) {
    return Fail("cannot make the shared-memory buffers");
  }

  // The first frame: the whole black buffer.
  Buffer* shown = &client.buffers[0];
  wl_surface_attach(surface, shown->buffer, 0, 0);
  wl_surface_damage_buffer(surface, 0, 0, client.width, client.height);
  wl_callback_add_listener(wl_surface_frame(surface), &kFrame, &client);
  wl_surface_commit(surface);
  shown->busy = true;
  long frame = 0;
  sparkvale::bench::SettledCpuWindow cpu(seconds);
  for (;;) {
    while (!client.frameDone || FreeBuffer(client) == nullptr) {
      if (wl_display_dispatch(display) < 0) return Fail("the compositor went away");
    }
    client.frameDone = false;
    ++frame;
    Buffer* next = FreeBuffer(client);
    // The squares it missed, so that it holds the picture shown; then this
    // frame's, the only one damaged.
    for (long missed = next->holds + 1; missed <= frame; ++missed) DrawSquare(client, *next, missed);
    next->holds = frame;
    int x = 0;
    int y = 0;
    SquareOf(frame, client, x, y);
    wl_surface_attach(surface, next->buffer, 0, 0);
    wl_surface_damage_buffer(surface, x, y, kSquare, kSquare);
    wl_callback_add_listener(wl_surface_frame(surface), &kFrame, &client);
    wl_surface_commit(surface);
    next->busy = true;
    wl_display_flush(display);
    if (cpu.Over(frame)) break;
  }
  cpu.Print(frame);
  std::printf("output=%dx%d\n", client.width, client.height);
  wl_display_disconnect(display);
  return 0;
}
