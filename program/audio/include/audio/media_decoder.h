// Decodes the audio of anything FFmpeg's libraries read — an audio file,
// the soundtrack of a video, a pipe, a FIFO or standard input ("-") — into
// stereo floats at the source's own rate: a mono source feeds both
// channels, of more channels the first two are kept. Damaged, truncated and
// hostile input is reported with the source's name and the reason.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kelvane::program {

// Sources with more channels are refused: no music has them, and a header
// that claims them is more likely damage than a recording.
inline constexpr int kMaxChannels = 64;

// How a path is read: a regular file can be opened again and sought in;
// anything else (a pipe, a FIFO, a terminal, standard input) is read once.
bool IsRegularFile(const std::string& path);
// "standard input" for "-", the path otherwise.
std::string SourceName(const std::string& path);

// FFmpeg's side of a decoder.
struct MediaDecoderParts;

class MediaDecoder {
 public:
  // How a regular file's length is found where its header has no exact
  // count: by decoding it once, or from the container's estimate, which
  // spares a long wait where a length near the truth will do.
  enum class Length { kCounted, kEstimated };

  // Opens path and decodes its first block; throws Error saying why it
  // cannot be played. knownSamples and knownExact (from an earlier decoder
  // of the same file) spare finding the length again.
  explicit MediaDecoder(const std::string& path, std::int64_t knownSamples = -1, bool knownExact = false,
                        Length length = Length::kCounted);
  ~MediaDecoder();
  MediaDecoder(const MediaDecoder&) = delete;
  MediaDecoder& operator=(const MediaDecoder&) = delete;

  const std::string& name() const { return name_; }
  int rate() const { return rate_; }
  // Samples at rate(); -1 for a source read once whose header gives no
  // exact count, and whose length shows only at its end.
  std::int64_t samples() const { return samples_; }
  // Whether an end before samples() is damage: the length is the header's.
  bool exactLength() const { return exactLength_; }

  // Moves to sample `sample` (0 <= sample <= samples()) of a regular file.
  void Seek(std::int64_t sample);
  // Reads up to count samples as interleaved stereo; 0 at the end. Throws
  // Error when the audio is damaged, Interrupted on Ctrl-C.
  std::size_t Read(float* stereo, std::size_t count);

 private:
  // One job a file: media_decoder_open.cpp, _length.cpp, _decode.cpp and
  // _seek.cpp.
  void Open();  // the refusals, the audio stream, its codec, the first block
  void Reopen();  // from the start, keeping the length already known
  void FindLength(Length length);
  void HeaderLength();  // audio read once: the header's exact count, where it has one
  std::int64_t CountSamples();  // by decoding the whole file once
  bool DecodeNext();  // the next decoded block into pending_; false at the end
  void NoteStart();  // after the first block: where sample 0 lies in time stamps, how to seek
  // A jump by time stamps to before sample, landed on a known sample; false
  // where none can be made (then the decoder must be opened again).
  bool Jump(std::int64_t sample);

  std::string path_, name_;
  bool regular_ = false;
  std::unique_ptr<MediaDecoderParts> parts_;
  int rate_ = 0;
  std::int64_t samples_ = -1;
  bool exactLength_ = false;     // an early end is damage, not the end
  std::int64_t position_ = 0;    // the sample Read gives next
  std::int64_t firstPts_ = 0;    // the time stamp of sample 0
  std::int64_t preroll_ = -1;    // how far before a sample a jump lands; -1: read from the start
  std::vector<float> pending_;   // decoded stereo not yet read
  std::size_t pendingAt_ = 0;    // samples of pending_ already read
};

}  // namespace kelvane::program
