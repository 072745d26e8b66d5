#include "app/run_program.h"

#include <exception>
#include <new>
#include <ostream>

#include "form/form1.h"
#include "platform/address_space.h"
#include "platform/errors.h"
#include "platform/library_output.h"
#include "platform/text.h"

namespace sparkvale {

namespace {

// What the libraries printed while the start-up was held (library_output.h)
// explains the failure at times (Xlib's "Authorization required"): it is
// part of the one line, after the program's own reason.
void ReportFatal(std::ostream& errors, const char* what) {
  const std::string held = LibraryOutputClause(ReleaseLibraryOutput());
  // A file name or a library's message in it must not split the line.
  errors << "sparkvale: fatal error: " << text::Escaped(what);
  if (!held.empty()) errors << " (libraries wrote: " << held << ')';
  errors << '\n';
}

// A fatal error must not leave the user's screen taken by a dead program:
// give back the display mode and the normal cooperative level, as the
// orderly end does, before exiting. Failures here change nothing any more.
void GiveDisplayBack(Form1& form, Runtime& runtime) {
  if (!form.DDraw) return;
  try {
    form.DDraw->RestoreDisplayMode();
  } catch (const std::exception&) {
  }
  try {
    form.DDraw->SetCooperativeLevel(runtime.WindowHandle(), DDSCL_NORMAL);
  } catch (const std::exception&) {
  }
}

// What the program was doing when an allocation failed, as far as its
// state tells: the steps of Init in turn, then the frames.
const char* WhatTheRunWasDoing(const Form1& form) {
  if (!form.DDraw) return "the start-up, opening the display";
  if (!form.Primary) return "the start-up, taking the full screen";
  if (!form.WorkSurface) return "the start-up, making the work surface";
  if (!IsTrue(form.Initialised)) return "the start-up, measuring the fill rate or opening the font";
  return "the run, drawing a frame";
}

}  // namespace

int RunForm(Form1& form, Runtime& runtime, std::ostream& errors) {
  try {
    runtime.Load(form);
    // Load returns only if Init does, which it never does while running.
    return 0;
  } catch (const ProgramEnd& end) {
    return end.status;
  } catch (const std::bad_alloc&) {
    ReportFatal(errors, OutOfMemoryReason(WhatTheRunWasDoing(form), AddressSpaceLimit()).c_str());
  } catch (const std::exception& error) {
    ReportFatal(errors, error.what());
  }
  GiveDisplayBack(form, runtime);
  return 1;
}

int RunProgram(const RuntimeFactory& makeRuntime, std::ostream& errors) {
  std::unique_ptr<Runtime> runtime;
  try {
    runtime = makeRuntime();
  } catch (const std::bad_alloc&) {
    ReportFatal(errors, OutOfMemoryReason("the start-up, reaching the display server", AddressSpaceLimit()).c_str());
    return 1;
  } catch (const std::exception& error) {
    ReportFatal(errors, error.what());
    return 1;
  }
  Form1 form(*runtime);
  return RunForm(form, *runtime, errors);
}

}  // namespace sparkvale
