// Puts a 16-bit surface on the screen: an SDL renderer on the window with a
// logical size (letterboxed, nearest-neighbour) and one streaming ARGB8888
// texture. The RGB565 pixels are widened here while being written into the
// locked texture: SDL's GL renderer has no RGB565 textures and would convert
// on every upload anyway, through a slower general path.
// Does: renderer with vsync requested (never relied on), software fallback,
//       texture dropped on a render reset and made again on the next frame.
// Does not: keep a copy of what it showed (the front surface is that copy).
#pragma once

#include <SDL.h>

#include <string>

#include "platform/pixel_buffer.h"
#include "platform/types.h"

namespace sparkvale::sdl {

void ConvertRow565ToArgb8888(const std::uint16_t* from, std::uint32_t* to, Long count);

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
  bool IsOpen() const { return renderer_ != nullptr; }
  // Uploads and shows `front`, which must have the logical size.
  void Present(const PixelBuffer& front, const char* operation);
  // After SDL_RENDER_TARGETS_RESET / SDL_RENDER_DEVICE_RESET.
  void DropTexture();
  void Close();

  std::string RendererName() const;

 private:
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* texture_ = nullptr;
  Long width_ = 0;
  Long height_ = 0;
};

}  // namespace sparkvale::sdl
