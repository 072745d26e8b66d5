// Colour factors from the channel masks, and the packing of three 8-bit
// channels into one pixel value.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/errors.h"
#include "support/form_fixture.h"

namespace sparkvale {
namespace {

// Runs a table of channel masks through MaskFactors, which stores a divisor and a multiplier in
// the form's fields, then packs sample colours with CreateRGB and compares the pixel values. The
// two steps share the form, so the factors have to be derived before a colour is packed. Rows that
// expect an error check its kind and, for the factors, what had been stored by then. Mask casts
// constants such as 0xFF000000, which do not fit a Long and would be refused as narrowing inside a
// row's braces.
constexpr Long Mask(std::uint32_t bits) { return static_cast<Long>(bits); }

// Written into the factor fields beforehand, to see which ones MaskFactors
// stored before it raised an error.
constexpr Long kUntouched = -7;

// For a field of n bits the divisor is 2^(8-n), which drops the low bits the field has no room
// for, and the multiplier is the value of its lowest bit. Mask 0x07E0 has six bits from bit 5, so
// 4 and 32.
struct Factors {
  Long divisor;
  Long multiplier;
};

struct Colour {
  Long red, green, blue;
  // Not compared in rows with a packingError, where no value comes back.
  Long packed;
};

struct PackingCase {
  // Becomes the end of the test's name, so GoogleTest needs it unique and made of letters, digits
  // and underscores.
  const char* name;
  std::array<Long, 3> masks;  // red, green, blue
  // Expected factors. With `factorError`, only the red mask is derived and
  // these are the red fields after the error.
  std::array<Factors, 3> factors;
  std::optional<ErrorKind> factorError = std::nullopt;
  std::vector<Colour> colours = {};
  std::optional<ErrorKind> packingError = std::nullopt;  // raised by every CreateRGB
};

// GoogleTest calls this to print a row in its messages; without it a failure would show the
// struct's raw bytes.
void PrintTo(const PackingCase& row, std::ostream* out) { *out << row.name; }

// FormFixture already brings testing::Test, so only the parameter interface is added;
// TestWithParam would bring a second Test base and make the class ambiguous.
class ColourPacking : public FormFixture, public testing::WithParamInterface<PackingCase> {};

TEST_P(ColourPacking, DerivesFactorsAndPacks) {
  const PackingCase& c = GetParam();
  Long* divisors[] = {&form.RedDiv, &form.GreenDiv, &form.BlueDiv};
  Long* multipliers[] = {&form.RedMul, &form.GreenMul, &form.BlueMul};
  for (int channel = 0; channel < 3; ++channel) *divisors[channel] = *multipliers[channel] = kUntouched;

  // A failed derivation leaves no full set of factors, so these rows end here and pack nothing.
  if (c.factorError) {
    try {
      FormTestAccess::MaskFactors(form, c.masks[0], form.RedDiv, form.RedMul);
      FAIL() << "no error raised";
    } catch (const Error& error) {
      EXPECT_EQ(error.kind(), *c.factorError) << error.what();
    }
    // With mask 0x80000000 the divisor field holds 128 and the multiplier field still -7; with a
    // zero mask both still hold -7.
    EXPECT_EQ(form.RedDiv, c.factors[0].divisor);
    EXPECT_EQ(form.RedMul, c.factors[0].multiplier);
    return;
  }

  // MaskFactors writes through its references into the form's own fields, the ones CreateRGB needs
  // below.
  for (std::size_t channel = 0; channel < 3; ++channel) {
    FormTestAccess::MaskFactors(form, c.masks[channel], *divisors[channel], *multipliers[channel]);
    EXPECT_EQ(*divisors[channel], c.factors[channel].divisor) << "channel " << channel;
    EXPECT_EQ(*multipliers[channel], c.factors[channel].multiplier) << "channel " << channel;
  }

  for (const Colour& colour : c.colours) {
    const std::string which = "(" + std::to_string(colour.red) + ", " + std::to_string(colour.green) + ", " +
                              std::to_string(colour.blue) + ")";
    if (c.packingError) {
      try {
        // Even black has to raise, since 0 divided by 0 is an error too. ADD_FAILURE lets the
        // remaining colours run, where FAIL would leave the test.
        form.CreateRGB(colour.red, colour.green, colour.blue);
        ADD_FAILURE() << which << ": no error raised";
      } catch (const Error& error) {
        EXPECT_EQ(error.kind(), *c.packingError) << which << ": " << error.what();
      }
    } else {
      EXPECT_EQ(form.CreateRGB(colour.red, colour.green, colour.blue), colour.packed) << which;
    }
  }
}

constexpr Factors k565Red{8, 2048}, k565Green{4, 32}, k5Blue{8, 1};
constexpr Factors k555Red{8, 1024}, k555Green{8, 32};

// Each channel is divided with the remainder dropped, then multiplied, and the three are added. In
// Rgb565 (128, 64, 32) gives 16 * 2048 + 16 * 32 + 4 * 1 = 33284, and 254 / 8 is 31, so 254 fills
// a five-bit field as 255 does. In TwoRuns the three masks are the same and 255 in each gives 1 +
// 1 + 1 = 3, which tells adding from a bitwise or.
INSTANTIATE_TEST_SUITE_P(
    Masks, ColourPacking,
    testing::Values(PackingCase{"Rgb565",
                                {0xF800, 0x07E0, 0x001F},
                                {k565Red, k565Green, k5Blue},
                                std::nullopt,
                                {{255, 255, 255, 65535},
                                 {254, 254, 254, 65535},
                                 {128, 64, 32, 33284},
                                 {254, 0, 0, 63488},
                                 {0, 254, 0, 2016},
                                 {0, 0, 254, 31},
                                 {0, 0, 0, 0}}},
                    PackingCase{"Rgb555",
                                {0x7C00, 0x03E0, 0x001F},
                                {k555Red, k555Green, k5Blue},
                                std::nullopt,
                                {{255, 255, 255, 32767},
                                 {254, 254, 254, 32767},
                                 {128, 64, 32, 16644},
                                 {254, 0, 0, 31744},
                                 {0, 254, 0, 992},
                                 {0, 0, 254, 31},
                                 {0, 0, 0, 0}}},
                    // Eight-bit fields place the channel value unchanged.
                    PackingCase{"EightBitFields",
                                {0x00FF0000, 0x0000FF00, 0x000000FF},
                                {{{1, 65536}, {1, 256}, {1, 1}}},
                                std::nullopt,
                                {{128, 64, 32, 0x804020}, {255, 255, 255, 0xFFFFFF}, {1, 0, 0, 65536}}},
                    // A one-bit field: 0 to 127 give 0, 128 to 255 give the bit.
                    PackingCase{"OneBitField",
                                {0x0020, 0x07C0, 0x001F},
                                {{{128, 32}, {8, 64}, k5Blue}},
                                std::nullopt,
                                {{0, 0, 0, 0}, {127, 0, 0, 0}, {128, 0, 0, 32}, {255, 0, 0, 32}}},
                    // Fields wider than 8 bits get divisor 0 (2^-1 and 2^-2 round to 0).
                    PackingCase{"NineBitField",
                                {0x01FF, 0x01FF, 0x01FF},
                                {{{0, 1}, {0, 1}, {0, 1}}},
                                std::nullopt,
                                {{0, 0, 0, 0}, {255, 255, 255, 0}},
                                ErrorKind::DivisionByZero},
                    PackingCase{"TenBitField",
                                {0x0FFC, 0x0FFC, 0x0FFC},
                                {{{0, 4}, {0, 4}, {0, 4}}},
                                std::nullopt,
                                {{0, 0, 0, 0}, {200, 100, 50, 0}},
                                ErrorKind::DivisionByZero},
                    // Only the lowest run of set bits counts: 0x0505 is a 1-bit field at bit 0.
                    PackingCase{"TwoRuns",
                                {0x0505, 0x0505, 0x0505},
                                {{{128, 1}, {128, 1}, {128, 1}}},
                                std::nullopt,
                                {{127, 127, 127, 0}, {128, 0, 0, 1}, {255, 255, 255, 3}}},
                    // After 24 halvings 0xFF000000 is -1, one set bit; -1 halved is 0.
                    PackingCase{"ReachesBit31",
                                {Mask(0xFF000000), 0x0000FF00, 0x000000FF},
                                {{{128, 16777216}, {1, 256}, {1, 1}}},
                                std::nullopt,
                                {{127, 0, 0, 0}, {128, 0, 0, 16777216}, {255, 2, 3, 16777216 + 512 + 3}}},
                    // The divisor (2^7) is stored before the multiplier 2^31 overflows.
                    PackingCase{"OnlyBit31", {Mask(0x80000000), 0, 0}, {{{128, kUntouched}}}, ErrorKind::Overflow},
                    PackingCase{"ZeroMask", {0, 0, 0}, {{{kUntouched, kUntouched}}}, ErrorKind::Overflow}),
    [](const testing::TestParamInfo<PackingCase>& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace sparkvale
