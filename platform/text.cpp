/*
 * Converts numbers to text and back with the standard character conversions, which ignore the
 * locale, and escapes outside text for one-line messages. Conversion failures are raised as the
 * program's own errors. Escaped walks the bytes once, passing whole valid UTF-8 sequences through
 * and turning a rejected lead byte into one escape before it goes on with the next byte.
 */
#include "platform/text.h"

#include <array>
#include <charconv>
#include <system_error>

#include "platform/errors.h"
#include "platform/numbers.h"

namespace sparkvale::text {

std::string FromLong(Long value) { return std::to_string(value); }

std::string FromSingle(Single value) {
  std::array<char, 32> buffer{};
  const auto [end, ec] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
  if (ec != std::errc{}) RaiseInvalidOperation("number to text");
  // The conversion writes no terminating zero, so the length comes from `end`.
  return std::string(buffer.data(), end);
}

std::string FormatTwoDecimals(double value) {
  std::array<char, 512> buffer{};  // wide enough for any double in fixed notation
  const auto [end, ec] =
      std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::fixed, 2);
  if (ec != std::errc{}) RaiseInvalidOperation("format \"0.00\"");
  return std::string(buffer.data(), end);
}

Single ToSingle(const std::string& text) {
  double value = 0.0;
  const char* first = text.data();
  const char* last = text.data() + text.size();
  const auto [end, ec] = std::from_chars(first, last, value);
  // This catches what a double cannot hold; the narrower range of a Single is left to
  // numbers::ToSingle.
  if (ec == std::errc::result_out_of_range) RaiseOverflow("text to Single");
  // The whole text must be used up: "1.5x" stops at the x and is refused, as are empty text and a
  // leading blank.
  if (ec != std::errc{} || end != last) RaiseInvalidOperation("text to Single");
  return numbers::ToSingle(value);
}

namespace {

// The length of the valid UTF-8 sequence at the start of `rest`, or 0.
// Overlong forms, surrogates and values past U+10FFFF are not valid.
std::size_t Utf8SequenceLength(std::string_view rest) {
  const auto byte = [&rest](std::size_t i) { return static_cast<unsigned char>(rest[i]); };
  // Reads the first byte without a test, so `rest` must not be empty.
  const unsigned char lead = byte(0);
  std::size_t length = 0;
  unsigned char low = 0x80;  // the bounds of the second byte
  unsigned char high = 0xBF;
  // Leads 0xC0 and 0xC1 could only begin overlong forms of ASCII, so the range starts at 0xC2.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    // The second byte carries the remaining limits: 0xE0 0x9F would be overlong, 0xED 0xA0 would
    // begin a surrogate, and 0xF4 0x90 would lie past U+10FFFF.
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  // The size is tested first, so a sequence cut off at the end of the text is refused without
  // reading past it.
  if (rest.size() < length || byte(1) < low || byte(1) > high) return 0;
  for (std::size_t i = 2; i < length; ++i) {
    if (byte(i) < 0x80 || byte(i) > 0xBF) return 0;
  }
  return length;
}

void AppendHexEscape(std::string& shown, unsigned char byte) {
  constexpr std::string_view kDigits = "0123456789abcdef";
  shown += "\\x";
  // High half first: 0x9B becomes \x9b.
  shown += kDigits[byte >> 4];
  shown += kDigits[byte & 0x0F];
}

}  // namespace

std::string Escaped(std::string_view outside) {
  std::string shown;
  shown.reserve(outside.size());
  std::size_t i = 0;
  while (i < outside.size()) {
    // Plain char may be signed, and a negative value would fail the comparison with 0x80.
    const auto byte = static_cast<unsigned char>(outside[i]);
    if (byte >= 0x80) {
      const std::size_t length = Utf8SequenceLength(outside.substr(i));
      // U+0080 to U+009F, the C1 controls, are 0xC2 0x80 to 0xC2 0x9F.
      const bool c1Control = length == 2 && byte == 0xC2 && static_cast<unsigned char>(outside[i + 1]) <= 0x9F;
      if (length == 0 || c1Control) {
        AppendHexEscape(shown, byte);
        // Moves on by one byte only. For 0xC2 0x85 this writes \xc2, and the next round finds 0x85
        // unfit as a lead and writes \x85.
        ++i;
        continue;
      }
      shown.append(outside.substr(i, length));
      i += length;
      continue;
    }
    switch (byte) {
      case '\n':
        shown += "\\n";
        break;
      case '\r':
        shown += "\\r";
        break;
      case '\t':
        shown += "\\t";
        break;
      case '\\':
        shown += "\\\\";
        break;
      default:
        if (byte < 0x20 || byte == 0x7F) {
          AppendHexEscape(shown, byte);
        } else {
          shown += static_cast<char>(byte);
        }
    }
    ++i;
  }
  return shown;
}

}  // namespace sparkvale::text
