/*
 * Builds the program's errors and the text they carry. The Raise functions each throw an Error of
 * a fixed kind; its constructor has the whole message composed once, from kind, operation, result
 * code and detail, and keeps the first three separately so that a handler can read them or build a
 * new Error from them.
 */
#include "platform/errors.h"

namespace sparkvale {

const char* ResultName(Long code) {
  switch (code) {
    case result::kOk:
      return "ok";
    case result::kGenericFailure:
      return "failure";
    case result::kSurfaceLost:
      return "surface lost";
    case result::kInvalidRect:
      return "invalid rectangle";
    case result::kNotLocked:
      return "surface not locked";
    case result::kAlreadyLocked:
      return "surface already locked";
    case result::kUnsupportedMode:
      return "display mode not available";
    case result::kNoExclusiveMode:
      return "exclusive mode not held";
    case result::kInvalidArgument:
      return "invalid argument";
    case result::kFontUnavailable:
      return "no usable font";
    case result::kDeviceFailure:
      return "display device failure";
    default:
      return "unknown result";
  }
}

namespace {

std::string KindText(ErrorKind kind) {
  switch (kind) {
    case ErrorKind::Overflow:
      return "overflow";
    case ErrorKind::DivisionByZero:
      return "division by zero";
    case ErrorKind::InvalidOperation:
      return "invalid floating-point operation";
    // Display leaves the switch for the return below it, which also gives the function a result
    // for a value outside the enumerators.
    case ErrorKind::Display:
      break;
  }
  return "display failure";
}

std::string Describe(ErrorKind kind, const std::string& operation, Long code, const std::string& detail) {
  std::string text = KindText(kind) + " in " + operation;
  // Only display errors carry a meaningful code; the other kinds are raised with 0, which would
  // read as "ok" here.
  if (kind == ErrorKind::Display) text += ": " + std::string(ResultName(code)) + " (code " + std::to_string(code) + ")";
  if (!detail.empty()) text += ": " + detail;
  return text;
}

}  // namespace

// The base class is initialised before the members, so Describe reads `operation` while it is
// still intact; the move into operation_ comes after.
Error::Error(ErrorKind kind, std::string operation, Long code, const std::string& detail)
    : std::runtime_error(Describe(kind, operation, code, detail)),
      kind_(kind),
      operation_(std::move(operation)),
      code_(code) {}

void RaiseOverflow(const char* operation) { throw Error(ErrorKind::Overflow, operation, 0, {}); }
void RaiseDivisionByZero(const char* operation) { throw Error(ErrorKind::DivisionByZero, operation, 0, {}); }
void RaiseInvalidOperation(const char* operation) { throw Error(ErrorKind::InvalidOperation, operation, 0, {}); }
void RaiseDisplayFailure(const char* operation, Long code, const std::string& detail) {
  throw Error(ErrorKind::Display, operation, code, detail);
}

}  // namespace sparkvale
