// The fill-rate benchmark's own loop (form/pixels/fill_pass.h), for the bench's
// pixel rows: the references write through other calls, but over the same
// pixels in the same order with the same counting.
#pragma once

#include "form/pixels/fill_pass.h"
#include "platform/types.h"

namespace sparkvale::bench {

// The pass covers the display mode.
constexpr Integer kColumns = kModeWidth;
constexpr Integer kRows = kModeHeight;

// One pass from a count of 0; `Rows` shortens it for the slow references.
template <Integer Rows = kRows, typename Write>
Long FillPass(const Write& write) {
  return sparkvale::FillPass<Rows>(0, write);
}

}  // namespace sparkvale::bench
