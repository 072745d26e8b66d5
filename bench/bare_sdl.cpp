// The bare SDL2 reference for presenting, start-up and memory: SDL2 and
// SDL2_ttf with one font opened, a desktop full-screen window made at the
// desktop's size for OpenGL (SDL_WINDOW_OPENGL, so that the GL renderer need
// not re-create it; not for SDL_RENDER_DRIVER=software, which would then load
// GL for nothing),
// a renderer (SDL_RENDER_DRIVER / SDL_RENDER_VSYNC decide which and how), a
// 640 x 480 logical size (aspect kept, bars cleared), and a streaming RGB565
// texture updated from a 640 x 480 pixel array and copied full screen each
// frame. Where the video driver has no window framebuffer of its own
// (Wayland in SDL 2.26), SDL's software renderer draws into a surface that SDL
// itself uploads through another renderer each frame: that renderer's name is
// printed as window_texture_renderer.
// Usage: sparkvale_bare_sdl FRAMES FONT-FILE [SECONDS]   (FRAMES 0: until
//        SDL_QUIT, e.g. SIGTERM; with SECONDS: one second to settle, then
//        frames per second and CPU over SECONDS, then the end). Prints the
//        same keys as sparkvale_probe.
#include <SDL.h>
#include <SDL_ttf.h>
#include <time.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "bench/cpu_window.h"

namespace {

long long MonotonicNs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return now.tv_sec * 1'000'000'000LL + now.tv_nsec;
}

// The renderer SDL made behind the window surface where the video driver has
// no framebuffer of its own, or "none". SDL keeps it in the window's data
// under this name; the struct's first member is the renderer.
const char* WindowTextureRenderer(SDL_Window* window) {
  auto* data = static_cast<SDL_Renderer**>(SDL_GetWindowData(window, "_SDL_WindowTextureData"));
  SDL_RendererInfo info{};
  if (data == nullptr || *data == nullptr || SDL_GetRendererInfo(*data, &info) != 0) return "none";
  return info.name;
}

int Fail(const char* what) {
  std::fprintf(stderr, "sparkvale_bare_sdl: %s: %s\n", what, SDL_GetError());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  const long long mainNs = MonotonicNs();
  if (argc < 3) {
    std::fprintf(stderr, "usage: sparkvale_bare_sdl FRAMES FONT-FILE\n");
    return 2;
  }
  const long frames = std::atol(argv[1]);
  const double seconds = argc > 3 ? std::atof(argv[3]) : 0.0;
  sparkvale::bench::SettledCpuWindow cpu(seconds);
  const char* spawn = std::getenv("SPARKVALE_SPAWN_NS");
  const long long spawnNs = spawn != nullptr ? std::atoll(spawn) : mainNs;

  if (SDL_Init(SDL_INIT_VIDEO) != 0) return Fail("SDL_Init");
  if (TTF_Init() != 0) return Fail("TTF_Init");
  TTF_Font* font = TTF_OpenFontDPI(argv[2], 12, 96, 96);
  if (font == nullptr) return Fail("TTF_OpenFontDPI");
  const char* driver = SDL_GetHint(SDL_HINT_RENDER_DRIVER);
  const bool software = driver != nullptr && SDL_strcasecmp(driver, "software") == 0;
  // Made at the desktop's size: sway 1.7 now and then makes a full-screen
  // window the size it was made at (configure 640 x 480 with the full-screen
  // state), and the reference must cover the whole output.
  SDL_DisplayMode desktop{};
  if (SDL_GetDesktopDisplayMode(0, &desktop) != 0 || desktop.w <= 0 || desktop.h <= 0) {
    desktop.w = 640;
    desktop.h = 480;
  }
  SDL_Window* window =
      SDL_CreateWindow("Sparkvale reference", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, desktop.w, desktop.h,
                       SDL_WINDOW_FULLSCREEN_DESKTOP | (software ? 0 : SDL_WINDOW_OPENGL));
  if (window == nullptr) return Fail("SDL_CreateWindow");
  SDL_Renderer* renderer = SDL_CreateRenderer(window, -1, 0);
  if (renderer == nullptr) return Fail("SDL_CreateRenderer");
  SDL_RenderSetLogicalSize(renderer, 640, 480);
  SDL_Texture* texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGB565, SDL_TEXTUREACCESS_STREAMING, 640, 480);
  if (texture == nullptr) return Fail("SDL_CreateTexture");
  std::vector<std::uint16_t> pixels(640 * 480, 0);

  long long firstPresentNs = 0;
  std::vector<long long> frameNs;
  bool quit = false;
  long frame = 0;
  for (; !quit && (seconds > 0 || frames == 0 || frame <= frames); ++frame) {
    if (seconds > 0 && frame >= 1 && cpu.Over(frame)) break;
    const long long start = MonotonicNs();
    SDL_UpdateTexture(texture, nullptr, pixels.data(), 640 * 2);
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
    SDL_RenderCopy(renderer, texture, nullptr, nullptr);
    SDL_RenderPresent(renderer);
    const long long end = MonotonicNs();
    if (frame == 0) {
      firstPresentNs = end;
    } else {
      frameNs.push_back(end - start);
    }
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
      if (event.type == SDL_QUIT) quit = true;
    }
  }

  SDL_RendererInfo info{};
  SDL_GetRendererInfo(renderer, &info);
  int outputWidth = 0;
  int outputHeight = 0;
  SDL_GetRendererOutputSize(renderer, &outputWidth, &outputHeight);
  std::sort(frameNs.begin(), frameNs.end());
  std::printf("status=0\n");
  if (seconds > 0) cpu.Print(frame);
  std::printf("spawn_source=%s\n", spawn != nullptr ? "launcher" : "main");
  std::printf("startup_ns=%lld\n", firstPresentNs - spawnNs);
  std::printf("frames_timed=%zu\n", frameNs.size());
  std::printf("flip_median_ns=%lld\n", frameNs.empty() ? 0LL : frameNs[frameNs.size() / 2]);
  std::printf("renderer=%s\nvsync=%d\noutput=%dx%d\n", info.name, (info.flags & SDL_RENDERER_PRESENTVSYNC) ? 1 : 0,
              outputWidth, outputHeight);
  std::printf("video_driver=%s\nwindow_texture_renderer=%s\n", SDL_GetCurrentVideoDriver(),
              WindowTextureRenderer(window));

  SDL_DestroyTexture(texture);
  SDL_DestroyRenderer(renderer);
  SDL_DestroyWindow(window);
  TTF_CloseFont(font);
  TTF_Quit();
  SDL_Quit();
  return 0;
}
