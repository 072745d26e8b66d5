// A minimal PNG writer for small images, palette or RGBA: one IDAT chunk
// holding an uncompressed (stored) zlib stream. Enough for the installed
// icons, with no library behind it.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace sparkvale::packaging {

struct PngColour {
  std::uint8_t red, green, blue, alpha;
};

// The PNG file of a `width` x `height` image given as palette indices, row
// by row. Throws std::invalid_argument when the sizes do not match, the
// palette has no entry or more than 256, or an index lies outside it.
std::vector<std::uint8_t> EncodePalettePng(int width, int height, std::span<const PngColour> palette,
                                           std::span<const std::uint8_t> indices);

// The PNG file of a `width` x `height` image of 8-bit RGBA pixels (alpha
// not premultiplied), row by row. Throws std::invalid_argument when the
// sizes do not match.
std::vector<std::uint8_t> EncodeRgbaPng(int width, int height, std::span<const PngColour> pixels);

// The checksums that PNG and zlib use, exposed for the tests.
std::uint32_t Crc32(std::span<const std::uint8_t> bytes, std::uint32_t crc = 0);
std::uint32_t Adler32(std::span<const std::uint8_t> bytes);

}  // namespace sparkvale::packaging
