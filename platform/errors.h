// Failures are exceptions. A reported display failure, an arithmetic overflow
// and the like all become an `Error`, which carries the operation where it
// arose and a result code. Ending the program is not an error: `ProgramEnd`
// deliberately derives from nothing, so no error handler can swallow it.
#pragma once

#include <stdexcept>
#include <string>

#include "platform/types.h"

namespace sparkvale {

enum class ErrorKind { Overflow, DivisionByZero, InvalidOperation, Display };

// Result codes of the display interface. 0 is success; every other value is
// a failure that the interface reports (or, from TestCooperativeLevel, a
// state that is returned as a value).
namespace result {
constexpr Long kOk = 0;
constexpr Long kGenericFailure = 1;
constexpr Long kSurfaceLost = 2;
constexpr Long kInvalidRect = 3;
constexpr Long kNotLocked = 4;
constexpr Long kAlreadyLocked = 5;
constexpr Long kUnsupportedMode = 6;
constexpr Long kNoExclusiveMode = 7;
constexpr Long kInvalidArgument = 8;
constexpr Long kFontUnavailable = 10;
constexpr Long kDeviceFailure = 11;
}  // namespace result

// Short name of a display result code, for messages ("surface lost").
const char* ResultName(Long code);

class Error : public std::runtime_error {
 public:
  Error(ErrorKind kind, std::string operation, Long code, const std::string& detail);

  ErrorKind kind() const { return kind_; }
  const std::string& operation() const { return operation_; }
  Long code() const { return code_; }
  bool IsSurfaceLost() const { return kind_ == ErrorKind::Display && code_ == result::kSurfaceLost; }

 private:
  ErrorKind kind_;
  std::string operation_;
  Long code_;
};

[[noreturn]] void RaiseOverflow(const char* operation);
[[noreturn]] void RaiseDivisionByZero(const char* operation);
[[noreturn]] void RaiseInvalidOperation(const char* operation);
[[noreturn]] void RaiseDisplayFailure(const char* operation, Long code, const std::string& detail = {});

// Thrown by the immediate program end; it unwinds to main, which exits with
// `status`. It is not an std::exception on purpose.
struct ProgramEnd {
  int status = 0;
};

}  // namespace sparkvale
