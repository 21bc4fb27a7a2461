// kelvane against damaged, cut and extended audio files of every format it
// reads: each run of render, snapshot or play either works or says one
// line and exits 1, leaves nothing but its output, stays within a memory
// limit and ends within a generous time limit (a hung run is killed and
// fails). The cases are shared out among shards that CTest runs side by
// side; KELVANE_DAMAGED_CASES sets the cases per seed file for a longer run
// by hand, KELVANE_DAMAGED_KEEP a folder to keep the files that fail, and
// KELVANE_DAMAGED_NO_MEMORY_LIMIT lifts the memory limit for a kelvane built
// with AddressSanitizer, which reserves far more address space than it uses.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <regex>

#include "support/damaged_audio.h"
#include "support/program_test_support.h"
#include "support/virtual_display.h"

namespace kelvane::testing {
namespace {

const std::string kKelvane = KELVANE_PROGRAM;
constexpr int kShards = 16;
constexpr std::uint64_t kDefaultCasesPerSeed = 240;
// Far more memory than a render of a short file needs; one that grows
// without bound meets it and fails.
constexpr rlim_t kMemoryLimit = 3ull << 30;
// Nor may it fill the disk.
constexpr rlim_t kFileLimit = 64ull << 20;

std::uint64_t CasesPerSeed() {
  const char* given = std::getenv("KELVANE_DAMAGED_CASES");
  return given != nullptr && std::atoll(given) > 0 ? static_cast<std::uint64_t>(std::atoll(given)) : kDefaultCasesPerSeed;
}

// The seed files, a second of two tones each, as ffmpeg writes them.
struct Seed {
  const char* kind;
  const char* file;
  std::vector<std::string> encoding;  // ffmpeg's output options
  bool withVideo = false;
};
const std::vector<Seed>& Seeds() {
  static const std::vector<Seed> seeds{
      {"wav", "seed.wav", {"-c:a", "pcm_s16le"}},
      {"wav8", "seed8.wav", {"-c:a", "pcm_u8", "-ac", "1", "-ar", "22050"}},
      {"wavfloat", "seedf.wav", {"-c:a", "pcm_f32le"}},
      {"flac", "seed.flac", {"-c:a", "flac"}},
      {"ogg", "seed.ogg", {"-c:a", "libvorbis", "-q:a", "2"}},
      {"opus", "seed.opus", {"-c:a", "libopus", "-b:a", "48k"}},
      {"mp3", "seed.mp3", {"-c:a", "libmp3lame", "-b:a", "128k"}},
      {"m4a", "seed.m4a", {"-c:a", "aac", "-b:a", "96k"}},
      {"wavpack", "seed.wv", {"-c:a", "wavpack"}},
      {"video", "seed.mp4", {"-c:v", "mpeg4", "-c:a", "aac", "-b:a", "64k", "-shortest"}, true},
  };
  return seeds;
}

Bytes ReadBytes(const std::string& path) {
  const std::string text = ReadFile(path);
  return Bytes(text.begin(), text.end());
}

void WriteBytes(const std::string& path, const Bytes& bytes) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<std::streamsize>(bytes.size()));
}

Bytes MakeSeed(const ScratchFolder& folder, const Seed& seed) {
  std::vector<std::string> arguments{"-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
                                     "aevalsrc=0.6*sin(440*2*PI*t)|0.5*sin(660*2*PI*t):s=44100:d=1"};
  if (seed.withVideo)
    for (const char* a : {"-f", "lavfi", "-i", "testsrc=size=32x32:rate=5:duration=1"}) arguments.push_back(a);
  for (const char* a : {"-fflags", "+bitexact", "-map_metadata", "-1"}) arguments.push_back(a);
  arguments.insert(arguments.end(), seed.encoding.begin(), seed.encoding.end());
  arguments.push_back(folder / seed.file);
  const RunResult made = Run("/usr/bin/ffmpeg", arguments);
  if (made.status != 0) throw std::runtime_error(std::string("ffmpeg cannot write ") + seed.file + ": " + made.err);
  return ReadBytes(folder / seed.file);
}

struct Outcome {
  int status = -1;  // exit status, 128 + signal, or -1 when killed for time
  bool stopped = false;  // ended by the SIGTERM sent at the limit
  std::string err;
};

