// Packing of three 8-bit colour channels into one pixel of the display's
// format, from the channel masks that the primary surface reports.
#include "form/form1.h"
#include "platform/numbers.h"

namespace sparkvale {

using namespace numbers;

void Form1::MaskFactors(Long mask, Long& divisor, Long& multiplier) {
  Long shift = 0;
  while ((mask & 1) == 0) {
    // A zero mask has no set bit to find: the count could only run on until
    // it overflows, so raise that overflow now instead of after 2^31 steps.
    if (mask == 0) RaiseOverflow("MaskFactors: empty channel mask");
    shift = AddLong(shift, 1);
    mask = HalveLong(mask);
  }
  Long width = 0;
  while ((mask & 1) == 1) {
    width = AddLong(width, 1);
    mask = HalveLong(mask);
  }
  divisor = ToLong(Power(2.0, SubLong(8, width)));
  multiplier = ToLong(Power(2.0, shift));
}

Long Form1::CreateRGB(const Long& Red, const Long& Green, const Long& Blue) {
  const Long red = MulLong(DivLong(Red, RedDiv), RedMul);
  const Long green = MulLong(DivLong(Green, GreenDiv), GreenMul);
  const Long redAndGreen = AddLong(red, green);
  const Long blue = MulLong(DivLong(Blue, BlueDiv), BlueMul);
  return AddLong(redAndGreen, blue);
}

}  // namespace sparkvale
