#include "output/video_plan.h"

#include <algorithm>
#include <bit>

#include "common/usable_cores.h"
#include "host/sample_clock.h"
#include "output/video_choices.h"

namespace kelvane::program {
namespace {

// The module's words are 0x00RRGGBB; in memory that is B, G, R, 0 on a
// little-endian machine.
constexpr const char* kPixelFormat = std::endian::native == std::endian::little ? "bgr0" : "0rgb";
// With alpha from AlphaFromBlack, 0xAARRGGBB: B, G, R, A in memory.
constexpr const char* kAlphaPixelFormat = std::endian::native == std::endian::little ? "bgra" : "argb";
constexpr const char* kSampleFormat = std::endian::native == std::endian::little ? "f32le" : "f32be";

// Frames ffmpeg may hold waiting at its input, as many as fit in 32 MiB and
// from 2 to 16: enough to carry the encoder over a late frame of ours, where
// each held frame is memory ffmpeg touches afresh (raw 3840x2160 frames are
// 12 to 33 MB each).
std::string InputQueue(std::size_t frameBytes) {
  const std::size_t fit = (std::size_t{32} << 20) / std::max<std::size_t>(frameBytes, 1);
  return std::to_string(std::clamp<std::size_t>(fit, 2, 16));
}

// x264's frame threads: one a core this process may use, at most 12 and
// within 640 MiB of frames. Its pace is set by the stages it runs on one
// thread (taking in each picture, analysing it for the lookahead), which
// about eight keep up with at its default preset; twelve leave room for
// slower presets. Each thread past what that pace needs only holds more
// frames, about 10 bytes a pixel, which ffmpeg touches afresh. Eight at
// 3840x2160, where the whole render then stays within 1.5 GB.
int X264Threads(const VideoFrames& frames, int cores) {
  const double pixels = static_cast<double>(frames.width) * static_cast<double>(frames.height);
  const double fit = static_cast<double>(std::size_t{640} << 20) / (10.0 * std::max(pixels, 1.0));
  return std::max(1, std::min({cores, 12, static_cast<int>(std::min(fit, 12.0))}));
}

// FFV1 at 4:4:4 keeps the pictures' RGB as it is.
bool IsRgb(const VideoOutput& video) { return video.codec == VideoCodec::kFfv1 && video.chroma == Chroma::k444; }

// ffmpeg's pixel format of the encoded video ("yuv420p", "yuva444p10le", "bgra").
std::string EncodedPixelFormat(const VideoOutput& video, bool transparent) {
  if (IsRgb(video)) return transparent ? "bgra" : "bgr0";
  const bool tenBits = video.codec == VideoCodec::kProres;
  std::string format = transparent ? "yuva" : "yuv";
  format += video.chroma == Chroma::k420 ? "420p" : video.chroma == Chroma::k422 ? "422p" : "444p";
  return tenBits ? format + "10le" : format;
}

// The frame on the pipe: Y'CbCr planes made by our workers where the encoded
// format is 8-bit Y'CbCr at 4:2:0 or 4:4:4 (with or without alpha), else the
// picture as drawn (RGB), with alpha where it is transparent, which ffmpeg
// converts.
PipedFrame FrameFor(const VideoOutput& video, const VideoFrames& frames) {
  PipedFrame frame{frames.width, frames.height, frames.transparent, {}};
  const bool ours = !IsRgb(video) && video.codec != VideoCodec::kProres &&
                    (video.chroma == Chroma::k420 || video.chroma == Chroma::k444);
  if (ours) frame.yuv = YuvLayoutFor(frames.width, frames.height, video.chroma == Chroma::k420, frames.transparent);
  return frame;
}

using Arguments = std::vector<std::string>;

void Add(Arguments* a, std::initializer_list<std::string> more) { a->insert(a->end(), more); }

// The frames on descriptor 3 and the sound on 4.
void AddInputs(const VideoFrames& frames, const PipedFrame& frame, const std::string& encodedPixels, Arguments* a) {
  const std::string pixels = frame.yuv ? encodedPixels : frames.transparent ? kAlphaPixelFormat : kPixelFormat;
  const int width = frame.yuv ? frame.yuv->width : frames.width;
  const int height = frame.yuv ? frame.yuv->height : frames.height;
  const std::string size = std::to_string(width) + "x" + std::to_string(height);
  Add(a, {"-hide_banner", "-nostdin", "-nostats", "-loglevel", "error", "-y",
          "-f", "rawvideo", "-pixel_format", pixels, "-video_size", size,
          "-framerate", RateFraction(frames.fps), "-thread_queue_size", InputQueue(frame.Bytes()), "-i", "pipe:3",
          "-f", kSampleFormat, "-ar", std::to_string(host::kSampleRate), "-ac", "2",
          "-thread_queue_size", "64", "-i", "pipe:4",
          "-map", "0:v", "-map", "1:a"});
}

// The picture is sRGB; it is converted and tagged as BT.709, which players
// assume for video: by our workers where they make the format, by ffmpeg
// otherwise. Subsampled chroma needs even sides: an odd one gets a row or
// column of black, transparent where there is alpha.
void AddColour(const VideoOutput& video, const VideoFrames& frames, const PipedFrame& frame, const std::string& pixels,
               Arguments* a) {
  if (IsRgb(video)) {
    Add(a, {"-pix_fmt", pixels});
    return;
  }
  // Our halved chroma is each 2x2 block's mean, sited at its centre.
  if (frame.yuv && frame.yuv->halved) Add(a, {"-chroma_sample_location", "center"});
  if (!frame.yuv) {
    std::string filters;
    if (video.chroma != Chroma::k444 && (frames.width % 2 != 0 || frames.height % 2 != 0))
      filters = "pad=ceil(iw/2)*2:ceil(ih/2)*2:color=black@0,";
    filters += "scale=out_color_matrix=bt709:out_range=tv:flags=accurate_rnd+full_chroma_int,format=" + pixels;
    Add(a, {"-vf", filters});
  }
  Add(a, {"-pix_fmt", pixels, "-colorspace", "bt709", "-color_primaries", "bt709", "-color_trc", "bt709",
          "-color_range", "tv"});
}

// The video's encoder and its settings; returns the encoder.
std::string AddVideoEncoder(const VideoOutput& video, const VideoFrames& frames, int cores, Arguments* a) {
  const std::string q = std::to_string(CodecSetting(video));
  const bool apple = video.kind == VideoKind::kMp4 || video.kind == VideoKind::kMov;
  switch (video.codec) {
    // Encoder settings measured on frames of the display (bench/video_settings.sh):
    // x264's superfast preset at CRF 18 scores above medium in SSIM and PSNR
    // against the PNGs at twice the speed (twice the bytes). VP9's realtime
    // deadline at speed 6 with row threads, at CRF 24, matches good at speed 4
    // and CRF 32 in SSIM, beats it in PSNR, and runs about three times as fast.
    // Every encoder's threads are counted from the cores this process may
    // use, not the machine's.
    case VideoCodec::kH264: {
      // x264's own count of lookahead threads is a sixth of its threads, one
      // below twelve, and that one would be the slowest stage: half as many
      // as frame threads share it.
      const int threads = X264Threads(frames, cores);
      Add(a, {"-c:v", "libx264", "-preset", video.preset.empty() ? "superfast" : video.preset, "-crf", q, "-threads",
              std::to_string(threads), "-x264-params", "lookahead-threads=" + std::to_string(std::max(1, threads / 2))});
      return "libx264";
    }
    case VideoCodec::kHevc:
      // x265 writes its own chatter on standard error unless told not to; its
      // frame threads follow from the threads of its pool.
      Add(a, {"-c:v", "libx265", "-preset", video.preset.empty() ? "medium" : video.preset, "-crf", q, "-x265-params",
              "log-level=error:pools=" + std::to_string(cores)});
      if (apple) Add(a, {"-tag:v", "hvc1"});
      return "libx265";
    case VideoCodec::kVp9:
      Add(a, {"-c:v", "libvpx-vp9", "-crf", q, "-b:v", "0", "-deadline", "realtime", "-cpu-used", "6", "-row-mt", "1",
              "-threads", std::to_string(cores)});
      // libvpx encodes alpha only without alternate reference frames.
      if (frames.transparent) Add(a, {"-auto-alt-ref", "0"});
      return "libvpx-vp9";
    case VideoCodec::kAv1:
      Add(a, {"-c:v", "libaom-av1", "-crf", q, "-b:v", "0", "-cpu-used", "6", "-row-mt", "1", "-threads",
              std::to_string(cores)});
      return "libaom-av1";
    case VideoCodec::kProres:
      // Profile 3 is 422 HQ, 4 is 4444 (with alpha when the pixels have it).
      Add(a, {"-c:v", "prores_ks", "-profile:v", video.chroma == Chroma::k444 ? "4" : "3", "-qscale:v", q});
      return "prores_ks";
    case VideoCodec::kFfv1:
      Add(a, {"-c:v", "ffv1", "-level", "3"});
      return "ffv1";
  }
  return "";
}

// The sound's encoder and the muxer, by container; returns the encoder.
std::string AddSoundAndMuxer(const VideoOutput& video, Arguments* a) {
  switch (video.kind) {
    case VideoKind::kMp4:
      Add(a, {"-c:a", "aac", "-b:a", "192k", "-movflags", "+faststart", "-f", "mp4"});
      return "aac";
    case VideoKind::kMov:
      Add(a, {"-c:a", "pcm_s16le", "-movflags", "+faststart", "-f", "mov"});
      return "pcm_s16le";
    case VideoKind::kMatroska:
      Add(a, {"-c:a", "flac", "-f", "matroska"});
      return "flac";
    case VideoKind::kWebm:
      // Opus takes 48 kHz, not 44.1.
      Add(a, {"-c:a", "libopus", "-b:a", "160k", "-ar", "48000", "-f", "webm"});
      return "libopus";
    case VideoKind::kNut:
      Add(a, {"-c:a", "pcm_s16le", "-f", "nut"});
      return "pcm_s16le";
  }
  return "";
}

}  // namespace

std::string VideoPlan::Shown() const { return ToStandardOutput() ? "standard output" : path; }

std::vector<std::string> VideoPlan::Invocation(const std::string& writtenPath) const {
  std::vector<std::string> all = arguments;
  // "file:" keeps ffmpeg from reading the path as a protocol.
  all.push_back(ToStandardOutput() ? "pipe:1" : "file:" + writtenPath);
  return all;
}

VideoPlan PlanVideo(const VideoOutput& video, const VideoFrames& frames, int cores) {
  VideoPlan plan;
  plan.path = video.path;
  plan.frame = FrameFor(video, frames);
  const std::string pixels = EncodedPixelFormat(video, frames.transparent);
  AddInputs(frames, plan.frame, pixels, &plan.arguments);
  AddColour(video, frames, plan.frame, pixels, &plan.arguments);
  const std::string videoEncoder = AddVideoEncoder(video, frames, std::max(1, cores), &plan.arguments);
  const std::string soundEncoder = AddSoundAndMuxer(video, &plan.arguments);
  plan.encoders = {{videoEncoder, std::string("--codec ") + CodecName(video.codec)},
                   {soundEncoder, "the sound of this container"}};
  return plan;
}

}  // namespace kelvane::program
