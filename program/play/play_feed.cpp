#include "play/play_feed.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <numeric>
#include <random>

#include "audio/media_decoder.h"
#include "audio/open_audio.h"
#include "audio/sdl_sound.h"
#include "common/diagnostics.h"
#include "common/error.h"
#include "common/time_format.h"

namespace kelvane::program {
namespace {

constexpr std::size_t kFeedBlock = 2048;
constexpr std::int64_t kShortSeek = 5 * kSampleRate, kLongSeek = 30 * kSampleRate;
constexpr int kVolumeStep = 10;  // percent
constexpr std::int64_t kStartAhead = kSampleRate / 2;

}  // namespace

PlayFeed::PlayFeed(std::vector<std::string> files, const PlaySettings& settings)
    : files_(std::move(files)),
      shuffle_(settings.shuffle),
      loop_(settings.loop),
      // Two turns' worth at a pace slower than eight a second.
      ahead_(std::max<std::int64_t>(kSampleRate / 8,
                                    settings.fps > 0.0 ? std::llround(2.0 * kSampleRate / settings.fps) : 0)),
      block_(2 * kFeedBlock),
      heard_(2 * kFeedBlock) {
  Order();
  // The file first, so that what is wrong with it is said before anything
  // about the sound card; then the card, opened before the window so that
  // the sound server has begun to take sound by the first picture.
  std::optional<Found> found = Find(0, files_.size() == 1 ? 0 : 1, settings.start);
  if (!found) throw Error("none of the " + std::to_string(files_.size()) + " files can be played");
  output_ = std::make_unique<AudioOutput>(settings.device);
  clock_ = std::make_unique<PlaybackClock>(kSampleRate, output_->bufferSamples());
  Install(std::move(*found));
  news_.clear();  // the title says it
}

void PlayFeed::Order() {
  order_.resize(files_.size());
  std::iota(order_.begin(), order_.end(), std::size_t{0});
  if (shuffle_) std::shuffle(order_.begin(), order_.end(), std::mt19937_64(std::random_device{}()));
}

std::optional<PlayFeed::Found> PlayFeed::Find(std::size_t position, int step, std::int64_t start) const {
  for (std::size_t tried = 0; tried < order_.size(); ++tried) {
    const std::string& file = files_[order_[position]];
    try {
      // A long lossy file starts at once: its length need not be exact to play.
      std::unique_ptr<SampleSource> audio = OpenAudio(file, true);
      if (audio->length() != kUnknownLength && start >= audio->length()) {
        if (step == 0)
          throw Error(PastTheEnd("--start", start, file, audio->length()));
        start = 0;
      }
      return Found{position, std::move(audio), start};
    } catch (const Error& error) {
      if (step == 0) throw;
      std::fprintf(UserMessages(), "kelvane: skipping %s: %s\n", file.c_str(), error.what());
    }
    if (step > 0 && position + 1 >= order_.size()) break;
    if (step < 0 && position == 0) break;
    position = step > 0 ? position + 1 : position - 1;
    start = 0;
  }
  return std::nullopt;
}

void PlayFeed::Install(Found found) {
  // Each reading goes before its file, which it reads.
  retired_ = std::move(audio_);
  retiredFile_ = std::move(file_);
  file_ = std::move(found.audio);
  audio_ = std::make_unique<SharedReading>(*file_, kLongSeek + kSampleRate);
  position_ = found.position;
  name_ = std::filesystem::path(SourceName(files_[order_[position_]])).filename().string();
  rewindable_ = audio_->length() != kUnknownLength;
  first_ = found.start;
  ++changes_;
  soundEnd_ = -1;
  stream_.reset();
  SeekTo(found.start);
  news_ = std::to_string(position_ + 1) + "/" + std::to_string(order_.size()) + "  " + name_;
}

bool PlayFeed::OpenAt(std::size_t position, int step) {
  std::optional<Found> found = Find(position, step, 0);
  if (!found) return false;
  Install(std::move(*found));
  return true;
}

bool PlayFeed::Move(int step) {
  if (step > 0 && position_ + 1 >= order_.size()) {
    if (!loop_) return false;
    if (shuffle_) Order();
    return OpenAt(0, 1);
  }
  if (step < 0 && position_ == 0) return OpenAt(0, 1);  // the first again, from its start
  return OpenAt(step > 0 ? position_ + 1 : position_ - 1, step);
}

std::string PlayFeed::Title() const {
  std::string title = "Kelvane - " + name_;
  if (order_.size() > 1) title += " (" + std::to_string(position_ + 1) + "/" + std::to_string(order_.size()) + ")";
  return title + (clock_->paused() ? " (paused)" : "");
}

std::string PlayFeed::Heading() const {
  if (order_.size() == 1) return name_;
  return name_ + "  (" + std::to_string(position_ + 1) + " of " + std::to_string(order_.size()) + ")";
}

std::string PlayFeed::ShotStem() const {
  const std::string stem = std::filesystem::path(name_).stem().string();
  return stem.empty() || stem == "-" ? "kelvane" : stem;
}

std::string PlayFeed::TakeNews() {
  std::string news;
  news.swap(news_);
  return news;
}

std::string PlayFeed::Report() const {
  return " seek " + std::to_string(seekTo_) + " item " + std::to_string(position_ + 1) + "/" +
         std::to_string(order_.size()) + " volume " + std::to_string(volume_) + " mute " + (muted_ ? "1" : "0");
}

// Enough queued to last while the window opens, several times what that
// takes on a busy machine, so that the sound starts whole; by the time
// keys come the queue is back to a turn's.
void PlayFeed::Start(LiveGain& gain) {
  Queue(gain, kStartAhead);
  output_->SetPaused(false);
}

std::int64_t PlayFeed::Moment() const { return clock_->Position(SdlSeconds()); }

double PlayFeed::TurnDue(double now) const {
  if (clock_->paused() || fed_ < End()) return std::numeric_limits<double>::infinity();
  if (endShown_) return now;
  // Half a device buffer at least: what the device has not taken yet
  // keeps the heard position from the end whatever the time says.
  const std::int64_t left = std::max<std::int64_t>(End() - clock_->Position(now), output_->bufferSamples() / 2);
  return now + static_cast<double>(left) / kSampleRate;
}

std::optional<std::int64_t> PlayFeed::Turn(LiveGain& gain) {
  Queue(gain, std::max<std::int64_t>(4 * output_->bufferSamples(), ahead_));
  const double now = SdlSeconds();
  clock_->Observe(output_->Taken(), now);
  const std::int64_t position = clock_->Position(now);
  if (fed_ >= End() && output_->Queued() == 0 && position >= End()) {
    // The end heard has its picture, and then the next file comes, or the end.
    if (!endShown_) {
      endShown_ = true;
      return End();
    }
    if (!Move(1)) return std::nullopt;
    return first_;
  }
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
    case LiveAction::kNext:
      if (!Move(1)) news_ = "the last file";
      break;
    case LiveAction::kPrevious: Move(-1); break;
    case LiveAction::kVolumeUp:
    case LiveAction::kVolumeDown:
      volume_ = std::clamp(volume_ + (action == LiveAction::kVolumeUp ? kVolumeStep : -kVolumeStep), 0, 100);
      muted_ = false;
      news_ = "volume " + std::to_string(volume_) + "%";
      break;
    case LiveAction::kMute:
      muted_ = !muted_;
      news_ = muted_ ? "sound off" : "sound on, volume " + std::to_string(volume_) + "%";
      break;
    default: break;
  }
}

