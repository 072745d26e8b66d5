// The PNG writer behind the installed icon images, read back by libpng (an
// independent decoder): every pixel and its transparency as written, in
// images of one stored zlib block and of several.
#include "packaging/png_writer.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "icon/window_icon.h"

namespace sparkvale::packaging {
namespace {

// Round-trip tests: an image is encoded to PNG bytes in memory, decoded by libpng to RGBA, and
// compared with an expected byte row built straight from the test's own input. Palette images and
// direct RGBA images take the same path through the decoding helper and differ in how the expected
// bytes are made. The last two tests need no decoder: one feeds in bad sizes, palettes and indices
// and expects an exception, the other checks the two checksums against known values.
struct Decoded {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba;  // 4 bytes a pixel, row by row
  // Empty means the decode succeeded; the tests assert this before they compare any pixels.
  std::string error;
};

Decoded DecodeWithLibpng(const std::vector<std::uint8_t>& file) {
  Decoded decoded;
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_memory(&image, file.data(), file.size()) == 0) {
    decoded.error = image.message;
    return decoded;
  }
  // Set between the two read calls: it makes libpng expand palette entries to four channels, and
  // PNG_IMAGE_SIZE below depends on it.
  image.format = PNG_FORMAT_RGBA;
  decoded.rgba.resize(PNG_IMAGE_SIZE(image));
  // A row stride of 0 means rows packed without padding, so the buffer can be compared whole with
  // the expected bytes.
  if (png_image_finish_read(&image, nullptr, decoded.rgba.data(), 0, nullptr) == 0) {
    decoded.error = image.message;
    png_image_free(&image);
    return decoded;
  }
  decoded.width = static_cast<int>(image.width);
  decoded.height = static_cast<int>(image.height);
  return decoded;
}

// What each pixel must read back as.
std::vector<std::uint8_t> ExpectedRgba(const std::vector<PngColour>& palette,
                                       const std::vector<std::uint8_t>& indices) {
  std::vector<std::uint8_t> rgba;
  for (std::uint8_t i : indices)
    rgba.insert(rgba.end(), {palette[i].red, palette[i].green, palette[i].blue, palette[i].alpha});
  return rgba;
}

std::vector<PngColour> IconPalette() {
  std::vector<PngColour> palette;
  for (const auto& c : kIconPalette) palette.push_back({c.red, c.green, c.blue, 255});
  // Only the alpha changes. The entry keeps its colour, so the test also demands that the colour
  // under a fully transparent pixel survives.
  palette[kIconTransparent].alpha = 0;
  return palette;
}

TEST(PngWriter, ImagesReadBackPixelForPixel) {
  struct Case {
    std::string name;
    int width, height;
    std::vector<PngColour> palette;
    std::vector<std::uint8_t> indices;
  };
  std::vector<Case> cases;
  for (int size : {16, 32})
    cases.push_back({"icon " + std::to_string(size), size, size, IconPalette(), DrawIcon(size).indices});
  cases.push_back({"one opaque pixel", 1, 1, {{10, 20, 30, 255}}, {0}});
  // 300 x 240 indices and their row filter bytes need two stored blocks of
  // at most 65535 bytes; the see-through entry is not the first one.
  std::vector<std::uint8_t> large(300 * 240);
  // As 7 % 3 is 1, the index steps 0, 1, 2 along a row. 300 divides by 3, so without the i / 300
  // term all rows would be alike; with it pixel 300 gives 2101 % 3 = 1, and a row out of place
  // shows. The data is 240 * 301 = 72240 bytes.
  for (std::size_t i = 0; i < large.size(); ++i) large[i] = static_cast<std::uint8_t>((i * 7 + i / 300) % 3);
  cases.push_back({"two stored blocks", 300, 240, {{255, 0, 0, 255}, {0, 0, 255, 128}, {1, 2, 3, 255}}, large});

  for (const Case& c : cases) {
    const Decoded decoded = DecodeWithLibpng(EncodePalettePng(c.width, c.height, c.palette, c.indices));
    ASSERT_EQ(decoded.error, "") << c.name;
    EXPECT_EQ(decoded.width, c.width) << c.name;
    EXPECT_EQ(decoded.height, c.height) << c.name;
    EXPECT_EQ(decoded.rgba, ExpectedRgba(c.palette, c.indices)) << c.name;
  }
}

TEST(PngWriter, RgbaImagesReadBackPixelForPixel) {
  struct Case {
    std::string name;
    int width, height;
    std::vector<PngColour> pixels;
  };
  std::vector<Case> cases;
  const SmoothIconImage icon = DrawSmoothIcon(48);
  std::vector<PngColour> iconPixels;
  for (const IconPixel& p : icon.pixels) iconPixels.push_back({p.red, p.green, p.blue, p.alpha});
  cases.push_back({"anti-aliased icon 48", 48, 48, iconPixels});
  cases.push_back({"one half-transparent pixel", 1, 1, {{200, 100, 50, 128}}});
  // 200 x 100 pixels of 4 bytes and the row filter bytes need two stored
  // blocks; no two neighbours alike, in any channel.
  std::vector<PngColour> gradient;
  for (int y = 0; y < 100; ++y) {
    for (int x = 0; x < 200; ++x) {
      // The sum x + y reaches 298, which the cast wraps to 42. Alpha runs from 255 down to 56.
      // With one filter byte a row the data is 100 * 801 = 80100 bytes.
      gradient.push_back({static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y * 2),
                          static_cast<std::uint8_t>(x + y), static_cast<std::uint8_t>(255 - x)});
    }
  }
  cases.push_back({"two stored blocks", 200, 100, gradient});

