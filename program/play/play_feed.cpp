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
  // Given back before the readings they read.
  stream_.reset();
  next_.reset();
  auto audio = std::make_unique<SharedReading>(*found.audio, kLongSeek + kSampleRate);
  Become(std::move(found.audio), std::move(audio), found.position, found.start);
  soundEnd_ = -1;
  SeekTo(found.start);
}

void PlayFeed::Become(std::unique_ptr<SampleSource> file, std::unique_ptr<SharedReading> audio,
                      std::size_t position, std::int64_t first) {
  // Each reading goes before its file, which it reads.
  retired_ = std::move(audio_);
  retiredFile_ = std::move(file_);
  file_ = std::move(file);
  audio_ = std::move(audio);
  position_ = position;
  name_ = std::filesystem::path(SourceName(files_[order_[position_]])).filename().string();
  rewindable_ = audio_->length() != kUnknownLength;
  first_ = first;
  ++changes_;
  news_ = std::to_string(position_ + 1) + "/" + std::to_string(order_.size()) + "  " + name_;
}

// The next file is opened as soon as the one heard has been queued to its
// end, so that its first sample follows that one's last in the device.
// A list of one file plays as it did, --loop opening it again once its end
// was heard.
void PlayFeed::LookAhead() {
  lookedAhead_ = true;
  if (order_.size() == 1) return;
  std::optional<Found> found;
  if (position_ + 1 < order_.size()) {
    found = Find(position_ + 1, 1, 0);
  } else if (loop_) {
    if (shuffle_) Order();
    found = Find(0, 1, 0);
  }
  if (!found) return;
  auto audio = std::make_unique<SharedReading>(*found->audio, kLongSeek + kSampleRate);
  const std::int64_t at = fed_;
  stream_.reset();
  stream_ = audio->Open(0);
  next_.emplace(Next{std::move(*found), std::move(audio), at});
  fed_ = 0;
  soundEnd_ = -1;
  lookedAhead_ = false;
}

// The clock goes on counting what the device takes, from the next file's
// first sample; its first pictures hold silence before that sample rather
// than the last file's tail, as a file's first pictures always did.
void PlayFeed::HearNext() {
  clock_->Rebase(next_->at);
  Next next = std::move(*next_);
  next_.reset();
  Become(std::move(next.found.audio), std::move(next.audio), next.found.position, 0);
  seekTo_ = 0;
  endShown_ = false;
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
  if (clock_->paused() || next_ || fed_ < End()) return std::numeric_limits<double>::infinity();
  if (endShown_) return now;
  // Half a device buffer at least: what the device has not taken yet
  // keeps the heard position from the end whatever the time says.
  const std::int64_t left = std::max<std::int64_t>(End() - clock_->Position(now), output_->bufferSamples() / 2);
  return now + static_cast<double>(left) / kSampleRate;
}

std::optional<std::int64_t> PlayFeed::Turn(LiveGain& gain) {
  const std::int64_t ahead = std::max<std::int64_t>(4 * output_->bufferSamples(), ahead_);
  Queue(gain, ahead);
  const double now = SdlSeconds();
  clock_->Observe(output_->Taken(), now);
  std::int64_t position = clock_->Position(now);
  if (next_ && position >= next_->at) {
    HearNext();
    position = clock_->Position(now);
    // The one after it, at once, should this one be queued to its end already.
    Queue(gain, ahead);
  }
  if (!next_ && fed_ >= End() && output_->Queued() == 0 && position >= End()) {
    // The end heard has its picture, and then the end; a file alone with
    // --loop starts again.
    if (!endShown_) {
      endShown_ = true;
      return End();
    }
    if (order_.size() > 1 || !Move(1)) return std::nullopt;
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

std::int64_t PlayFeed::End() const { return next_ ? next_->at : FedEnd(); }

// Audio read once has no end until it has been read; a file's ends where
// its sound did when read to the end, whatever its header claimed.
std::int64_t PlayFeed::FedEnd() const {
  if (soundEnd_ >= 0) return soundEnd_;
  const std::int64_t length = (next_ ? *next_->audio : *audio_).length();
  return length == kUnknownLength ? std::numeric_limits<std::int64_t>::max() : length;
}

void PlayFeed::SeekTo(std::int64_t target) {
  target = std::clamp<std::int64_t>(target, 0, End());
  // Audio read once goes only forward.
  if (!rewindable_ && stream_ != nullptr && target < (next_ ? next_->at : fed_)) return;
  output_->Clear();
  seekTo_ = target;
  // Given back first, so that a file read from its start can go on from it.
  stream_.reset();
  // The file heard is queued again, and the next after it once more.
  if (next_) {
    soundEnd_ = next_->at;
    next_.reset();
  }
  lookedAhead_ = false;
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
  while (true) {
    if (fed_ >= FedEnd()) {
      // One next file at a time: one shorter than what is queued waits
      // until it is heard for the one after it to follow.
      if (next_ || lookedAhead_) break;
      LookAhead();
      if (!next_) break;
    }
    if (output_->Queued() >= ahead) break;
    const auto want = static_cast<std::size_t>(std::min<std::int64_t>(kFeedBlock, FedEnd() - fed_));
    const std::size_t got = stream_->Read(block_.data(), want);
    if (got == 0) {
      // A damaged or lying header must not hold the window on silence.
      soundEnd_ = fed_;
      continue;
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