// Audio read once has no end until it has been read; a file's ends where
// its sound did when read to the end, whatever its header claimed.
std::int64_t PlayFeed::End() const {
  if (soundEnd_ >= 0) return soundEnd_;
  const std::int64_t length = audio_->length();
  return length == kUnknownLength ? std::numeric_limits<std::int64_t>::max() : length;
}

void PlayFeed::SeekTo(std::int64_t target) {
  target = std::clamp<std::int64_t>(target, 0, End());
  // Audio read once goes only forward.
  if (!rewindable_ && stream_ != nullptr && target < fed_) return;
  output_->Clear();
  seekTo_ = target;
  // Given back first, so that a file read from its start can go on from it.
  stream_.reset();
  stream_ = audio_->Open(target);
  fed_ = target;
  endShown_ = false;
  clock_->Restart(target, SdlSeconds());
}

void PlayFeed::TogglePause() {
  if (clock_->paused()) {
    clock_->Resume(SdlSeconds());
    output_->SetPaused(false);
  } else {
    output_->SetPaused(true);
    clock_->Pause(SdlSeconds());
  }
}

// Each turn keeps about an eighth of a second queued: enough that the
// device never runs dry between pictures, little enough that a seek or the
// volume is heard at once; more at a slow pace of pictures. The picture's level hears the sound as the file
// has it, whatever the volume.
void PlayFeed::Queue(LiveGain& gain, std::int64_t ahead) {
  const float volume = muted_ ? 0.0f : static_cast<float>(volume_) / 100.0f;
  while (fed_ < End() && output_->Queued() < ahead) {
    const auto want = static_cast<std::size_t>(std::min<std::int64_t>(kFeedBlock, End() - fed_));
    const std::size_t got = stream_->Read(block_.data(), want);
    if (got == 0) {
      // A damaged or lying header must not hold the window on silence.
      soundEnd_ = fed_;
      break;
    }
    gain.Hear(block_.data(), got);
    if (volume != 1.0f) {
      for (std::size_t i = 0; i < 2 * got; ++i) heard_[i] = block_[i] * volume;
      output_->Queue(heard_.data(), got);
    } else {
      output_->Queue(block_.data(), got);
    }
    fed_ += static_cast<std::int64_t>(got);
  }
}

}  // namespace kelvane::program
