// Finds where a frame differs from the frame shown before it, by comparing
// the two: rectangles of the frame, in bands of rows and runs of columns,
// each as small as those steps allow. Keeps its own copy of the frame shown.
// Given the frame's row versions (pixel_buffer.h), it reads only the rows
// whose version names none of the contents it knows to be the row shown:
// the version it was shown with, and the last other version found to hold
// the same pixels. A flip chain's two buffers each keep a version of their
// own for a row that does not change, so that without the second, every
// such row would be compared on every frame.
// Does: the whole frame after Forget (and the first time); nothing for a
//       frame equal to the last.
// Does not: know what the pixels mean, or where they are shown.
#pragma once

#include <SDL.h>

#include <array>
#include <cstdint>
#include <vector>

namespace sparkvale::sdl {

class ChangedAreas {
 public:
  // The next frame counts as changed all over.
  void Forget() { shown_.clear(); }
  // The areas of `frame` (width x height pixels, row after row) that differ
  // from the frame last passed here; then remembers `frame` as shown.
  // With `rowVersions` (one a row, 0 for none), a row with the version of
  // the row shown is taken as unchanged without being compared.
  const std::vector<SDL_Rect>& Find(const std::uint16_t* frame, int width, int height,
                                    const std::uint64_t* rowVersions = nullptr);

  static constexpr int kBandRows = 8;
  static constexpr int kRunColumns = 16;

 private:
  std::vector<std::uint16_t> shown_;
  // For each row, the versions known to hold the row shown; 0: none.
  std::vector<std::array<std::uint64_t, 2>> shownVersions_;
  int width_ = 0;
  int height_ = 0;
  std::vector<SDL_Rect> areas_;
  std::vector<std::uint8_t> changedRuns_;  // of the band being compared
  std::vector<SDL_Rect> band_;             // its rectangles
  std::vector<SDL_Rect> lastBand_;         // those of the band before, to join to
};

}  // namespace sparkvale::sdl
