// What a call reports when it fails: its result code and the error's text,
// or kOk and no text when it succeeds.
#pragma once

#include <functional>
#include <string>

#include "platform/errors.h"

namespace sparkvale {

struct CaughtFailure {
  Long code = result::kOk;
  std::string text;
};

inline CaughtFailure FailureOf(const std::function<void()>& call) {
  try {
    call();
  } catch (const Error& error) {
    return {error.code(), error.what()};
  }
  return {};
}

}  // namespace sparkvale
