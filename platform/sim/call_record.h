// One entry of the simulated backend's call log: which operation, on which
// surface, with which arguments, what it returned and whether it failed.
// Tests read the fields; Text() is the line a person reads.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/records.h"
#include "platform/types.h"

namespace sparkvale::sim {

struct CallRecord {
  enum class Kind {
    Call,      // "offscreen3.Lock([0 0 640 480], 1, 0)", "TickCount() = 100"
    Property,  // "Font.Size = 12"
    Note,      // what happened rather than what was called: "Load", "event Click",
               // "offscreen3.Release()"
  };

  Kind kind = Kind::Call;
  std::string operation{};     // as FailCall and CountOf name it: "Lock", "Font.Size"
  std::string surface{};       // the surface called, e.g. "offscreen3"; empty for others
  std::string arguments{};     // as the line writes them
  std::vector<Long> values{};  // the numeric arguments, in order
  std::optional<Long> returned{};
  bool failed = false;  // a scripted failure was reported

  bool IsEvent(const char* name) const { return kind == Kind::Note && operation == "event" && arguments == name; }
  std::string Text() const;
};

using CallLog = std::vector<CallRecord>;

// Text of a rectangle as the call log writes it: "[left top right bottom]".
std::string RectText(const RECT& area);

}  // namespace sparkvale::sim
