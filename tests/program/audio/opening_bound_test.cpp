// Opening reads a bounded amount of a file, whatever follows its audio: a
// WAV with a long end of zeros (which FFmpeg's WAV reader would walk as
// millions of empty chunks; at 20 GB, a sparse file, it would never open),
// a WAV whose sizes were never filled in (its zeros are silence, and its
// length is the file's), a FLAC and an MP3 with such an end, each with
// zeros to 256 MB and to 20 GB. The bytes
// the process read are its own count in /proc/PID/io (rchar), read once it
// has ended and before it is reaped; a snapshot reads only to its moment.
// What its path refuses as damaged is refused so through standard input.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "support/program_test_support.h"

namespace kelvane::testing {
namespace {

const std::string kKelvane = KELVANE_PROGRAM;
constexpr std::uint64_t kMegabyte = 1 << 20;

struct Measured {
  int status = -1;
  std::uint64_t bytesRead = 0;
  std::string err;
};

// Runs kelvane with arguments and counts what it read.
Measured RunCountingReads(const std::vector<std::string>& arguments, const std::string& errors) {
  ChildProgram kelvane(Launch{.program = kKelvane, .arguments = arguments, .errors = errors});
  siginfo_t info{};
  while (waitid(P_PID, kelvane.pid(), &info, WEXITED | WNOWAIT) != 0 && errno == EINTR) {
  }
  Measured measured;
  std::ifstream io("/proc/" + std::to_string(kelvane.pid()) + "/io");
  for (std::string key; io >> key;) {
    std::uint64_t value = 0;
    io >> value;
    if (key == "rchar:") measured.bytesRead = value;
  }
  measured.status = kelvane.Wait();
  measured.err = ReadFile(errors);
  return measured;
}

// A file of `bytes` whose first bytes are those of `head` and the rest a
// hole: zeros that take no room on the disk.
void WithZerosTo(const std::string& head, const std::string& path, std::uintmax_t bytes) {
  fs::copy_file(head, path, fs::copy_options::overwrite_existing);
  fs::resize_file(path, bytes);
}

TEST(Opening, ReadsABoundedAmountWhateverFollowsTheAudio) {
  ScratchFolder folder;
  WriteAudio(folder / "a.wav", kWav16, 44100, 2, 44100, Tones(440, 660, 0.5));
  WriteAudio(folder / "a.flac", kFlac16, 44100, 2, 44100, Tones(440, 660, 0.5));
  WriteAudio(folder / "a.mp3", kMp3, 44100, 2, 44100, Tones(440, 660, 0.5));
  // Sizes never filled in, as a writer to a pipe leaves them.
  std::string unfilled = ReadFile(folder / "a.wav");
  for (const std::size_t at : {std::size_t{4}, std::size_t{40}}) unfilled.replace(at, 4, "\xff\xff\xff\xff");
  WriteText(folder / "unfilled.wav", unfilled);
  const RunResult whole = testing::Run(
      kKelvane, {"snapshot", folder / "a.wav", "--at", "0.5", "-o", folder / "whole.png", "--size", "64x36"});
  ASSERT_EQ(whole.status, 0) << whole.err;

  struct Case {
    const char* name;
    const char* head;
    bool opens;              // else refused in one line
    std::uint64_t mostRead;  // bytes, whatever the length of the zeros
    bool riffTakesInTheZeros = false;  // the RIFF chunk's size, as far as it reaches
  };
  const std::vector<Case> cases = {
      {"wav", "a.wav", true, 8 * kMegabyte},
      {"wav whose RIFF chunk takes in the zeros", "a.wav", true, 8 * kMegabyte, true},
      {"wav with sizes unfilled (the zeros are silence)", "unfilled.wav", true, 8 * kMegabyte},
      // A demuxer looks for the end of the last packet, or for another,
      // through the zeros: held to 64 MB.
      {"flac", "a.flac", true, 72 * kMegabyte},
      {"mp3", "a.mp3", false, 72 * kMegabyte},
  };
  const std::uint64_t gigabyte = 1024 * kMegabyte;
  for (const Case& c : cases) {
    for (const std::uint64_t bytes : {256 * kMegabyte, 20 * gigabyte}) {
      const std::string what = std::string(c.name) + " with zeros to " + std::to_string(bytes / kMegabyte) + " MB";
      const std::string path = folder / (std::string("tailed") + fs::path(c.head).extension().string());
      WithZerosTo(folder / c.head, path, bytes);
      if (c.riffTakesInTheZeros) {
        const auto riff = static_cast<std::uint32_t>(std::min<std::uint64_t>(bytes - 8, 0xFFFEFFFFu));
        std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
        file.seekp(4);
        for (int i = 0; i < 4; ++i) file.put(static_cast<char>((riff >> (8 * i)) & 0xFF));
      }
      const Measured run = RunCountingReads(
          {"snapshot", path, "--at", "0.5", "-o", folder / "shot.png", "--size", "64x36"}, folder / "err.txt");
      EXPECT_LE(run.bytesRead, c.mostRead) << what;
      EXPECT_GT(run.bytesRead, 0u) << what << ": nothing counted";
      if (c.opens) {
        ASSERT_EQ(run.status, 0) << what << ": " << run.err;
        if (std::string(c.head).ends_with(".wav")) {
          EXPECT_EQ(ReadFile(folder / "shot.png"), ReadFile(folder / "whole.png")) << what;
        }
      } else {
        EXPECT_EQ(run.status, 1) << what;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << what << ": " << run.err;
        EXPECT_NE(run.err.find("tailed.mp3 is damaged"), std::string::npos) << what << ": " << run.err;
      }
      if (!c.opens && bytes == 256 * kMegabyte) {
        const RunResult piped = testing::Run(
            kKelvane, {"snapshot", "-", "--at", "0.5", "-o", folder / "piped.png", "--size", "64x36"}, {}, path);
        EXPECT_EQ(piped.status, 1) << what << ", through standard input";
        EXPECT_EQ(piped.err.rfind("kelvane: standard input is damaged", 0), 0u) << what << ": " << piped.err;
        EXPECT_FALSE(fs::exists(folder / "piped.png")) << what;
      }
      fs::remove(path);
      fs::remove(folder / "shot.png");
    }
  }
}

}  // namespace
}  // namespace kelvane::testing
