// Number-to-text conversions and the "0.00" format. They are locale
// independent: the decimal separator is always '.'.
#pragma once

#include <string>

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

}  // namespace sparkvale::text
