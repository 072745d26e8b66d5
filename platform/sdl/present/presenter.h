// Puts a 16-bit surface on the screen, by one of three paths.
// On Wayland, where OpenGL would run on the CPU or SDL_RENDER_DRIVER asks
//       for "software": shared-memory buffers of our own on a subsurface of
//       SDL's window surface, at the output's device pixels, drawn by our
//       own scaler, only what changed, paced by that surface's frame
//       callbacks (wayland_shm_presenter.h). Nothing is drawn with GL
//       (SDL 2.26 loads EGL for every Wayland window all the same).
// Elsewhere, where OpenGL would run on the CPU (no GPU, a virtual machine, a remote
//       session; told without loading GL, renderer_choice.h) or where
//       SDL_RENDER_DRIVER asks for "software": straight into the window's
//       own pixels with our own scaler, only what changed, and paced to the
//       display's refresh (window_surface_presenter.h). No GL is loaded.
// Otherwise: an SDL renderer (the accelerated one with vsync, or the one
//       SDL_RENDER_DRIVER names) with a logical size (letterboxed) and one
//       streaming 32-bit texture, the RGB565 pixels widened while written
//       into it (SDL's GL renderers take no RGB565 textures). The same path
//       serves a window whose pixel format the scaler does not write.
// All three: the picture filtered when it is scaled down (so that text
//       stays legible) and sharp when scaled up, pixel for pixel the same;
//       the whole window drawn again after a render reset or a new mode. A
//       frame allocates nothing.
#pragma once

#include <SDL.h>

#include <chrono>
#include <cstdint>
#include <string>

#include "platform/pixel_buffer.h"
#include "platform/sdl/present/pixel_layout.h"
#include "platform/sdl/present/refresh_pacer.h"
#include "platform/sdl/present/renderer_choice.h"
#include "platform/sdl/present/wayland_shm_presenter.h"
#include "platform/sdl/present/window_surface_presenter.h"
#include "platform/types.h"

namespace sparkvale::sdl {

class Presenter {
 public:
  Presenter() = default;
  ~Presenter() { Close(); }
  Presenter(const Presenter&) = delete;
  Presenter& operator=(const Presenter&) = delete;

  // Chooses the path and makes what it needs, if not done yet. Done as soon
  // as the window exists: a GL renderer may make SDL re-create the window's
  // X window, which must happen before anyone outside has seen it.
  void CreateRenderer(SDL_Window* window, const char* operation);
  // Sets the logical size (choosing the path if need be). Reports failures
  // as `operation`.
  void Open(SDL_Window* window, Long width, Long height, const char* operation);
  // Shows `front`, which must have the logical size; then, where nothing
  // waits for the display's refresh, waits for it.
  void Present(const PixelBuffer& front, const char* operation);
  // Shows the whole window black at once, without pacing (the frame that
  // gets a window put on the screen; sdl_runtime.cpp).
  void ShowBlackFrame();
  // The answer to a Wayland compositor's configure while no frames are
  // drawn: black at the size asked, at once.
  void AnswerConfigure(SDL_Window* window);
  // After SDL_RENDER_TARGETS_RESET / SDL_RENDER_DEVICE_RESET: the texture
  // is made again and the whole window drawn on the next frame.
  void DropTexture();
  void Close();
  // Close without a call to SDL's renderer: the display connection has gone.
  void Abandon();

  // What was chosen, for the measurements in bench/.
  struct Choice {
    std::string renderer;    // SDL's name for it, or the name of our own path; empty while there is none
    std::string reason;      // why the picture is drawn on the CPU, if it is
    std::string glRenderer;  // GL_RENDERER of an OpenGL renderer in use, if any
    bool vsync = false;      // the renderer waits for the refresh itself
    int refreshHz = 0;       // the pace Present keeps where it does not
    Uint32 textureFormat = SDL_PIXELFORMAT_UNKNOWN;  // or the window's format
    SDL_ScaleMode scaleMode = SDL_ScaleModeNearest;
  };
  const Choice& Chosen() const { return chosen_; }
  // Time the last Present spent waiting for the refresh.
  std::chrono::nanoseconds LastWait() const { return lastWait_; }
  // The window rectangles the last Present sent (window-surface path).
  const std::vector<SDL_Rect>& LastSent() const { return direct_.LastSent(); }

 private:
  void CreateSdlRenderer(SDL_Window* window, bool cpuOnly, const char* operation);
  void CreateTexture(const char* operation);
  void PresentThroughRenderer(const PixelBuffer& front, const char* operation);
  void WaitForNextRefresh(SDL_Window* window);

  SDL_Window* window_ = nullptr;
  WindowSurfacePresenter direct_;
  WaylandShmPresenter shm_;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* texture_ = nullptr;
  Long width_ = 0;
  Long height_ = 0;
  PixelLayout layout_;
  Choice chosen_;
  bool drawsIntoWindowMemory_ = false;
  int clearedWidth_ = 0;  // the output size at the last clear
  int clearedHeight_ = 0;
  int clearsOwed_ = 0;
  RefreshPacer pacer_;
  std::chrono::nanoseconds lastWait_{0};
};

}  // namespace sparkvale::sdl
