// Sparkvale: a full-screen star field that measures the display's
// single-pixel write rate. A click on the window ends it.
#include <iostream>
#include <memory>

#include "app/command_line.h"
#include "app/measure_in_memory.h"
#include "app/process_setup.h"
#include "app/run_program.h"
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
  if (command.action == sparkvale::CommandLine::Action::Measure) {
    return sparkvale::RunMeasureInMemory(command.measure, std::cout, std::cerr);
  }
  // Until the start-up has worked (platform/library_output.h).
  sparkvale::HoldLibraryOutput();
  return sparkvale::RunProgram([] { return std::make_unique<sparkvale::sdl::SdlRuntime>(); }, std::cerr);
}
