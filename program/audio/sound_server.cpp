// Asks a PulseAudio server for its default devices before SDL's audio starts.
#include "audio/sound_server.h"

#include <pulse/pulseaudio.h>

#include <chrono>
#include <cstdlib>
#include <string_view>

namespace kelvane::program {
namespace {

// A server that takes the connection and then never answers must not hold
// the program: the question is given up after this long.
constexpr auto kPatience = std::chrono::seconds(5);

struct Answer {
  bool given = false;
  bool lacking = false;
};

void OnServerInfo(pa_context*, const pa_server_info* info, void* data) {
  auto* answer = static_cast<Answer*>(data);
  answer->given = true;
  answer->lacking = info == nullptr || info->default_sink_name == nullptr || info->default_source_name == nullptr;
}

// Runs the loop until `done` or the time is up; false when it is up or the
// loop fails.
template <typename Done>
bool RunUntil(pa_mainloop* loop, std::chrono::steady_clock::time_point until, Done done) {
  while (!done()) {
    const auto left = std::chrono::duration_cast<std::chrono::microseconds>(until - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    if (pa_mainloop_prepare(loop, static_cast<int>(left.count())) < 0 || pa_mainloop_poll(loop) < 0 ||
        pa_mainloop_dispatch(loop) < 0)
      return false;
  }
  return true;
}

}  // namespace

bool SoundServerWithoutDevices() {
  const char* driver = std::getenv("SDL_AUDIODRIVER");
  if (driver != nullptr && *driver != '\0' && std::string_view(driver).find("pulse") == std::string_view::npos)
    return false;
  pa_mainloop* loop = pa_mainloop_new();
  if (loop == nullptr) return false;
  pa_context* context = pa_context_new(pa_mainloop_get_api(loop), "kelvane");
  Answer answer;
  if (context != nullptr && pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0) {
    const auto until = std::chrono::steady_clock::now() + kPatience;
    const bool ready = RunUntil(loop, until, [&] {
      const pa_context_state_t state = pa_context_get_state(context);
      return state == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(state);
    });
    if (ready && pa_context_get_state(context) == PA_CONTEXT_READY) {
      if (pa_operation* asked = pa_context_get_server_info(context, OnServerInfo, &answer)) {
        RunUntil(loop, until, [&] { return answer.given || pa_operation_get_state(asked) != PA_OPERATION_RUNNING; });
        pa_operation_unref(asked);
      }
    }
    pa_context_disconnect(context);
  }
  if (context != nullptr) pa_context_unref(context);
  pa_mainloop_free(loop);
  return answer.given && answer.lacking;
}

}  // namespace kelvane::program
