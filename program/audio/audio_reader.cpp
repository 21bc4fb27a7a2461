#include "audio/audio_reader.h"

#include <fcntl.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sstream>

#include "common/error.h"
#include "common/fault_guard.h"

namespace kelvane::program {
namespace {

constexpr std::size_t kBlockSamples = 4096;

bool HasMpegSupport() {
  int count = 0;
  sf_command(nullptr, SFC_GET_FORMAT_MAJOR_COUNT, &count, sizeof count);
  for (int i = 0; i < count; ++i) {
    SF_FORMAT_INFO info{};
    info.format = i;
    sf_command(nullptr, SFC_GET_FORMAT_MAJOR, &info, sizeof info);
    if ((info.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_MPEG) return true;
  }
  return false;
}

// A WAV or AIFF whose data chunk claims more bytes than the file holds has
// lost its end; libsndfile plays what is there and notes it in its log as
// "data : CLAIMED (should be PRESENT)". Sizes of 0xFFFFFFFF and up to it are
// what streaming writers put in headers they cannot go back to fill.
bool HeaderClaimsMissingData(SNDFILE* file) {
  char log[8192] = {};
  sf_command(file, SFC_GET_LOG_INFO, log, sizeof log);
  std::istringstream lines(log);
  std::string line;
  while (std::getline(lines, line)) {
    const auto start = line.find_first_not_of(' ');
    if (start == std::string::npos) continue;
    const std::string chunk = line.substr(start, 7);
    if (chunk != "data : " && chunk != "SSND : ") continue;
    unsigned long long claimed = 0, present = 0;
    if (std::sscanf(line.c_str() + start + 7, "%llu (should be %llu)", &claimed, &present) == 2 &&
        claimed > present && claimed < 0x7FFFFFFFull)
      return true;
  }
  return false;
}

}  // namespace

std::string SupportedFormats() {
  static const std::string names = std::string("WAV, AIFF, FLAC, Ogg Vorbis, Opus") +
                                   (HasMpegSupport() ? ", MP3" : "");
  return names;
}

AudioReader::AudioReader(const std::string& path, std::int64_t knownSamples) : path_(path) {
  SetDecodingInput(path_);
  const DecodingScope decoding;
  Open();
  if (knownSamples >= 0) {
    samples_ = knownSamples;
  } else if (samples_ == SF_COUNT_MAX) {
    // A stream written without going back to its header (a piped FLAC, say):
    // count by decoding once, which holds no more than a block in memory.
    std::int64_t counted = 0;
    sf_count_t got;
    while ((got = sf_readf_float(file_, scratch_.data(), kBlockSamples)) > 0) counted += got;
    if (sf_error(file_) != SF_ERR_NO_ERROR) Damaged(sf_strerror(file_));
    Reopen();
    samples_ = counted;
  }
  if (samples_ <= 0) throw Error(path_ + " holds no audio");
}

AudioReader::~AudioReader() {
  const DecodingScope decoding;
  Close();
}

void AudioReader::Open() {
  struct stat status{};
  if (stat(path_.c_str(), &status) != 0)
    throw Error("cannot open " + path_ + ": " + std::strerror(errno));
  if (S_ISDIR(status.st_mode)) throw Error(path_ + " is a folder, not an audio file");
  // Streams are opened more than once and sought in; a pipe cannot be.
  if (!S_ISREG(status.st_mode)) throw Error(path_ + " is not a regular file");
  const int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw Error("cannot open " + path_ + ": " + std::strerror(errno));
  if (status.st_size == 0) {
    ::close(fd);
    throw Error(path_ + " is empty");
  }
  SF_INFO info{};
  file_ = sf_open_fd(fd, SFM_READ, &info, SF_TRUE);
  if (file_ == nullptr) {
    const int code = sf_error(nullptr);
    const std::string why = sf_strerror(nullptr);
    ::close(fd);  // sf_open_fd leaves it open when it fails
    if (code == SF_ERR_UNRECOGNISED_FORMAT)
      throw Error(path_ + " is not in a supported audio format (" + SupportedFormats() + ")");
    Damaged(why);
  }
  rate_ = info.samplerate;
  channels_ = info.channels;
  format_ = info.format;
  samples_ = info.frames;  // libsndfile counts stereo pairs as frames
  position_ = 0;
  if ((format_ & SF_FORMAT_TYPEMASK) == SF_FORMAT_MPEG) exactLength_ = false;
  if (rate_ <= 0 || channels_ <= 0) Damaged("no sample rate or channels in its header");
  if (HeaderClaimsMissingData(file_))
    throw Error(path_ + " is truncated: its header promises more audio than the file holds");
  scratch_.resize(kBlockSamples * static_cast<std::size_t>(channels_));
}

void AudioReader::Close() {
  if (file_ != nullptr) sf_close(file_);
  file_ = nullptr;
}

void AudioReader::Damaged(const std::string& why) const {
  std::string reason = why;
  while (!reason.empty() && (reason.back() == '.' || reason.back() == '\n')) reason.pop_back();
  throw Error(path_ + " is damaged or truncated (" + reason + ")");
}

void AudioReader::Reopen() {
  const std::int64_t samples = samples_;
  const bool exact = exactLength_;
  Close();
  Open();
  samples_ = samples;
  exactLength_ = exact;
}

void AudioReader::Seek(std::int64_t sample) {
  const DecodingScope decoding;
  sample = std::clamp<std::int64_t>(sample, 0, samples_);
  if (sample == position_) return;
  if (sf_seek(file_, sample, SEEK_SET) == sample) {
    position_ = sample;
    return;
  }
  // Some decoders cannot seek everywhere, and a failed seek can leave an
  // error behind: start again and read up to the sample.
  Reopen();
  std::vector<float> discard(2 * kBlockSamples);
  while (position_ < sample) {
    const auto want = static_cast<std::size_t>(std::min<std::int64_t>(sample - position_, kBlockSamples));
    if (Read(discard.data(), want) == 0) break;
  }
}

std::size_t AudioReader::Read(float* stereo, std::size_t count) {
  const DecodingScope decoding;
  std::size_t done = 0;
  while (done < count && position_ < samples_) {
    const auto want = static_cast<sf_count_t>(
        std::min<std::int64_t>({static_cast<std::int64_t>(count - done), samples_ - position_,
                                static_cast<std::int64_t>(kBlockSamples)}));
    const sf_count_t got = sf_readf_float(file_, scratch_.data(), want);
    if (sf_error(file_) != SF_ERR_NO_ERROR) Damaged(sf_strerror(file_));
    if (got <= 0) {
      if (exactLength_) Damaged("the audio stops before the length its header gives");
      samples_ = position_;  // an estimated length: the audio ends here
      break;
    }
    const int second = channels_ > 1 ? 1 : 0;
    for (sf_count_t i = 0; i < got; ++i) {
      const float* sample = scratch_.data() + i * channels_;
      stereo[2 * (done + i)] = sample[0];
      stereo[2 * (done + i) + 1] = sample[second];
    }
    done += static_cast<std::size_t>(got);
    position_ += got;
  }
  return done;
}

}  // namespace kelvane::program
