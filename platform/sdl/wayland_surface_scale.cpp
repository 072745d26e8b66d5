// The device pixels a surface wants; see wayland_surface_scale.h.
#include "platform/sdl/wayland_surface_scale.h"

#include <wayland-client.h>

#include <algorithm>
#include <cstring>

#include "fractional-scale-v1-client-protocol.h"

namespace sparkvale::sdl::wayland {

namespace {

// Listener tables are filled member by member: libwayland's headers add
// members for newer versions of an interface, which this never binds.
wl_output_listener MakeOutputListener() {
  wl_output_listener listener{};
  // libwayland ends the program when an event arrives whose handler is null, so the events not
  // needed here still get an empty one.
  listener.geometry = [](void*, wl_output*, int32_t, int32_t, int32_t, int32_t, int32_t, const char*, const char*,
                         int32_t) {};
  listener.mode = [](void*, wl_output*, uint32_t, int32_t, int32_t, int32_t) {};
  listener.done = [](void*, wl_output*) {};
  listener.scale = [](void* data, wl_output* output, int32_t factor) {
    static_cast<SurfaceScale*>(data)->OnOutputScale(output, factor);
  };
  return listener;
}
// libwayland keeps a pointer to the table, not a copy, so the table has to live as long as the
// program.
const wl_output_listener kOutputListener = MakeOutputListener();

wl_surface_listener MakeSurfaceListener() {
  wl_surface_listener listener{};
  listener.enter = [](void* data, wl_surface*, wl_output* output) {
    static_cast<SurfaceScale*>(data)->OnEnter(output);
  };
  listener.leave = [](void* data, wl_surface*, wl_output* output) {
    static_cast<SurfaceScale*>(data)->OnLeave(output);
  };
  return listener;
}
const wl_surface_listener kSurfaceListener = MakeSurfaceListener();

wp_fractional_scale_v1_listener MakeFractionalListener() {
  wp_fractional_scale_v1_listener listener{};
  listener.preferred_scale = [](void* data, wp_fractional_scale_v1*, uint32_t scale) {
    static_cast<SurfaceScale*>(data)->OnPreferredScale(scale);
  };
  return listener;
}
const wp_fractional_scale_v1_listener kFractionalListener = MakeFractionalListener();

}  // namespace

// An output is answered with true even when it is too old or could not be bound; it then has no
// entry in outputs_ and does not count in Scale120.
bool SurfaceScale::OnGlobal(wl_registry* registry, std::uint32_t name, const char* interface, std::uint32_t version) {
  if (std::strcmp(interface, wl_output_interface.name) == 0) {
    // Version 2 brings the scale.
    if (version < WL_OUTPUT_SCALE_SINCE_VERSION) return true;
    // Bound at exactly version 2 even when the compositor offers more, so only the four events
    // that kOutputListener handles can arrive.
    auto* output =
        static_cast<wl_output*>(wl_registry_bind(registry, name, &wl_output_interface, WL_OUTPUT_SCALE_SINCE_VERSION));
    if (output == nullptr) return true;
    outputs_[output] = Output{name, 1};
    wl_output_add_listener(output, &kOutputListener, this);
    return true;
  }
  if (fractionalManager_ == nullptr && std::strcmp(interface, wp_fractional_scale_manager_v1_interface.name) == 0) {
    fractionalManager_ = static_cast<wp_fractional_scale_manager_v1*>(
        wl_registry_bind(registry, name, &wp_fractional_scale_manager_v1_interface, 1));
    return true;
  }
  return false;
}

// The registry names a removed global by number while the map is keyed by proxy, hence the search.
// A number not bound here changes nothing.
void SurfaceScale::OnGlobalRemoved(std::uint32_t name) {
  for (auto at = outputs_.begin(); at != outputs_.end(); ++at) {
    if (at->second.name != name) continue;
    // The pointer leaves entered_ before the proxy is freed: a later output could get the same
    // address and would then count as entered.
    entered_.erase(at->first);
    wl_output_destroy(at->first);
    outputs_.erase(at);
    return;
  }
}

// The manager must have come through OnGlobal first: without it here, the surface follows the
// integer scales only.
void SurfaceScale::Follow(wl_surface* surface) {
  wl_surface_add_listener(surface, &kSurfaceListener, this);
  if (fractionalManager_ != nullptr && fractional_ == nullptr) {
    fractional_ = wp_fractional_scale_manager_v1_get_fractional_scale(fractionalManager_, surface);
    if (fractional_ != nullptr) wp_fractional_scale_v1_add_listener(fractional_, &kFractionalListener, this);
  }
}

// The proxies must be destroyed while the connection is still open. Everything is reset, so a
// second call, such as the destructor's, does nothing.
void SurfaceScale::Close() {
  if (fractional_ != nullptr) wp_fractional_scale_v1_destroy(fractional_);
  if (fractionalManager_ != nullptr) wp_fractional_scale_manager_v1_destroy(fractionalManager_);
  for (const auto& [output, unused] : outputs_) wl_output_destroy(output);
  fractional_ = nullptr;
  fractionalManager_ = nullptr;
  outputs_.clear();
  entered_.clear();
  preferred120_ = 0;
}

// A preferred scale wins over the outputs. Without one, a surface on outputs of factors 1 and 2
// gets 2 * 120 = 240. A preferred 180 means one and a half, and Whole() is then false, since 180 %
// 120 is 60.
std::uint32_t SurfaceScale::Scale120() const {
  if (preferred120_ > 0) return preferred120_;
  std::int32_t highest = 1;
  for (wl_output* output : entered_) {
    const auto at = outputs_.find(output);
    if (at != outputs_.end()) highest = std::max(highest, at->second.factor);
  }
  return static_cast<std::uint32_t>(highest) * 120;
}

void SurfaceScale::OnOutputScale(wl_output* output, std::int32_t factor) {
  const auto at = outputs_.find(output);
  if (at != outputs_.end()) at->second.factor = std::max(1, factor);
}

void SurfaceScale::OnEnter(wl_output* output) {
  // Outputs that others bound come too: only ours are known here.
  if (outputs_.count(output) > 0) entered_.insert(output);
}

void SurfaceScale::OnLeave(wl_output* output) { entered_.erase(output); }

// Nobody is told of the change: it shows at the next Scale120 call.
void SurfaceScale::OnPreferredScale(std::uint32_t scale120) { preferred120_ = scale120; }

}  // namespace sparkvale::sdl::wayland
