// What kelvane does at an output path, whoever else is there: it never
// writes over its own input, refuses before any work a path it could not
// write, keeps the temporaries of runs it cannot see (other PID namespaces,
// other machines) while they live, and loses no frame of the user's
// whenever a run replacing them with -y is killed.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <fstream>
#include <functional>
#include <map>
#include <numbers>
#include <regex>
#include <thread>
#include <tuple>

#include "support/program_test_support.h"

namespace kelvane::testing {
namespace {

const std::string kKelvane = KELVANE_PROGRAM;

void Music(double t, float* left, float* right) {
  *left = static_cast<float>(0.5 * std::sin(2 * std::numbers::pi * 330 * t * (1 + t)));
  *right = static_cast<float>(0.4 * std::sin(2 * std::numbers::pi * 1500 * t));
}

// A 16-bit stereo WAV of the music, as bytes.
std::string MusicWav(double seconds) {
  std::vector<float> samples;
  for (std::int64_t n = 0; n < static_cast<std::int64_t>(seconds * 44100); ++n) {
    float left = 0, right = 0;
    Music(static_cast<double>(n) / 44100, &left, &right);
    samples.push_back(left);
    samples.push_back(right);
  }
  return WavBytes(44100, 2, true, samples);
}

// Bytes as a failure shows them: short text as it is, else its length and hash.
std::string Summary(const std::string& bytes) {
  if (bytes.size() <= 64 && std::all_of(bytes.begin(), bytes.end(), [](unsigned char c) { return c >= ' '; }))
    return bytes;
  return std::to_string(bytes.size()) + " bytes, hash " + std::to_string(std::hash<std::string>{}(bytes));
}

// Every file under folder and its bytes; folders, FIFOs and symbolic links
// (with what they name) marked as such.
std::map<std::string, std::string> Contents(const fs::path& folder) {
  std::map<std::string, std::string> contents;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    const std::string name = fs::relative(entry.path(), folder).string();
    if (entry.is_symlink())
      contents[name] = "-> " + fs::read_symlink(entry.path()).string();
    else if (entry.is_directory())
      contents[name] = "/";
    else if (entry.is_fifo())
      contents[name] = "|";
    else
      contents[name] = Summary(ReadFile(entry.path().string()));
  }
  return contents;
}

// "@" at the start of an argument stands for the folder.
std::vector<std::string> InFolder(const ScratchFolder& folder, const std::vector<std::string>& arguments) {
  std::vector<std::string> out;
  for (std::string a : arguments) {
    if (a.rfind("@", 0) == 0) a = folder.path().string() + a.substr(1);
    out.push_back(a);
  }
  return out;
}

std::string Shown(const std::vector<std::string>& arguments) {
  std::string line = "kelvane";
  for (const std::string& a : arguments) line += " " + a;
  return line;
}

bool IsRoot() { return geteuid() == 0; }

// An output that is the input, however it is spelled, is refused before
// anything is read or written: with -y too, and through standard input.
TEST(InputAsOutput, IsRefusedBeforeAnyWorkWithOrWithoutY) {
  ScratchFolder folder;
  fs::create_directories(folder / "music/sub");
  WriteBytes(folder / "music/song.wav", MusicWav(0.5));
  ASSERT_EQ(testing::Run(kKelvane, {"render", folder / "music/song.wav", "-o", folder / "music/song.mp4", "--size",
                                    "32x18", "-q"})
                .status,
            0);
  // A sound under a picture's name, and one under a frame's.
  fs::copy_file(folder / "music/song.wav", folder / "music/moment.png");
  fs::copy_file(folder / "music/song.wav", folder / "music/f000.png");
  fs::create_hard_link(folder / "music/song.mp4", folder / "music/linked.mp4");
  fs::create_symlink("song.mp4", folder / "music/pointer.mp4");
  struct Row {
    std::vector<std::string> arguments;
    std::string input = "/dev/null";  // standard input
  };
  const std::vector<Row> rows = {
      {{"render", "@/music/song.mp4", "-o", "@/music/song.mp4"}},
      {{"render", "@/music/song.mp4", "-o", "@/music/song.mp4", "-y"}},
      {{"render", "@/music/song.mp4", "-o", "@/music/linked.mp4"}},
      {{"render", "@/music/song.mp4", "-o", "@/music/pointer.mp4"}},
      {{"render", "@/music/pointer.mp4", "-o", "@/music/song.mp4"}},
      {{"render", "@/music/song.mp4", "-o", "@/music/./song.mp4"}},
      {{"render", "@/music/sub/../song.mp4", "-o", "@/music/song.mp4"}},
      {{"render", "@/music/song.mp4", "-o", "@/music/sub/../linked.mp4", "-y"}},
      {{"render", "-", "-o", "@/music/song.mp4"}, folder / "music/song.mp4"},
      {{"render", "/dev/stdin", "-o", "@/music/./song.mp4"}, folder / "music/song.mp4"},
      {{"snapshot", "@/music/moment.png", "--at", "0.2", "-o", "@/music/moment.png"}},
      {{"snapshot", "@/music/sub/../moment.png", "--at", "0.2", "-o", "@/music/./moment.png"}},
      {{"render", "@/music/f000.png", "-o", "@/music/f%03d.png", "-y"}},
  };
  const auto before = Contents(folder.path());
  for (const Row& row : rows) {
    const RunResult run = testing::Run(kKelvane, InFolder(folder, row.arguments), {}, row.input);
    const std::string shown = Shown(row.arguments);
    EXPECT_EQ(run.status, 2) << shown << ": " << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << shown << ": " << run.err;
    EXPECT_NE(run.err.find("is the input"), std::string::npos) << shown << ": " << run.err;
    EXPECT_EQ(Contents(folder.path()), before) << shown << " changed the folder";
  }
  // A copy is another file.
  fs::copy_file(folder / "music/song.mp4", folder / "music/copy.mp4");
  EXPECT_EQ(testing::Run(kKelvane, {"render", folder / "music/song.mp4", "-o", folder / "music/copy.mp4", "--size",
                                    "32x18", "-q"})
                .status,
            0);
}

// Waits up to a generous limit for the child to end; if it has not, it is
// taken to be waiting on the FIFO, which is then opened and closed to let
// it go. Returns its status, or -1 where it had to be let go.
int EndedWithoutInput(ChildProgram& child, const std::string& fifo) {
  if (child.Ended(std::chrono::seconds(60)) >= 0) return child.Ended();
  const int fd = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
  if (fd >= 0) close(fd);
  child.Wait();
  return -1;
}

// An output kelvane could not write is refused before the input is even
// opened: here the input is a FIFO that no one writes, on which a run that
// read it first would wait. The runs are another user's, so that the
// folders' permissions and the sticky /tmp rule hold for them.
TEST(UnwritableOutput, IsRefusedBeforeTheInputIsOpened) {
  if (!IsRoot()) {
    std::cout << "not root: the runs of another user cannot be made here; not checked\n";
    return;
  }
  ScratchFolder folder;
  fs::permissions(folder.path(), fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
  const std::string fifo = folder / "never.wav";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0666), 0);
  chmod(fifo.c_str(), 0666);
  // A folder only root writes; one every user writes but, sticky, where
  // each may replace only their own; a second user's link and file in it.
  fs::create_directory(folder / "closed");
  fs::create_directory(folder / "shared");
  chmod((folder / "shared").c_str(), 01777);
  for (const char* name : {"out.mp4", "f000.png", "shot.png"}) {
    const std::string link = folder / (std::string("shared/") + name);
    fs::create_symlink("/dev/null", link);
    ASSERT_EQ(lchown(link.c_str(), 12345, 12345), 0);
  }
  WriteText(folder / "shared/theirs.mp4", "another user's video");
  ASSERT_EQ(chown((folder / "shared/theirs.mp4").c_str(), 12345, 12345), 0);
  fs::create_directory(folder / "shared/taken.mp4");
  const std::vector<std::pair<std::vector<std::string>, std::string>> rows = {
      {{"render", fifo, "-o", "@/closed/out.mp4"}, "cannot write @/closed/out.mp4: Permission denied"},
      {{"render", fifo, "-o", "@/closed/f%03d.png"}, "cannot write @/closed/f000.png: Permission denied"},
      {{"snapshot", fifo, "--at", "1", "-o", "@/closed/shot.png"}, "cannot write @/closed/shot.png: Permission denied"},
      {{"render", fifo, "-o", "@/shared/out.mp4"}, "cannot write @/shared/out.mp4: it is another user's"},
      {{"render", fifo, "-o", "@/shared/theirs.mp4"}, "cannot write @/shared/theirs.mp4: it is another user's"},
      {{"render", fifo, "-o", "@/shared/f%03d.png", "-y"}, "cannot write @/shared/f000.png: it is another user's"},
      {{"snapshot", fifo, "--at", "1", "-o", "@/shared/shot.png"},
       "cannot write @/shared/shot.png: it is another user's"},
      {{"render", fifo, "-o", "@/shared/taken.mp4"}, "cannot write @/shared/taken.mp4: it is a folder"},
      {{"render", fifo, "-o", "@/missing/out.mp4"}, "the folder @/missing does not exist"},
      {{"snapshot", fifo, "--at", "1", "-o", "@/missing/shot.png"}, "the folder @/missing does not exist"},
  };
  const auto before = Contents(folder.path());
  for (const auto& [arguments, says] : rows) {
    std::vector<std::string> command = {"--reuid=65534", "--regid=65534", "--clear-groups", kKelvane};
    const auto given = InFolder(folder, arguments);
    command.insert(command.end(), given.begin(), given.end());
    ChildProgram kelvane(Launch{.program = Tool("setpriv"), .arguments = command, .errors = folder / "errors"});
    const int status = EndedWithoutInput(kelvane, fifo);
    const std::string err = ReadFile(folder / "errors");
    fs::remove(folder / "errors");
    const std::string shown = Shown(arguments);
    EXPECT_EQ(status, 1) << shown << (status < 0 ? ": it read its input first" : ": " + err);
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << shown << ": " << err;
    std::string expected = says;
    for (auto at = expected.find('@'); at != std::string::npos; at = expected.find('@'))
      expected.replace(at, 1, folder.path().string());
    EXPECT_NE(err.find(expected), std::string::npos) << shown << ": " << err;
    EXPECT_EQ(Contents(folder.path()), before) << shown;
  }
}

