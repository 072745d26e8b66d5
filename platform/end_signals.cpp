// The signals that end the program; see end_signals.h.
#include "platform/end_signals.h"

#include <csignal>

namespace sparkvale {

namespace {

constexpr int kEndSignals[] = {SIGTERM, SIGINT, SIGHUP};

volatile std::sig_atomic_t orderly = 0;
volatile std::sig_atomic_t requested = 0;

// Only async-signal-safe calls: sigaction and raise.
void OnEndSignal(int number) {
  // The first after the display is taken asks for the orderly end. A second
  // one ends the process at once: the orderly end may be waiting on a
  // display server that does not answer, and the user asked twice.
  if (orderly != 0 && requested == 0) {
    requested = 1;
    return;
  }
  struct sigaction fallBack = {};
  fallBack.sa_handler = SIG_DFL;
  sigemptyset(&fallBack.sa_mask);
  sigaction(number, &fallBack, nullptr);
  // Blocked while this handler runs, the signal is delivered again, with
  // its default action, as soon as the handler returns.
  raise(number);
}

}  // namespace

void TakeEndSignals() {
  sigset_t set;
  sigemptyset(&set);
  for (int number : kEndSignals) sigaddset(&set, number);
  struct sigaction take = {};
  take.sa_handler = OnEndSignal;
  // All three wait while one is handled, so that the first one decides.
  take.sa_mask = set;
  take.sa_flags = SA_RESTART;
  for (int number : kEndSignals) sigaction(number, &take, nullptr);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
}

void EndSignalsAskForOrderlyEnd() { orderly = 1; }

bool OrderlyEndRequested() { return requested != 0; }

}  // namespace sparkvale
