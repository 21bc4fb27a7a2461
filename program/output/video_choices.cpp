#include "output/video_choices.h"

#include <algorithm>
#include <array>
#include <thread>

#include "common/error.h"

namespace kelvane::program {
namespace {

struct CodecFacts {
  VideoCodec codec;
  const char* name;
  const char* encoder;
  // Containers that hold it, by VideoKind.
  std::array<bool, 5> holds;  // mp4, mov, matroska, webm, nut
  bool alpha;
  int smallest, usual, best;  // the codec's own quality values at 0, 70 and 100
};

constexpr CodecFacts kCodecs[] = {
    {VideoCodec::kH264, "h264", "libx264", {true, true, true, false, true}, false, 51, 18, 0},
    {VideoCodec::kHevc, "hevc", "libx265", {true, true, true, false, true}, false, 51, 22, 0},
    {VideoCodec::kVp9, "vp9", "libvpx-vp9", {true, false, true, true, true}, true, 63, 24, 0},
    {VideoCodec::kAv1, "av1", "libaom-av1", {true, false, true, true, true}, false, 63, 30, 0},
    {VideoCodec::kProres, "prores", "prores_ks", {false, true, true, false, true}, true, 32, 9, 1},
    {VideoCodec::kFfv1, "ffv1", "ffv1", {false, false, true, false, true}, true, 0, 0, 0},
};

const CodecFacts& Facts(VideoCodec codec) {
  for (const CodecFacts& facts : kCodecs)
    if (facts.codec == codec) return facts;
  return kCodecs[0];
}

// The container as the user named it.
std::string Container(const VideoOutput& video) {
  if (video.ToStandardOutput()) return video.kind == VideoKind::kNut ? "nut" : "matroska";
  switch (video.kind) {
    case VideoKind::kMp4: return ".mp4";
    case VideoKind::kMov: return ".mov";
    case VideoKind::kMatroska: return ".mkv";
    case VideoKind::kWebm: return ".webm";
    case VideoKind::kNut: return "nut";
  }
  return "";
}

std::string Holders(VideoCodec codec) {
  const auto& holds = Facts(codec).holds;
  const char* names[] = {".mp4", ".mov", ".mkv", ".webm", "nut"};
  std::string list;
  for (std::size_t i = 0; i < holds.size(); ++i)
    if (holds[i]) list += (list.empty() ? "" : ", ") + std::string(names[i]);
  return list;
}

VideoCodec DefaultCodec(VideoKind kind, bool transparent) {
  switch (kind) {
    case VideoKind::kWebm: return VideoCodec::kVp9;
    case VideoKind::kMov: return transparent ? VideoCodec::kProres : VideoCodec::kH264;
    case VideoKind::kMatroska:
    case VideoKind::kNut: return transparent ? VideoCodec::kFfv1 : VideoCodec::kH264;
    case VideoKind::kMp4: break;
  }
  return VideoCodec::kH264;
}

int Cores() { return static_cast<int>(std::max(1u, std::thread::hardware_concurrency())); }

bool IsRgb(const VideoOutput& video) { return video.codec == VideoCodec::kFfv1 && video.chroma == Chroma::k444; }

}  // namespace

const char kCodecNames[] = "h264, hevc, vp9, av1, prores, ffv1";
const char kPresetNames[] = "ultrafast, superfast, veryfast, faster, fast, medium, slow, slower, veryslow";

bool IsPreset(const std::string& name) {
  for (const char* preset :
       {"ultrafast", "superfast", "veryfast", "faster", "fast", "medium", "slow", "slower", "veryslow"})
    if (name == preset) return true;
  return false;
}

std::optional<VideoCodec> CodecByName(const std::string& name) {
  for (const CodecFacts& facts : kCodecs)
    if (name == facts.name) return facts.codec;
  return std::nullopt;
}

const char* CodecName(VideoCodec codec) { return Facts(codec).name; }

void ChooseVideo(const VideoAsked& asked, bool transparent, VideoOutput* video) {
  const std::string container = Container(*video);
  if (transparent && !asked.codec && video->kind == VideoKind::kMp4)
    throw Error("an .mp4 video cannot be transparent: give .mov (ProRes 4444), .webm (VP9) or .mkv (FFV1)");
  const VideoCodec codec = asked.codec.value_or(DefaultCodec(video->kind, transparent));
  const CodecFacts& facts = Facts(codec);
  if (!facts.holds[static_cast<std::size_t>(video->kind)])
    throw Error(std::string("--codec ") + facts.name + " does not go in " + container + "; it goes in " +
                Holders(codec));
  if (transparent && !facts.alpha)
    throw Error(std::string("--codec ") + facts.name + " has no alpha; for --transparent give prores, vp9 or ffv1");
  if (asked.quality && codec == VideoCodec::kFfv1)
    throw Error("--quality does not apply to ffv1, which is lossless");
  if (asked.preset && codec != VideoCodec::kH264 && codec != VideoCodec::kHevc)
    throw Error(std::string("--preset is for h264 and hevc, not ") + facts.name);

  Chroma chroma = Chroma::k420;
  if (codec == VideoCodec::kProres) {
    if (asked.chroma == Chroma::k420) throw Error("ProRes has no 4:2:0: give --chroma 444, or none for 4:2:2");
    chroma = asked.chroma == Chroma::k444 || transparent ? Chroma::k444 : Chroma::k422;
  } else if (codec == VideoCodec::kFfv1) {
    chroma = asked.chroma.value_or(Chroma::k444);
  } else {
    chroma = asked.chroma.value_or(Chroma::k420);
  }
  if (transparent && codec == VideoCodec::kVp9 && chroma != Chroma::k420)
    throw Error("VP9 carries alpha at 4:2:0 only: leave out --chroma 444, or give --codec prores or ffv1");
  video->codec = codec;
  video->quality = asked.quality.value_or(kDefaultQuality);
  video->chroma = chroma;
  video->preset = asked.preset.value_or("");
}

int CodecQuality(VideoCodec codec, int quality) {
  const CodecFacts& facts = Facts(codec);
  // Straight lines from 0 to 70 and from 70 to 100, rounded half up.
  if (quality <= kDefaultQuality)
    return (facts.smallest * (kDefaultQuality - quality) + facts.usual * quality + kDefaultQuality / 2) /
           kDefaultQuality;
  const int span = kMaxQuality - kDefaultQuality;
  return (facts.usual * (kMaxQuality - quality) + facts.best * (quality - kDefaultQuality) + span / 2) / span;
}

std::string VideoEncoder(const VideoOutput& video) { return Facts(video.codec).encoder; }

std::string AudioEncoder(const VideoOutput& video) {
  switch (video.kind) {
    case VideoKind::kMp4: return "aac";
    case VideoKind::kWebm: return "libopus";
    case VideoKind::kMatroska: return "flac";
    case VideoKind::kMov:
    case VideoKind::kNut: return "pcm_s16le";
  }
  return "aac";
}

std::string EncodedPixelFormat(const VideoOutput& video, bool transparent) {
  if (IsRgb(video)) return transparent ? "bgra" : "bgr0";
  const bool tenBits = video.codec == VideoCodec::kProres;
  std::string format = transparent ? "yuva" : "yuv";
  format += video.chroma == Chroma::k420 ? "420p" : video.chroma == Chroma::k422 ? "422p" : "444p";
  return tenBits ? format + "10le" : format;
}

std::optional<YuvLayout> OwnConversion(const VideoOutput& video, bool transparent, int width, int height) {
  if (IsRgb(video) || video.codec == VideoCodec::kProres) return std::nullopt;
  if (video.chroma != Chroma::k420 && video.chroma != Chroma::k444) return std::nullopt;
  return YuvLayoutFor(width, height, video.chroma == Chroma::k420, transparent);
}

std::vector<std::string> EncodingArguments(const VideoOutput& video, bool transparent, int width, int height) {
  std::vector<std::string> a;
  const std::string pixels = EncodedPixelFormat(video, transparent);
  if (IsRgb(video)) {
    a.insert(a.end(), {"-pix_fmt", pixels});
  } else {
    // The picture is sRGB; it is converted and tagged as BT.709, which
    // players assume for video: by our workers where they make the format,
    // by ffmpeg otherwise. Subsampled chroma needs even sides: an odd one
    // gets a row or column of black, transparent where there is alpha.
    const std::optional<YuvLayout> own = OwnConversion(video, transparent, width, height);
    // Our halved chroma is each 2x2 block's mean, sited at its centre.
    if (own && own->halved) a.insert(a.end(), {"-chroma_sample_location", "center"});
    if (!own) {
      std::string filters;
      if (video.chroma != Chroma::k444 && (width % 2 != 0 || height % 2 != 0))
        filters = "pad=ceil(iw/2)*2:ceil(ih/2)*2:color=black@0,";
      filters += "scale=out_color_matrix=bt709:out_range=tv:flags=accurate_rnd+full_chroma_int,format=" + pixels;
      a.insert(a.end(), {"-vf", filters});
    }
    a.insert(a.end(), {"-pix_fmt", pixels, "-colorspace", "bt709", "-color_primaries", "bt709", "-color_trc", "bt709",
                       "-color_range", "tv"});
  }
  const std::string q = std::to_string(CodecQuality(video.codec, video.quality));
  a.insert(a.end(), {"-c:v", VideoEncoder(video)});
  const bool apple = video.kind == VideoKind::kMp4 || video.kind == VideoKind::kMov;
  switch (video.codec) {
    // Encoder settings measured on frames of the display (bench/video_settings.sh):
    // x264's superfast preset at CRF 18 scores above medium in SSIM and PSNR
    // against the PNGs at twice the speed (twice the bytes). VP9's realtime
    // deadline at speed 6 with row threads, at CRF 24, matches good at speed 4
    // and CRF 32 in SSIM, beats it in PSNR, and runs about three times as fast.
    // x264 keeps more frames in hand with two threads a core than with its
    // own 1.5, a fifth faster at 1080p.
    case VideoCodec::kH264:
      a.insert(a.end(), {"-preset", video.preset.empty() ? "superfast" : video.preset, "-crf", q, "-threads",
                         std::to_string(2 * Cores())});
      break;
    case VideoCodec::kHevc:
      // x265 writes its own chatter on standard error unless told not to.
      a.insert(a.end(), {"-preset", video.preset.empty() ? "medium" : video.preset, "-crf", q, "-x265-params",
                         "log-level=error"});
      if (apple) a.insert(a.end(), {"-tag:v", "hvc1"});
      break;
    case VideoCodec::kVp9:
      a.insert(a.end(), {"-crf", q, "-b:v", "0", "-deadline", "realtime", "-cpu-used", "6", "-row-mt", "1"});
      // libvpx encodes alpha only without alternate reference frames.
      if (transparent) a.insert(a.end(), {"-auto-alt-ref", "0"});
      break;
    case VideoCodec::kAv1:
      a.insert(a.end(), {"-crf", q, "-b:v", "0", "-cpu-used", "6", "-row-mt", "1"});
      break;
    case VideoCodec::kProres:
      // Profile 3 is 422 HQ, 4 is 4444 (with alpha when the pixels have it).
      a.insert(a.end(), {"-profile:v", video.chroma == Chroma::k444 ? "4" : "3", "-qscale:v", q});
      break;
    case VideoCodec::kFfv1:
      a.insert(a.end(), {"-level", "3"});
      break;
  }
  a.insert(a.end(), {"-c:a", AudioEncoder(video)});
  if (video.kind == VideoKind::kMp4) a.insert(a.end(), {"-b:a", "192k"});
  // Opus takes 48 kHz, not 44.1.
  if (video.kind == VideoKind::kWebm) a.insert(a.end(), {"-b:a", "160k", "-ar", "48000"});
  switch (video.kind) {
    case VideoKind::kMp4: a.insert(a.end(), {"-movflags", "+faststart", "-f", "mp4"}); break;
    case VideoKind::kMov: a.insert(a.end(), {"-movflags", "+faststart", "-f", "mov"}); break;
    case VideoKind::kMatroska: a.insert(a.end(), {"-f", "matroska"}); break;
    case VideoKind::kWebm: a.insert(a.end(), {"-f", "webm"}); break;
    case VideoKind::kNut: a.insert(a.end(), {"-f", "nut"}); break;
  }
  return a;
}

}  // namespace kelvane::program
