// Sparkvale: a full-screen star field that measures the display's
// single-pixel write rate. A click on the window ends it.
#include <cstdlib>
#include <iostream>
#include <memory>
#include <new>
#include <string>

#include "app/command_line.h"
#include "app/measure_in_memory.h"
#include "app/process_setup.h"
#include "app/run_program.h"
#include "platform/address_space.h"
#include "platform/library_output.h"
#include "platform/sdl/sdl_runtime.h"
#include "platform/signals.h"

int main(int argc, char** argv) {
  // Nothing can be reported without the standard streams.
  if (!sparkvale::OpenStandardStreams()) return 1;
  sparkvale::TakeProcessSignals();
  const sparkvale::CommandLine command = sparkvale::ReadCommandLine(argc, argv);
  if (const auto status = sparkvale::AnswerCommandLine(command, SPARKVALE_VERSION, std::cout, std::cerr)) {
    return *status;
  }
  const bool measure = command.action == sparkvale::CommandLine::Action::Measure;
  // Below the least, the libraries' allocations would fail deep inside
  // them (platform/address_space.h).
  const std::string refusal = sparkvale::AddressSpaceRefusal(
      sparkvale::RunPathOf(measure, std::getenv("SDL_VIDEODRIVER"), std::getenv("WAYLAND_DISPLAY")),
      sparkvale::AddressSpaceLimit());
  if (!refusal.empty()) {
    std::cerr << "sparkvale: fatal error: " << refusal << '\n';
    return 1;
  }
  if (measure) {
    try {
      return sparkvale::RunMeasureInMemory(command.measure, std::cout, std::cerr);
    } catch (const std::bad_alloc&) {
      std::cerr << "sparkvale: fatal error: "
                << sparkvale::OutOfMemoryReason("the measurement", sparkvale::AddressSpaceLimit()) << '\n';
      return 1;
    }
  }
  // Until the start-up has worked (platform/library_output.h).
  sparkvale::HoldLibraryOutput();
  return sparkvale::RunProgram([] { return std::make_unique<sparkvale::sdl::SdlRuntime>(); }, std::cerr);
}
