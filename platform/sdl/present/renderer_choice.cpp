// Telling a CPU-only OpenGL without loading it; see renderer_choice.h.
#include "platform/sdl/present/renderer_choice.h"

#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <system_error>

namespace sparkvale::sdl {

namespace {

bool Truthy(const char* value) {
  return value != nullptr && *value != '\0' && std::strcmp(value, "0") != 0 && strcasecmp(value, "false") != 0;
}

bool SoftwareForced() {
  if (Truthy(std::getenv("LIBGL_ALWAYS_SOFTWARE"))) return true;
  const char* gallium = std::getenv("GALLIUM_DRIVER");
  return gallium != nullptr && IsSoftwareRasteriser(gallium);
}

// A render node of a driver that draws (vgem only shares memory), or the
// device of NVIDIA's own driver, which this user may open.
bool GpuDevice() {
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/dev/dri", error)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("renderD", 0) != 0) continue;
    if (access(entry.path().c_str(), R_OK | W_OK) != 0) continue;
    const auto driver = std::filesystem::read_symlink("/sys/class/drm/" + name + "/device/driver", error);
    if (!error && driver.filename() == "vgem") continue;
    return true;
  }
  return access("/dev/nvidiactl", R_OK | W_OK) == 0;
}

// A client renders on the GPU only on a server of this machine that hands
// it the device (DRI3, or the older DRI2), or through NVIDIA's own GLX.
bool X11DirectRendering(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (window == nullptr || SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) {
    return false;
  }
  const std::string_view name = DisplayString(info.info.x11.display);
  const std::string_view host = name.substr(0, name.rfind(':'));
  if (!host.empty() && host != "unix") return false;
  int opcode = 0, event = 0, error = 0;
  for (const char* extension : {"DRI3", "DRI2", "NV-GLX"}) {
    if (XQueryExtension(info.info.x11.display, extension, &opcode, &event, &error)) return true;
  }
  return false;
}

}  // namespace

std::string WhyGlRunsOnTheCpu(const GraphicsFacts& facts) {
  if (facts.videoDriver == "dummy") return "the dummy video driver has no OpenGL";
  if (facts.softwareForced) return "the environment asks for OpenGL on the CPU";
  if (!facts.gpuDevice) return "no GPU device (no render node in /dev/dri)";
  if (!facts.directRendering) return "the display server offers no direct rendering (DRI)";
  return {};
}

GraphicsFacts GatherGraphicsFacts(SDL_Window* window) {
  GraphicsFacts facts;
  const char* driver = SDL_GetCurrentVideoDriver();
  facts.videoDriver = driver != nullptr ? driver : "";
  facts.softwareForced = SoftwareForced();
  facts.gpuDevice = GpuDevice();
  facts.directRendering = facts.videoDriver == "x11" ? X11DirectRendering(window) : true;
  return facts;
}

bool IsSoftwareRasteriser(const char* glRenderer) {
  for (const char* name : {"llvmpipe", "softpipe", "swrast", "Software Rasterizer"}) {
    if (std::strstr(glRenderer, name) != nullptr) return true;
  }
  return false;
}

}  // namespace sparkvale::sdl
