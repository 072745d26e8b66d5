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
    case Kind::Call:
      text = (surface.empty() ? "" : surface + ".") + operation + "(" + arguments + ")";
      if (returned) text += " = " + std::to_string(*returned);
      break;
  }
  if (failed) text += " -> fails";
  return text;
}

std::string RectText(const RECT& area) {
  return "[" + std::to_string(area.Left) + " " + std::to_string(area.Top) + " " + std::to_string(area.Right) + " " +
         std::to_string(area.Bottom) + "]";
}

}  // namespace sparkvale::sim