// The processes under pid: its children, theirs, and so on.
std::vector<pid_t> Descendants(pid_t pid) {
  std::vector<pid_t> found;
  std::vector<pid_t> next{pid};
  while (!next.empty()) {
    const pid_t parent = next.back();
    next.pop_back();
    std::ifstream children("/proc/" + std::to_string(parent) + "/task/" + std::to_string(parent) + "/children");
    for (pid_t child; children >> child;) {
      found.push_back(child);
      next.push_back(child);
    }
  }
  return found;
}

// Whether pid has let go of everything it held: gone, or a zombie.
bool Gone(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return true;
  const auto close = line.rfind(')');
  return close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'Z';
}

// Polls for a condition, up to a generous limit.
bool Eventually(const std::function<bool()>& condition) {
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > giveUp) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// `kelvane arguments` in a PID namespace of its own, where its pid is `pid`:
// a run on another machine or in another container, whose pid means nothing
// here. The namespace, and the run, end when the returned unshare is killed.
ChildProgram InPidNamespace(int pid, const std::vector<std::string>& arguments, const std::string& errors) {
  std::vector<std::string> command = {
      "--pid",
      "--fork",
      "--mount-proc",
      "--kill-child",
      "/bin/sh",
      "-c",
      "echo " + std::to_string(pid - 1) + " > /proc/sys/kernel/ns_last_pid && \"$0\" \"$@\"; exit $?",
      kKelvane};
  command.insert(command.end(), arguments.begin(), arguments.end());
  return ChildProgram(Launch{.program = Tool("unshare"), .arguments = command, .errors = errors});
}

