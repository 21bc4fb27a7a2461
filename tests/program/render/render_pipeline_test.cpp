// Rendering on several workers: every frame comes back in order, drawn from
// its own samples, whatever the number of workers; a failure stops the work.
#include "render/render_pipeline.h"

#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <tuple>

#include "audio/demo_signal.h"
#include "common/error.h"
#include "frames/frame_feeder.h"
#include "loader/module_library.h"

namespace kelvane::program {
namespace {

// Records both callbacks so that a test can compare them afterwards. drawn is keyed by frame
// number because workers may finish in any order, while order and ordered keep the sequence in
// which InOrder was called. InOrder takes no lock, so it relies on its calls never overlapping.
class Collect : public FrameSink {
 public:
  explicit Collect(std::size_t words) : words_(words) {}
  void Drawn(std::int64_t n, const std::uint32_t* pixels, std::uint8_t*) override {
    // Several workers may call Drawn at once, and drawn[n] inserts a node into the shared map, so
    // the lock must cover the lookup as well as the copy.
    const std::lock_guard lock(mutex_);
    // The pixels are copied, as the slot behind the pointer is used again for a later frame.
    // words_ has to be the picture's width times its height.
    drawn[n].assign(pixels, pixels + words_);
  }
  void InOrder(std::int64_t n, const std::uint32_t* pixels, const std::uint8_t*) override {
    order.push_back(n);
    ordered.emplace_back(pixels, pixels + words_);
  }
  std::map<std::int64_t, std::vector<std::uint32_t>> drawn;
  std::vector<std::int64_t> order;
  std::vector<std::vector<std::uint32_t>> ordered;

 private:
  std::size_t words_;
  std::mutex mutex_;
};

class RenderPipeline : public ::testing::Test {
 protected:
  // A fatal failure here makes GoogleTest skip the test body, so module() is not used when loading
  // failed. init() runs again for each test, since each one gets a fresh fixture.
  void SetUp() override {
    ASSERT_TRUE(library_.ok()) << library_.error();
    library_.info().init();
  }
  const ModuleInfo& module() const { return library_.info(); }

 private:
  ModuleLibrary library_{KELVANE_MODULE_PATH};
};

TEST_F(RenderPipeline, EveryFrameIsDrawnFromItsOwnSamplesInOrderWhateverTheWorkers) {
  RenderSettings settings;
  settings.width = 96;
  settings.height = 54;
  // Starting three seconds in shows whether the offset reaches both the clock and the samples; a
  // start at zero would hide a dropped offset.
  settings.firstSample = 3 * kSampleRate;
  settings.fps = 30;
  settings.samples = 41 * kSampleRate / 30;  // 41 frames, many more than the frames in flight, so slots are reused
  const FrameClock clock = ClockOf(settings);
  const std::int64_t frames = FramesOf(settings);
  ASSERT_EQ(frames, 41);
  const DemoSource demo;

  // Each frame on its own, one call at a time.
  std::vector<std::vector<std::uint32_t>> expected;
  // One feeder serves the whole reference loop, so the frames are filled in rising order, starting
  // from the end of frame 0.
  FrameFeeder feeder(demo, clock.FrameEnd(0));
  auto hostFrame = std::make_unique<HostFrame>();
  for (std::int64_t n = 0; n < frames; ++n) {
    feeder.Fill(clock.FrameEnd(n), hostFrame.get());
    expected.emplace_back(static_cast<std::size_t>(settings.width) * settings.height);
    module().render(expected.back().data(), settings.width, settings.height, settings.width, hostFrame.get());
  }
  // If neighbouring frames were equal, a pipeline that drew a frame from the next one's samples
  // would still pass.
  ASSERT_NE(expected[10], expected[11]) << "the demo must change from frame to frame for this test to tell";

  for (const int jobs : {1, 3, 8}) {
    settings.jobs = jobs;
    Collect sink(static_cast<std::size_t>(settings.width) * settings.height);
    std::int64_t lastProgress = 0;
    // The callback must report 1, 2, 3 and so on up to 41, without a gap or a repeat. It changes
    // lastProgress without a lock, so the calls may not overlap.
    RenderFrames(module(), demo, settings, sink, [&](std::int64_t done) {
      EXPECT_EQ(done, lastProgress + 1);
      lastProgress = done;
    });
    EXPECT_EQ(lastProgress, frames);
    // This has to be fatal, because the loop below indexes order and ordered up to the expected
    // size.
    ASSERT_EQ(sink.order.size(), expected.size()) << jobs << " jobs";
    for (std::size_t n = 0; n < expected.size(); ++n) {
      EXPECT_EQ(sink.order[n], static_cast<std::int64_t>(n));
      EXPECT_EQ(sink.ordered[n], expected[n]) << jobs << " jobs, frame " << n;
      EXPECT_EQ(sink.drawn.at(static_cast<std::int64_t>(n)), expected[n]) << jobs << " jobs, frame " << n;
    }
  }
}

// Throws from one of the two callbacks at a chosen frame. Frames count from 0, so -1 turns that
// failure off.
class FailAt : public FrameSink {
 public:
  FailAt(std::int64_t drawn, std::int64_t inOrder) : drawnFailure_(drawn), orderFailure_(inOrder) {}
  void Drawn(std::int64_t n, const std::uint32_t*, std::uint8_t*) override {
    if (n == drawnFailure_) throw Error("no room for frame " + std::to_string(n));
  }
  void InOrder(std::int64_t n, const std::uint32_t*, const std::uint8_t*) override {
    if (n == orderFailure_) throw Error("the pipe broke at frame " + std::to_string(n));
    last = n;
  }
  // Set only after the check in InOrder, so it names the last frame accepted; -1 means none was.
  std::int64_t last = -1;

