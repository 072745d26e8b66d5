// The window's Wayland side; see wayland_window.h.
#include "platform/sdl/wayland/wayland_window.h"

#include <SDL_syswm.h>
#include <poll.h>
#include <wayland-client.h>

#include <cerrno>
#include <cstring>

#include "platform/sdl/wayland/wayland_protocol_error.h"
#include "platform/sdl/wayland/wayland_window_size.h"

namespace sparkvale::sdl::wayland {

ToplevelRules::Actions ToplevelRules::Apply(const ToplevelState& now, Size output, Size window, bool fullScreenWanted,
                                            FullScreenState& mode) {
  Actions actions;
  const bool news = !applied_ || now.configures != last_.configures;
  // A new output size (the window entered another output, or its mode
  // changed) decides the cover again; all else waits for a configure.
  if (!news && output == lastOutput_) return actions;
  const bool covers = CoversOutput(now, output);
  if (!news) {
    mode.OnCoverage(covers);
    lastOutput_ = output;
    return actions;
  }
  const bool active = CountsAsActive(now);
  const bool wasActive = applied_ && CountsAsActive(last_);
  if (!applied_ || active != wasActive) {
    if (active) {
      mode.OnFocusGained();
    } else {
      mode.OnFocusLost();
    }
  }
  mode.OnCoverage(covers);
  // Given back to the user (activated again after another window had it),
  // and the compositor took the full screen away meanwhile: ask again. A
  // toggle that leaves the window active is the user's choice, and stands.
  actions.askFullScreenAgain = fullScreenWanted && applied_ && !wasActive && active && !now.fullScreen;
  // The full-screen state at a window's size, coming into the full screen
  // (the program's request, the compositor's toggle back): the compositor is
  // asked once more, twice at most. Not right after a configure that
  // covered the output: that may be the first half of a toggle out of the
  // full screen, which a compositor may tell in two configures, the size
  // first (Mir), and asking then would undo the user's toggle.
  const bool atWindowSize = now.fullScreen && !covers;
  const bool cameFromCover = applied_ && CoversOutput(last_, lastOutput_);
  if (!atWindowSize) repeatedRequests_ = 0;
  actions.repeatFullScreenRequest =
      fullScreenWanted && active && atWindowSize && !cameFromCover && repeatedRequests_ < kMostRepeatedRequests;
  if (actions.repeatFullScreenRequest) ++repeatedRequests_;
  // SDL 2.26 (through libdecor) answers the first windowed configure after
  // the full screen with the window's size from before it; Mir then keeps
  // the size it asked for as the window's and sends it again with the next
  // full-screen state. The window takes the size it was asked to take.
  actions.takeConfiguredSize =
      !now.fullScreen && now.width > 0 && now.height > 0 && (window.width != now.width || window.height != now.height);
  // While the program draws, its next frame answers the configure.
  actions.answerConfigure = now.configures > 0 && !mode.Held();
  last_ = now;
  lastOutput_ = output;
  applied_ = true;
  return actions;
}

namespace {

struct Handle {
  wl_display* display;
  wl_proxy* toplevel;  // null while the window is not mapped
};

std::optional<Handle> HandleOf(SDL_Window* window) {
  if (window == nullptr) return std::nullopt;
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_WAYLAND) return std::nullopt;
  return Handle{info.info.wl.display, reinterpret_cast<wl_proxy*>(info.info.wl.xdg_toplevel)};
}

// xdg_toplevel's events, in the protocol's order (xdg-shell), and the states
// of its configure this program reads.
struct ToplevelListener {
  void (*configure)(void* data, wl_proxy* toplevel, int32_t width, int32_t height, wl_array* states);
  void (*close)(void* data, wl_proxy* toplevel);
  void (*configureBounds)(void* data, wl_proxy* toplevel, int32_t width, int32_t height);  // version 4
  void (*wmCapabilities)(void* data, wl_proxy* toplevel, wl_array* capabilities);          // version 5
};
constexpr uint32_t kStateFullScreen = 2;
constexpr uint32_t kStateActivated = 4;

// The one followed toplevel: the program has one window.
struct Followed {
  wl_proxy* toplevel = nullptr;
  const ToplevelListener* original = nullptr;  // SDL's (or libdecor's) listener
  ToplevelState state;
};
Followed followed;

void OnConfigure(void* data, wl_proxy* toplevel, int32_t width, int32_t height, wl_array* states) {
  if (toplevel == followed.toplevel) {
    ToplevelState& state = followed.state;
    state.activated = false;
    state.fullScreen = false;
    const auto* each = static_cast<const uint32_t*>(states->data);
    for (std::size_t i = 0; i < states->size / sizeof(uint32_t); ++i) {
      if (each[i] == kStateActivated) state.activated = state.everActivated = true;
      if (each[i] == kStateFullScreen) state.fullScreen = true;
    }
    state.width = width;
    state.height = height;
    ++state.configures;
  }
  followed.original->configure(data, toplevel, width, height, states);
}
void OnClose(void* data, wl_proxy* toplevel) { followed.original->close(data, toplevel); }
// Sent only at the versions the original listener was made for.
void OnConfigureBounds(void* data, wl_proxy* toplevel, int32_t width, int32_t height) {
  followed.original->configureBounds(data, toplevel, width, height);
}
void OnWmCapabilities(void* data, wl_proxy* toplevel, wl_array* capabilities) {
  followed.original->wmCapabilities(data, toplevel, capabilities);
}
const ToplevelListener kFollowingListener = {OnConfigure, OnClose, OnConfigureBounds, OnWmCapabilities};
// Versions 6 and 7 added no event.
static_assert(sizeof(ToplevelListener) / sizeof(void (*)()) == 4 && kHighestToplevelVersionKnown == 7,
              "the table holds one entry for each event up to the highest version it knows");

// The Wayland library lets a proxy have one listener, set once, and SDL (or
// libdecor for it) has set it. The listener is swapped for one that reads
// each configure and hands every event on unchanged. A proxy begins with
// its interface and its listener (libwayland's wl_object, unchanged since
// 1.0); both are checked against the library's own answers first, so that a
// library laid out otherwise is left alone.
bool SwapListener(wl_proxy* toplevel) {
  auto** const slots = reinterpret_cast<const void**>(toplevel);
  const void* listener = wl_proxy_get_listener(toplevel);
  const char* className = wl_proxy_get_class(toplevel);
  const auto* interface = static_cast<const wl_interface*>(slots[0]);
  if (listener == nullptr || slots[1] != listener || className == nullptr || interface == nullptr ||
      interface->name != className || std::strcmp(className, "xdg_toplevel") != 0) {
    return false;
  }
  // A later version may add events past the end of the table, which
  // libwayland would look up in it.
  if (wl_proxy_get_version(toplevel) > kHighestToplevelVersionKnown) return false;
  followed.original = static_cast<const ToplevelListener*>(listener);
  slots[1] = &kFollowingListener;
  return true;
}

}  // namespace

