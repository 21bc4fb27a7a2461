// Kelvane in VLC as a listener meets it: every picture VLC shows is, word
// for word, the module's frame of a window of the file, the window heard at
// the picture's date by VLC's own clock; at VLC's size and rate, from where
// playback starts, across a seek and a pause, from files of one to six
// channels.
#include <algorithm>

#include "vlc_test_support.h"

namespace kelvane::testing {
namespace {

std::string Seconds(std::int64_t sample) {
  char text[40];
  std::snprintf(text, sizeof text, "%.9f", static_cast<double>(sample) / kRate);
  return text;
}

struct Played {
  RunResult run;
  Capture capture;
  Timeline timeline;
};

Played PlayInVlc(const Music& music, const std::vector<std::string>& arguments) {
  const VlcRun vlc;
  const std::string file = vlc.Share("music.wav", music.Wav());
  std::vector<std::string> all{"--audio-visual=kelvane"};
  all.insert(all.end(), arguments.begin(), arguments.end());
  Played played{vlc.Play(file, all), ReadCapture(vlc), {}};
  EXPECT_EQ(played.run.status, 0) << played.run.err;
  played.timeline = FindBlocks(played.capture, music);
  return played;
}

TEST(KelvaneInVlc, PicturesAreFramesOfTheFileInStepWithVlcsClock) {
  const Music music = RisingTones(2.0, 2, {600.0, 3000.0});
  const Played played = PlayInVlc(music, {"--effect-width=320", "--effect-height=180"});
  ASSERT_FALSE(played.timeline.runs.empty()) << played.run.err;
  EXPECT_EQ(played.timeline.firstHeard, 0);
  // Pictures late for their date are not drawn; on a busy machine a few may be.
  ASSERT_GE(played.capture.pictures.size(), 60u) << played.run.err;
  const std::vector<std::int64_t> ends = ExpectPicturesInStep(played.capture, music, played.timeline, 60, 320, 180);
  ASSERT_EQ(ends.size(), played.capture.pictures.size());

  // A picture of the middle: kelvane's own snapshot of that moment, with the
  // left channel's tone above the centre and the right's below.
  const std::size_t middle = ends.size() / 2;
  const Picture& picture = played.capture.pictures[middle].picture;
  const VlcFolder folder;
  WriteBytes(folder / "music.wav", music.Wav());
  const RunResult snapshot = testing::Run(KELVANE_PROGRAM, {"snapshot", folder / "music.wav", "--at", Seconds(ends[middle]),
                                                   "--size", "320x180", "-o", folder / "moment.png"});
  ASSERT_EQ(snapshot.status, 0) << snapshot.err;
  EXPECT_EQ(ReadPng(folder / "moment.png").pixels, picture.pixels);
  EXPECT_EQ(TallestColumn(picture, true), ColumnNearest(600.0, 320));
  EXPECT_EQ(TallestColumn(picture, false), ColumnNearest(3000.0, 320));
}

// The pictures lie on a grid of n / rate seconds, each to the microsecond
// below; so two of them lie a whole number of periods apart, within one
// microsecond (the first shown need not be the grid's first).
void ExpectDatesOnTheGrid(const std::vector<ShownPicture>& pictures, int rate) {
  for (const ShownPicture& shown : pictures) {
    const std::int64_t since = shown.date - pictures.front().date;
    const std::int64_t n = (since * rate + kSecond / 2) / kSecond;
    EXPECT_LE(std::llabs(since - n * kSecond / rate), 1) << "a picture off the grid of " << rate << " a second";
  }
}

TEST(KelvaneInVlc, SizeAndRateFromVlcsSettings) {
  struct Case {
    const char* what;
    std::vector<std::string> arguments;
    int width, height, rate;
  };
  const Music music = RisingTones(1.0, 2, {600.0, 3000.0});
  for (const Case& c :
       {Case{"VLC's settings left as they are", {"--kelvanecapture-words=3"}, 1280, 720, 60},
        Case{"a size and a rate asked for", {"--effect-width=200", "--effect-height=120", "--kelvane-fps=25"}, 200,
             120, 25}}) {
    SCOPED_TRACE(c.what);
    const Played played = PlayInVlc(music, c.arguments);
    ASSERT_GE(played.capture.pictures.size(), static_cast<std::size_t>(c.rate / 2)) << played.run.err;
    ExpectPicturesInStep(played.capture, music, played.timeline, c.rate, c.width, c.height);
    ExpectDatesOnTheGrid(played.capture.pictures, c.rate);
  }
}

TEST(KelvaneInVlc, StartTimeGivesPicturesFromThatPlace) {
  const Music music = RisingTones(3.0, 2, {600.0, 3000.0});
  const Played played = PlayInVlc(music, {"--start-time=1.5", "--effect-width=160", "--effect-height=90"});
  ASSERT_FALSE(played.timeline.runs.empty()) << played.run.err;
  // VLC may decode a block from the start before it seeks; the sound then
  // starts afresh from the place.
  const std::int64_t place = played.timeline.Last().since;
  EXPECT_NEAR(place, 3 * kRate / 2, kRate / 10);
  ASSERT_GE(played.capture.pictures.size(), 30u) << played.run.err;
  const std::vector<std::int64_t> ends = ExpectPicturesInStep(played.capture, music, played.timeline, 60, 160, 90);
  ASSERT_EQ(ends.size(), played.capture.pictures.size());
  EXPECT_GE(ends.back(), place + kRate / 2);
  EXPECT_GE(std::count_if(ends.begin(), ends.end(), [&](std::int64_t end) { return end >= place; }), 30);
}

TEST(KelvaneInVlc, SeekWhilePlayingGivesPicturesFromTheNewPlace) {
  const Music music = RisingTones(3.0, 2, {600.0, 3000.0});
  const Played played = PlayInVlc(music, {"--kelvanecapture-seek-at=500", "--kelvanecapture-seek-to=2000",
                                          "--effect-width=160", "--effect-height=90"});
  ASSERT_EQ(played.timeline.segments, 2) << played.run.err;
  // The sound starts afresh near the place sought.
  const std::int64_t place = played.timeline.Last().since;
  EXPECT_NEAR(place, 2 * kRate, kRate / 10);
  EXPECT_LT(played.timeline.runs.front().first, kRate);
  const std::vector<std::int64_t> ends = ExpectPicturesInStep(played.capture, music, played.timeline, 60, 160, 90);
  ASSERT_EQ(ends.size(), played.capture.pictures.size());
  EXPECT_GE(std::count_if(ends.begin(), ends.end(), [&](std::int64_t end) { return end < kRate; }), 15);
  EXPECT_GE(std::count_if(ends.begin(), ends.end(), [&](std::int64_t end) { return end >= place; }), 30);
  // The pictures VLC held from before the seek show to their end, and only
  // then the new place's: none dated among the old ones.
  std::int64_t lastOld = 0, firstNew = INT64_MAX;
  for (std::size_t i = 0; i < ends.size(); ++i) {
    const std::int64_t date = played.capture.pictures[i].date;
    if (ends[i] < place) lastOld = std::max(lastOld, date);
    else firstNew = std::min(firstNew, date);
  }
  EXPECT_GT(firstNew, lastOld);
}

TEST(KelvaneInVlc, PauseHoldsThePicturesAndResumesInStep) {
  const Music music = RisingTones(2.5, 2, {600.0, 3000.0});
  const Played played = PlayInVlc(music, {"--kelvanecapture-pause-at=1000", "--kelvanecapture-pause-for=600",
                                          "--effect-width=160", "--effect-height=90"});
  ASSERT_EQ(played.capture.pauses.size(), 1u) << played.run.err;
  const Pause& pause = played.capture.pauses.front();
  EXPECT_GE(pause.to - pause.from, 600'000 - kSecond / 50);
  const std::vector<std::int64_t> ends = ExpectPicturesInStep(played.capture, music, played.timeline, 60, 160, 90);
  ASSERT_EQ(ends.size(), played.capture.pictures.size());
  // The pictures take up the sound where it stopped: none of it is passed over.
  std::int64_t widest = 0;
  for (std::size_t i = 1; i < ends.size(); ++i) widest = std::max(widest, ends[i] - ends[i - 1]);
  EXPECT_LT(widest, kRate / 10);
  EXPECT_GT(ends.back(), music.count() - kRate / 10);
}

// VLC resamples another rate to the module's before the plug-in, with its
// own resampler: the pictures are not kelvane's to the word, but keep to the
// grid and show the tones where they are.
TEST(KelvaneInVlc, OtherRatesReachTheModuleAt44100Hz) {
  const Music music = RisingTones(1.0, 2, {600.0, 3000.0}, 48000);
  const VlcRun vlc;
  const RunResult run = vlc.Play(vlc.Share("music.wav", music.Wav()),
                                 {"--audio-visual=kelvane", "--effect-width=320", "--effect-height=180"});
  ASSERT_EQ(run.status, 0) << run.err;
  const Capture capture = ReadCapture(vlc);
  ASSERT_GE(capture.pictures.size(), 30u) << run.err;
  ExpectDatesOnTheGrid(capture.pictures, 60);
  const Picture& last = capture.pictures.back().picture;
  EXPECT_EQ(TallestColumn(last, true), ColumnNearest(600.0, 320));
  EXPECT_EQ(TallestColumn(last, false), ColumnNearest(3000.0, 320));
  // The capture, before the plug-in, is handed the file's own rate.
  ASSERT_FALSE(capture.blocks.empty());
  std::int64_t samples = 0;
  for (const SoundBlock& block : capture.blocks) samples += block.count();
  EXPECT_GT(samples, music.count() * 95 / 100);
}

TEST(KelvaneInVlc, ChannelsByKelvanesRule) {
  struct Case {
    int channels;
    std::vector<double> hz;
  };
  // Six channels: VLC orders them its own way, kelvane takes the file's first two.
  for (const Case& c : {Case{1, {600.0}}, Case{6, {600.0, 3000.0, 150.0, 1200.0, 80.0, 6000.0}}}) {
    SCOPED_TRACE(std::to_string(c.channels) + " channels");
    const Music music = RisingTones(1.0, c.channels, c.hz);
    const Played played = PlayInVlc(music, {"--effect-width=320", "--effect-height=180"});
    ASSERT_GE(played.capture.pictures.size(), 30u) << played.run.err;
    const std::vector<std::int64_t> ends =
        ExpectPicturesInStep(played.capture, music, played.timeline, 60, 320, 180);
    ASSERT_EQ(ends.size(), played.capture.pictures.size());
    const Picture& last = played.capture.pictures.back().picture;
    EXPECT_EQ(TallestColumn(last, true), ColumnNearest(c.hz[0], 320));
    EXPECT_EQ(TallestColumn(last, false), ColumnNearest(c.hz[c.channels > 1 ? 1 : 0], 320));
  }
}

}  // namespace
}  // namespace kelvane::testing
