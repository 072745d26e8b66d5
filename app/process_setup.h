// What the process sets up first, before the command line is read and long
// before the display is opened.
#pragma once

namespace sparkvale {

// Opens /dev/null on each of descriptors 0, 1 and 2 that is closed. A file
// or connection opened later would otherwise land on one of them: a display
// connection on descriptor 2 receives the fatal-error line in its protocol
// stream. Standard output is opened for reading only, so that writes to it
// still fail. Returns false if /dev/null cannot be opened.
bool OpenStandardStreams();

}  // namespace sparkvale
