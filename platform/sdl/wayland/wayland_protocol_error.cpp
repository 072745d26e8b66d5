// libwayland's last error, kept; see wayland_protocol_error.h.
#include "platform/sdl/wayland/wayland_protocol_error.h"

#include <SDL.h>
#include <wayland-client.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "platform/text.h"

namespace sparkvale::sdl::wayland {

namespace {

// Guards `kept`: libwayland logs in whichever thread called it, which need not be the one that
// reads the line.
std::mutex keptMutex;
std::string kept;  // the last protocol error libwayland logged ("wl_surface#3: error 2: ...")

void KeepAndPassOn(const char* format, va_list arguments) {
  va_list again;
  // The first formatting uses up `arguments`, so printing the message a second time needs a copy,
  // taken beforehand.
  va_copy(again, arguments);
  // Only the first 511 characters are searched and kept; a message passed on is formatted afresh
  // and so goes out whole.
  char message[512];
  std::vsnprintf(message, sizeof message, format, arguments);
  // An error is said in the program's one fatal line; anything else goes
  // to stderr, as libwayland's own handler sends it.
  if (std::strstr(message, ": error ") == nullptr) std::vfprintf(stderr, format, again);
  va_end(again);
  if (std::strstr(message, ": error ") == nullptr) return;
  std::string line(message);
  while (!line.empty() && (line.back() == '\n' || line.back() == ' ')) line.pop_back();
  const std::lock_guard lock(keptMutex);
  // Replaces the line before it, so only the latest error can be reported.
  kept = line;
}

std::string Kept() {
  const std::lock_guard lock(keptMutex);
  return kept;
}

}  // namespace

void KeepProtocolErrors() { wl_log_set_handler_client(KeepAndPassOn); }

namespace {

// Filled by LeaveConnectionEndOutOfSdlLog; while it is null, PassOnAllButConnectionEnd drops every
// message.
SDL_LogOutputFunction sdlOutput = nullptr;  // the output SDL's log had
void* sdlOutputData = nullptr;

void PassOnAllButConnectionEnd(void* /*data*/, int category, SDL_LogPriority priority, const char* message) {
  if (IsSdlConnectionEnd(category, message) || sdlOutput == nullptr) return;
  sdlOutput(sdlOutputData, category, priority, message);
}

}  // namespace

bool IsSdlConnectionEnd(int category, const char* message) {
  // The category and the text must both match, so the same words logged under another category
  // still go through.
  return category == SDL_LOG_CATEGORY_VIDEO && message != nullptr &&
         std::strstr(message, "Wayland display connection closed") != nullptr;
}

void LeaveConnectionEndOutOfSdlLog() {
  SDL_LogOutputFunction current = nullptr;
  void* currentData = nullptr;
  SDL_LogGetOutputFunction(&current, &currentData);
  // On a second call the current output is already this filter; saving it as `sdlOutput` would
  // make it call itself without end.
  if (current == PassOnAllButConnectionEnd) return;
  // Saved before the filter is installed, so its first message already finds where to go.
  sdlOutput = current;
  sdlOutputData = currentData;
  SDL_LogSetOutputFunction(PassOnAllButConnectionEnd, nullptr);
}

std::string DescribeConnectionFailure(int code, const char* interface, unsigned protocolCode,
                                      const std::string& logged) {
  // Only EPROTO comes with an object and an error code; any other failure, such as EPIPE, is told
  // by its system error text.
  if (code != EPROTO) {
    if (code == 0) return "the Wayland connection has not failed";
    return std::string("the Wayland compositor closed the connection (") + std::strerror(code) + ")";
  }
  std::string reason =
      "the Wayland compositor ended the connection over a protocol error in one of this program's "
      "requests: ";
  // libwayland's line names the object, the error's code and the
  // compositor's words for it ("wp_viewporter#12: error 0: ...").
  if (!logged.empty()) return reason + text::Escaped(logged);
  // Reached when nothing was logged: "xdg_toplevel" with code 2 ends the line in "xdg_toplevel
  // error 2".
  reason += interface != nullptr ? interface : "an unknown interface";
  return reason + " error " + std::to_string(protocolCode);
}

std::string ConnectionFailureReason(wl_display* display) {
  const int code = wl_display_get_error(display);
  const wl_interface* interface = nullptr;
  std::uint32_t id = 0;
  // Asked only after EPROTO, as other errors carry no protocol details; `interface` may still be
  // null afterwards, which the description allows for.
  const unsigned protocolCode = code == EPROTO ? wl_display_get_protocol_error(display, &interface, &id) : 0;
  return DescribeConnectionFailure(code, interface != nullptr ? interface->name : nullptr, protocolCode, Kept());
}

}  // namespace sparkvale::sdl::wayland
