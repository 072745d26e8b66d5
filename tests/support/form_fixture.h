// A window object on the simulated backend, and ways to run it.
#pragma once

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "app/run_program.h"
#include "form/form1.h"
#include "platform/sim/sim_runtime.h"
#include "platform/sim/sim_surface.h"
#include "support/call_log.h"
#include "support/pixels.h"

namespace sparkvale {

// Reaches the window object's private helpers.
class FormTestAccess {
 public:
  static void MaskFactors(Form1& form, Long mask, Long& divisor, Long& multiplier) {
    form.MaskFactors(mask, divisor, multiplier);
  }
};

class FormFixture : public testing::Test {
 protected:
  // Runs the whole program as main does, until it ends; returns the exit
  // status. What it reports goes to `errors`.
  int RunToEnd() { return RunForm(form, sim, errors); }

  // Runs the program and ends it with a click at the n-th message pump.
  int RunAndClickAtPump(int pump) {
    sim.OnPump(pump, {sim::Event::Click});
    return RunToEnd();
  }

  // Recorded calls from the first one containing `from` on.
  std::vector<std::string> CallsFrom(const std::string& from) const { return sparkvale::CallsFrom(sim, from); }

  sim::SimRuntime sim;  // declared first: it outlives the surfaces the form holds
  Form1 form{sim};
  std::ostringstream errors;
};

}  // namespace sparkvale