// Runs kelvane in folder with limits on memory, file size and core files,
// in a process group of its own (which a run out of time loses whole). At
// the time limit a run with grace > 0 is asked to stop by SIGTERM and has
// grace seconds to do so; one without is killed. The limit only catches a
// hang: the run's end is awaited as it comes.
Outcome RunLimited(const std::vector<std::string>& arguments, const std::vector<std::string>& environment,
                   const std::string& folder, int seconds, int grace = 0, const std::string& input = "/dev/null") {
  const std::string errPath = folder + "/.stderr";
  std::vector<std::pair<int, rlim_t>> limits = {{RLIMIT_FSIZE, kFileLimit}, {RLIMIT_CORE, 0}};
  if (std::getenv("KELVANE_DAMAGED_NO_MEMORY_LIMIT") == nullptr) limits.emplace_back(RLIMIT_AS, kMemoryLimit);
  ChildProgram kelvane(Launch{.program = kKelvane,
                              .arguments = arguments,
                              .environment = environment,
                              .input = input,
                              .errors = errPath,
                              .folder = folder,
                              .ownGroup = true,
                              .limits = limits});
  int status = kelvane.Ended(std::chrono::seconds(seconds));
  bool hung = status < 0, stopped = false;
  if (hung && grace > 0) {
    kill(kelvane.pid(), SIGTERM);
    status = kelvane.Ended(std::chrono::seconds(grace));
    stopped = status >= 0;
    hung = !stopped;
  }
  if (hung) {
    kill(-kelvane.pid(), SIGKILL);
    kelvane.Wait();
  }
  kill(-kelvane.pid(), SIGKILL);  // anything it started and left running
  Outcome outcome;
  outcome.status = hung ? -1 : status;
  outcome.stopped = stopped;
  outcome.err = ReadFile(errPath);
  unlink(errPath.c_str());
  return outcome;
}

enum class Command { kFrames, kFramesFromStandardInput, kVideo, kSnapshot, kPlay };
const char* NameOf(Command command) {
  switch (command) {
    case Command::kFrames: return "render to frames";
    case Command::kFramesFromStandardInput: return "render from standard input to frames";
    case Command::kVideo: return "render to a video";
    case Command::kSnapshot: return "snapshot";
    default: return "play";
  }
}

// Whether the output folder holds just what a run that worked makes; a
// video is video.mkv or video.mp4.
bool HoldsTheOutput(Command command, const std::vector<std::string>& entries) {
  static const std::regex frame("f[0-9]{3,}\\.png");
  switch (command) {
    case Command::kFrames:
    case Command::kFramesFromStandardInput:
      return !entries.empty() && std::all_of(entries.begin(), entries.end(),
                                             [](const std::string& e) { return std::regex_match(e, frame); });
    case Command::kVideo:
      return entries == std::vector<std::string>{"video.mkv"} || entries == std::vector<std::string>{"video.mp4"};
    case Command::kSnapshot: return entries == std::vector<std::string>{"still.png"};
    default: return entries.empty();
  }
}

class DamagedInput : public ::testing::TestWithParam<int> {};

