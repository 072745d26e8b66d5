// The PNG writer; see png_writer.h.
#include "packaging/png_writer.h"

#include <algorithm>
#include <array>
#include <stdexcept>

namespace sparkvale::packaging {

namespace {

// A stored deflate block holds at most 65535 bytes.
constexpr std::size_t kStoredBlockMax = 65535;

// Each entry is the effect of one byte on the CRC, worked out bit by bit from the lowest bit, so
// that Crc32 needs one lookup a byte. Entry 128 shifts down to 1 in seven steps and becomes
// 0xEDB88320 in the eighth.
std::array<std::uint32_t, 256> MakeCrcTable() {
  std::array<std::uint32_t, 256> table{};
  for (std::uint32_t n = 0; n < 256; ++n) {
    std::uint32_t c = n;
    for (int k = 0; k < 8; ++k) c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    table[n] = c;
  }
  return table;
}

// Highest byte first, as PNG's integers and zlib's closing checksum require: 640 is written as 00
// 00 02 80.
void PutBigEndian32(std::vector<std::uint8_t>& out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
}

// Length, type, data, and the CRC of type and data.
void PutChunk(std::vector<std::uint8_t>& out, const char (&type)[5], std::span<const std::uint8_t> data) {
  PutBigEndian32(out, static_cast<std::uint32_t>(data.size()));
  // Taken after the length is written, because the CRC leaves the length out.
  const std::size_t typeAt = out.size();
  // The array's fifth character is the terminating zero, which must not reach the file.
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  // The CRC is computed in full before PutBigEndian32 grows `out`; the span into `out` is not used
  // after that, when its storage may have moved.
  PutBigEndian32(out, Crc32(std::span<const std::uint8_t>(out).subspan(typeAt)));
}

// A zlib stream of stored (uncompressed) deflate blocks.
std::vector<std::uint8_t> StoredZlib(std::span<const std::uint8_t> raw) {
  std::vector<std::uint8_t> out = {0x78, 0x01};  // deflate, 32 KiB window, no dictionary, check bits
  std::size_t at = 0;
  // The body runs at least once, so empty input still gives a final block of length 0. A 256 x 256
  // RGBA image has 256 * 1025 = 262400 raw bytes: four full blocks and a last one of 260.
  do {
    const std::size_t length = std::min(kStoredBlockMax, raw.size() - at);
    const bool last = at + length == raw.size();
    out.push_back(last ? 1 : 0);  // BFINAL, BTYPE 00 (stored)
    const auto len = static_cast<std::uint16_t>(length);
    // The complement is taken as an int, so the cast cuts it back to 16 bits.
    const auto nlen = static_cast<std::uint16_t>(~len);
    // Low byte first here, unlike the big-endian numbers elsewhere in the file: length 260 gives
    // 04 01 FB FE.
    for (std::uint16_t half : {len, nlen}) {
      out.push_back(static_cast<std::uint8_t>(half & 0xFF));
      out.push_back(static_cast<std::uint8_t>(half >> 8));
    }
    out.insert(out.end(), raw.begin() + static_cast<std::ptrdiff_t>(at),
               raw.begin() + static_cast<std::ptrdiff_t>(at + length));
    at += length;
  } while (at < raw.size());
  // The checksum covers the raw bytes, without the block headers.
  PutBigEndian32(out, Adler32(raw));
  return out;
}

std::vector<std::uint8_t> Signature() { return {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'}; }

// PNG's colour types.
constexpr std::uint8_t kPaletteColour = 3;
constexpr std::uint8_t kRgbaColour = 6;

// 8 bits a sample, deflate, no filter, no interlace.
void PutHeader(std::vector<std::uint8_t>& png, int width, int height, std::uint8_t colourType) {
  std::vector<std::uint8_t> header;
  PutBigEndian32(header, static_cast<std::uint32_t>(width));
  PutBigEndian32(header, static_cast<std::uint32_t>(height));
  header.insert(header.end(), {8, colourType, 0, 0, 0});
  PutChunk(png, "IHDR", header);
}

}  // namespace

// Passing an earlier result as `crc` continues it: the first XOR undoes the last one of the
// previous call, so data may be summed in pieces. Empty input returns `crc` unchanged.
std::uint32_t Crc32(std::span<const std::uint8_t> bytes, std::uint32_t crc) {
  static const std::array<std::uint32_t, 256> table = MakeCrcTable();
  std::uint32_t c = crc ^ 0xFFFFFFFFu;
  for (std::uint8_t byte : bytes) c = table[(c ^ byte) & 0xFF] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

// Reducing after each byte keeps both sums below 65521, so each fits its 16-bit half of the
// result. No bytes give 1; the single byte 97 gives a = b = 98, that is 0x00620062.
std::uint32_t Adler32(std::span<const std::uint8_t> bytes) {
  constexpr std::uint32_t kModulus = 65521;
  std::uint32_t a = 1;
  std::uint32_t b = 0;
  for (std::uint8_t byte : bytes) {
    a = (a + byte) % kModulus;
    b = (b + a) % kModulus;
  }
  return (b << 16) | a;
}

std::vector<std::uint8_t> EncodePalettePng(int width, int height, std::span<const PngColour> palette,
                                           std::span<const std::uint8_t> indices) {
  // Checked before the casts below, which would turn a negative size into a huge unsigned one.
  if (width <= 0 || height <= 0) throw std::invalid_argument("PNG image without pixels");
  const auto columns = static_cast<std::size_t>(width);
  const auto rows = static_cast<std::size_t>(height);
  if (indices.size() != columns * rows) throw std::invalid_argument("PNG image size and pixel count differ");
  if (palette.empty() || palette.size() > 256) throw std::invalid_argument("PNG palette needs 1 to 256 colours");
  if (std::any_of(indices.begin(), indices.end(), [&](std::uint8_t i) { return i >= palette.size(); })) {
    throw std::invalid_argument("PNG pixel outside the palette");
  }

  std::vector<std::uint8_t> png = Signature();
  PutHeader(png, width, height, kPaletteColour);

  std::vector<std::uint8_t> colours;
  // Alpha is left out here, since PLTE holds only three bytes a colour; it goes into tRNS, which
  // must follow PLTE and precede IDAT.
  for (const PngColour& c : palette) colours.insert(colours.end(), {c.red, c.green, c.blue});
  PutChunk(png, "PLTE", colours);

  // Alpha for the entries up to the last one that is not opaque.
  const auto lastSeeThrough =
      std::find_if(palette.rbegin(), palette.rend(), [](const PngColour& c) { return c.alpha != 255; });
  // A fully opaque palette gets no tRNS chunk, because entries without an alpha count as opaque.
  if (lastSeeThrough != palette.rend()) {
    std::vector<std::uint8_t> alphas;
    // base() of the reverse iterator points one past the entry found, so the loop includes that
    // entry. Alphas 0, 255, 128, 255 are written as 0, 255, 128.
    for (auto c = palette.begin(); c != lastSeeThrough.base(); ++c) alphas.push_back(c->alpha);
    PutChunk(png, "tRNS", alphas);
  }

  // Each row starts with its filter type: 0, none.
  std::vector<std::uint8_t> raw;
  raw.reserve(rows * (columns + 1));
  for (std::size_t y = 0; y < rows; ++y) {
    raw.push_back(0);
    const auto row = indices.subspan(y * columns, columns);
    raw.insert(raw.end(), row.begin(), row.end());
  }
  PutChunk(png, "IDAT", StoredZlib(raw));
  PutChunk(png, "IEND", {});
  return png;
}

// Follows the same chunk order as EncodePalettePng, but the colours and alphas travel in the rows,
// so neither PLTE nor tRNS is written.
std::vector<std::uint8_t> EncodeRgbaPng(int width, int height, std::span<const PngColour> pixels) {
  if (width <= 0 || height <= 0) throw std::invalid_argument("PNG image without pixels");
  const auto columns = static_cast<std::size_t>(width);
  const auto rows = static_cast<std::size_t>(height);
  if (pixels.size() != columns * rows) throw std::invalid_argument("PNG image size and pixel count differ");

  std::vector<std::uint8_t> png = Signature();
  PutHeader(png, width, height, kRgbaColour);
  // Each row starts with its filter type: 0, none.
  std::vector<std::uint8_t> raw;
  // Four bytes a pixel plus the filter byte of each row.
  raw.reserve(rows * (columns * 4 + 1));
  for (std::size_t y = 0; y < rows; ++y) {
    raw.push_back(0);
    for (const PngColour& c : pixels.subspan(y * columns, columns))
      raw.insert(raw.end(), {c.red, c.green, c.blue, c.alpha});
  }
  PutChunk(png, "IDAT", StoredZlib(raw));
  PutChunk(png, "IEND", {});
  return png;
}

}  // namespace sparkvale::packaging
