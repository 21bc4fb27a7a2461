#include "play/play_feed.h"

#include <algorithm>
#include <limits>

#include "audio/sdl_sound.h"

namespace kelvane::program {
namespace {

constexpr std::size_t kFeedBlock = 2048;
constexpr std::int64_t kShortSeek = 5 * kSampleRate, kLongSeek = 30 * kSampleRate;

}  // namespace

PlayFeed::PlayFeed(const SampleSource& audio, const std::string& name, std::int64_t start)
    : audio_(audio),
      rewindable_(audio.length() != kUnknownLength),
      name_(name),
      start_(start),
      clock_(kSampleRate, output_.bufferSamples()),
      block_(2 * kFeedBlock) {
  SeekTo(start);
}

std::string PlayFeed::Title() const { return "Kelvane - " + name_ + (clock_.paused() ? " (paused)" : ""); }

void PlayFeed::Start() { output_.SetPaused(false); }

std::int64_t PlayFeed::Moment() const { return clock_.Position(SdlSeconds()); }

std::optional<std::int64_t> PlayFeed::Turn(LiveGain& gain) {
  Queue(gain);
  const double now = SdlSeconds();
  clock_.Observe(output_.Taken(), now);
  const std::int64_t position = clock_.Position(now);
  if (fed_ >= End() && output_.Queued() == 0 && position >= End()) return std::nullopt;
  return position;
}

void PlayFeed::Act(LiveAction action, std::int64_t at) {
  switch (action) {
    case LiveAction::kPause: TogglePause(); break;
    case LiveAction::kSeekBack: SeekTo(at - kShortSeek); break;
    case LiveAction::kSeekForward: SeekTo(at + kShortSeek); break;
    case LiveAction::kSeekFarBack: SeekTo(at - kLongSeek); break;
    case LiveAction::kSeekFarForward: SeekTo(at + kLongSeek); break;
    case LiveAction::kSeekStart: SeekTo(0); break;
    default: break;
  }
}

// Audio read once has no end until it has been read; a file's ends where
// its sound did when read to the end, whatever its header claimed.
std::int64_t PlayFeed::End() const {
  if (soundEnd_ >= 0) return soundEnd_;
  const std::int64_t length = audio_.length();
  return length == kUnknownLength ? std::numeric_limits<std::int64_t>::max() : length;
}

void PlayFeed::SeekTo(std::int64_t target) {
  target = std::clamp<std::int64_t>(target, 0, End());
  // Audio read once goes only forward.
  if (!rewindable_ && stream_ != nullptr && target < fed_) return;
  output_.Clear();
  seekTo_ = target;
  // Given back first, so that a file read from its start can go on from it.
  stream_.reset();
  stream_ = audio_.Open(target);
  fed_ = target;
  clock_.Restart(target, SdlSeconds());
}

void PlayFeed::TogglePause() {
  if (clock_.paused()) {
    clock_.Resume(SdlSeconds());
    output_.SetPaused(false);
  } else {
    output_.SetPaused(true);
    clock_.Pause(SdlSeconds());
  }
}

// Keeps about an eighth of a second queued: enough that the device never
// runs dry between pictures, little enough that a seek is heard at once.
void PlayFeed::Queue(LiveGain& gain) {
  const std::int64_t ahead = std::max<std::int64_t>(4 * output_.bufferSamples(), kSampleRate / 8);
  while (fed_ < End() && output_.Queued() < ahead) {
    const auto want = static_cast<std::size_t>(std::min<std::int64_t>(kFeedBlock, End() - fed_));
    const std::size_t got = stream_->Read(block_.data(), want);
    if (got == 0) {
      // A damaged or lying header must not hold the window on silence.
      soundEnd_ = fed_;
      break;
    }
    output_.Queue(block_.data(), got);
    gain.Hear(block_.data(), got);
    fed_ += static_cast<std::int64_t>(got);
  }
}

}  // namespace kelvane::program