// Whether PID namespaces with pids of our choosing can be made here.
bool PidNamespacesWork() {
  const RunResult probe =
      testing::Run(Tool("unshare"), {"--pid", "--fork", "--mount-proc", "/bin/sh", "-c",
                                     "echo 4999 > /proc/sys/kernel/ns_last_pid && sh -c 'echo $$'"});
  return probe.status == 0 && probe.out == "5000\n";
}

// The writer of a FIFO that a run reads as its input, a WAV of ten seconds:
// as much as the run needs to reach some state, then the rest when asked.
class Feed {
 public:
  Feed(const std::string& fifo, ChildProgram& reader) {
    signal(SIGPIPE, SIG_IGN);  // a reader that has gone shows as a failed write
    // Opened once the reader has opened its end (or has ended).
    const bool opened = Eventually([&] {
      fd_ = open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
      return fd_ >= 0 || reader.Ended() >= 0;
    });
    if (!opened || fd_ < 0) throw std::runtime_error("the run never opened " + fifo);
    fcntl(fd_, F_SETFL, 0);
  }
  ~Feed() { Close(); }
  // Writes a quarter of a second at a time until `enough` holds; false where
  // the WAV or its reader ends first. The reader cannot run ahead of what is
  // written, so it is held at that state until Rest.
  bool Until(const std::function<bool()>& enough) {
    while (!enough()) {
      if (sent_ >= wav_.size() || !Write(std::min<std::size_t>(wav_.size() - sent_, 4 * 11025))) return false;
    }
    return true;
  }
  void Rest() {
    Write(wav_.size() - sent_);
    Close();
  }
  void Close() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }

 private:
  bool Write(std::size_t size) {
    for (const std::size_t end = sent_ + size; sent_ < end;) {
      const ssize_t n = write(fd_, wav_.data() + sent_, end - sent_);
      if (n <= 0) return false;
      sent_ += static_cast<std::size_t>(n);
    }
    return true;
  }
  const std::string wav_ = MusicWav(10.0);
  std::size_t sent_ = 0;
  int fd_ = -1;
};

