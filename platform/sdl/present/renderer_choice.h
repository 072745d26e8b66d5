// Whether OpenGL would run on the CPU here, told without loading it: from
// the environment, the GPU devices the kernel offers this user and, on X11,
// whether the X server lets a client render on the GPU directly. Loading GL
// only to read its renderer's name would leave Mesa and LLVM in the process
// (about 70 MiB and a dozen threads) for the rest of the run.
// Does: names the reason, for the measurements and for anyone wondering
//       why the picture is drawn on the CPU.
// Does not: decide for a caller who asked for a renderer (SDL_RENDER_DRIVER).
#pragma once

#include <SDL.h>

#include <string>

namespace sparkvale::sdl {

struct GraphicsFacts {
  std::string videoDriver;       // SDL's name for it: "x11", "wayland", ...
  bool softwareForced = false;   // LIBGL_ALWAYS_SOFTWARE, or GALLIUM_DRIVER naming a CPU rasteriser
  bool gpuDevice = false;        // a DRM render node (not vgem) or an NVIDIA device this user may open
  bool directRendering = false;  // X11: DRI3, DRI2 or NV-GLX on a local server; true elsewhere
};

// Why GL would run on the CPU, or empty where it would run on a GPU.
std::string WhyGlRunsOnTheCpu(const GraphicsFacts& facts);

// The facts of this machine and of the window's display server.
GraphicsFacts GatherGraphicsFacts(SDL_Window* window);

// Whether an OpenGL renderer string (GL_RENDERER) names a rasteriser that
// runs on the CPU.
bool IsSoftwareRasteriser(const char* glRenderer);

}  // namespace sparkvale::sdl
