// The program's scalar types. They are sized as the program's arithmetic
// expects them: overflow rules (see numbers.h) are stated in terms of them.
#pragma once

#include <cstdint>

namespace sparkvale {

using Byte = std::uint8_t;
using Integer = std::int16_t;
using Long = std::int32_t;
using Single = float;

// A 16-bit truth value: true is -1 and false is 0, so that it can be stored
// and compared like the other 16-bit numbers of the program.
enum class Boolean : std::int16_t { False = 0, True = -1 };

constexpr Boolean ToBoolean(bool value) { return value ? Boolean::True : Boolean::False; }
constexpr bool IsTrue(Boolean value) { return value != Boolean::False; }

}  // namespace sparkvale