// The names in folder that are kelvane's temporaries, of the run at pid.
std::vector<std::string> TemporariesOf(const ScratchFolder& folder, int pid) {
  std::vector<std::string> names;
  for (const std::string& name : folder.Entries())
    if (name.rfind(".kelvane-" + std::to_string(pid) + "-", 0) == 0) names.push_back(name);
  return names;
}

int PngsIn(const ScratchFolder& folder, const std::string& prefix) {
  int count = 0;
  for (const std::string& name : folder.Entries())
    count += std::regex_match(name, std::regex(prefix + "[0-9]{3}\\.png"));
  return count;
}

// Runs on one folder from PID namespaces that cannot see each other:
// a temporary is another run's while that run holds its lock, whatever its
// pid; once the run is killed, its lock is gone and the next run removes
// what it left.
TEST(Temporaries, RunsThatCannotSeeEachOtherKeepEachOthersAndCleanAKilledOnes) {
  if (!IsRoot() || !PidNamespacesWork()) {
    std::cout << "PID namespaces with pids of our choosing need root here; not checked\n";
    return;
  }
  ScratchFolder folder;
  WriteBytes(folder / "music.wav", MusicWav(1.0));
  for (const char* fifo : {"a.wav", "b.wav", "c.wav", "d.wav"}) ASSERT_EQ(mkfifo((folder / fifo).c_str(), 0600), 0);
  const std::vector<std::string> picture = {"--size", "32x18", "--fps", "10", "-q"};
  const auto with = [&](std::vector<std::string> arguments) {
    arguments.insert(arguments.end(), picture.begin(), picture.end());
    return arguments;
  };

  // Two long runs, a video and a sequence, held partway by their input.
  ChildProgram video =
      InPidNamespace(5001, with({"render", folder / "a.wav", "-o", folder / "a.mp4"}), folder / "a.err");
  ChildProgram frames =
      InPidNamespace(6001, with({"render", folder / "b.wav", "-o", folder / "b%03d.png"}), folder / "b.err");
  Feed videoFeed(folder / "a.wav", video), framesFeed(folder / "b.wav", frames);
  ASSERT_TRUE(videoFeed.Until([&] { return TemporariesOf(folder, 5001).size() == 1; })) << ReadFile(folder / "a.err");
  ASSERT_TRUE(framesFeed.Until([&] { return TemporariesOf(folder, 6001).size() == 1; })) << ReadFile(folder / "b.err");
  // Other runs, of each kind, in other namespaces, write in the folder meanwhile.
  for (const auto& [pid, arguments] :
       {std::pair{7001,
                  std::vector<std::string>{"snapshot", folder / "music.wav", "--at", "0.5", "-o", folder / "c.png"}},
        std::pair{7001, with({"render", folder / "music.wav", "-o", folder / "d%03d.png"})},
        std::pair{8001, with({"render", folder / "music.wav", "-o", folder / "d.mkv"})}}) {
    ChildProgram other = InPidNamespace(pid, arguments, folder / "other.err");
    EXPECT_EQ(other.Wait(), 0) << ReadFile(folder / "other.err");
  }
  videoFeed.Rest();
  framesFeed.Rest();
  EXPECT_EQ(video.Wait(), 0) << ReadFile(folder / "a.err");
  EXPECT_EQ(frames.Wait(), 0) << ReadFile(folder / "b.err");
  const RunResult probe =
      testing::Run(Tool("ffprobe"), {"-v", "error", "-count_frames", "-select_streams", "v:0", "-show_entries",
                                     "stream=nb_read_frames", "-of", "csv=p=0", folder / "a.mp4"});
  EXPECT_EQ(probe.out, "100\n") << "the video of ten seconds at 10 fps";
  EXPECT_EQ(PngsIn(folder, "b"), 100);
  EXPECT_EQ(PngsIn(folder, "d"), 10);

  // Two runs killed partway, with everything in their namespaces.
  for (const auto& [pid, fifo, output] : {std::tuple{9001, "c.wav", "e.mp4"}, std::tuple{9101, "d.wav", "e%03d.png"}}) {
    ChildProgram killed = InPidNamespace(pid, with({"render", folder / fifo, "-o", folder / output}), folder / "e.err");
    Feed feed(folder / fifo, killed);
    ASSERT_TRUE(feed.Until([&] { return TemporariesOf(folder, pid).size() == 1; })) << output;
    const std::vector<pid_t> inside = Descendants(killed.pid());
    killed.Stop(SIGKILL);
    EXPECT_TRUE(Eventually([&] { return std::all_of(inside.begin(), inside.end(), Gone); })) << output;
    EXPECT_EQ(TemporariesOf(folder, pid).size(), 1u) << "what the killed run left";
  }
  // The next run in the folder, from here, removes both.
  ASSERT_EQ(testing::Run(kKelvane,
                         {"snapshot", folder / "music.wav", "--at", "0.5", "-o", folder / "f.png", "--size", "32x18"})
                .status,
            0);
  for (const std::string& name : folder.Entries()) EXPECT_NE(name.rfind(".kelvane-", 0), 0u) << name << " is left";
}

