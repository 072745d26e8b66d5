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
  if (ec == std::errc::result_out_of_range) RaiseOverflow("text to Single");
  if (ec != std::errc{} || end != last) RaiseInvalidOperation("text to Single");
  return numbers::ToSingle(value);
}

}  // namespace sparkvale::text
