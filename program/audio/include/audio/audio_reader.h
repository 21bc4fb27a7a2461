// Decodes an audio file with libsndfile into stereo floats at the file's own
// rate: a mono file feeds both channels, of more channels the first two are
// kept. Damaged and truncated files are reported, not played short.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

typedef struct sf_private_tag SNDFILE;

namespace kelvane::program {

class AudioReader {
 public:
  // Opens path; throws Error saying why a file cannot be played. knownSamples
  // (from an earlier reader of the same file) spares counting a file whose
  // header does not give its length.
  explicit AudioReader(const std::string& path, std::int64_t knownSamples = -1);
  ~AudioReader();
  AudioReader(const AudioReader&) = delete;
  AudioReader& operator=(const AudioReader&) = delete;

  int rate() const { return rate_; }
  std::int64_t samples() const { return samples_; }

  // Moves to sample `sample` (0 <= sample <= samples()).
  void Seek(std::int64_t sample);
  // Reads up to count samples as interleaved stereo; 0 at the end.
  std::size_t Read(float* stereo, std::size_t count);

 private:
  void Open();
  void Reopen();  // from the start, keeping the length already known
  void Close();
  [[noreturn]] void Damaged(const std::string& why) const;

  std::string path_;
  SNDFILE* file_ = nullptr;
  int rate_ = 0;
  int channels_ = 0;
  int format_ = 0;
  std::int64_t samples_ = 0;
  // Where the header's count is an estimate (MP3 without an index), an early
  // end is the end of the audio, not damage.
  bool exactLength_ = true;
  std::int64_t position_ = 0;
  std::vector<float> scratch_;
};

// The names of the formats that can be played, for messages and help.
std::string SupportedFormats();

}  // namespace kelvane::program