bool IsWayland(SDL_Window* window) { return HandleOf(window).has_value(); }

void PrepareWindow(SDL_Window* window) {
  // Borderless, it has no edges to drag; the picture keeps its proportions
  // at any size.
  if (IsWayland(window)) SDL_SetWindowResizable(window, SDL_TRUE);
}

bool FollowToplevelProxy(wl_proxy* toplevel) {
  if (toplevel == nullptr) return false;
  if (followed.toplevel == toplevel) return true;
  if (followed.toplevel != nullptr || !SwapListener(toplevel)) return false;
  followed.toplevel = toplevel;
  followed.state = ToplevelState{};
  return true;
}

void StopFollowingProxy(wl_proxy* toplevel) {
  if (toplevel == nullptr || toplevel != followed.toplevel) return;
  reinterpret_cast<const void**>(followed.toplevel)[1] = followed.original;
  followed = Followed{};
}

std::optional<ToplevelState> FollowedState(wl_proxy* toplevel) {
  if (toplevel == nullptr || toplevel != followed.toplevel) return std::nullopt;
  return followed.state;
}

bool FollowToplevel(SDL_Window* window) {
  const auto handle = HandleOf(window);
  return handle && FollowToplevelProxy(handle->toplevel);
}

void StopFollowing(SDL_Window* window) {
  const auto handle = HandleOf(window);
  if (handle) StopFollowingProxy(handle->toplevel);
}

std::optional<ToplevelState> Toplevel(SDL_Window* window) {
  const auto handle = HandleOf(window);
  return handle ? FollowedState(handle->toplevel) : std::nullopt;
}

Size OutputSize(SDL_Window* window) {
  const int display = SDL_GetWindowDisplayIndex(window);
  SDL_Rect bounds;
  if (display < 0 || SDL_GetDisplayBounds(display, &bounds) != 0) return {};
  return OutputSizeOf(LinkedSizeUnits(), Size{bounds.w, bounds.h});
}

bool CoversItsScreen(SDL_Window* window) {
  const auto state = Toplevel(window);
  if (state && state->configures > 0) return CoversOutput(*state, OutputSize(window));
  return (SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN) != 0;
}

bool Active(SDL_Window* window, bool sdlFocus) {
  const auto state = Toplevel(window);
  return state ? CountsAsActive(*state) : sdlFocus;
}

