// Outputs appear whole or not at all; an output path names a video or numbered frames.
#include "output/output_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "common/error.h"
#include "output/output_target.h"
#include "support/program_test_support.h"

namespace kelvane::program {
namespace {

using testing::ScratchFolder;

// Each block ends the life of its OutputFile before the folder is examined, because what the
// destructor leaves behind is part of what is tested.
TEST(OutputFile, AppearsOnlyWhenCommittedAndLeavesNothingOtherwise) {
  ScratchFolder folder;
  const std::string target = folder / "out.mp4";
  testing::WriteText(target, "the previous render");
  {
    OutputFile file(target);
    // Being in the target's own folder puts the temporary on the same file system, which a rename
    // needs.
    EXPECT_EQ(std::filesystem::path(file.temporary()).parent_path(), folder.path());
    testing::WriteText(file.temporary(), "half a vid");
    EXPECT_EQ(testing::ReadFile(target), "the previous render");
  }  // abandoned: a failure or an interruption
  EXPECT_EQ(testing::ReadFile(target), "the previous render");
  EXPECT_EQ(folder.Entries(), std::vector<std::string>{"out.mp4"});
  {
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
    // Nothing was written to the temporary, and the commit must still leave a file for stat to
    // find.
    file.Commit();
  }
  // Restored before the assertions, since a failed ASSERT would leave the test with the changed
  // mask in force for those that follow.
  umask(mask);
  struct stat status{};
  ASSERT_EQ(stat((folder / "fresh.png").c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0644u);
}

TEST(OutputFile, RefusesPlacesItCannotWrite) {
  ScratchFolder folder;
  testing::WriteText(folder / "plain", "");
  std::filesystem::create_directory(folder / "taken.mp4");
  struct Case {
    std::string target;
    const char* says;
  };
  for (const Case& c : {Case{folder / "missing/out.mp4", "does not exist"}, Case{folder / "plain/out.mp4", "is not a folder"},
                        Case{folder / "taken.mp4", "it is a folder"}, Case{"", "empty"}}) {
    try {
      // The refusal has to come from the constructor, before any rendering is spent on a place
      // that cannot take it.
      OutputFile file(c.target);
      ADD_FAILURE() << "accepted " << c.target;
    } catch (const Error& error) {
      EXPECT_NE(std::string(error.what()).find(c.says), std::string::npos) << c.target << ": " << error.what();
    }
  }
  // A refused target must leave no temporary behind either.
  EXPECT_EQ(folder.Entries(), (std::vector<std::string>{"plain", "taken.mp4"}));
}

TEST(OutputFolder, HoldsFilesUntilMovedAndRemovesWhatIsLeft) {
  ScratchFolder folder;
  {
    const OutputFolder held(folder.path().string(), folder / "%d.png");
    testing::WriteText((std::filesystem::path(held.path()) / "0.png").string(), "zero");
    testing::WriteText((std::filesystem::path(held.path()) / "1.png").string(), "one");
    // Only this file is moved out. 1.png stays, and must vanish together with the holding folder
    // when held goes out of scope.
    held.Move("0.png", folder / "frame0.png");
  }
  EXPECT_EQ(folder.Entries(), std::vector<std::string>{"frame0.png"});
  EXPECT_EQ(testing::ReadFile(folder / "frame0.png"), "zero");
}

TEST(OutputTarget, AVideoIsNamedByItsExtension) {
  // The extension counts in either case, and a percent sign in a video's name is plain text, not
  // the start of a frame number.
  for (const auto& [path, kind] : {std::pair{"out.mp4", VideoKind::kMp4}, std::pair{"A/B.MKV", VideoKind::kMatroska},
                                   std::pair{"x.webm", VideoKind::kWebm}, std::pair{"100%.mp4", VideoKind::kMp4}}) {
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
  // The width is a minimum: 100 under %02d stays 100. Without a 0 flag the padding is spaces, so 5
  // under %3d becomes two spaces and a 5, and %% yields one percent sign.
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
  struct Case {
    const char* pattern;
    std::vector<const char*> its, others;
  };
  // A name matches only if the pattern would write exactly that text for some number. Under %05d,
  // 123456 is simply longer than the width, but 0042 is too short; under %d, 017 has a zero that
  // would never be written. The whole name must fit, so a trailing .part rules it out.
  for (const Case& c : {Case{"%05d.png", {"00000.png", "00042.png", "123456.png"}, {"0042.png", "042.png", "x00001.png", "00001.png.part", ".png"}},
                        Case{"f%d.png", {"f0.png", "f17.png", "f1000000.png"}, {"f017.png", "f.png", "f-1.png", "f 1.png", "g1.png"}},
                        Case{"f_%3d.png", {"f_  5.png", "f_123.png", "f_1234.png"}, {"f_5.png", "f_005.png", "f_ 5.png"}},
                        Case{"a%%%02d.png", {"a%07.png", "a%100.png"}, {"a%7.png", "a07.png"}}}) {
    const FramePattern pattern = std::get<FramePattern>(ParseOutputTarget(c.pattern));
    for (const char* name : c.its) EXPECT_TRUE(pattern.Matches(name)) << c.pattern << " " << name;
    for (const char* name : c.others) EXPECT_FALSE(pattern.Matches(name)) << c.pattern << " " << name;
  }
  ScratchFolder folder;
  // 3.png lacks the padding of %03d. The folder 004.png below has a fitting name but is not a
  // file, so it must not be listed.
  for (const char* name : {"003.png", "010.png", "notes.txt", "3.png"}) testing::WriteText(folder / name, "");
  std::filesystem::create_directory(folder / "004.png");
  EXPECT_EQ(FramesOfPattern(std::get<FramePattern>(ParseOutputTarget(folder / "%03d.png"))),
            (std::vector<std::string>{folder / "003.png", folder / "010.png"}));
}

TEST(OutputTarget, RefusesWhatIsNeitherAVideoNorOnePatternSayingWhichPath) {
  // In turn: other conversions, two numbers, a number in the folder's name, a width of 19 where 18
  // is accepted above, a flag other than 0, no number at all, unfinished conversions, and names
  // with neither a number nor a video's extension.
  for (const char* bad : {"%s.png", "%n.png", "%d_%d.png", "%05d/x.png", "%x.png", "%019d.png", "%-5d.png",
                          "a%%.png", "%.png", "%5.png", "out.png", "song.wav", "frames"}) {
    try {
      ParseOutputTarget(bad);
      ADD_FAILURE() << "accepted " << bad;
    } catch (const Error& error) {
      // The message must quote the path as given, so that the user can tell which argument was
      // refused.
      EXPECT_NE(std::string(error.what()).find(bad), std::string::npos) << error.what();
    }
  }
}

}  // namespace
}  // namespace kelvane::program
