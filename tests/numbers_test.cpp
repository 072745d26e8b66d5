// The number rules: checked Integer and Long arithmetic, truncating integer
// division, round-half-even conversions, floors, stores into a Single, and
// the text conversions.
#include "platform/numbers.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <optional>

#include "platform/errors.h"
#include "platform/random_source.h"
#include "platform/text.h"

namespace sparkvale {
namespace {

using namespace numbers;

// Each row stores its computation as a callable, so an error is raised inside the test body and
// not while the table is being built. The long long result holds Long and Integer values without
// narrowing, which lets one table serve all the operations.
struct ArithmeticCase {
  const char* name;
  std::function<long long()> compute;
  std::optional<long long> expected;  // nullopt: the error below is raised
  // Read only when expected is empty. Rows that expect an overflow leave it out; division by zero
  // and invalid operation are named explicitly.
  ErrorKind error = ErrorKind::Overflow;
};

class Arithmetic : public testing::TestWithParam<ArithmeticCase> {};

TEST_P(Arithmetic, GivesResultOrRaises) {
  const ArithmeticCase& c = GetParam();
  // This tests whether a result is present, not its value, so rows that expect 0, such as
  // HalveMinusOneIsZero, still take this branch.
  if (c.expected) {
    EXPECT_EQ(c.compute(), *c.expected);
  } else {
    try {
      c.compute();
      // Reached only if compute returned normally. FAIL records the failure and leaves the test
      // function, so the handler below is not involved.
      FAIL() << "no error raised";
    } catch (const Error& error) {
      // The kind decides the outcome; the message is only printed on a mismatch. An exception of
      // another type is not caught here and fails the test through the framework.
      EXPECT_EQ(error.kind(), c.error) << error.what();
    }
  }
}

// The limits come from the types themselves, so the boundary rows sit exactly on the last value
// that fits and the first that does not.
constexpr Long kLongMax = std::numeric_limits<Long>::max();
constexpr Long kLongMin = std::numeric_limits<Long>::min();
constexpr Integer kIntMax = std::numeric_limits<Integer>::max();
constexpr Integer kIntMin = std::numeric_limits<Integer>::min();

// Boundary rows come in pairs, one at the limit and one just past it. 65536 * 32768 is 2147483648,
// one above the Long maximum, while the negated product is exactly the minimum. Rounding happens
// before the range check: 2147483647.5 ties to the even 2147483648 and overflows, but
// -2147483648.5 ties to -2147483648 and fits. Dividing the minimum by -1 would also give
// 2147483648. NaN raises Overflow when converted to Long but InvalidOperation when stored in a
// Single. 1e39 is too large for a Single, whereas 1e-50 quietly becomes 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, Arithmetic,
    testing::Values(
        ArithmeticCase{"LongAddAtTop", [] { return AddLong(kLongMax - 1, 1); }, kLongMax},
        ArithmeticCase{"LongAddPastTop", [] { return AddLong(kLongMax, 1); }, std::nullopt},
        ArithmeticCase{"LongSubAtBottom", [] { return SubLong(kLongMin + 1, 1); }, kLongMin},
        ArithmeticCase{"LongSubPastBottom", [] { return SubLong(kLongMin, 1); }, std::nullopt},
        ArithmeticCase{"LongMulPastTop", [] { return MulLong(65536, 32768); }, std::nullopt},
        ArithmeticCase{"LongMulAtBottom", [] { return MulLong(-65536, 32768); }, kLongMin},
        ArithmeticCase{"IntegerAddAtTop", [] { return AddInteger(kIntMax - 1, 1); }, kIntMax},
        ArithmeticCase{"IntegerAddPastTop", [] { return AddInteger(kIntMax, 1); }, std::nullopt},
        ArithmeticCase{"IntegerSubAtBottom", [] { return SubInteger(kIntMin + 1, 1); }, kIntMin},
        ArithmeticCase{"IntegerSubPastBottom", [] { return SubInteger(kIntMin, 1); }, std::nullopt},
        ArithmeticCase{"ByteAddPastTop", [] { return AddByte(255, 1); }, std::nullopt},
        ArithmeticCase{"DivTruncatesTowardZero", [] { return DivLong(-7, 2); }, -3},
        ArithmeticCase{"DivPositive", [] { return DivLong(254, 8); }, 31},
        ArithmeticCase{"DivByZero", [] { return DivLong(1, 0); }, std::nullopt, ErrorKind::DivisionByZero},
        ArithmeticCase{"DivMinByMinusOne", [] { return DivLong(kLongMin, -1); }, std::nullopt},
        ArithmeticCase{"HalveMinusOneIsZero", [] { return HalveLong(-1); }, 0},
        ArithmeticCase{"HalveMinusThree", [] { return HalveLong(-3); }, -1},
        ArithmeticCase{"TiesToEvenHalf", [] { return ToLong(0.5); }, 0},
        ArithmeticCase{"TiesToEvenOneAndHalf", [] { return ToLong(1.5); }, 2},
        ArithmeticCase{"TiesToEvenTwoAndHalf", [] { return ToLong(2.5); }, 2},
        ArithmeticCase{"TiesToEvenMinusTwoAndHalf", [] { return ToLong(-2.5); }, -2},
        ArithmeticCase{"NearestBelowHalf", [] { return ToInteger(-1.4999); }, -1},
        ArithmeticCase{"LongConversionAtTop", [] { return ToLong(2147483647.4); }, kLongMax},
        ArithmeticCase{"LongConversionPastTop", [] { return ToLong(2147483647.5); }, std::nullopt},
        ArithmeticCase{"LongConversionAtBottom", [] { return ToLong(-2147483648.5); }, kLongMin},
        ArithmeticCase{"LongConversionOfPowerPastTop", [] { return ToLong(Power(2.0, 31)); }, std::nullopt},
        ArithmeticCase{"IntegerConversionAtTop", [] { return ToInteger(32767.0); }, kIntMax},
        ArithmeticCase{"IntegerConversionPastTop", [] { return ToInteger(32767.5); }, std::nullopt},
        ArithmeticCase{"IntegerConversionPastBottom", [] { return ToInteger(-32768.6); }, std::nullopt},
        ArithmeticCase{"ConversionOfNaN", [] { return ToLong(std::nan("")); }, std::nullopt},
        ArithmeticCase{"FloorOfNegative", [] { return FloorToInteger(-0.5); }, -1},
        ArithmeticCase{"FloorOfNegativeWhole", [] { return FloorToInteger(-2.0); }, -2},
        ArithmeticCase{"FloorOfPositive", [] { return FloorToInteger(253.99); }, 253},
        ArithmeticCase{"PowerBelowOneRoundsToEvenZero", [] { return ToLong(Power(2.0, -1)); }, 0},
        ArithmeticCase{"FloatDivisionByZero", [] { return static_cast<long long>(DivideDouble(1.0, 0.0)); },
                       std::nullopt, ErrorKind::DivisionByZero},
        ArithmeticCase{"SingleStoreOverflows", [] { return static_cast<long long>(ToSingle(1e39)); }, std::nullopt},
        ArithmeticCase{"SingleStoreOfNaN", [] { return static_cast<long long>(ToSingle(std::nan(""))); }, std::nullopt,
                       ErrorKind::InvalidOperation},
        ArithmeticCase{"SingleStoreUnderflowPasses", [] { return static_cast<long long>(ToSingle(1e-50)); }, 0}),
    [](const testing::TestParamInfo<ArithmeticCase>& param) { return param.param.name; });

TEST(Text, TwoDecimalsRoundTrip) {
  struct Case {
    double value;
    const char* text;
    Single readBack;
  };
  // Reading back yields the rounded value, not the original: 0.3072 becomes "0.31" and then 0.31f.
  // 499.996 carries into the whole part. -0.004 keeps its sign in the text, and the numeric
  // comparison with 0.0f holds for either sign of zero.
  const Case cases[] = {{0.3072, "0.31", 0.31f}, {0.2, "0.20", 0.2f},     {499.996, "500.00", 500.0f},
                        {7.0, "7.00", 7.0f},     {-0.004, "-0.00", 0.0f}, {123456.789, "123456.79", 123456.79f}};
  for (const Case& c : cases) {
    EXPECT_EQ(text::FormatTwoDecimals(c.value), c.text) << c.value;
    EXPECT_EQ(text::ToSingle(text::FormatTwoDecimals(c.value)), c.readBack) << c.value;
  }
  // The decimal separator must be a point, and empty text is an error, not zero.
  EXPECT_THROW(text::ToSingle("0,31"), Error);
  EXPECT_THROW(text::ToSingle(""), Error);
}

TEST(Text, NumbersAsGeneralText) {
  EXPECT_EQ(text::FromLong(52), "52");
  // Written as a subtraction because 2147483648 does not fit a 32-bit int, so negating that
  // literal would give a wider type.
  EXPECT_EQ(text::FromLong(-2147483647 - 1), "-2147483648");
  // 0.31f is really about 0.3100000024, so the text has to stop at the digits a Single can carry.
  // Whole values such as 500 get no decimal point.
  EXPECT_EQ(text::FromSingle(0.31f), "0.31");
  EXPECT_EQ(text::FromSingle(0.2f), "0.2");
  EXPECT_EQ(text::FromSingle(500.0f), "500");
  EXPECT_EQ(text::FromSingle(0.0f), "0");
}

// For uniform draws the mean of 100000 values has a standard error near 0.0009, so the tolerance
// of 0.01 leaves ample room for chance.
TEST(RandomSource, DrawsLieInUnitIntervalWithFullResolution) {
  RandomSource random(1);
  double sum = 0;
  bool sawLowBits = false;
  for (int i = 0; i < 100000; ++i) {
    const Single value = random.Next();
    // The interval is half open: 0 is allowed and 1 is not. ASSERT ends the test at the first bad
    // draw instead of reporting thousands.
    ASSERT_GE(value, 0.0f);
    ASSERT_LT(value, 1.0f);
    sum += value;
    // A value with a non-zero bit below 2^-16 shows more than 16 bits of
    // resolution.
    const double scaled = static_cast<double>(value) * 65536.0;
    // Multiplying by a power of two is exact in a double, so a fraction can only come from the
    // draw itself: 3/131072 scales to 1.5, while 3/65536 scales to 3.
    if (scaled != std::floor(scaled)) sawLowBits = true;
  }
  EXPECT_NEAR(sum / 100000, 0.5, 0.01);
  EXPECT_TRUE(sawLowBits);
}

// The same timer value is passed before each draw, so the draws can differ only if something
// besides that value affects the generator's state.
TEST(RandomSource, ReseedWithSameTimerStillGivesNewValues) {
  RandomSource random;
  std::vector<Single> firstDraws;
  for (int star = 0; star < 4; ++star) {
    random.Reseed(43200.25);
    firstDraws.push_back(random.Next());
  }
  // The first draw always matches itself once, so the check is that it does not occur a second
  // time among the four.
  EXPECT_THAT(firstDraws, testing::Not(testing::Contains(firstDraws[0]).Times(testing::Gt(1))));
}

}  // namespace
}  // namespace sparkvale