TEST_P(DamagedInput, EveryRunWorksOrSaysOneLineAndLeavesNothing) {
  const int shard = GetParam();
  ScratchFolder folder;
  std::vector<Bytes> seeds;
  for (const Seed& seed : Seeds()) seeds.push_back(MakeSeed(folder, seed));
  std::optional<VirtualDisplay> display;
  const char* keep = std::getenv("KELVANE_DAMAGED_KEEP");
  const std::uint64_t perSeed = CasesPerSeed();
  std::map<std::string, int> worked, refused, stopped;
  std::vector<std::string> faults;  // caught by the fault guard: one line, yet a decoder fault
  std::vector<std::string> longRuns;  // still playing at the limit, and stopped cleanly
  int runs = 0;
  // Case perSeed of each seed is the whole file, which must work.
  for (std::uint64_t global = 0; global < seeds.size() * (perSeed + 1); ++global) {
    if (static_cast<int>(global % kShards) != shard) continue;
    const std::size_t s = global / (perSeed + 1);
    const std::uint64_t number = global % (perSeed + 1);
    const Seed& seed = Seeds()[s];
    const bool whole = number == perSeed;
    const Damage damage = whole ? Damage{seeds[s], "whole"} : Damaged(seeds[s], seed.kind, s * 1000003 + number);
    const std::string input = folder / (std::string("input.") + fs::path(seed.file).extension().string().substr(1));
    WriteBytes(input, damage.bytes);
    // Generous: a second of audio renders in a small part of a second.
    const int limit = 30 + static_cast<int>(damage.bytes.size() / 20000);
    // A header may claim hours of audio (a rate of 1 Hz): a render is held
    // to the first 20 s, and play, which takes the file's own time, is asked
    // to stop at its limit and must then end at once, cleanly.
    const std::string renderFor = "20";
    const int playLimit = 20, playGrace = 10;
    // Most renders read the file as a file; some read it once, through
    // standard input, as from a pipe.
    const Command render = global % 8 == 7   ? Command::kVideo
                           : global % 8 == 3 ? Command::kFramesFromStandardInput
                                             : Command::kFrames;
    std::vector<Command> commands{render, Command::kSnapshot};
    // What a path refuses, standard input refuses too or renders to the
    // same end: the file by its path first.
    if (render == Command::kFramesFromStandardInput) commands.insert(commands.begin(), Command::kFrames);
    if ((global / kShards) % 16 == 5) commands.push_back(Command::kPlay);
    std::optional<std::pair<int, std::vector<std::string>>> byPath;
    for (const Command command : commands) {
      const std::string out = folder / "out";
      fs::create_directory(out);
      std::vector<std::string> arguments, environment;
      switch (command) {
        case Command::kFrames:
          arguments = {"render", input, "-o", out + "/f%03d.png", "--size", "32x18", "--fps", "4", "-q", "--jobs", "2",
                       "--duration", renderFor};
          break;
        case Command::kFramesFromStandardInput:
          arguments = {"render", "-", "-o", out + "/f%03d.png", "--size", "32x18", "--fps", "4", "-q", "--jobs", "2",
                       "--duration", renderFor};
          break;
        case Command::kVideo:
          // Matroska with FLAC, MP4 with AAC, whose encoder takes less.
          arguments = {"render", input, "-o", out + ((global / 8) % 2 == 0 ? "/video.mkv" : "/video.mp4"), "--size",
                       "32x18", "--fps", "4", "-q", "--jobs", "2",
                       "--duration", renderFor};
          break;
        case Command::kSnapshot:
          arguments = {"snapshot", input, "--at", "0.5", "-o", out + "/still.png", "--size", "32x18"};
          break;
        case Command::kPlay:
          if (!display) display.emplace("320x240x24");
          ASSERT_FALSE(display->name().empty()) << "Xvfb did not start";
          arguments = {"play", input, "--size", "64x36"};
          environment = {"DISPLAY=" + display->name(), "SDL_VIDEODRIVER=x11", "SDL_AUDIODRIVER=dummy"};
          break;
      }
      const Outcome outcome = command == Command::kPlay ? RunLimited(arguments, environment, out, playLimit, playGrace)
                                                        : RunLimited(arguments, environment, out, limit, 0, input);
      ++runs;
      const std::vector<std::string> entries = ScratchFolder::EntriesOf(out);
      const std::string what = std::string(NameOf(command)) + " of " + seed.file + " case " + std::to_string(number) +
                               " (" + damage.said + ")";
      bool fine = false;
      if (outcome.status == -1) {
        ADD_FAILURE() << what << ": still running after " << limit << " s";
      } else if (outcome.stopped) {
        fine = outcome.status == 128 + SIGTERM && entries.empty();
        EXPECT_TRUE(fine) << what << ": asked to stop, ended with status " << outcome.status << ", said ["
                          << outcome.err << "], left " << ::testing::PrintToString(entries);
        ++stopped[seed.kind];
        longRuns.push_back(what);
      } else if (outcome.status == 0) {
        fine = outcome.err.empty() && HoldsTheOutput(command, entries);
        EXPECT_TRUE(fine) << what << ": worked but left " << ::testing::PrintToString(entries) << " and said "
                          << outcome.err;
        ++worked[seed.kind];
      } else {
        const bool oneLine = outcome.err.rfind("kelvane: ", 0) == 0 && outcome.err.find('\n') == outcome.err.size() - 1;
        // The line names the input it is about: damage is the input's.
        const bool namesTheInput = outcome.err.find(fs::path(input).filename().string()) != std::string::npos ||
                                   outcome.err.find("standard input") != std::string::npos;
        fine = outcome.status == 1 && oneLine && namesTheInput && entries.empty() &&
               outcome.err.find("out of memory") == std::string::npos;
        EXPECT_TRUE(fine) << what << ": exit status " << outcome.status << ", said [" << outcome.err << "], left "
                          << ::testing::PrintToString(entries);
        ++refused[seed.kind];
        if (outcome.err.find("decoding it failed") != std::string::npos) faults.push_back(what);
      }
      // The whole file must work: the damage is then what makes a refusal.
      if (whole) {
        EXPECT_EQ(outcome.status, 0) << what << ": " << outcome.err;
      }
      if (command == Command::kFrames && render == Command::kFramesFromStandardInput)
        byPath.emplace(outcome.status, entries);
      if (command == Command::kFramesFromStandardInput && byPath && byPath->first != 0 && outcome.status == 0) {
        fine = entries == byPath->second;
        EXPECT_TRUE(fine) << what << ": refused by its path, yet rendered " << entries.size()
                          << " frames through standard input";
      }
      if (!fine && keep != nullptr)
        WriteBytes(std::string(keep) + "/" + seed.kind + "-" + std::to_string(number) +
                       fs::path(seed.file).extension().string(),
                   damage.bytes);
      fs::remove_all(out);
    }
  }
  std::string tally;
  for (const Seed& seed : Seeds())
    tally += std::string(" ") + seed.kind + " " + std::to_string(worked[seed.kind]) + "/" +
             std::to_string(refused[seed.kind]) + "/" + std::to_string(stopped[seed.kind]);
  RecordProperty("runs", runs);
  std::printf("shard %d: %d runs; worked/refused/stopped by seed:%s; decoder faults caught: %zu\n", shard, runs, tally.c_str(),
              faults.size());
  for (const std::string& fault : faults) std::printf("  fault caught: %s\n", fault.c_str());
  for (const std::string& run : longRuns) std::printf("  stopped at the limit: %s\n", run.c_str());
}

INSTANTIATE_TEST_SUITE_P(Shards, DamagedInput, ::testing::Range(0, kShards));

}  // namespace
}  // namespace kelvane::testing
