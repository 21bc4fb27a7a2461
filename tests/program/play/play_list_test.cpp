// What play plays from its operands: files as given, folders in name order,
// and lists of local files relative to themselves; anything else a list
// names is refused by its line.
#include "play/play_list.h"

#include <gtest/gtest.h>

#include "common/error.h"
#include "support/program_test_support.h"

namespace kelvane::program {
namespace {

using testing::ScratchFolder;
using testing::WriteText;
namespace fs = std::filesystem;

// Checks how ListToPlay turns operands into paths, against a tree of empty files that SetUp builds
// in a scratch folder for each test. List writes a list file into that tree and passes its path as
// the sole operand. Both tests feed a table of cases through List: one compares the returned paths
// with those At builds, the other searches the text of the Error thrown.
class PlayList : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(folder_.path() / "music" / "sub");
    // The files are empty, so what is picked from a folder here rests on names alone.
    for (const char* name : {"music/b.flac", "music/a.wav", "music/C.mp3", "music/notes.txt", "music/.hidden.wav",
                             "music/sub/d.wav", "music/clip.MKV", "e.opus"})
      WriteText(folder_ / name, "");
  }
  // Normalised as text, so a result that kept its dots would not match: '../a.wav' listed in
  // music/sub must come back as music/a.wav.
  std::string At(const std::string& name) const { return (folder_.path() / name).lexically_normal().string(); }
  // The folder in name matters, as entries are resolved from where the list lies: 'd.wav' in
  // music/sub/up.m3u8 is music/sub/d.wav.
  std::vector<std::string> List(const std::string& name, const std::string& text) const {
    WriteText(folder_ / name, text);
    return ListToPlay({folder_ / name});
  }

  ScratchFolder folder_;
};

TEST_F(PlayList, FoldersAndListsBecomeTheFilesTheyName) {
  // SetUp makes neither x.wav nor y.ogg: plain operands pass through unchanged.
  EXPECT_EQ(ListToPlay({"x.wav", "-", "y.ogg"}), (std::vector<std::string>{"x.wav", "-", "y.ogg"})) << "as given";
  // 'C' (67) sorts before 'a' (97), so the order is by character code, not alphabetical.
  EXPECT_EQ(ListToPlay({folder_ / "music"}),
            (std::vector<std::string>{folder_ / "music/C.mp3", folder_ / "music/a.wav", folder_ / "music/b.flac",
                                      folder_ / "music/clip.MKV"}))
      << "audio and video, in name order, not what is hidden, not the folder within";
  struct Case {
    const char* name;
    std::string text;
    std::vector<std::string> files;
  };
  // The PLS case gives File2 before File1 yet expects e.opus first: the number in the key sets the
  // order. '%61' decodes to 'a'.
  const Case cases[] = {
      {"list.m3u", "#EXTM3U\n#EXTINF:12,A\nmusic/a.wav\n\n  music/b.flac  \r\ne.opus\n",
       {At("music/a.wav"), At("music/b.flac"), At("e.opus")}},
      {"music/sub/up.m3u8", "\xEF\xBB\xBF../a.wav\nd.wav\n", {At("music/a.wav"), At("music/sub/d.wav")}},
      {"abs.m3u", (folder_ / "e.opus") + "\nfile://" + (folder_ / "music/a.wav") + "\n", {At("e.opus"), At("music/a.wav")}},
      {"spaced.m3u", "file://" + (folder_ / "music") + "/%61.wav\n", {At("music/a.wav")}},
      {"list.pls", "[playlist]\nFile2=music/b.flac\nTitle2=B\nFile1=e.opus\nNumberOfEntries=2\nVersion=2\n",
       {At("e.opus"), At("music/b.flac")}},
  };
  for (const Case& c : cases) {
    // Caught here so that a refused case is reported by name and the rest still run.
    try {
      EXPECT_EQ(List(c.name, c.text), c.files) << c.name;
    } catch (const Error& error) {
      ADD_FAILURE() << c.name << ": " << error.what();
    }
  }
}

TEST_F(PlayList, AnythingButALocalFileIsRefusedByItsLine) {
  struct Case {
    const char* name;
    std::string text;
    const char* says;
  };
  const Case cases[] = {
      {"web.m3u", "music/a.wav\nhttp://example.invalid/x.mp3\n",
       "web.m3u line 2: 'http://example.invalid/x.mp3' is not a file on this machine"},
      {"far.m3u", "file://elsewhere/x.wav\n", "far.m3u line 1: 'file://elsewhere/x.wav' is not a file on this machine"},
      {"stream.pls", "[playlist]\nFile1=rtsp://cam/live\n", "stream.pls line 2: 'rtsp://cam/live' is not a file"},
      {"gone.m3u", "music/none.wav\n", "gone.m3u line 1: 'music/none.wav' names no file"},
      // Read as a path, never as one of the decoder's protocols.
      {"proto.m3u", "concat:music/a.wav|music/b.flac\n", "proto.m3u line 1: 'concat:music/a.wav|music/b.flac' names no file"},
      {"nested.m3u", "inner.m3u\n", "nested.m3u line 1: 'inner.m3u' is a list itself"},
      {"dir.m3u", "music\n", "dir.m3u line 1: 'music' is not a file"},
      {"empty.m3u", "#EXTM3U\n", "names no files"},
      {"bad.pls", "File1=e.opus\n", "bad.pls line 1: a PLS list holds '[playlist]'"},
  };
  // It must exist and name a real file, so that nested.m3u is refused for naming a list and not
  // for a missing file.
  WriteText(folder_ / "inner.m3u", "e.opus\n");
  for (const Case& c : cases) {
    try {
      List(c.name, c.text);
      ADD_FAILURE() << "accepted " << c.name;
    } catch (const Error& error) {
      // A substring match, so the message may carry more around the expected words.
      EXPECT_NE(std::string(error.what()).find(c.says), std::string::npos) << error.what();
    }
  }
  fs::create_directories(folder_.path() / "quiet");
  EXPECT_THROW(ListToPlay({folder_ / "quiet"}), Error) << "a folder with nothing to play";
}

}  // namespace
}  // namespace kelvane::program
