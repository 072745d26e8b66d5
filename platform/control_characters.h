// Text from outside (an argument, a file name, a library's message) put into
// one of the program's own lines: a newline in it would split the line, and
// an escape sequence would reach the terminal.
#pragma once

#include <string>
#include <string_view>

namespace sparkvale {

// Control characters as C escapes (\n, \r, \t, \x1b), backslashes doubled;
// everything else, UTF-8 included, as it is.
std::string EscapeControlCharacters(std::string_view text);

}  // namespace sparkvale
