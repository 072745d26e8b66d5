// Where a frame changed; see changed_areas.h.
#include "platform/sdl/present/changed_areas.h"

#include <algorithm>
#include <cstring>

namespace sparkvale::sdl {

// Compares the frame with the kept copy band by band, marks the runs of columns that differ in
// some row of the band, and turns neighbouring marked runs into rectangles. Rectangles with the
// same columns in successive bands are joined, so a tall change comes out as one area. Rows found
// different are copied into the kept frame on the way, ready for the next call. The result refers
// to a member that the next call overwrites.
const std::vector<SDL_Rect>& ChangedAreas::Find(const std::uint16_t* frame, int width, int height,
                                                const std::uint64_t* rowVersions) {
  areas_.clear();
  const auto pixels = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  const auto versionOf = [rowVersions](int y) { return rowVersions != nullptr ? rowVersions[y] : 0; };
  if (width != width_ || height != height_ || shown_.size() != pixels) {
    width_ = width;
    height_ = height;
    shown_.assign(frame, frame + pixels);
    shownVersions_.resize(static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y) shownVersions_[static_cast<std::size_t>(y)] = {versionOf(y), 0};
    if (pixels > 0) areas_.push_back(SDL_Rect{0, 0, width, height});
    return areas_;
  }
  // Rounded up: a width of 100 gives 7 runs, the last only 4 columns wide.
  const int runs = (width + kRunColumns - 1) / kRunColumns;
  const auto rowBytes = static_cast<std::size_t>(width) * sizeof(std::uint16_t);
  changedRuns_.assign(static_cast<std::size_t>(runs), 0);
  std::vector<SDL_Rect>& open = lastBand_;
  open.clear();
  std::vector<SDL_Rect>& band = band_;
  for (int top = 0; top < height; top += kBandRows) {
    const int rows = std::min(kBandRows, height - top);
    bool any = false;
    std::fill(changedRuns_.begin(), changedRuns_.end(), 0);
    for (int y = top; y < top + rows; ++y) {
      const std::uint16_t* now = frame + static_cast<std::ptrdiff_t>(y) * width;
      std::uint16_t* before = shown_.data() + static_cast<std::ptrdiff_t>(y) * width;
      // A row with a version known to hold what was shown is unchanged; of
      // the others, most are unchanged too, and one comparison of the row
      // settles them. An unchanged row's version is then known too.
      const std::uint64_t version = versionOf(y);
      std::array<std::uint64_t, 2>& known = shownVersions_[static_cast<std::size_t>(y)];
      // Zero is ruled out first, or a row with no version would match an empty slot and be
      // skipped.
      if (version != 0 && (version == known[0] || version == known[1])) continue;
      if (std::memcmp(now, before, rowBytes) == 0) {
        // Two buffers taking turns with versions 5 and 6 settle at {6, 5}, and neither is compared
        // again while the row stays the same.
        if (version != 0) known = {version, known[0]};
        continue;
      }
      // The pixels differ, so both older versions name contents no longer shown.
      known = {version, 0};
      any = true;
      for (int run = 0; run < runs; ++run) {
        const int x = run * kRunColumns;
        const int count = std::min(kRunColumns, width - x);
        if (changedRuns_[static_cast<std::size_t>(run)] == 0 &&
            std::memcmp(now + x, before + x, static_cast<std::size_t>(count) * sizeof(std::uint16_t)) != 0) {
          changedRuns_[static_cast<std::size_t>(run)] = 1;
        }
      }
      // Only after the runs are compared, since they need the old row.
      std::memcpy(before, now, rowBytes);
    }
    band.clear();
    if (any) {
      for (int run = 0; run < runs;) {
        if (changedRuns_[static_cast<std::size_t>(run)] == 0) {
          ++run;
          continue;
        }
        int end = run;
        while (end < runs && changedRuns_[static_cast<std::size_t>(end)] != 0) ++end;
        const int x = run * kRunColumns;
        band.push_back(SDL_Rect{x, top, std::min(end * kRunColumns, width) - x, rows});
        run = end;
      }
    }
    // A rectangle of the band before that has the same columns here grows
    // down into this band; the others are done.
    for (SDL_Rect& area : band) {
      const auto above = std::find_if(open.begin(), open.end(), [&](const SDL_Rect& o) {
        return o.x == area.x && o.w == area.w && o.y + o.h == top;
      });
      if (above != open.end()) {
        area.y = above->y;
        area.h += above->h;
        // Width 0 marks it as taken over, so the loop below does not report it a second time.
        above->w = 0;
      }
    }
    for (const SDL_Rect& o : open) {
      if (o.w > 0) areas_.push_back(o);
    }
    open = band;
  }
  // What is still open reached down to the last band.
  for (const SDL_Rect& o : open) areas_.push_back(o);
  return areas_;
}

}  // namespace sparkvale::sdl
