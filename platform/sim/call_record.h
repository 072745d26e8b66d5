// One entry of the simulated backend's call log: which operation, on which
// surface, with which arguments, what it returned and whether it failed.
// Tests read the fields; Text() is the line a person reads.
#pragma once

#include <cstddef>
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
    PixelRun,  // pixel writes one after another on one surface, `values` holding
               // x, y and value of each in turn
  };

  Kind kind = Kind::Call;
  std::string operation{};     // as FailCall and CountOf name it: "Lock", "Font.Size"
  std::string surface{};       // the surface called, e.g. "offscreen3"; empty for others
  std::string arguments{};     // as the line writes them
  std::vector<Long> values{};  // the numeric arguments, in order
  std::optional<Long> returned{};
  bool failed = false;  // a scripted failure was reported

  // How many calls of the interface the record stands for.
  std::size_t Calls() const;
  // The i-th write of a PixelRun as the record the write would have alone.
  CallRecord Write(std::size_t i) const;
  bool IsEvent(const char* name) const { return kind == Kind::Note && operation == "event" && arguments == name; }
  std::string Text() const;
};

using CallLog = std::vector<CallRecord>;

// The lines of `records`, one a record.
std::vector<std::string> LinesOf(const CallLog& records);

// The record of one pixel write.
CallRecord PixelWriteRecord(const std::string& surface, Long x, Long y, Long value);

// Text of a rectangle as the call log writes it: "[left top right bottom]".
std::string RectText(const RECT& area);

}  // namespace sparkvale::sim
