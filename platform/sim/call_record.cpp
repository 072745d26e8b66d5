/*
 * Turns the simulated backend's log records into lines of text, and builds the records and
 * rectangle texts that go into them. A pixel run keeps only its numbers, so its text is made by
 * rebuilding its first and last writes as single-write records and formatting those.
 */
#include "platform/sim/call_record.h"

namespace sparkvale::sim {

std::string CallRecord::Text() const {
  std::string text;
  switch (kind) {
    case Kind::Note:
      if (!surface.empty()) {
        text = surface + "." + operation + "()";
      } else {
        text = arguments.empty() ? operation : operation + " " + arguments;
      }
      break;
    case Kind::Property:
      text = operation + " = " + arguments;
      break;
    case Kind::PixelRun:
      // Needs at least one write in the run, since Write reads with at() and throws on an empty
      // one. Values {1, 2, 7, 2, 2, 7} on offscreen3 give "offscreen3.SetLockedPixel(1, 2, 7) ...
      // (2, 2, 7), 2 writes".
      text = Write(0).Text() + " ... (" + Write(Calls() - 1).arguments + "), " + std::to_string(Calls()) + " writes";
      break;
    case Kind::Call:
      text = (surface.empty() ? "" : surface + ".") + operation + "(" + arguments + ")";
      if (returned) text += " = " + std::to_string(*returned);
      break;
  }
  if (failed) text += " -> fails";
  return text;
}

std::size_t CallRecord::Calls() const {
  if (kind == Kind::Note) return 0;
  return kind == Kind::PixelRun ? values.size() / 3 : 1;
}

CallRecord CallRecord::Write(std::size_t i) const {
  return PixelWriteRecord(surface, values.at(3 * i), values.at(3 * i + 1), values.at(3 * i + 2));
}

std::vector<std::string> LinesOf(const CallLog& records) {
  std::vector<std::string> lines;
  lines.reserve(records.size());
  for (const CallRecord& record : records) lines.push_back(record.Text());
  return lines;
}

CallRecord PixelWriteRecord(const std::string& surface, Long x, Long y, Long value) {
  // The kind stays at its default, Call, so Text() on a rebuilt write takes the Call branch and
  // cannot recurse into PixelRun again.
  return {.operation = "SetLockedPixel",
          .surface = surface,
          .arguments = std::to_string(x) + ", " + std::to_string(y) + ", " + std::to_string(value),
          .values = {x, y, value}};
}

// Appended piece by piece: g++ 12 at -O3 warns of an overlapping copy
// inside `"[" + std::string&&` (GCC bug 105329).
std::string RectText(const RECT& area) {
  std::string text = "[";
  for (const Long edge : {area.Left, area.Top, area.Right, area.Bottom}) {
    // Only the opening bracket is there before the first edge, so no blank precedes it: 0, 0, 640,
    // 480 become "[0 0 640 480]".
    if (text.size() > 1) text += ' ';
    text += std::to_string(edge);
  }
  text += ']';
  return text;
}

}  // namespace sparkvale::sim