  for (const Case& c : cases) {
    const Decoded decoded = DecodeWithLibpng(EncodeRgbaPng(c.width, c.height, c.pixels));
    ASSERT_EQ(decoded.error, "") << c.name;
    EXPECT_EQ(decoded.width, c.width) << c.name;
    EXPECT_EQ(decoded.height, c.height) << c.name;
    std::vector<std::uint8_t> expected;
    for (const PngColour& p : c.pixels) expected.insert(expected.end(), {p.red, p.green, p.blue, p.alpha});
    EXPECT_EQ(decoded.rgba, expected) << c.name;
  }
}

TEST(PngWriter, RefusesImagesItCannotWrite) {
  const std::vector<PngColour> two = {{0, 0, 0, 255}, {255, 255, 255, 255}};
  const std::vector<PngColour> none;
  const std::vector<PngColour> tooMany(257, PngColour{0, 0, 0, 255});
  const std::vector<std::uint8_t> four = {0, 1, 1, 0};
  EXPECT_THROW(EncodePalettePng(2, 3, two, four), std::invalid_argument) << "pixel count";
  // Zero indices do match 0 x 0, so a check of the count alone would let this through.
  EXPECT_THROW(EncodePalettePng(0, 0, two, {}), std::invalid_argument) << "no pixels";
  EXPECT_THROW(EncodePalettePng(2, 2, two, std::vector<std::uint8_t>{0, 1, 2, 0}), std::invalid_argument)
      << "index outside the palette";
  EXPECT_THROW(EncodePalettePng(2, 2, none, four), std::invalid_argument) << "empty palette";
  // 257 is one more than a one-byte index can reach; the indices themselves are valid here, so the
  // palette's length must be what is refused.
  EXPECT_THROW(EncodePalettePng(2, 2, tooMany, four), std::invalid_argument) << "palette too long";
  EXPECT_THROW(EncodeRgbaPng(2, 3, two), std::invalid_argument) << "RGBA pixel count";
  EXPECT_THROW(EncodeRgbaPng(0, 1, none), std::invalid_argument) << "RGBA without pixels";
}

TEST(PngWriter, ChecksumsMatchTheirPublishedCheckValues) {
  const std::string digits = "123456789";
  const std::string word = "Wikipedia";
  const auto bytes = [](const std::string& s) { return std::vector<std::uint8_t>(s.begin(), s.end()); };
  EXPECT_EQ(Crc32(bytes(digits)), 0xCBF43926u);
  // A PNG chunk's CRC covers its type and data, and IEND has no data, so this is the value that
  // ends a PNG file.
  EXPECT_EQ(Crc32(bytes("IEND")), 0xAE426082u);
  EXPECT_EQ(Adler32(bytes(word)), 0x11E60398u);
  // Adler-32 starts its low sum at 1 and its high sum at 0, which no input leaves unchanged.
  EXPECT_EQ(Adler32({}), 1u);
}

}  // namespace
}  // namespace sparkvale::packaging
