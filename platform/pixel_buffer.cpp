#include "platform/pixel_buffer.h"

#include <algorithm>
#include <string>

#include "platform/errors.h"

namespace sparkvale {

namespace {

std::string RectText(const RECT& r) {
  return "(" + std::to_string(r.Left) + ", " + std::to_string(r.Top) + ")-(" + std::to_string(r.Right) + ", " +
         std::to_string(r.Bottom) + ")";
}

bool SameRect(const RECT& a, const RECT& b) {
  return a.Left == b.Left && a.Top == b.Top && a.Right == b.Right && a.Bottom == b.Bottom;
}

}  // namespace

PixelBuffer::PixelBuffer(Long width, Long height, std::uint16_t initialValue) : width_(width), height_(height) {
  if (width <= 0 || height <= 0) {
    RaiseDisplayFailure("CreateSurface", result::kInvalidArgument,
                        "surface size " + std::to_string(width) + " x " + std::to_string(height));
  }
  pixels_.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), initialValue);
}

bool PixelBuffer::Contains(const RECT& area) const {
  return area.Left >= 0 && area.Top >= 0 && area.Left < area.Right && area.Top < area.Bottom && area.Right <= width_ &&
         area.Bottom <= height_;
}

void PixelBuffer::Lock(const RECT& area) {
  if (locked_) RaiseDisplayFailure("Lock", result::kAlreadyLocked);
  if (!Contains(area)) {
    RaiseDisplayFailure(
        "Lock", result::kInvalidRect,
        RectText(area) + " on a " + std::to_string(width_) + " x " + std::to_string(height_) + " surface");
  }
  locked_ = true;
  area_ = area;
}

void PixelBuffer::Unlock(const RECT& area) {
  if (!locked_) RaiseDisplayFailure("Unlock", result::kNotLocked);
  if (!SameRect(area, area_)) {
    RaiseDisplayFailure("Unlock", result::kInvalidRect, RectText(area) + " is not the locked " + RectText(area_));
  }
  locked_ = false;
  area_ = RECT{};
}

void PixelBuffer::RaiseWriteOutside(Long x, Long y) const {
  if (!locked_) RaiseDisplayFailure("SetLockedPixel", result::kNotLocked);
  RaiseDisplayFailure(
      "SetLockedPixel", result::kInvalidRect,
      "pixel (" + std::to_string(x) + ", " + std::to_string(y) + ") outside the locked area " + RectText(area_));
}

void PixelBuffer::CopyFrom(Long x, Long y, const PixelBuffer& source, const RECT& sourceArea) {
  if (locked_ || source.locked_) RaiseDisplayFailure("BltFast", result::kAlreadyLocked);
  if (!source.Contains(sourceArea)) {
    RaiseDisplayFailure("BltFast", result::kInvalidRect, "source area " + RectText(sourceArea));
  }
  const Long w = sourceArea.Right - sourceArea.Left;
  const Long h = sourceArea.Bottom - sourceArea.Top;
  // Compare in 64 bits so that a far-off destination cannot wrap around.
  if (x < 0 || y < 0 || 1LL * x + w > width_ || 1LL * y + h > height_) {
    RaiseDisplayFailure("BltFast", result::kInvalidRect,
                        "destination (" + std::to_string(x) + ", " + std::to_string(y) + ") for a " +
                            std::to_string(w) + " x " + std::to_string(h) + " copy");
  }
  // A copy within one buffer may overlap itself, so it reads from a snapshot.
  std::vector<std::uint16_t> snapshot;
  const std::uint16_t* base = source.pixels_.data();
  if (this == &source) {
    snapshot = pixels_;
    base = snapshot.data();
  }
  for (Long row = 0; row < h; ++row) {
    const auto* from = base + static_cast<std::size_t>(sourceArea.Top + row) * static_cast<std::size_t>(source.width_) +
                       sourceArea.Left;
    auto* to = pixels_.data() + static_cast<std::size_t>(y + row) * static_cast<std::size_t>(width_) + x;
    std::copy(from, from + w, to);
  }
}

std::uint16_t PixelBuffer::At(Long x, Long y) const {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) {
    RaiseDisplayFailure("At", result::kInvalidArgument,
                        "pixel (" + std::to_string(x) + ", " + std::to_string(y) + ") outside the surface");
  }
  return pixels_[static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) + static_cast<std::size_t>(x)];
}

}  // namespace sparkvale
