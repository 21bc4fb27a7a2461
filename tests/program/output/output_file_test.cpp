// Outputs appear whole or not at all; an output path names a video or numbered frames.
#include "output/output_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>

#include "common/error.h"
#include "output/output_target.h"
#include "output/temporary_name.h"
#include "support/program_test_support.h"

namespace kelvane::program {
namespace {

using testing::ScratchFolder;

// Checks how outputs reach their final names: OutputFile and OutputFolder collect the work under a
// temporary name beside the target, and only Commit or PlaceAll moves it into place. If neither
// succeeds, the earlier state must remain. The temporaries carry the run's pid in their name and
// are locked while in use, so a later run can tell leftovers from live ones and remove them.
// ParseOutputTarget decides whether a path is a video or a numbered pattern, and the pattern in
// turn recognises the frames of earlier sequences. Each test that touches files does so in a
// scratch folder of its own.
TEST(OutputFile, AppearsOnlyWhenCommittedAndLeavesNothingOtherwise) {
  ScratchFolder folder;
  const std::string target = folder / "out.mp4";
  testing::WriteText(target, "the previous render");
  {
    OutputFile file(target);
    // Being in the same folder keeps the temporary on the same file system as its target, which a
    // rename needs to replace it in one step.
    EXPECT_EQ(std::filesystem::path(file.temporary()).parent_path(), folder.path());
    testing::WriteText(file.temporary(), "half a vid");
    EXPECT_EQ(testing::ReadFile(target), "the previous render");
  }  // abandoned: a failure or an interruption
  EXPECT_EQ(testing::ReadFile(target), "the previous render");
  EXPECT_EQ(folder.Entries(), std::vector<std::string>{"out.mp4"});
  {
    // The second round commits before the scope ends, so the new contents replace the old and the
    // temporary name is gone.
    OutputFile file(target);
    testing::WriteText(file.temporary(), "a whole video");
    file.Commit();
  }
  EXPECT_EQ(testing::ReadFile(target), "a whole video");
  EXPECT_EQ(folder.Entries(), std::vector<std::string>{"out.mp4"});
  // The mode of any new file, not the private one of a temporary file.
  const mode_t mask = umask(022);
  {
    OutputFile file(folder / "fresh.png");
    // Nothing was written, and committing still yields a file, an empty one.
    file.Commit();
  }
  umask(mask);
  struct stat status{};
  ASSERT_EQ(stat((folder / "fresh.png").c_str(), &status), 0);
  // Masks off the file type bits, which st_mode holds as well.
  EXPECT_EQ(status.st_mode & 0777, 0644u);
}

TEST(OutputFile, RefusesPlacesItCannotWrite) {
  ScratchFolder folder;
  // A regular file, used below as if it were a folder on the way to the target.
  testing::WriteText(folder / "plain", "");
  std::filesystem::create_directory(folder / "taken.mp4");
  struct Case {
    std::string target;
    const char* says;
  };
  for (const Case& c : {Case{folder / "missing/out.mp4", "does not exist"}, Case{folder / "plain/out.mp4", "is not a folder"},
                        Case{folder / "taken.mp4", "it is a folder"}, Case{"", "empty"}}) {
    try {
      OutputFile file(c.target);
      // Reached only if the constructor did not throw.
      ADD_FAILURE() << "accepted " << c.target;
    } catch (const Error& error) {
      EXPECT_NE(std::string(error.what()).find(c.says), std::string::npos) << c.target << ": " << error.what();
    }
  }
  // The refusals must not leave a temporary behind either.
  EXPECT_EQ(folder.Entries(), (std::vector<std::string>{"plain", "taken.mp4"}));
}

// Frames take their places all together or not at all: a name taken by a
// folder, or by a file that appeared meanwhile, undoes every move and brings
// the earlier frames back as they were.
TEST(OutputFolder, PlacesAllItsFilesOrLeavesTheEarlierStateWhole) {
  // The folder's contents before and after one attempt to place three new frames; earlier names
  // those files that the new sequence may replace.
  struct Case {
    const char* name;
    std::vector<std::string> before;  // "name=contents", or "name/" for a folder
    std::vector<std::string> earlier;
    const char* fails;  // what the error says, or nullptr
    std::vector<std::string> after;
  };
  const std::vector<std::string> fresh{"0.png", "1.png", "2.png"};
  for (const Case& c : {
           Case{"into an empty folder", {}, {}, nullptr, {"0.png=new0", "1.png=new1", "2.png=new2"}},
           Case{"over earlier frames", {"0.png=old0", "5.png=old5", "notes=mine"}, {"0.png", "5.png"}, nullptr,
                {"0.png=new0", "1.png=new1", "2.png=new2", "notes=mine"}},
           Case{"the last name is a folder", {"2.png/"}, {}, "2.png: it is a folder; no frame was kept", {"2.png/"}},
           Case{"a folder in the way of earlier frames", {"0.png=old0", "1.png/", "5.png=old5"}, {"0.png", "5.png"},
                "1.png: it is a folder; the earlier frames are kept", {"0.png=old0", "1.png/", "5.png=old5"}},
           Case{"a file not among the earlier ones", {"1.png=someone's"}, {}, "1.png: a file of that name appeared",
                {"1.png=someone's"}},
       }) {
    ScratchFolder folder;
    for (const std::string& entry : c.before) {
      // An entry without an equals sign is a folder and one with it a file, so 0.png=old0 writes
      // old0 into 0.png.
      const auto equals = entry.find('=');
      if (equals == std::string::npos) std::filesystem::create_directory(folder / entry);
      else testing::WriteText(folder / entry.substr(0, equals), entry.substr(equals + 1));
    }
    // Kept for after the scope, so that failed cases too are compared once the temporary folder
    // has been given up.
    std::string error;
    {
      const OutputFolder held(folder.path().string(), folder / "%d.png");
      std::vector<OutputFolder::Placing> placings;
      for (std::size_t n = 0; n < fresh.size(); ++n) {
        // The new frames are first written inside the temporary folder, as new0, new1 and new2,
        // and get their final paths through the placings.
        testing::WriteText((std::filesystem::path(held.path()) / fresh[n]).string(), "new" + std::to_string(n));
        placings.push_back({fresh[n], folder / fresh[n]});
      }
      // What PlaceAll may replace or take away. In the second case 5.png is listed but has no
      // successor and disappears, while the unlisted notes stays. In the last case 1.png is not
      // listed, so its presence is an error and it is left alone.
      std::vector<std::string> earlier;
      for (const std::string& name : c.earlier) earlier.push_back(folder / name);
      try {
        held.PlaceAll(placings, earlier);
      } catch (const Error& failure) {
        error = failure.what();
      }
    }
    if (c.fails == nullptr) EXPECT_EQ(error, "") << c.name;
    else EXPECT_NE(error.find(c.fails), std::string::npos) << c.name << ": " << error;
    std::vector<std::string> after;
    for (const std::string& name : folder.Entries())
      after.push_back(std::filesystem::is_directory(folder / name) ? name + "/"
                                                                    : name + "=" + testing::ReadFile(folder / name));
    EXPECT_EQ(after, c.after) << c.name;
  }
}

TEST(TemporaryName, NamesOurOwnFilesAndFoldersWithTheirRun) {
  long pid = 0;
  ASSERT_TRUE(IsTemporaryName(TemporaryPrefix() + "a1B2c3.part", &pid));
  EXPECT_EQ(pid, static_cast<long>(getpid()));
  ASSERT_TRUE(IsTemporaryName(".kelvane-17-zzzzzz", &pid));
  EXPECT_EQ(pid, 17);
  for (const char* other : {".kelvane-a1B2c3.part", ".kelvane-17-abc.part", ".kelvane-17-abcdef.mp4",
                            ".kelvane-17-abcdefg", ".kelvane-0-abcdef", ".kelvane--1-abcdef", ".kelvane-17abcdef",
                            ".kelvane-99999999999-abcdef", "kelvane-17-abcdef", ".kelvane-17-abc-ef.part", ""})
    EXPECT_FALSE(IsTemporaryName(other, &pid)) << other;
}

// A pid that is surely gone: a child that has ended and been waited for.
long DeadPid() {
  const pid_t child = fork();
  // _exit skips the exit handlers and buffered output that the child copied from the test program.
  if (child == 0) _exit(0);
  // Until it is waited for, an ended child remains as a zombie and its pid still counts as
  // existing.
  waitpid(child, nullptr, 0);
  return child;
}

// Holds the lock of a temporary, as the run that made it does while it
// lives, whatever its pid says to this process.
class HeldLike {
 public:
  // Opens without creating, so the file must exist beforehand. The lock is taken on this
  // descriptor and lasts as long as the object keeps it open.
  explicit HeldLike(const std::string& path) : fd_(open(path.c_str(), O_RDWR | O_CLOEXEC)) {
    // A constructor cannot use ASSERT, so a missing file or a refused lock is recorded as a
    // failure and the test goes on.
    if (fd_ < 0 || LockTemporary(fd_) != Lock::kTaken) ADD_FAILURE() << "cannot lock " << path;
  }
  // Closing the descriptor gives up the lock.
  ~HeldLike() { close(fd_); }

