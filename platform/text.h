// Number-to-text conversions and the "0.00" format, and text made safe for
// one line of a message. They are locale independent: the decimal separator
// is always '.'.
#pragma once

#include <string>
#include <string_view>

#include "platform/types.h"

namespace sparkvale::text {

// Decimal text of a Long, with a leading '-' for negatives and no blank.
std::string FromLong(Long value);

// General decimal text of a Single: the shortest text that reads back as the
// same Single ("0.31", "500", "1e+20").
std::string FromSingle(Single value);

// The number with at least one digit before the decimal point and exactly
// two after it, rounded ("0.31", "12.00", "-0.50").
std::string FormatTwoDecimals(double value);

// Reads such a text back; text that is not a number raises an error.
Single ToSingle(const std::string& text);

// Text from outside (an argument, a file name) as it goes into one of the
// program's own lines: the line stays one line and nothing reaches the
// terminal as a control sequence. Newline, carriage return and tab become
// \n, \r and \t, the backslash \\, every other control character (C0, DEL,
// the C1 controls U+0080 to U+009F) and every byte that is not part of
// valid UTF-8 \xHH, one escape per byte. Everything else passes unchanged.
std::string Escaped(std::string_view outside);

}  // namespace sparkvale::text
