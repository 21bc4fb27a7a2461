// Kelvane in VLC as a user sets it up: listed among VLC's modules, offered
// in the Visualizations menu and drawn when chosen there, found where it is
// installed; a module missing or wrong is said once in VLC's log while the
// sound plays on to the end.
#include <regex>
#include <sstream>

#include "vlc_test_support.h"

namespace kelvane::testing {
namespace {

// One second at the default rate, 44,100 samples in each of two channels. The level rises
// throughout, so FindBlocks can place a block of sound by its content alone.
Music ShortMusic() { return RisingTones(1.0, 2, {600.0, 3000.0}); }

// A plain substring search, not a pattern. The size of the result counts lines, not occurrences:
// text that stands twice in one line counts once.
std::vector<std::string> LinesWith(const std::string& log, const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(log);
  for (std::string line; std::getline(in, line);)
    if (line.find(text) != std::string::npos) lines.push_back(line);
  return lines;
}

TEST(KelvaneInVlc, ListedAmongVlcsModules) {
  const VlcRun vlc;
  const RunResult list = vlc.Vlc({"--list"});
  ASSERT_EQ(list.status, 0) << list.err;
  // The log is searched as one string, so the \n alternative lets the name begin a later line; the
  // name must have only white space before it there.
  EXPECT_TRUE(std::regex_search(list.out, std::regex(R"((^|\n)\s+kelvane\s+Kelvane music visualization)"))) << list.out;
}

TEST(KelvaneInVlc, ModuleMissingOrWrongIsSaidOnceAndTheSoundPlaysOn) {
  struct Case {
    const char* what;
    // The first two cases leave the module out of the plug-in folder. The third puts a good one
    // there, so the absence of pictures shows that a wrong path given is not replaced by the
    // module next to the plug-in.
    Plugins plugins;
    // Empty means the option is not passed at all and the plug-in looks for the module itself.
    std::string given;     // --kelvane-module, in the run's folder
    std::string expected;  // in the one line of VLC's log
  };
  for (const Case& c :
       {Case{"none beside the plug-in nor installed", {true, false}, "", "cannot find the module Kelvane_R.svp"},
        Case{"a library without QueryModule", {true, false}, "not-a-module.so", "is not a Kelvane module"},
        Case{"a path to nothing", {true, true}, "absent/Kelvane_R.svp", "cannot load module"}}) {
    SCOPED_TRACE(c.what);
    const VlcRun vlc(c.plugins);
    const Music music = ShortMusic();
    const std::string file = vlc.Share("music.wav", music.Wav());
    std::vector<std::string> arguments{"--audio-visual=kelvane"};
    if (!c.given.empty()) {
      // Only this case needs a real file; the absent path must stay absent.
      if (c.given == "not-a-module.so") fs::copy_file(KELVANE_NOT_A_MODULE, vlc / c.given);
      arguments.push_back("--kelvane-module=" + vlc / c.given);
    }
    const RunResult run = vlc.Play(file, arguments);
    EXPECT_EQ(run.status, 0) << run.err;
    const std::vector<std::string> lines = LinesWith(run.err, c.expected);
    // Exactly one: a message repeated for each block of sound would fail here.
    ASSERT_EQ(lines.size(), 1u) << run.err;
    EXPECT_NE(lines[0].find("visualization error:"), std::string::npos) << lines[0];
    // The line must also name the path tried: the one given, or without one the place beside the
    // plug-in.
    EXPECT_NE(lines[0].find(c.given.empty() ? vlc / "plugins/Kelvane_R.svp" : vlc / c.given), std::string::npos)
        << lines[0];
    const Capture capture = ReadCapture(vlc);
    EXPECT_TRUE(capture.pictures.empty());
    const Timeline timeline = FindBlocks(capture, music);
    ASSERT_FALSE(timeline.runs.empty()) << run.err;
    // The last block placed in the file must end on its last sample: one of 2,205 samples would
    // have to start at 41,895 to reach 44,100.
    EXPECT_EQ(timeline.runs.back().first + timeline.runs.back().count, music.count()) << "the sound stopped";
  }
}

std::vector<std::string> MenuEntries(const std::string& path) {
  std::vector<std::string> entries;
  std::istringstream in(ReadFile(path));
  for (std::string line; std::getline(in, line);) entries.push_back(line);
  return entries;
}

TEST(KelvaneInVlc, OfferedInTheVisualizationsMenuAndDrawnWhenChosen) {
  struct Case {
    const char* choice;
    const char* used;  // the visualisation module VLC then uses
  };
  // VLC hands every entry of the menu but its own to its "visual" module;
  // Kelvane's answers for Kelvane alone.
  for (const Case& c : {Case{"kelvane", "kelvane"}, Case{"spectrum", "visual"}}) {
    SCOPED_TRACE(c.choice);
    const VlcRun vlc;
    const Music music = RisingTones(1.5, 2, {600.0, 3000.0});
    const std::string file = vlc.Share("music.wav", music.Wav());
    // No --audio-visual here: the visualization comes from the menu choice alone.
    const RunResult run = vlc.Play(file, {std::string("--kelvanecapture-choose=") + c.choice, "--effect-width=320",
                                          "--effect-height=180"});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<std::string> menu = MenuEntries(vlc.menu());
    EXPECT_NE(std::find(menu.begin(), menu.end(), "kelvane\tKelvane"), menu.end()) << ReadFile(vlc.menu());
    EXPECT_NE(std::find(menu.begin(), menu.end(), "spectrum\tSpectrum"), menu.end()) << ReadFile(vlc.menu());
    // Play passes -vv, which brings VLC's debug messages, this one among them, into the log.
    EXPECT_EQ(LinesWith(run.err, std::string("using visualization module \"") + c.used + "\"").size(), 1u)
        << run.err;
    const Capture capture = ReadCapture(vlc);
    ASSERT_FALSE(capture.pictures.empty()) << run.err;
    // The spectrum's pictures are VLC's own, so no window of the module's would match them; for
    // that choice it is enough that some were shown.
    if (std::string(c.used) == "kelvane")
      ExpectPicturesInStep(capture, music, FindBlocks(capture, music), 60, 320, 180);
  }
}

// cmake --install puts the plug-in in VLC's visualisation folder under the
// prefix and the module in lib/kelvane, where the installed plug-in finds it.
TEST(KelvaneInVlc, InstalledPluginFindsTheInstalledModule) {
  // Neither plug-in nor module is copied, so both can only come from the installed prefix; the
  // folder still holds kelvanecapture.
  const VlcRun vlc({false, false});
  const std::string prefix = vlc / "prefix";
  // Run is qualified because a TEST body is a member of a class derived from gtest's Test, whose
  // own Run would be found first.
  const RunResult install = testing::Run(KELVANE_CMAKE, {"--install", KELVANE_BUILD_FOLDER, "--prefix", prefix});
  ASSERT_EQ(install.status, 0) << install.out << install.err;
  const std::string plugins = prefix + "/" + KELVANE_VLC_INSTALL_FOLDER;
  ASSERT_TRUE(fs::exists(plugins + "/libkelvane_plugin.so")) << install.out;
  // VLC runs as nobody, so others need to read the installed files and enter the folders.
  for (const auto& entry : fs::recursive_directory_iterator(prefix))
    fs::permissions(entry.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                      fs::perms::others_read | fs::perms::others_exec);
  // The iterator yields what lies under the prefix but not the prefix itself.
  fs::permissions(prefix, fs::perms::all);
  const Music music = ShortMusic();
  const std::string file = vlc.Share("music.wav", music.Wav());
  // Two folders joined by a colon: the run's own for kelvanecapture, and the parent of the
  // installed visualisation folder.
  const std::string path = vlc / "plugins" + ":" + fs::path(plugins).parent_path().string();
  const RunResult list = vlc.Vlc({"--list"}, path);
  EXPECT_TRUE(std::regex_search(list.out, std::regex(R"((^|\n)\s+kelvane\s+Kelvane music visualization)"))) << list.out;

  // Vlc is called directly because Play has no way to pass another plug-in path, so the capture
  // options are spelled out.
  const RunResult run = vlc.Vlc({"--aout=kelvanecapture", "--vout=kelvanecapture",
                                 "--kelvanecapture-pictures=" + vlc.pictures(), "--kelvanecapture-words=1",
                                 "--audio-visual=kelvane", "--play-and-exit", file},
                                path);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_FALSE(ReadCapture(vlc).pictures.empty()) << run.err;

  // The plug-in stays installed and only its module goes, so the next run must name this path in
  // its log.
  fs::remove(prefix + "/lib/kelvane/Kelvane_R.svp");
  const RunResult missing = vlc.Vlc(
      {"--aout=kelvanecapture", "--vout=kelvanecapture", "--audio-visual=kelvane", "--play-and-exit", file}, path);
  EXPECT_EQ(missing.status, 0) << missing.err;
  // lexically_normal works on the text alone, so it serves for a file just removed, where
  // canonical would fail.
  EXPECT_EQ(LinesWith(missing.err, fs::path(prefix + "/lib/kelvane/Kelvane_R.svp").lexically_normal().string())
                .size(),
            1u)
      << missing.err;
}

}  // namespace
}  // namespace kelvane::testing
