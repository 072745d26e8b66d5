// Puts a 16-bit surface on the screen: an SDL renderer on the window with a
// logical size (letterboxed) and one streaming 32-bit texture. The RGB565
// pixels are widened here while being written into the locked texture:
// SDL's GL renderers take no RGB565 textures and would convert on every
// upload anyway, through a slower general path.
// Does: picks the renderer by what the machine has (below), uploads in the
//       renderer's preferred 32-bit format, filters the picture when it is
//       scaled down (so that text stays legible) and keeps sharp pixels when
//       it is scaled up, waits for the display's next refresh where the
//       renderer does not, drops the texture on a render reset and makes it
//       again on the next frame. A frame allocates nothing.
// Renderer: SDL_RENDER_DRIVER, when set, decides. Otherwise the accelerated
//       renderer with vsync, unless its OpenGL is a software rasteriser
//       (GL_RENDERER names llvmpipe, softpipe or swrast): then SDL's
//       software renderer, drawing straight into the window, which makes the
//       same picture for a fraction of the CPU.
// Does not: keep a copy of what it showed (the front surface is that copy).
#pragma once

#include <SDL.h>

#include <chrono>
#include <cstdint>
#include <string>

#include "platform/pixel_buffer.h"
#include "platform/types.h"

namespace sparkvale::sdl {

// Where the 8-bit channels go in a 32-bit pixel; the bits of no channel
// (alpha, or unused) are set.
struct PixelLayout {
  int redShift = 16;
  int greenShift = 8;
  int blueShift = 0;
  std::uint32_t otherBits = 0xFF000000u;
};

// The layout of an SDL pixel format with three 8-bit channels in 32 bits;
// false for any other format.
bool LayoutOf(Uint32 format, PixelLayout& layout);

void ConvertRow565(const std::uint16_t* from, std::uint32_t* to, Long count, const PixelLayout& layout);

// Whether an OpenGL renderer string (GL_RENDERER) names a rasteriser that
// runs on the CPU.
bool IsSoftwareRasteriser(const char* glRenderer);

class Presenter {
 public:
  Presenter() = default;
  ~Presenter() { Close(); }
  Presenter(const Presenter&) = delete;
  Presenter& operator=(const Presenter&) = delete;

  // Makes the renderer if there is none. Done as soon as the window exists:
  // a GL renderer may make SDL re-create the window's X window, which must
  // happen before anyone outside has seen it.
  void CreateRenderer(SDL_Window* window, const char* operation);
  // Sets the logical size (making the renderer if need be). Reports failures
  // as `operation`.
  void Open(SDL_Window* window, Long width, Long height, const char* operation);
  // Uploads and shows `front`, which must have the logical size; then, where
  // the renderer does not wait for the display's refresh, waits for it.
  void Present(const PixelBuffer& front, const char* operation);
  // After SDL_RENDER_TARGETS_RESET / SDL_RENDER_DEVICE_RESET.
  void DropTexture();
  void Close();

  // What was chosen, for the measurements in bench/.
  struct Choice {
    std::string renderer;    // SDL's name for it; empty while there is none
    std::string glRenderer;  // GL_RENDERER of the OpenGL renderer tried, if any
    bool vsync = false;      // the renderer waits for the refresh itself
    int refreshHz = 0;       // the pace Present keeps where it does not
    Uint32 textureFormat = SDL_PIXELFORMAT_UNKNOWN;
    SDL_ScaleMode scaleMode = SDL_ScaleModeNearest;
  };
  const Choice& Chosen() const { return chosen_; }
  // Time the last Present spent waiting for the refresh.
  std::chrono::nanoseconds LastWait() const { return lastWait_; }

 private:
  void CreateTexture(const char* operation);
  void WaitForNextRefresh(SDL_Window* window);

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
  std::chrono::steady_clock::time_point nextRefresh_{};
  std::chrono::nanoseconds lastWait_{0};
};

}  // namespace sparkvale::sdl
