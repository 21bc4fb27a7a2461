// The settings file under the command line: each good line's effect, the
// command line over it, --no-config, and one line naming the file and the
// line for each bad one.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <sstream>

#include "cli/command_line.h"
#include "support/program_test_support.h"

namespace kelvane::program {
namespace {

using testing::ScratchFolder;
using testing::WriteText;

// Splits on whitespace alone, with no quoting, so an argument in a test line cannot hold a space.
// "play a.wav --size 320x200" gives four words.
std::vector<std::string> Words(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> words;
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

// Points XDG_CONFIG_HOME at a scratch folder for the length of each test, so the parser reads the
// settings written here and not those of whoever runs the tests.
class SettingsFile : public ::testing::Test {
 protected:
  void SetUp() override {
    // The value is copied into saved_ before setenv runs, since the pointer from getenv may not
    // outlive a change to that variable.
    const char* before = getenv("XDG_CONFIG_HOME");
    if (before != nullptr) saved_ = before;
    setenv("XDG_CONFIG_HOME", folder_.path().c_str(), 1);
    std::filesystem::create_directories(folder_.path() / "kelvane");
  }
  void TearDown() override {
    // A variable that was set but empty is put back as empty; one that was not set is removed
    // again.
    if (saved_)
      setenv("XDG_CONFIG_HOME", saved_->c_str(), 1);
    else
      unsetenv("XDG_CONFIG_HOME");
  }
  // Puts the given text in the settings file before parsing, as the parser reads it during the
  // call. A UsageError passes through to the caller.
  Request Parse(const std::string& settings, const std::string& line) {
    WriteText(path(), settings);
    return ParseCommandLine(Words(line), "", 4);
  }
  std::string path() const { return (folder_.path() / "kelvane" / "config").string(); }

  ScratchFolder folder_;
  // Empty when the variable was not set before the test.
  std::optional<std::string> saved_;
};

TEST_F(SettingsFile, GoodLinesSetWhatTheCommandLineLeavesOut) {
  struct Case {
    const char* settings;
    const char* line;
    std::function<bool(const Request&)> holds;
  };
  // std::get throws when the line parsed to another kind of request; the loop below catches that
  // and reports it as a failure of its case.
  const auto play = [](const Request& r) { return std::get<PlayRequest>(r).settings; };
  const auto render = [](const Request& r) { return std::get<RenderRequest>(r); };
  // Cases that expect a width of 1280 show a setting that was not applied: it is the width play
  // has without a settings file, as the last check of this test confirms.
  const Case cases[] = {
      {"size = 640x360\n", "play a.wav", [&](const Request& r) { return play(r).width == 640; }},
      {"# a comment\n\n  size=640x360   # and another\n", "render a.wav -o x.mp4",
       [&](const Request& r) { return render(r).settings.width == 640; }},
      {"size = 640x360\n", "play a.wav --size 320x200", [&](const Request& r) { return play(r).width == 320; }},
      {"gain = 6\n", "play a.wav", [&](const Request& r) { return play(r).level.gainDb == 6 && !play(r).level.automatic; }},
      // The command line's --gain wins over a setting it cannot go with.
      {"auto-gain = yes\n", "render a.wav -o x.mp4 --gain 2",
       [&](const Request& r) { return render(r).level.gainDb == 2 && !render(r).level.automatic; }},
      {"fullscreen = yes\nshuffle = on\nloop = true\n", "play a.wav",
       [&](const Request& r) { return play(r).fullscreen && play(r).shuffle && play(r).loop; }},
      {"fullscreen = yes\n[play]\nfullscreen = no\n", "play a.wav", [&](const Request& r) { return !play(r).fullscreen; }},
      {"[render]\nsize = 64x36\n", "play a.wav", [&](const Request& r) { return play(r).width == 1280; }},
      {"[render]\nsize = 64x36\n", "render a.wav -o x.mp4", [&](const Request& r) { return render(r).settings.width == 64; }},
      // What a command does not take is for the others.
      {"shuffle = yes\ncodec = hevc\n", "render a.wav -o x.mkv",
       [&](const Request& r) { return std::get<VideoOutput>(render(r).settings.output).codec == VideoCodec::kHevc; }},
      {"jobs = 3\nquiet = yes\n", "render a.wav -o x.mp4",
       [&](const Request& r) { return render(r).settings.jobs == 3 && render(r).settings.quiet; }},
      {"module = /opt/m.svp\n", "play a.wav", [&](const Request& r) { return std::get<PlayRequest>(r).module == "/opt/m.svp"; }},
      {"module = /opt/m.svp\n", "--module /x.svp play a.wav",
       [&](const Request& r) { return std::get<PlayRequest>(r).module == "/x.svp"; }},
      {"device = Card\n", "play a.wav", [&](const Request& r) { return play(r).device == "Card"; }},
      {"size = nonsense\n", "play a.wav --no-config", [&](const Request& r) { return play(r).width == 1280; }},
  };
  for (const Case& c : cases) {
    // Caught inside the loop, so that one case that throws does not keep the later ones from
    // running.
    try {
      EXPECT_TRUE(c.holds(Parse(c.settings, c.line))) << c.settings << "with: " << c.line;
    } catch (const std::exception& error) {
      ADD_FAILURE() << c.settings << "with: " << c.line << ": " << error.what();
    }
  }
  // The last case left "size = nonsense" in the file, which would be refused here without
  // --no-config. ParseCommandLine is called directly because Parse would write the file again.
  std::filesystem::remove(path());
  EXPECT_EQ(std::get<PlayRequest>(ParseCommandLine(Words("play a.wav"), "", 4)).settings.width, 1280) << "no file";
}

TEST_F(SettingsFile, EachBadLineIsNamedWithItsFileAndLine) {
  struct Case {
    const char* settings;
    const char* line;
    // Counted from 1, with blank lines and headings included: in "size = 640x360\n\nsize = 64\n"
    // the bad line is 3.
    int number;
    const char* says;
  };
  const Case cases[] = {
      {"colour = red\n", "play a.wav", 1, "no option is named 'colour'"},
      {"size = 640x360\n\nsize = 64\n", "play a.wav", 3, "--size must be"},
      {"gain = loud\n", "render a.wav -o x.mp4", 1, "--gain must be decibels"},
      {"fullscreen = maybe\n", "play a.wav", 1, "'fullscreen' is yes or no, not 'maybe'"},
      {"gain =\n", "play a.wav", 1, "'gain' needs a value"},
      {"just words\n", "play a.wav", 1, "is not key = value"},
      {"[sing]\n", "play a.wav", 1, "is not a command's heading"},
      {"[render]\nshuffle = yes\n", "play a.wav", 2, "kelvane render takes no --shuffle"},
      {"output = x.mp4\n", "render a.wav -o y.mp4", 1, "given on the command line, not kept as a setting"},
      {"gain = 3\nauto-gain = yes\n", "play a.wav", 2, "cannot go together"},
      {"fps = 0\n", "play a.wav", 1, "--fps must be a rate"},
      {"codec = prores\n", "render a.wav -o x.webm", 1, "prores"},
  };
  for (const Case& c : cases) {
    try {
      Parse(c.settings, c.line);
      // Reached only when Parse returns, which means the bad line was let through.
      ADD_FAILURE() << "accepted: " << c.settings;
    } catch (const UsageError& error) {
      const std::string said = error.what(), where = path() + " line " + std::to_string(c.number) + ": ";
      // Searching backwards from position 0 can match only at the start, so this holds just when
      // the message begins with the file and line.
      EXPECT_EQ(said.rfind(where, 0), 0u) << c.settings << ": " << said;
      EXPECT_NE(said.find(c.says), std::string::npos) << c.settings << ": " << said;
      EXPECT_EQ(said.find('\n'), std::string::npos) << said;
    }
  }
  // The command line's own mistakes are its own, not the file's.
  try {
    // The file holds a bad size as well, so this also shows that the command line's mistake is the
    // one reported when both are wrong.
    Parse("size = 64\n", "play a.wav --gain x");
    ADD_FAILURE() << "accepted --gain x";
  } catch (const UsageError& error) {
    EXPECT_EQ(std::string(error.what()).find(path()), std::string::npos) << error.what();
  }
}

}  // namespace
}  // namespace kelvane::program
