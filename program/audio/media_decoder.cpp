/*
 * Opens a source, settles its length, then serves reads from the block decoded last. Opening
 * leaves the first block in pending_; Read copies from there and calls DecodeNext once it is used
 * up. A negative samples_ means no known end, so reading runs until decoding stops.
 */
#include "audio/media_decoder.h"

#include <sys/stat.h>

#include <algorithm>

#include "common/error.h"
#include "common/fault_guard.h"
#include "ffmpeg_log.h"
#include "media_decoder_parts.h"

namespace kelvane::program {

// Each of these calls accepts a null pointer, so parts left half built by a failed opening are
// freed the same way.
MediaDecoderParts::~MediaDecoderParts() {
  av_frame_free(&frame);
  av_packet_free(&packet);
  avcodec_free_context(&codec);
  avformat_close_input(&format);
}

void Damaged(const std::string& name, const std::string& why) {
  std::string reason = why;
  while (!reason.empty() && (reason.back() == '.' || reason.back() == '\n')) reason.pop_back();
  throw Error(name + " is damaged or truncated (" + reason + ")");
}

bool IsRegularFile(const std::string& path) {
  struct stat status{};
  return path != "-" && stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

std::string SourceName(const std::string& path) { return path == "-" ? "standard input" : path; }

MediaDecoder::MediaDecoder(const std::string& path, std::int64_t knownSamples, bool knownExact, Length length)
    : path_(path), name_(SourceName(path)) {
  SetDecodingInput(name_);
  const DecodingScope decoding;
  InstallLogOnce();
  Open();
  if (!regular_) {
    HeaderLength();
    return;
  }
  if (knownSamples >= 0) {
    samples_ = knownSamples;
    exactLength_ = knownExact;
    return;
  }
  FindLength(length);
}

MediaDecoder::~MediaDecoder() {
  const DecodingScope decoding;
  // Freed here while the scope still stands; the member's own destruction would come after it had
  // ended.
  parts_.reset();
}

void MediaDecoder::Reopen() {
  const std::int64_t samples = samples_;
  const bool exact = exactLength_;
  Open();
  samples_ = samples;
  exactLength_ = exact;
}

std::size_t MediaDecoder::Read(float* stereo, std::size_t count) {
  const DecodingScope decoding;
  std::size_t done = 0;
  while (done < count && (samples_ < 0 || position_ < samples_)) {
    if (2 * pendingAt_ == pending_.size() && !DecodeNext()) {
      if (samples_ >= 0 && exactLength_) Damaged(name_, "the audio stops before the length its header gives");
      // Later reads then return 0 without decoding again.
      if (samples_ >= 0) samples_ = position_;  // a counted length: the audio ends here
      break;
    }
    // pending_ is sized in floats, pendingAt_ in samples: with 1152 samples held, 1000 read and
    // 500 asked for, this pass gives 152 and the next block the other 348.
    std::int64_t n = std::min<std::int64_t>(static_cast<std::int64_t>(count - done),
                                            static_cast<std::int64_t>(pending_.size() / 2 - pendingAt_));
    if (samples_ >= 0) n = std::min(n, samples_ - position_);
    std::copy_n(pending_.data() + 2 * pendingAt_, 2 * n, stereo + 2 * done);
    pendingAt_ += static_cast<std::size_t>(n);
    done += static_cast<std::size_t>(n);
    position_ += n;
  }
  return done;
}

}  // namespace kelvane::program
