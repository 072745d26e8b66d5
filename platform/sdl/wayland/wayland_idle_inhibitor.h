// The program's own idle inhibitor on the window's Wayland surface, made
// while the picture is shown and destroyed while the full screen is lost.
//
// Why not SDL's: SDL 2.26 makes its inhibitor on SDL_DisableScreenSaver
// where no screen saver answered on the session bus, but on
// SDL_EnableScreenSaver it asks the bus first, which holds nothing to
// release and says "done" (SDL_DBus_ScreensaverInhibit), so its inhibitor
// is never destroyed: the screen stays awake until the program ends. On
// Wayland SDL's screen saver is therefore left enabled except where a
// screen saver answers on the bus (screen_saver.cpp).
//
// Does: bind zwp_idle_inhibit_manager_v1 on SDL's connection, through an
//       event queue of its own so that SDL's dispatching never sees its
//       events; make and destroy one inhibitor on the window's surface.
// Does not: decide when the picture is shown (screen_saver.h); anything at
//           all where the window is not a Wayland one or the compositor has
//           no idle-inhibit protocol.
#pragma once

#include <SDL.h>

struct wl_display;
struct wl_event_queue;
struct wl_registry;
struct wl_surface;
struct zwp_idle_inhibit_manager_v1;
struct zwp_idle_inhibitor_v1;

namespace sparkvale::sdl::wayland {

class IdleInhibitor {
 public:
  // Nothing is asked of the compositor until the first Hold.
  explicit IdleInhibitor(SDL_Window* window);
  // Destroys what it made; before SDL destroys the window.
  ~IdleInhibitor();
  IdleInhibitor(const IdleInhibitor&) = delete;
  IdleInhibitor& operator=(const IdleInhibitor&) = delete;

  // Whether the window is a Wayland one (else Hold and Release do nothing).
  bool OnWayland() const { return display_ != nullptr; }
  // Whether an inhibitor is held now.
  bool Held() const { return inhibitor_ != nullptr; }
  void Hold();
  void Release();

  // The registry's announcement of a global (for its listener).
  void OnGlobal(wl_registry* registry, unsigned name, const char* interface, unsigned version);

 private:
  void BindManager();

  wl_display* display_ = nullptr;
  wl_surface* surface_ = nullptr;
  wl_event_queue* queue_ = nullptr;
  wl_registry* registry_ = nullptr;
  zwp_idle_inhibit_manager_v1* manager_ = nullptr;
  zwp_idle_inhibitor_v1* inhibitor_ = nullptr;
  bool looked_ = false;  // the registry has been read
};

}  // namespace sparkvale::sdl::wayland