// Files of the user's named like frames, with words for contents that tell
// each apart from a picture.
void WriteUsersFrames(const fs::path& folder, int count) {
  fs::remove_all(folder);
  fs::create_directories(folder);
  for (int n = 0; n < count; ++n) {
    char name[16];
    std::snprintf(name, sizeof name, "f%03d.png", n);
    WriteText((folder / name).string(), "the user's frame " + std::to_string(n));
  }
  WriteText((folder / "notes.txt").string(), "not a frame");
}

// kelvane -y replacing a sequence of twelve frames with eight is killed at
// each step of setting the old ones aside and placing the new: the next run
// in that folder leaves either every old frame under its own name or the
// eight new ones, never a mix, never a frame hidden. Where something else
// took an old frame's name meanwhile, both are kept and one line says where.
TEST(Overwrite, AKillAtAnyStepOfReplacingFramesLosesOrHidesNone) {
  ScratchFolder folder;
  const std::string input = folder / "music.wav";
  WriteBytes(input, MusicWav(1.0));
  const std::vector<std::string> render = {
      "render", input, "-o", folder / "frames/f%03d.png", "--size", "16x8", "--fps", "8", "-q", "-y"};
  // The user's frames, and the new ones as a run that is not killed makes them.
  WriteUsersFrames(folder.path() / "frames", 12);
  const auto old = Contents(folder.path() / "frames");
  ASSERT_EQ(testing::Run(kKelvane, render).status, 0);
  const auto fresh = Contents(folder.path() / "frames");
  ASSERT_EQ(fresh.size(), 9u) << "eight new frames and the notes";
  bool sawOld = false, sawFresh = false, sawTaken = false, finished = false;
  for (int step = 0; step < 500 && !finished; ++step) {
    WriteUsersFrames(folder.path() / "frames", 12);
    const RunResult run = testing::Run(kKelvane, render, {"KELVANE_TEST_KILL_AT_STEP=" + std::to_string(step)});
    if (run.status == 0) {
      finished = true;
      EXPECT_EQ(Contents(folder.path() / "frames"), fresh) << "no kill";
      break;
    }
    ASSERT_EQ(run.status, 128 + SIGKILL) << "step " << step << ": " << run.err;
    // Every old frame set aside and no new one placed: a file of someone
    // else's now takes one of the old names.
    bool noneVisible = true;
    for (const std::string& name : ScratchFolder::EntriesOf(folder.path() / "frames"))
      noneVisible = noneVisible && name.rfind("f0", 0) != 0;
    const bool taken = noneVisible && !sawTaken;
    if (taken) WriteText(folder / "frames/f005.png", "someone else's");
    const RunResult next =
        testing::Run(kKelvane, {"snapshot", input, "--at", "0.5", "-o", folder / "frames/shot.png", "--size", "16x8"});
    ASSERT_EQ(next.status, 0) << "step " << step << ": " << next.err;
    fs::remove(folder / "frames/shot.png");
    auto after = Contents(folder.path() / "frames");
    if (taken) {
      sawTaken = true;
      auto expected = old;
      expected["f005.png"] = "someone else's";
      expected["kelvane-earlier-1"] = "/";
      expected["kelvane-earlier-1/f005.png"] = "the user's frame 5";
      EXPECT_EQ(after, expected) << "step " << step;
      EXPECT_EQ(next.err,
                "kelvane: 1 frame that a stopped run had set aside could not go back, as its name is taken "
                "again: it is in " +
                    folder / "frames/kelvane-earlier-1" + "\n")
          << "step " << step;
      continue;
    }
    EXPECT_EQ(next.err, "") << "step " << step;
    sawOld = sawOld || after == old;
    sawFresh = sawFresh || after == fresh;
    EXPECT_TRUE(after == old || after == fresh) << "step " << step << ": neither the old frames nor the new";
  }
  EXPECT_TRUE(finished) << "the placing never ended";
  EXPECT_TRUE(sawOld && sawFresh && sawTaken) << "kills before and after the new frames took their place";
}

}  // namespace
}  // namespace kelvane::testing
