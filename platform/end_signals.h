// The signals that ask a program to end: SIGTERM (kill, a session that
// ends), SIGINT (Ctrl+C) and SIGHUP (the terminal closed). The program holds
// the screen, so each of them must always be able to end it, whatever the
// launcher left in the signal mask or set to be ignored (a shell's
// background job ignores SIGINT, nohup SIGHUP, some launchers block all
// three): otherwise only SIGKILL would, which gives nothing back.
// Does: unblock and catch the three once, for the whole run; until the
//       program has taken anything of the display they end the process at
//       once, as their default action does (the status a shell shows is
//       128 + the signal's number); from then on the first of them only
//       notes the request, which the message pump turns into the orderly
//       end, and a second ends the process at once (an orderly end can hang
//       on a display server that has stopped answering).
// Does not: install anything for other signals, or touch SDL.
#pragma once

namespace sparkvale {

void TakeEndSignals();

// From now on the three are noted, not fatal. Safe to call more than once.
void EndSignalsAskForOrderlyEnd();

// Whether one of the three came after EndSignalsAskForOrderlyEnd. Stays true.
bool OrderlyEndRequested();

}  // namespace sparkvale
