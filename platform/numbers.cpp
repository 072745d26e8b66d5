#include "platform/numbers.h"

#include <cfenv>

namespace sparkvale::numbers {

namespace {

// Rounds half to even without depending on the current rounding mode.
double RoundHalfEven(double value) {
  const double floor = std::floor(value);
  const double fraction = value - floor;
  if (fraction > 0.5) return floor + 1.0;
  if (fraction < 0.5) return floor;
  return std::fmod(floor, 2.0) == 0.0 ? floor : floor + 1.0;
}

template <typename T>
T RoundInto(double value, const char* operation) {
  if (!std::isfinite(value)) RaiseOverflow(operation);
  const double rounded = RoundHalfEven(value);
  if (rounded < static_cast<double>(std::numeric_limits<T>::min()) ||
      rounded > static_cast<double>(std::numeric_limits<T>::max())) {
    RaiseOverflow(operation);
  }
  return static_cast<T>(rounded);
}

}  // namespace

Long ToLong(double value) { return RoundInto<Long>(value, "conversion to Long"); }
Integer ToInteger(double value) { return RoundInto<Integer>(value, "conversion to Integer"); }

double Power(double base, double exponent) {
  const double result = std::pow(base, exponent);
  if (std::isnan(result)) RaiseInvalidOperation("power");
  if (std::isinf(result)) RaiseOverflow("power");
  return result;
}

double DivideDouble(double dividend, double divisor) {
  if (divisor == 0.0) RaiseDivisionByZero("floating division");
  return dividend / divisor;
}

Single ToSingle(double value) {
  if (std::isnan(value)) RaiseInvalidOperation("store to Single");
  if (std::isinf(value) || std::fabs(value) > static_cast<double>(std::numeric_limits<Single>::max())) {
    // A finite double just above the Single maximum may still round down to
    // it; only a value that rounds to infinity is an overflow.
    const auto narrowed = static_cast<Single>(value);
    if (std::isinf(narrowed) || std::isinf(value)) RaiseOverflow("store to Single");
    return narrowed;
  }
  return static_cast<Single>(value);
}

}  // namespace sparkvale::numbers
