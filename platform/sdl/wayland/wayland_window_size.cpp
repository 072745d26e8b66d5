// The units of SDL's window sizes on Wayland; see wayland_window_size.h.
#include "platform/sdl/wayland/wayland_window_size.h"

#include "platform/sdl/sdl_version.h"
#include "platform/sdl/wayland/wayland_window.h"

namespace sparkvale::sdl::wayland {

// Works out a window's surface size in the compositor's units, whichever units SDL counts in. The
// window overload gathers SDL's sizes, the caller's scale and the last configure; the overload on
// facts, which calls nothing in SDL, corrects width and height alone and passes the pixel sizes
// through. The units are settled once and reused.
SdlSizeUnits SizeUnitsOf(const SDL_version& linked, bool scaleToDisplay) {
  return IsSdl3Underneath(linked) && scaleToDisplay ? SdlSizeUnits::kDevice : SdlSizeUnits::kSurface;
}

WindowSizes SizesOf(SdlSizeUnits units, const WindowFacts& facts) {
  WindowSizes sizes{facts.width, facts.height, facts.pixelWidth, facts.pixelHeight};
  const bool scaledBySdl = facts.width == facts.pixelWidth && facts.height == facts.pixelHeight;
  if (units == SdlSizeUnits::kSurface || !scaledBySdl || facts.pixelWidth <= 0 || facts.pixelHeight <= 0) {
    return sizes;
  }
  if (facts.preferred120 > 0) {
    // SDL's own division: rounded to the nearest, halves up.
    const auto toSurface = [&facts](int pixels) {
      // Doubling both sides adds the half in whole numbers: at 180 (a scale of 1.5), 2880 pixels
      // give 691380 / 360, so 1920.
      const std::int64_t twice = static_cast<std::int64_t>(pixels) * 240 + facts.preferred120;
      return static_cast<int>(twice / (2 * static_cast<std::int64_t>(facts.preferred120)));
    };
    sizes.width = toSurface(facts.pixelWidth);
    sizes.height = toSurface(facts.pixelHeight);
  } else if (facts.configuredWidth > 0 && facts.configuredHeight > 0) {
    sizes.width = facts.configuredWidth;
    sizes.height = facts.configuredHeight;
  }
  return sizes;
}

SdlSizeUnits LinkedSizeUnits() {
  // The first call fixes the answer for the process, so a call before the hint has its final value
  // would keep the wrong units.
  static const SdlSizeUnits units = [] {
    SDL_version linked{};
    SDL_GetVersion(&linked);
    return SizeUnitsOf(linked, SDL_GetHintBoolean(kScaleToDisplayHint, SDL_FALSE));
  }();
  return units;
}

WindowSizes SizesOf(SDL_Window* window, std::uint32_t preferred120) {
  WindowFacts facts;
  SDL_GetWindowSize(window, &facts.width, &facts.height);
  SDL_GetWindowSizeInPixels(window, &facts.pixelWidth, &facts.pixelHeight);
  facts.preferred120 = preferred120;
  // An unfollowed toplevel leaves 0 x 0, which rules out the configured size as a fallback.
  if (const auto toplevel = Toplevel(window)) {
    facts.configuredWidth = toplevel->width;
    facts.configuredHeight = toplevel->height;
  }
  return SizesOf(LinkedSizeUnits(), facts);
}

}  // namespace sparkvale::sdl::wayland
