// What the tests of the VLC plug-in share: VLC itself run as an unprivileged
// user (it refuses to run as root) on files made on the spot, with the
// plug-in and the test-only kelvanecapture (capture_plugin.cpp) in a folder
// of its own; what VLC showed and played, read back; and the search for the
// window of the file that each picture shown draws.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/frame_samples.h"
#include "host/sample_clock.h"
#include "loader/shared_module.h"
#include "support/program_test_support.h"
#include "vlc_capture_records.h"

namespace kelvane::testing {

inline constexpr int kRate = host::kSampleRate;
inline constexpr std::int64_t kSecond = 1'000'000;  // VLC's clock counts microseconds

// A folder that VLC, run as nobody, reads and writes.
class VlcFolder {
 public:
  VlcFolder() { fs::permissions(scratch_.path(), fs::perms::all); }
  std::string operator/(const std::string& name) const { return scratch_ / name; }
  const fs::path& path() const { return scratch_.path(); }

 private:
  ScratchFolder scratch_;
};

// What goes into the folder VLC takes its plug-ins from.
struct Plugins {
  bool kelvane = true;  // the plug-in
  bool module = true;   // Kelvane_R.svp beside it
};

// VLC run once: its plug-in folder, its home, and what it wrote.
class VlcRun {
 public:
  explicit VlcRun(const Plugins& plugins = {}) {
    fs::create_directories(folder_ / "plugins");
    fs::create_directories(folder_ / "home");
    Copy(KELVANE_VLC_CAPTURE_PLUGIN, folder_ / "plugins");
    if (plugins.kelvane) Copy(KELVANE_VLC_PLUGIN, folder_ / "plugins");
    if (plugins.module) Copy(KELVANE_MODULE_PATH, folder_ / "plugins");
    for (const auto& entry : fs::recursive_directory_iterator(folder_.path()))
      fs::permissions(entry.path(), fs::perms::all);
  }

  std::string operator/(const std::string& name) const { return folder_ / name; }
  std::string pictures() const { return folder_ / "pictures.bin"; }
  std::string sound() const { return folder_ / "sound.bin"; }
  std::string menu() const { return folder_ / "menu.txt"; }
  std::string pauses() const { return folder_ / "pauses.bin"; }

  // `cvlc` on file with the test's outputs and arguments; it plays once to
  // the end and quits.
  RunResult Play(const std::string& file, const std::vector<std::string>& arguments) const {
    std::vector<std::string> all{"-vv",
                                 "--aout=kelvanecapture",
                                 "--vout=kelvanecapture",
                                 "--audio-filter=kelvanecapture",
                                 "--extraintf=kelvanecapture",
                                 "--kelvanecapture-pictures=" + pictures(),
                                 "--kelvanecapture-sound=" + sound(),
                                 "--kelvanecapture-menu=" + menu(),
                                 "--kelvanecapture-pauses=" + pauses(),
                                 "--no-audio-time-stretch",
                                 "--no-video-title-show",
                                 "--play-and-exit"};
    all.insert(all.end(), arguments.begin(), arguments.end());
    all.push_back(file);
    return Vlc(all);
  }

  // VLC with these arguments alone, as nobody.
  RunResult Vlc(const std::vector<std::string>& arguments, const std::string& pluginPath = "") const {
    std::vector<std::string> all{"--reuid=65534", "--regid=65534", "--clear-groups", "--",
                                 "env", "HOME=" + folder_ / "home",
                                 "VLC_PLUGIN_PATH=" + (pluginPath.empty() ? folder_ / "plugins" : pluginPath),
                                 Tool("cvlc")};
    all.insert(all.end(), arguments.begin(), arguments.end());
    return testing::Run(Tool("setpriv"), all);
  }

  // A file VLC reads: written here, readable by all.
  std::string Share(const std::string& name, const std::string& bytes) const {
    const std::string path = folder_ / name;
    WriteBytes(path, bytes);
    fs::permissions(path, fs::perms::all);
    return path;
  }

 private:
  static void Copy(const std::string& file, const fs::path& folder) {
    fs::copy_file(fs::canonical(file), folder / fs::path(file).filename(), fs::copy_options::overwrite_existing);
  }

