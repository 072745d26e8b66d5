// The program's number rules, as small checked helpers:
// - Integer (16-bit) and Long (32-bit) arithmetic raises the overflow error
//   when a result does not fit;
// - integer division truncates toward zero, and a zero divisor raises the
//   division-by-zero error;
// - conversion of a floating value to Integer or Long rounds to the nearest
//   value, ties to the even one, and raises overflow outside the range;
// - a floating result is checked when it is stored into a Single: an invalid
//   operation or an overflow raises an error, an inexact or underflowing
//   result passes.
#pragma once

#include <cmath>
#include <limits>

#include "platform/errors.h"
#include "platform/types.h"

namespace sparkvale::numbers {

namespace detail {
template <typename T>
constexpr T Fit(long long value, const char* operation) {
  if (value < std::numeric_limits<T>::min() || value > std::numeric_limits<T>::max()) RaiseOverflow(operation);
  return static_cast<T>(value);
}
}  // namespace detail

constexpr Long AddLong(Long a, Long b) { return detail::Fit<Long>(1LL * a + b, "Long addition"); }
constexpr Long SubLong(Long a, Long b) { return detail::Fit<Long>(1LL * a - b, "Long subtraction"); }
constexpr Long MulLong(Long a, Long b) { return detail::Fit<Long>(1LL * a * b, "Long multiplication"); }
constexpr Integer AddInteger(Integer a, Integer b) { return detail::Fit<Integer>(1LL * a + b, "Integer addition"); }
constexpr Integer SubInteger(Integer a, Integer b) { return detail::Fit<Integer>(1LL * a - b, "Integer subtraction"); }
constexpr Byte AddByte(Byte a, Byte b) { return detail::Fit<Byte>(1LL * a + b, "Byte addition"); }

// Integer division of Longs, truncating toward zero.
constexpr Long DivLong(Long a, Long b) {
  if (b == 0) RaiseDivisionByZero("Long division");
  return detail::Fit<Long>(1LL * a / b, "Long division");
}

// Halving as the program's mask scans do it: signed division by two that
// truncates toward zero, so -1 halved is 0.
constexpr Long HalveLong(Long a) { return a / 2; }

// Nearest integer, ties to the even one, with the overflow check of the
// target type. NaN and infinities cannot fit any integer type.
Long ToLong(double value);
Integer ToInteger(double value);

// The floor of a floating value.
inline double Floor(double value) { return std::floor(value); }

// The floor of a floating value taken straight to Integer.
inline Integer FloorToInteger(double value) { return ToInteger(std::floor(value)); }

// Power of two doubles; a result that is not a number or not finite raises
// the matching error.
double Power(double base, double exponent);

// Division of two doubles, as floating division: a zero divisor raises the
// division-by-zero error (0 / 0 included).
double DivideDouble(double dividend, double divisor);

// Stores a double result into a Single: NaN raises the invalid-operation
// error, a value beyond the Single range (or infinite) raises overflow.
Single ToSingle(double value);

}  // namespace sparkvale::numbers
