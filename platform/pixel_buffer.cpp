#include "platform/pixel_buffer.h"

#include <algorithm>
#include <atomic>
#include <string>

#include "platform/errors.h"

namespace sparkvale {

namespace {

std::string RectText(const RECT& r) {
  std::string text = "(";
  text += std::to_string(r.Left) + ", " + std::to_string(r.Top) + ")-(" + std::to_string(r.Right) + ", " +
          std::to_string(r.Bottom) + ")";
  return text;
}

bool SameRect(const RECT& a, const RECT& b) {
  return a.Left == b.Left && a.Top == b.Top && a.Right == b.Right && a.Bottom == b.Bottom;
}

// The first of `count` versions in a row that no row of any buffer has had
// before: one atomic step for all the rows of a lock or of a line of text.
PixelBuffer::RowVersion NewVersions(PixelBuffer::RowVersion count) {
  static std::atomic<PixelBuffer::RowVersion> last{0};
  return last.fetch_add(count, std::memory_order_relaxed) + 1;
}
PixelBuffer::RowVersion NewVersion() { return NewVersions(1); }

}  // namespace

PixelBuffer::PixelBuffer(Long width, Long height, std::uint16_t initialValue) : width_(width), height_(height) {
  if (width <= 0 || height <= 0) {
    RaiseDisplayFailure("CreateSurface", result::kInvalidArgument,
                        "surface size " + std::to_string(width) + " x " + std::to_string(height));
  }
  pixels_.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), initialValue);
  // Every row holds the same pixels, so they share one version.
  versions_.assign(static_cast<std::size_t>(height), NewVersion());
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
  // Any row of the area may have been written. The writes themselves mark
  // nothing: a mark costs the one-call-per-pixel write, which is what the
  // program measures, about a tenth of its rate.
  RowVersion version = NewVersions(static_cast<RowVersion>(area.Bottom - area.Top));
  for (Long y = area.Top; y < area.Bottom; ++y) versions_[static_cast<std::size_t>(y)] = version++;
}

std::span<std::uint16_t> PixelBuffer::MutableRows(Long top, Long bottom) {
  top = std::clamp<Long>(top, 0, height_);
  bottom = std::clamp<Long>(bottom, top, height_);
  RowVersion version = NewVersions(static_cast<RowVersion>(bottom - top));
  for (Long y = top; y < bottom; ++y) versions_[static_cast<std::size_t>(y)] = version++;
  const auto rowPixels = static_cast<std::size_t>(width_);
  return std::span<std::uint16_t>(pixels_).subspan(static_cast<std::size_t>(top) * rowPixels,
                                                   static_cast<std::size_t>(bottom - top) * rowPixels);
}

void PixelBuffer::SwapPixels(PixelBuffer& other) {
  pixels_.swap(other.pixels_);
  versions_.swap(other.versions_);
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
  std::vector<RowVersion> versionsSnapshot;
  const std::uint16_t* base = source.pixels_.data();
  const RowVersion* versions = source.versions_.data();
  if (this == &source) {
    snapshot = pixels_;
    versionsSnapshot = versions_;
    base = snapshot.data();
    versions = versionsSnapshot.data();
  }
  // Whole rows keep what they are: the destination row then is the source
  // row, version and all. Part of a row is new content.
  const bool wholeRows = x == 0 && sourceArea.Left == 0 && w == width_ && source.width_ == width_;
  for (Long row = 0; row < h; ++row) {
    const auto fromRow = static_cast<std::size_t>(sourceArea.Top + row);
    const auto toRow = static_cast<std::size_t>(y + row);
    if (wholeRows && versions_[toRow] == versions[fromRow]) continue;
    const auto* from = base + fromRow * static_cast<std::size_t>(source.width_) + sourceArea.Left;
    auto* to = pixels_.data() + toRow * static_cast<std::size_t>(width_) + x;
    // A whole row that already holds the same pixels keeps its own version,
    // which still names it: a presenter that showed it need not look again.
    // (Every row of a locked area gets a new version, written or not.)
    if (wholeRows && std::equal(from, from + w, to)) continue;
    std::copy(from, from + w, to);
    versions_[toRow] = wholeRows ? versions[fromRow] : NewVersion();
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
