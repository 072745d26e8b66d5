// The star plotter: four random stars of 13 pixels a frame, written one
// pixel at a time into the work surface, and the pixels-per-second figure.
#include <cstdint>

#include "form/display_mode.h"
#include "form/form1.h"
#include "form/pixels/surface_lock.h"
#include "platform/numbers.h"

namespace sparkvale {

using namespace numbers;

namespace {

constexpr Byte kStarsPerFrame = 4;
constexpr Long kPixelsPerStar = 13;
constexpr Long kRateWindowMs = 1000;

struct Offset {
  Integer dx;
  Integer dy;
};
constexpr Offset kRing1[] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}};
constexpr Offset kRing2[] = {{-2, 0}, {2, 0}, {0, -2}, {0, 2}, {-1, -1}, {1, 1}, {1, -1}, {-1, 1}};

// One channel of a ring: dimmed by 10 while it stays above `floor`.
Integer Dim(Integer channel, Integer floor) { return channel > floor ? SubInteger(channel, 10) : channel; }

}  // namespace

void Form1::ProcessMemory() {
  DDSURFACEDESC2 desc;
  SurfaceLock lock(*WorkSurface, kWholeMode);
  auto plot = [this](Integer x, Integer y, const Offset& offset, Long colour) {
    WorkSurface->SetLockedPixel(AddInteger(x, offset.dx), AddInteger(y, offset.dy), colour);
  };
  try {
    lock.Lock(desc);
    for (Byte star = 0; star < kStarsPerFrame; star = AddByte(star, 1)) {
      runtime_.ReseedRandom();
      Integer red = FloorToInteger(static_cast<double>(runtime_.NextRandom()) * 255.0f);
      Integer green = FloorToInteger(static_cast<double>(runtime_.NextRandom()) * 255.0f);
      Integer blue = FloorToInteger(static_cast<double>(runtime_.NextRandom()) * 255.0f);
      const Long centre = CreateRGB(red, green, blue);
      const Integer x = ToInteger(Floor(static_cast<double>(runtime_.NextRandom()) * 630.0f) + 4.0f);
      const Integer y = ToInteger(Floor(static_cast<double>(runtime_.NextRandom()) * 470.0f) + 4.0f);
      plot(x, y, Offset{0, 0}, centre);

      red = Dim(red, 21);
      green = Dim(green, 21);
      blue = Dim(blue, 21);
      const Long ring1 = CreateRGB(red, green, blue);
      for (const Offset& offset : kRing1) plot(x, y, offset, ring1);

      red = Dim(red, 11);
      green = Dim(green, 11);
      blue = Dim(blue, 11);
      const Long ring2 = CreateRGB(red, green, blue);
      for (const Offset& offset : kRing2) plot(x, y, offset, ring2);

      PixelCount = AddLong(PixelCount, kPixelsPerStar);
    }
    lock.Unlock();

    // The window's age is taken modulo 2^32, so that the figure keeps
    // updating when the millisecond count wraps past the top of the Long
    // range, where LastTick + 1000 would no longer fit.
    const auto age = static_cast<std::uint32_t>(Dx->TickCount()) - static_cast<std::uint32_t>(LastTick);
    if (age < static_cast<std::uint32_t>(kRateWindowMs)) return;
    LastTick = Dx->TickCount();
    PixelsPerSecond = PixelCount;
    PixelCount = 0;
  } catch (const Error&) {
    lock.UnlockIfHeld();
  }
}

}  // namespace sparkvale
