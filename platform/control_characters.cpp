// Escaping control characters; see control_characters.h.
#include "platform/control_characters.h"

namespace sparkvale {

std::string EscapeControlCharacters(std::string_view text) {
  std::string escaped;
  for (const char c : text) {
    // Plain char may be signed, so a UTF-8 byte such as 0xc3 could compare as negative, pass the
    // test for values below 0x20 and be escaped by mistake. The unsigned copy keeps it at 195.
    const auto byte = static_cast<unsigned char>(c);
    switch (c) {
      case '\n':
        escaped += "\\n";
        break;
      case '\r':
        escaped += "\\r";
        break;
      case '\t':
        escaped += "\\t";
        break;
      case '\\':
        escaped += "\\\\";
        break;
      default:
        if (byte < 0x20 || byte == 0x7f) {
          constexpr char kHex[] = "0123456789abcdef";
          // Two digits, high half first: 0x1b gives kHex[1] and kHex[11], so \x1b.
          escaped += "\\x";
          escaped += kHex[byte >> 4];
          escaped += kHex[byte & 0xf];
        } else {
          escaped += c;
        }
    }
  }
  return escaped;
}

}  // namespace sparkvale
