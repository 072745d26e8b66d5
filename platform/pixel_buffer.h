// The pixels of one 16-bit surface in program memory, with its lock state.
// Both backends keep every surface's pixels here, so the checks on locking,
// pixel writes and copies are the same wherever the program runs.
// Each row also carries a version that names its content: a row whose
// content may have changed gets a version no row has had before (after a
// lock, at Unlock, for every row of the locked area), and a whole row copied takes the version
// of the row it came from. Two rows of the same width with the same version
// hold the same pixels, so a copy can leave out rows the destination already
// holds and a presenter can tell rows that may have changed without reading
// them.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "platform/records.h"
#include "platform/types.h"

namespace sparkvale {

class PixelBuffer {
 public:
  using RowVersion = std::uint64_t;

  PixelBuffer(Long width, Long height, std::uint16_t initialValue = 0);

  Long Width() const { return width_; }
  Long Height() const { return height_; }

  // Locks `area`, which must lie inside the buffer and not be empty.
  // Reports kAlreadyLocked or kInvalidRect (as operation "Lock").
  void Lock(const RECT& area);
  // Unlocks; `area` must be the locked one. Reports kNotLocked or kInvalidRect.
  // The rows of the locked area get new versions.
  void Unlock(const RECT& area);
  bool IsLocked() const { return locked_; }

  // Writes the low 16 bits of `value` at (x, y), which must lie inside the
  // locked area. While unlocked the area is empty, so the one range check
  // also refuses writes to an unlocked buffer.
  void WriteLocked(Long x, Long y, Long value) {
    if (x < area_.Left || x >= area_.Right || y < area_.Top || y >= area_.Bottom) [[unlikely]] {
      RaiseWriteOutside(x, y);
    }
    pixels_[static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) + static_cast<std::size_t>(x)] =
        static_cast<std::uint16_t>(value);
  }

  // Copies `sourceArea` of `source` to (x, y). Both rectangles must lie
  // inside their buffers and neither buffer may be locked; otherwise reports
  // kInvalidRect or kAlreadyLocked (as operation "BltFast"). Whole rows
  // whose version the destination row already has are not copied.
  void CopyFrom(Long x, Long y, const PixelBuffer& source, const RECT& sourceArea);

  std::uint16_t At(Long x, Long y) const;
  std::span<const std::uint16_t> Pixels() const { return pixels_; }
  // One version a row, row after row; what the writes of a lock did counts
  // from its Unlock.
  std::span<const RowVersion> RowVersions() const { return versions_; }
  // Writable pixels of rows [top, bottom), which get new versions; the
  // whole buffer without arguments.
  std::span<std::uint16_t> MutableRows(Long top, Long bottom);
  std::span<std::uint16_t> MutablePixels() { return MutableRows(0, height_); }
  // Neither buffer may be locked.
  void SwapPixels(PixelBuffer& other);

 private:
  [[noreturn]] void RaiseWriteOutside(Long x, Long y) const;
  bool Contains(const RECT& area) const;

  Long width_;
  Long height_;
  std::vector<std::uint16_t> pixels_;
  std::vector<RowVersion> versions_;
  bool locked_ = false;
  RECT area_{};  // the locked area; empty while unlocked
};

}  // namespace sparkvale