  VlcFolder folder_;
};

// A picture VLC showed: its date on VLC's clock and its words.
struct ShownPicture {
  std::int64_t date = 0, shown = 0;
  Picture picture;
};

// A block of sound handed to the visualisations, interleaved at its channels.
struct SoundBlock {
  std::int64_t date = 0, shown = 0;
  int channels = 0;
  std::vector<float> samples;
  bool flushed = false;  // a flush, or a new chain of filters, came before it
  std::int64_t count() const { return static_cast<std::int64_t>(samples.size()) / channels; }
};

// A pause on VLC's clock.
struct Pause {
  std::int64_t from, to;
};

struct Capture {
  std::vector<ShownPicture> pictures;  // a picture written by its size alone has no words
  std::vector<SoundBlock> blocks;
  std::vector<Pause> pauses;
};

inline Capture ReadCapture(const VlcRun& run) {
  Capture capture;
  bool flushed = false;
  for (const std::string& path : {run.pictures(), run.sound(), run.pauses()}) {
    const std::string bytes = ReadFile(path);
    std::size_t at = 0;
    while (at + sizeof(CaptureRecord) <= bytes.size()) {
      CaptureRecord record;
      std::memcpy(&record, bytes.data() + at, sizeof record);
      at += sizeof record;
      if (record.kind == CaptureRecord::kPicture || record.kind == CaptureRecord::kPictureSize) {
        ShownPicture shown{record.date, record.shown, {record.width, record.height, {}}};
        if (record.kind == CaptureRecord::kPicture)
          shown.picture.pixels.resize(static_cast<std::size_t>(record.width) * record.height);
        if (at + shown.picture.pixels.size() * 4 > bytes.size()) break;
        std::memcpy(shown.picture.pixels.data(), bytes.data() + at, shown.picture.pixels.size() * 4);
        at += shown.picture.pixels.size() * 4;
        capture.pictures.push_back(std::move(shown));
      } else if (record.kind == CaptureRecord::kSound) {
        SoundBlock block{record.date, record.shown, record.height, {}, flushed};
        block.samples.resize(static_cast<std::size_t>(record.width) * record.height);
        if (at + block.samples.size() * 4 > bytes.size()) break;
        std::memcpy(block.samples.data(), bytes.data() + at, block.samples.size() * 4);
        at += block.samples.size() * 4;
        capture.blocks.push_back(std::move(block));
        flushed = false;
      } else if (record.kind == CaptureRecord::kPause) {
        capture.pauses.push_back({record.date, record.shown});
      } else {
        flushed = true;
      }
    }
  }
  return capture;
}

// A test file: 16-bit samples, interleaved at its channels.
struct Music {
  int channels = 2;
  int rate = kRate;
  std::vector<std::int16_t> samples;
  std::int64_t count() const { return static_cast<std::int64_t>(samples.size()) / channels; }
  std::string Wav() const { return WavBytes16(rate, channels, samples); }
};

// A tone in each channel whose level rises over the file, so that no two
// windows of it are alike; channels past the second hold other tones.
inline Music RisingTones(double seconds, int channels, const std::vector<double>& hz, int rate = kRate) {
  Music music;
  music.channels = channels;
  music.rate = rate;
  const auto count = static_cast<std::int64_t>(seconds * rate);
  for (std::int64_t n = 0; n < count; ++n) {
    const double t = static_cast<double>(n) / rate;
    const double level = 2000.0 + 6000.0 * t / seconds;
    for (int c = 0; c < channels; ++c)
      music.samples.push_back(static_cast<std::int16_t>(
          std::lround(level * std::sin(2.0 * std::numbers::pi * hz[static_cast<std::size_t>(c)] * t))));
  }
  return music;
}

// Where VLC's clock puts the file's samples: each block's first sample, by
// the block's content, in segments that a flush (a seek) or a new chain of
// filters starts. A segment's dates may overlap the one before: the sound
// handed over before a flush was ahead of what was heard.
struct Timeline {
  struct Run {
    std::int64_t date, first, count;
    int segment;
    std::int64_t since;  // the segment's first sample
  };
  std::vector<Run> runs;
  std::int64_t firstHeard = -1;  // the first sample handed over
  int segments = 0;

