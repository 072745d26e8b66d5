// Every signal the program handles, in one place: the three that ask it to
// end, the crash signals, and SIGPIPE.
//
// The end signals are SIGTERM (kill, a service manager, timeout(1), a
// session that ends), SIGINT (Ctrl+C) and SIGHUP (the terminal closed). The
// program holds the screen, so each of them must always be able to end it,
// whatever the launcher left in the signal mask or set to be ignored (a
// shell's background job ignores SIGINT, nohup SIGHUP, some launchers block
// all three), and within a bound: a service manager sends one SIGTERM and
// then SIGKILL, which gives nothing back.
// Does: unblock and catch the three once, for the whole run, in one of
//       three ways:
//       - at start-up (TakeProcessSignals): they end the process at once,
//         as their default action does (the status a shell shows is 128 +
//         the signal's number), since nothing is taken yet;
//       - once the window exists (EndSignalsAskForOrderlyEnd): the first
//         only notes the request, which the message pump turns into the
//         orderly end, and starts a deadline: where the orderly end has not
//         ended the process by then (a display server that is stopped and
//         does not answer), one line naming what could not be given back
//         and status 1; a second signal ends the process at once;
//       - for --measure (EndSignalsStopAfterRun): each is noted, and the
//         series stops after the run under way.
//       SIGPIPE is ignored, so that a write to a pipe whose reader has gone
//       fails instead of killing the process. A crash (SIGSEGV, SIGBUS,
//       SIGABRT, SIGFPE, SIGILL) writes what the libraries' held output
//       holds and one line of its own on the real stderr, on a stack of its
//       own (the crash may be a stack overflow), then ends the process as
//       the signal's default would; not in the sanitizer builds, whose own
//       handlers report a crash.
// Does not: touch SDL, whose own handlers the session turns off.
#pragma once

#include <csignal>
#include <string>

namespace sparkvale {

// The first thing the program does: all of the above, the end signals at
// their start-up rule (nothing noted yet), and an alternate signal stack for
// this thread.
void TakeProcessSignals();

// From now on the end signals are noted, not fatal (see above). `server`
// names the display server the orderly end talks to ("the X server at
// DISPLAY=:0"), for the line said where it does not answer within
// `deadlineMs`. Safe to call more than once; the first call's words hold.
void EndSignalsAskForOrderlyEnd(const std::string& server, int deadlineMs = 2000);

// Whether an end signal came after EndSignalsAskForOrderlyEnd. Stays true.
bool OrderlyEndRequested();

// For --measure: from now on each end signal is only noted.
void EndSignalsStopAfterRun();

// The number of the last end signal noted (0: none); set from the handler.
const volatile std::sig_atomic_t& NotedEndSignal();

// The held output (library_output.h) a crash copies to `realStderr` before
// its own line, up to the file's offset; -1: nothing held. Called by the
// holder. The deadline's line goes to `realStderr` too.
void CrashesCopyHeldOutput(int held, int realStderr);

// A thread the program starts calls this first: the crash line is then
// written on a stack of the thread's own, even after an overflow of its
// stack. The stack stays for the thread's life (the thread frees it at its
// end). Returns false where none could be had.
bool GiveThisThreadASignalStack();

// The line the deadline writes, for `signal` (SIGTERM, SIGINT, SIGHUP).
std::string DeadlineLine(int signal, const std::string& server, int deadlineMs);

}  // namespace sparkvale
