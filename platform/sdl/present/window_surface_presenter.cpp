// Frames into the window's own pixels; see window_surface_presenter.h.
#include "platform/sdl/present/window_surface_presenter.h"

namespace sparkvale::sdl {

bool WindowSurfacePresenter::Attach(SDL_Window* window) {
  Detach();
  pixels_ = OpenWindowPixels(window);
  if (pixels_ == nullptr) return false;
  window_ = window;
  windowId_ = SDL_GetWindowID(window);
  SDL_AddEventWatch(&WindowSurfacePresenter::OnEvent, this);
  painter_.PaintWholeNext();
  return true;
}

void WindowSurfacePresenter::Detach() {
  if (window_ != nullptr) SDL_DelEventWatch(&WindowSurfacePresenter::OnEvent, this);
  window_ = nullptr;
  pixels_.reset();
  painter_ = FramePainter{};
}

// Run by SDL as each event is queued, on the thread that pumps them.
int WindowSurfacePresenter::OnEvent(void* self, SDL_Event* event) {
  auto* presenter = static_cast<WindowSurfacePresenter*>(self);
  if (event->type != SDL_WINDOWEVENT || event->window.windowID != presenter->windowId_) return 1;
  switch (event->window.event) {
    case SDL_WINDOWEVENT_SHOWN:
    case SDL_WINDOWEVENT_EXPOSED:
    case SDL_WINDOWEVENT_RESIZED:
    case SDL_WINDOWEVENT_SIZE_CHANGED:
    case SDL_WINDOWEVENT_RESTORED:
    case SDL_WINDOWEVENT_MAXIMIZED:
    case SDL_WINDOWEVENT_DISPLAY_CHANGED:
      presenter->PresentWholeNext();
      break;
    default:
      break;
  }
  return 1;
}

void WindowSurfacePresenter::ShowBlack() {
  OutputPixels output;
  bool fresh = false;
  if (!pixels_->Acquire(output, fresh)) return;
  const SDL_Rect whole{0, 0, output.width, output.height};
  FillBlack(output, whole);
  pixels_->Send(&whole, 1);
  painter_.PaintWholeNext();
}

bool WindowSurfacePresenter::Present(const PixelBuffer& front) {
  // Nothing is drawn into a window that is not shown, as SDL's renderers do
  // not draw there either; the first frame once it is shown is whole.
  sent_.clear();
  if ((SDL_GetWindowFlags(window_) & (SDL_WINDOW_HIDDEN | SDL_WINDOW_MINIMIZED)) != 0) {
    painter_.PaintWholeNext();
    return true;
  }
  OutputPixels output;
  bool fresh = false;
  if (!pixels_->Acquire(output, fresh)) return false;
  if (fresh) painter_.PaintWholeNext();
  const std::vector<SDL_Rect>& drawn = painter_.Paint(front, output);
  sent_.assign(drawn.begin(), drawn.end());
  if (sent_.empty()) return true;
  return pixels_->Send(sent_.data(), static_cast<int>(sent_.size()));
}

}  // namespace sparkvale::sdl