 private:
  std::int64_t drawnFailure_, orderFailure_;
};

TEST_F(RenderPipeline, AFailureOnAWorkerOrInOrderStopsTheWorkAndIsReported) {
  RenderSettings settings;
  settings.width = 32;
  settings.height = 24;
  settings.samples = 500 * kSampleRate / 60;  // 500 frames at 60 fps
  settings.jobs = 4;
  const DemoSource demo;
  // Each row arms one failure: Drawn at frame 7, then InOrder at frame 9. The text must reach the
  // caller unchanged.
  for (const auto& [drawn, inOrder, says] : {std::tuple{7, -1, "no room for frame 7"},
                                             std::tuple{-1, 9, "the pipe broke at frame 9"}}) {
    FailAt sink(drawn, inOrder);
    try {
      RenderFrames(module(), demo, settings, sink);
      ADD_FAILURE() << "no failure reported";
    } catch (const Error& error) {
      EXPECT_STREQ(error.what(), says);
    }
    // In the second row frame 9 throws before last is set, which leaves 8 at most. With 500 frames
    // to draw, a pipeline that carried on would go well past that.
    EXPECT_LT(sink.last, 9) << "frames written after the failure";
  }
}

// 1280x720 with 8 jobs gets 2 * 8 = 16 frames. A 3840x2160 picture takes 33,177,600 bytes, so the
// byte limit holds 15 jobs to 9 frames, while 4 jobs still get their 8. A 16384 square takes 2^30
// bytes and yet gets one frame, as the work could not proceed with none.
TEST(FramesInFlight, TwoPerWorkerWithinAFixedNumberOfBytes) {
  for (const auto& [width, height, jobs, frames] : {std::tuple{1280, 720, 8, 16}, std::tuple{1920, 1080, 1, 2},
                                                    std::tuple{1920, 1080, 15, 30}, std::tuple{3840, 2160, 15, 9},
                                                    std::tuple{3840, 2160, 4, 8}, std::tuple{16384, 16384, 16, 1},
                                                    std::tuple{16384, 8192, 16, 1}})
    EXPECT_EQ(FramesInFlight(width, height, jobs), frames) << width << "x" << height << ", " << jobs << " jobs";
  // Whatever the size and the jobs, the pictures in flight stay within the
  // sink's bytes (the usual ones, or a video's fewer), unless a single one
  // is larger.
  for (const std::size_t budget : {kInFlightBytes, std::size_t{96} << 20})
    for (int side = 1; side <= 16384; side += 97)
      for (const int jobs : {1, 15, 1024})
        for (const bool converted : {false, true}) {
          // A video's frames keep their 4:2:0 planes beside the picture.
          const std::size_t words = static_cast<std::size_t>(side) * static_cast<std::size_t>(side);
          // Side 98 has 9604 words: 38416 bytes of picture and 14406 of planes, 52822 together.
          // Within 96 MiB that allows 1905 frames at most, fewer than the 2048 that 1024 jobs
          // would otherwise get.
          const std::size_t prepared = converted ? words * 3 / 2 : 0, frameBytes = 4 * words + prepared;
          const int frames = FramesInFlight(side, side, jobs, prepared, budget);
          EXPECT_GE(frames, 1);
          EXPECT_LE(frames, 2 * jobs);
          if (frames > 1) {
            EXPECT_LE(frames * frameBytes, budget) << side << " square, " << jobs << " jobs";
          }
        }
}

}  // namespace
}  // namespace kelvane::program
