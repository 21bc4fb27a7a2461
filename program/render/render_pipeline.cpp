#include "render/render_pipeline.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "common/interrupt.h"
#include "frames/frame_feeder.h"

namespace kelvane::program {
namespace {

struct Slot {
  HostFrame hostFrame{};
  std::vector<std::uint32_t> pixels;
  std::vector<std::uint8_t> prepared;  // the sink's
  std::int64_t n = -1;
  bool drawn = false;
};

class Workers {
 public:
  Workers(const ModuleInfo& module, const RenderSettings& settings, int jobs, FrameSink& sink,
          std::vector<Slot>& slots)
      : module_(module),
        settings_(settings),
        sink_(sink),
        slots_(slots),
        frameWords_(static_cast<std::size_t>(settings.width) * static_cast<std::size_t>(settings.height)) {
    for (int i = 0; i < jobs; ++i) threads_.push_back(StartShieldedThread([this] { Run(); }));
  }

  ~Workers() {
    {
      const std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    work_.notify_all();
    for (std::thread& thread : threads_) thread.join();
  }

  void Submit(std::size_t slot) {
    {
      const std::lock_guard lock(mutex_);
      slots_[slot].drawn = false;
      queue_.push_back(slot);
    }
    work_.notify_one();
  }

  // Waits until the slot is drawn; rethrows a worker's failure; throws
  // Interrupted on a signal.
  void AwaitDrawn(std::size_t slot) {
    std::unique_lock lock(mutex_);
    awaited_ = slot;
    while (!slots_[slot].drawn && failure_ == nullptr) {
      // Woken at least every tenth of a second to notice Ctrl-C.
      done_.wait_for(lock, std::chrono::milliseconds(100));
      if (PendingInterrupt() != 0) throw Interrupted();
    }
    awaited_ = kNone;
    if (failure_ != nullptr) std::rethrow_exception(failure_);
  }

 private:
  void Run() {
    while (true) {
      std::size_t index;
      {
        std::unique_lock lock(mutex_);
        work_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
        if (stopping_) return;
        index = queue_.front();
        queue_.pop_front();
      }
      Slot& slot = slots_[index];
      bool wake;
      try {
        // A picture is made by the first worker to draw into it, so that its
        // pages are cleared and faulted in on the workers, side by side.
        if (slot.pixels.empty()) {
          slot.pixels.resize(frameWords_);
          slot.prepared.resize(sink_.PreparedBytes());
        }
        module_.render(slot.pixels.data(), settings_.width, settings_.height, settings_.width, &slot.hostFrame);
        sink_.Drawn(slot.n, slot.pixels.data(), slot.prepared.data());
        const std::lock_guard lock(mutex_);
        slot.drawn = true;
        wake = index == awaited_;
      } catch (...) {
        const std::lock_guard lock(mutex_);
        if (failure_ == nullptr) failure_ = std::current_exception();
        wake = true;
      }
      // Only the frame the writer waits for wakes it, not every frame drawn.
      if (wake) done_.notify_all();
    }
  }

  const ModuleInfo& module_;
  const RenderSettings& settings_;
  FrameSink& sink_;
  std::vector<Slot>& slots_;
  const std::size_t frameWords_;
  static constexpr std::size_t kNone = ~std::size_t{0};
  std::size_t awaited_ = kNone;  // the slot the writer waits for
  std::mutex mutex_;
  std::condition_variable work_, done_;
  std::deque<std::size_t> queue_;
  bool stopping_ = false;
  std::exception_ptr failure_;
  std::vector<std::thread> threads_;
};

}  // namespace

int FramesInFlight(int width, int height, int jobs, std::size_t preparedBytes, std::size_t budget) {
  const std::size_t frameBytes = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4 + preparedBytes;
  const std::size_t fit = std::max<std::size_t>(1, budget / std::max<std::size_t>(frameBytes, 1));
  return static_cast<int>(std::min<std::size_t>(fit, 2 * static_cast<std::size_t>(jobs)));
}

std::int64_t RenderFrames(const ModuleInfo& module, const SampleSource& audio, const RenderSettings& settings,
                          FrameSink& sink, const std::function<void(std::int64_t)>& progress) {
  std::int64_t frames = FramesOf(settings);
  if (frames <= 0) return 0;
  const FrameClock clock = ClockOf(settings);
  // Audio read once shows its end as it comes: frame n is there when the
  // audio has a sample at the frame's end, as FrameCount counts.
  const bool readOnce = audio.length() == kUnknownLength;
  const int inFlight =
      FramesInFlight(settings.width, settings.height, settings.jobs, sink.PreparedBytes(), sink.InFlightBytes());
  // Pictures are made as first needed (on the workers), so a short render
  // holds only its own.
  std::vector<Slot> slots(static_cast<std::size_t>(inFlight));

  FrameFeeder feeder(audio, clock.FrameEnd(0));
  feeder.SetGain(settings.gain);
  Workers workers(module, settings, std::min(settings.jobs, inFlight), sink, slots);
  std::int64_t next = 0;  // the next frame to hand out
  for (std::int64_t n = 0; n < frames; ++n) {
    while (next < frames && next - n < inFlight) {
      const auto index = static_cast<std::size_t>(next % inFlight);
      feeder.Fill(clock.FrameEnd(next), &slots[index].hostFrame);
      if (readOnce && !feeder.Reaches(clock.FrameEnd(next))) {
        frames = next;
        break;
      }
      slots[index].n = next;
      workers.Submit(index);
      ++next;
      ThrowIfInterrupted();
    }
    if (n >= frames) break;
    const auto index = static_cast<std::size_t>(n % inFlight);
    workers.AwaitDrawn(index);
    sink.InOrder(n, slots[index].pixels.data(), slots[index].prepared.data());
    if (progress) progress(n + 1);
  }
  return frames;
}

}  // namespace kelvane::program
