// Sparkvale: a full-screen star field that measures the display's
// single-pixel write rate. A click on the window ends it.
#include <iostream>
#include <memory>

#include "app/run_program.h"
#include "platform/sdl/sdl_runtime.h"

int main() {
  return sparkvale::RunProgram([] { return std::make_unique<sparkvale::sdl::SdlRuntime>(); }, std::cerr);
}
