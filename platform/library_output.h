// What the libraries print on stderr while the program starts: Fontconfig's
// complaints about its configuration, Mesa's about its drivers, Xlib's about
// a refused connection. Left alone they reach the user's terminal around
// the program's own line, or on a run that works. So during the start-up
// descriptor 2 is pointed at a file in memory; what was written there is
// dropped once the start-up has worked, and folded into the fatal line if it
// failed.
// Does: hold descriptor 2 from HoldLibraryOutput to ReleaseLibraryOutput;
//       keep the real stderr for the program's own lines meanwhile.
// Does not: read anything the program writes through std::cerr after the
//       release, or hold anything where a descriptor is not to be had (the
//       output then goes to stderr as it always did).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace sparkvale {

// How much of it is held: a library that prints in a loop must not fill the
// memory. A write that does not fit is refused (the writer sees it fail),
// and held text that has reached the cap ends with a line saying so.
inline constexpr std::size_t kHeldOutputCap = 64 * 1024;
// Held text within this of the cap counts as cut.
inline constexpr std::size_t kHeldOutputSlack = 4 * 1024;

// From now on what is written on descriptor 2 is held. Does nothing if
// already held, if no descriptor is free for it, or if the user asked a
// library for a trace of its own (WAYLAND_DEBUG): that output is theirs to
// read, as it comes.
void HoldLibraryOutput();

// What has been written on descriptor 2 since it was held or last taken;
// the held text is then cleared. Empty when nothing is held.
std::string TakeLibraryOutput();

// Descriptor 2 is stderr again; returns what was held and not yet taken.
std::string ReleaseLibraryOutput();

// Where a line of the program's own must be written while output may be
// held (a handler that cannot unwind to the release): the real stderr.
int ProgramErrorDescriptor();

// The held text as one clause for a fatal line: its lines without the blank
// ones and without repeats, each quoted with its control characters
// escaped, at most `limit` characters in all ("..." where it was cut).
// Empty when there is nothing in it.
std::string LibraryOutputClause(std::string_view held, std::size_t limit = 600);

}  // namespace sparkvale
