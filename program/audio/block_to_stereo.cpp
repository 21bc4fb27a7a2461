#include "block_to_stereo.h"

extern "C" {
#include <libavutil/samplefmt.h>
}

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

namespace kelvane::program {
namespace {

// Far beyond any sound (120 dB over full scale), and far below what makes
// an encoder refuse its input (AAC's, at about 3e11).
constexpr double kLoudest = 1 << 20;

// A sample in floating point as one the picture and every encoder take:
// not a number and infinities are silence, a size beyond kLoudest is held
// there, as are doubles past a float's range.
float Sane(double sample) {
  if (!std::isfinite(sample)) return 0.0f;
  return static_cast<float>(std::clamp(sample, -kLoudest, kLoudest));
}

template <typename Sample, typename ToFloat>
void Spread(const AVFrame& block, std::size_t count, float* stereo, ToFloat toFloat) {
  const int channels = block.ch_layout.nb_channels;
  const bool planar = av_sample_fmt_is_planar(static_cast<AVSampleFormat>(block.format)) != 0;
  const int second = channels > 1 ? 1 : 0;
  for (int side = 0; side < 2; ++side) {
    const int channel = side == 0 ? 0 : second;
    const auto* data = reinterpret_cast<const Sample*>(planar ? block.extended_data[channel] : block.extended_data[0]);
    const std::size_t stride = planar ? 1 : static_cast<std::size_t>(channels);
    const std::size_t offset = planar ? 0 : static_cast<std::size_t>(channel);
    for (std::size_t i = 0; i < count; ++i) stereo[2 * i + side] = toFloat(data[i * stride + offset]);
  }
}

}  // namespace

bool ToStereo(const AVFrame& block, float* stereo) {
  const auto count = static_cast<std::size_t>(std::max(block.nb_samples, 0));
  if (count == 0) return true;
  switch (av_get_packed_sample_fmt(static_cast<AVSampleFormat>(block.format))) {
    case AV_SAMPLE_FMT_U8:
      Spread<std::uint8_t>(block, count, stereo,
                           [](std::uint8_t s) { return static_cast<float>(s - 0x80) * (1.0f / 0x80); });
      return true;
    case AV_SAMPLE_FMT_S16:
      Spread<std::int16_t>(block, count, stereo,
                           [](std::int16_t s) { return static_cast<float>(s) * (1.0f / 0x8000); });
      return true;
    case AV_SAMPLE_FMT_S32:
      Spread<std::int32_t>(block, count, stereo,
                           [](std::int32_t s) { return static_cast<float>(s) * (1.0f / 2147483648.0f); });
      return true;
    case AV_SAMPLE_FMT_S64:
      Spread<std::int64_t>(block, count, stereo, [](std::int64_t s) {
        return static_cast<float>(static_cast<double>(s) / 9223372036854775808.0);
      });
      return true;
    case AV_SAMPLE_FMT_FLT:
      Spread<float>(block, count, stereo, [](float s) { return Sane(s); });
      return true;
    case AV_SAMPLE_FMT_DBL:
      Spread<double>(block, count, stereo, [](double s) { return Sane(s); });
      return true;
    default:
      return false;
  }
}

}  // namespace kelvane::program