  // The run of the segment that holds `date`, or null; with slack microseconds
  // on either side of the segment.
  const Run* RunAt(std::int64_t date, int segment, std::int64_t slack = 0) const {
    const Run* best = nullptr;
    std::int64_t end = 0;
    for (const Run& run : runs) {
      if (run.segment != segment) continue;
      if (best == nullptr || run.date <= date) best = &run;
      end = run.date + run.count * 1'000'000 / host::kSampleRate;
    }
    if (best == nullptr || date < best->date - slack || date >= end + slack) return nullptr;
    return best;
  }
  // The position heard at `date` in the segment.
  static std::int64_t PositionAt(const Run& run, std::int64_t date) {
    return run.first + host::MicrosecondsToSample(date - run.date);
  }
  const Run& Last() const { return runs.back(); }
};

inline float SampleOf(const Music& music, std::int64_t n, int c) {
  return host::FullScale(music.samples[static_cast<std::size_t>(n * music.channels + c)]);
}

// Each block found in the file; VLC hands its samples over unchanged. Only
// the first two channels are compared: VLC orders the others its own way.
inline Timeline FindBlocks(const Capture& capture, const Music& music) {
  Timeline timeline;
  std::int64_t next = -1, since = -1;
  for (const SoundBlock& block : capture.blocks) {
    EXPECT_EQ(block.channels, music.channels);
    std::int64_t first = next;
    const auto matches = [&](std::int64_t at) {
      if (at < 0 || at + block.count() > music.count()) return false;
      for (std::int64_t i = 0; i < block.count(); ++i)
        for (int c = 0; c < std::min(music.channels, 2); ++c)
          if (block.samples[static_cast<std::size_t>(i * music.channels + c)] != SampleOf(music, at + i, c))
            return false;
      return true;
    };
    if (first < 0 || block.flushed || !matches(first)) {
      first = -1;
      for (std::int64_t at = 0; at + block.count() <= music.count() && first < 0; ++at)
        if (matches(at)) first = at;
    }
    EXPECT_GE(first, 0) << "a block of " << block.count() << " samples at " << block.date << " is not of the file";
    if (first < 0) continue;
    if (timeline.firstHeard < 0) timeline.firstHeard = first;
    if (since < 0 || block.flushed) {
      since = first;
      ++timeline.segments;
    }
    // Handed over before a pause and heard after it: later by its length.
    std::int64_t date = block.date;
    for (const Pause& pause : capture.pauses)
      if (block.shown < pause.from && date >= pause.from) date += pause.to - pause.from;
    timeline.runs.push_back({date, first, block.count(), timeline.segments - 1, since});
    next = first + block.count();
  }
  return timeline;
}

// The module, loaded here as the plug-in loads it, drawing windows of the
// file by kelvane's rule (the first two channels, mono in both), silent
// before the first sample handed to the visualisation since it started.
class WindowFinder {
 public:
  explicit WindowFinder(const Music& music) : music_(music) {
    std::string error;
    module_ = AcquireModule(KELVANE_MODULE_PATH, &error);
    if (module_ == nullptr) throw std::runtime_error(error);
  }

  std::vector<std::uint32_t> Draw(std::int64_t end, std::int64_t since, int width, int height) const {
    std::vector<float> window(2 * host::kFrameSamples, 0.0f);
    const int second = music_.channels > 1 ? 1 : 0;
    for (int i = 0; i < host::kFrameSamples; ++i) {
      const std::int64_t n = host::WindowStart(end) + i;
      if (n < since || n >= music_.count()) continue;
      window[2 * static_cast<std::size_t>(i)] = SampleOf(music_, n, 0);
      window[2 * static_cast<std::size_t>(i) + 1] = SampleOf(music_, n, second);
    }
    HostFrame frame{};
    host::FillHostFrame(window.data(), 1.0f, &frame);
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width) * height);
    module_->info().render(pixels.data(), width, height, width, &frame);
    for (std::uint32_t& word : pixels) word &= 0x00FFFFFFu;
    return pixels;
  }

  // The end of a window within reach of `near` (nearest first) whose frame
  // is the picture, word for word.
  std::optional<std::int64_t> Find(const Picture& picture, std::int64_t near, std::int64_t reach,
                                   std::int64_t since) const {
    for (std::int64_t step = 0; step <= 2 * reach; ++step) {
      const std::int64_t end = near + (step % 2 == 0 ? step / 2 : -(step + 1) / 2);
      if (Draw(end, since, picture.width, picture.height) == picture.pixels) return end;
    }
    return std::nullopt;
  }

 private:
  const Music& music_;
  std::shared_ptr<const ModuleLibrary> module_;
};

// The window each picture draws, each found within one picture period of
// the sample VLC's clock says is heard at the picture's date; the windows
// move forward with the pictures. After a flush, the pictures VLC still holds
// of the old segment show before the new segment's, never among them.
// Returns the windows' ends, of the pictures written whole.
inline std::vector<std::int64_t> ExpectPicturesInStep(const Capture& capture, const Music& music,
                                                      const Timeline& timeline, int rate, int width,
                                                      int height) {
  const WindowFinder finder(music);
  const std::int64_t period = kRate / rate;
  std::vector<std::int64_t> ends;
  int segment = 0;  // of the last picture
  for (const ShownPicture& shown : capture.pictures) {
    SCOPED_TRACE("the picture dated " + std::to_string(shown.date));
    EXPECT_EQ(shown.picture.width, width);
    EXPECT_EQ(shown.picture.height, height);
    if (shown.picture.width != width || shown.picture.height != height) return ends;
    if (shown.picture.pixels.empty()) continue;  // written by its size alone
    std::optional<std::int64_t> end;
    int found = segment;
    for (; found < timeline.segments && !end; ++found) {
      const Timeline::Run* run = timeline.RunAt(shown.date, found, kSecond / rate);
      if (run == nullptr) continue;
      end = finder.Find(shown.picture, Timeline::PositionAt(*run, shown.date), period, run->since);
    }
    EXPECT_TRUE(end.has_value()) << "no window of the file within " << period
                                 << " samples of those heard at its date draws it";
    if (!end) return ends;
    if (!ends.empty() && found - 1 == segment) {
      EXPECT_GE(*end, ends.back()) << "the windows went back";
    }
    segment = found - 1;
    ends.push_back(*end);
  }
  return ends;
}

}  // namespace kelvane::testing