void AwaitFullScreenConfigure(SDL_Window* window, int windowedWidth, int windowedHeight, Uint32 waitMs) {
  if (!IsWayland(window)) return;
  const Uint64 deadline = SDL_GetTicks64() + waitMs;
  while (!ConnectionFailed(window)) {
    SDL_PumpEvents();
    // In the compositor's units, as the configure's size is. Where SDL
    // counts in the device's pixels and no scale is known here, that is the
    // configured size itself: SDL 3 (as sdl2-compat starts it) takes the
    // configure within its full-screen request already.
    const WindowSizes sizes = SizesOf(window, 0);
    const int width = sizes.width;
    const int height = sizes.height;
    const auto now = Toplevel(window);
    // The configure often comes within SDL's own request already (the
    // toplevel is followed from after its first configure, so any counted
    // one answers the request). SDL takes the configured size in the same
    // dispatch that brings it; a compositor that leaves the size to the
    // client (0 x 0) gets the one SDL chose. One that answers with a
    // configure that is not full screen shows the window full screen only
    // once it has a first buffer (sway): nothing to wait for.
    const bool sized = now && (now->width == 0 || now->height == 0 || (width == now->width && height == now->height));
    const bool handled =
        now ? now->configures > 0 && (!now->fullScreen || sized) : width != windowedWidth || height != windowedHeight;
    if (handled || SDL_GetTicks64() >= deadline) return;
    SDL_Delay(1);
  }
}

void AnswerConfigure(SDL_Window* window) {
  SDL_Renderer* const renderer = SDL_GetRenderer(window);
  if (renderer == nullptr) return;
  SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
  SDL_RenderClear(renderer);
  SDL_RenderPresent(renderer);
}

void AskFullScreen(SDL_Window* window) {
  if (!IsWayland(window)) return;
  // The compositor's configure cleared SDL's flag; asking again goes to it.
  SDL_SetWindowFullscreen(window, SDL_WINDOW_FULLSCREEN_DESKTOP);
}

void RepeatFullScreenRequest(SDL_Window* window) {
  const auto handle = HandleOf(window);
  if (!handle || handle->toplevel == nullptr || handle->toplevel != followed.toplevel) return;
  // xdg_toplevel.set_fullscreen(output), the output left to the compositor.
  constexpr uint32_t kSetFullScreen = 11;
  wl_proxy_marshal(handle->toplevel, kSetFullScreen, static_cast<wl_proxy*>(nullptr));
  wl_display_flush(handle->display);
}

bool ConnectionFailed(SDL_Window* window) {
  const auto handle = HandleOf(window);
  return handle && handle->display != nullptr && wl_display_get_error(handle->display) != 0;
}

namespace {

void OnAnswer(void* data, wl_callback*, uint32_t) { *static_cast<bool*>(data) = true; }
const wl_callback_listener kAnswerListener = {OnAnswer};

}  // namespace

bool ConnectionAnswers(SDL_Window* window, int timeoutMs) {
  const auto handle = HandleOf(window);
  if (!handle || handle->display == nullptr) return true;
  return DisplayAnswers(handle->display, timeoutMs);
}

bool DisplayAnswers(wl_display* display, int timeoutMs) {
  if (wl_display_get_error(display) != 0) return false;
  wl_event_queue* const queue = wl_display_create_queue(display);
  if (queue == nullptr) return true;
  auto* const wrapper = static_cast<wl_display*>(wl_proxy_create_wrapper(display));
  if (wrapper == nullptr) {
    wl_event_queue_destroy(queue);
    return true;
  }
  wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(wrapper), queue);
  bool answered = false;
  wl_callback* const callback = wl_display_sync(wrapper);
  wl_proxy_wrapper_destroy(wrapper);
  if (callback != nullptr) wl_callback_add_listener(callback, &kAnswerListener, &answered);
  const Uint64 deadline = SDL_GetTicks64() + static_cast<Uint64>(timeoutMs);
  while (callback != nullptr && !answered && wl_display_get_error(display) == 0) {
    if (wl_display_prepare_read_queue(display, queue) != 0) {
      wl_display_dispatch_queue_pending(display, queue);
      continue;
    }
    // A compositor that has closed its end (the write fails with EPIPE) sent
    // its reason before: libwayland leaves the connection open for reading
    // it, and reading it, or the end of the stream after it, marks the
    // connection failed. Any other failure of the write libwayland marks
    // itself.
    wl_display_flush(display);
    const Uint64 now = SDL_GetTicks64();
    pollfd fd{wl_display_get_fd(display), POLLIN, 0};
    const int ready = now < deadline ? poll(&fd, 1, static_cast<int>(deadline - now)) : 0;
    if (ready <= 0) {
      wl_display_cancel_read(display);
      if (ready < 0 && errno == EINTR) continue;
      break;
    }
    if (wl_display_read_events(display) < 0) break;
    wl_display_dispatch_queue_pending(display, queue);
  }
  if (callback != nullptr) wl_callback_destroy(callback);
  wl_event_queue_destroy(queue);
  return wl_display_get_error(display) == 0;
}

std::string ConnectionFailure(SDL_Window* window) {
  if (!ConnectionFailed(window)) return {};
  return ConnectionFailureReason(HandleOf(window)->display);
}

}  // namespace sparkvale::sdl::wayland