 private:
  int fd_;
};

// A run killed mid-write leaves its temporary file; the next run in that
// folder removes it and every other stale one of ours, and nothing else: a
// temporary is live while its lock is held, whatever the pid in its name,
// dead, living or this one.
TEST(TemporaryName, ALaterRunRemovesWhatDeadRunsOfOursLeft) {
  ScratchFolder folder;
  const std::string target = folder / "out.png";
  // The temporary is made in a child so that it can be killed for real while this process lives on
  // to look at what remains.
  const pid_t child = fork();
  if (child == 0) {
    OutputFile file(target);
    testing::WriteText(file.temporary(), "half a picture");
    raise(SIGKILL);  // no destructor runs, as in a crash
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  // Makes sure that the child died by the signal and did not leave through a normal exit, which
  // could have cleaned up.
  ASSERT_TRUE(WIFSIGNALED(status));
  const std::vector<std::string> leftover = folder.Entries();
  ASSERT_EQ(leftover.size(), 1u);
  long pid = 0;
  ASSERT_TRUE(IsTemporaryName(leftover[0], &pid));
  // The name carries the pid of the process that made the temporary, here the child and not the
  // test.
  EXPECT_EQ(pid, child);

  const std::string dead = std::to_string(DeadPid());
  // The parent's pid belongs to a process that is running but made none of these files.
  const std::string living = std::to_string(getppid());
  // A folder left behind has to go together with the frame inside it, so it is given one.
  std::filesystem::create_directory(folder / (".kelvane-" + dead + "-Qx3zT9"));
  testing::WriteText(folder / (".kelvane-" + dead + "-Qx3zT9/00001.png"), "");
  for (const std::string& name : {".kelvane-" + living + "-abcdef.part", TemporaryPrefix() + "Abcdef.part"})
    testing::WriteText(folder / name, "stale, though its pid lives");
  std::filesystem::create_directory(folder / (".kelvane-" + living + "-Fol9er"));
  // The first two end in three and five characters and so do not have the shape of a temporary.
  // The next two have it and survive only through the locks taken below; the last two carry no pid
  // or are not ours at all.
  const std::vector<std::string> kept{".kelvane-" + dead + "-abc.part",   ".kelvane-" + dead + "-notes",
                                      ".kelvane-" + dead + "-Live01.part", TemporaryPrefix() + "Live02.part",
                                      ".kelvane-abcdef.part",              "notes.txt"};
  for (const std::string& name : kept) testing::WriteText(folder / name, "not stale or not ours");
  // Picks the Live01 and Live02 files by position, so the order of the list above matters. Both
  // locks last until the end of the test and cover the folder part too.
  const HeldLike held(folder / kept[2]), ours(folder / kept[3]);
  std::vector<std::string> expected = kept;
  expected.push_back("out.png");
  // Entries is compared as a list, so the expected names need to be in sorted order.
  std::sort(expected.begin(), expected.end());
  {
    OutputFile file(target);
    file.Commit();
  }
  EXPECT_EQ(folder.Entries(), expected);
  // A sequence's folder cleans up the same way, and a live one's is kept.
  testing::WriteText(folder / (".kelvane-" + dead + "-r2D2c3.part"), "");
  {
    const OutputFolder live(folder.path().string(), folder / "%d.png");
    // Making the second folder must not sweep away the first, whose lock is still held although
    // both names carry this same pid.
    const OutputFolder second(folder.path().string(), folder / "%d.png");
    std::vector<std::string> both = expected;
    for (const OutputFolder* made : {&live, &second}) both.push_back(std::filesystem::path(made->path()).filename());
    std::sort(both.begin(), both.end());
    EXPECT_EQ(folder.Entries(), both);
  }
  // With both folders destroyed, their temporaries are gone and so is the stale file added before
  // them.
  EXPECT_EQ(folder.Entries(), expected);
}

TEST(OutputTarget, AVideoIsNamedByItsExtension) {
  // The case of the extension does not matter, and a percent sign in a video's name is an ordinary
  // character: 100%.mp4 is a video and not a pattern.
  for (const auto& [path, kind] : {std::pair{"out.mp4", VideoKind::kMp4}, std::pair{"A/B.MKV", VideoKind::kMatroska},
                                   std::pair{"x.webm", VideoKind::kWebm}, std::pair{"100%.mp4", VideoKind::kMp4},
                                   std::pair{"y.nut", VideoKind::kNut}, std::pair{"Z.NUT", VideoKind::kNut}}) {
    const OutputTarget target = ParseOutputTarget(path);
    ASSERT_TRUE(std::holds_alternative<VideoOutput>(target)) << path;
    EXPECT_EQ(std::get<VideoOutput>(target).kind, kind) << path;
    EXPECT_EQ(std::get<VideoOutput>(target).path, path);
  }
}

TEST(OutputTarget, NumberedFramesAreNamedLikePrintfWithoutCallingIt) {
  struct Case {
    const char* pattern;
    std::int64_t n;
    const char* path;
  };
  // A zero before the width pads with zeros and a plain width pads with spaces, so %3d turns 5
  // into two spaces and a 5. A doubled percent sign stands for one, and a width of 18 is still
  // accepted.
  for (const Case& c : {Case{"frames/%05d.png", 7, "frames/00007.png"}, Case{"%d.png", 123, "123.png"},
                        Case{"f_%3d.PNG", 5, "f_  5.PNG"}, Case{"a%%b%02d%%.png", 100, "a%b100%.png"},
                        Case{"./x%d.png", 4, "./x4.png"},
                        Case{"/x/y/%018d.png", 1, "/x/y/000000000000000001.png"}}) {
    const OutputTarget target = ParseOutputTarget(c.pattern);
    ASSERT_TRUE(std::holds_alternative<FramePattern>(target)) << c.pattern;
    EXPECT_EQ(std::get<FramePattern>(target).Path(c.n), c.path) << c.pattern;
  }
}

// The names a pattern would give some frame, and no others: what an earlier
// sequence of the same pattern left in the folder.
TEST(OutputTarget, APatternKnowsTheNamesOfItsFrames) {
  // Names that some frame number would produce under the pattern, and similar ones that no number
  // would.
  struct Case {
    const char* pattern;
    std::vector<const char*> its, others;
  };
  // The width is a minimum, so 123456.png belongs to %05d, while 0042.png does not, as 42 is
  // printed 00042. Likewise %d never prints a leading zero, which rules out f017.png.
  for (const Case& c : {Case{"%05d.png", {"00000.png", "00042.png", "123456.png"}, {"0042.png", "042.png", "x00001.png", "00001.png.part", ".png"}},
                        Case{"f%d.png", {"f0.png", "f17.png", "f1000000.png"}, {"f017.png", "f.png", "f-1.png", "f 1.png", "g1.png"}},
                        Case{"f_%3d.png", {"f_  5.png", "f_123.png", "f_1234.png"}, {"f_5.png", "f_005.png", "f_ 5.png"}},
                        Case{"a%%%02d.png", {"a%07.png", "a%100.png"}, {"a%7.png", "a07.png"}}}) {
    const FramePattern pattern = std::get<FramePattern>(ParseOutputTarget(c.pattern));
    for (const char* name : c.its) EXPECT_TRUE(pattern.Matches(name)) << c.pattern << " " << name;
    for (const char* name : c.others) EXPECT_FALSE(pattern.Matches(name)) << c.pattern << " " << name;
  }
  ScratchFolder folder;
  for (const char* name : {"003.png", "010.png", "notes.txt", "3.png"}) testing::WriteText(folder / name, "");
  // Has the name of a frame but is a folder, so it must not be listed; 3.png is left out because
  // %03d would print 003.
  std::filesystem::create_directory(folder / "004.png");
  EXPECT_EQ(FramesOfPattern(std::get<FramePattern>(ParseOutputTarget(folder / "%03d.png"))),
            (std::vector<std::string>{folder / "003.png", folder / "010.png"}));
}

TEST(OutputTarget, RefusesWhatIsNeitherAVideoNorOnePatternSayingWhichPath) {
  // Among these are conversions other than d, two numbers in one name, a number in the folder
  // part, a width of 19, and a%%.png, whose doubled percent sign is text and leaves no number at
  // all.
  for (const char* bad : {"%s.png", "%n.png", "%d_%d.png", "%05d/x.png", "%x.png", "%019d.png", "%-5d.png",
                          "a%%.png", "%.png", "%5.png", "out.png", "song.wav", "frames"}) {
    try {
      ParseOutputTarget(bad);
      ADD_FAILURE() << "accepted " << bad;
    } catch (const Error& error) {
      // The message has to quote the path as it was given.
      EXPECT_NE(std::string(error.what()).find(bad), std::string::npos) << error.what();
    }
  }
}

}  // namespace
}  // namespace kelvane::program
