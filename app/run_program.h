// Runs the program on a runtime: creates the window object, loads it (which
// runs everything else) and turns the way the run ends into an exit status.
#pragma once

#include <functional>
#include <iosfwd>
#include <memory>

#include "platform/runtime.h"

namespace sparkvale {

using RuntimeFactory = std::function<std::unique_ptr<Runtime>()>;

// Returns 0 after the orderly end. A fatal error is reported as one line on
// `errors`, the display is given back, and the result is 1.
int RunProgram(const RuntimeFactory& makeRuntime, std::ostream& errors);

class Form1;
// Loads `form` on `runtime` and returns the exit status, as above.
int RunForm(Form1& form, Runtime& runtime, std::ostream& errors);

}  // namespace sparkvale
