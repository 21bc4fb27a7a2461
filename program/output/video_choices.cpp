/*
 * Settles a video's codec, quality, chroma and preset from what was asked, its container and
 * whether it is transparent, then turns the 0 to 100 quality into the codec's own value. The
 * kCodecs table holds what the checks, the messages and the quality scale rest on. ChooseVideo
 * makes its checks before it writes to the video, so one it refuses keeps its fields. CodecSetting
 * reads those fields, so it belongs after ChooseVideo.
 */
#include "output/video_choices.h"

#include <algorithm>
#include <array>

#include "common/error.h"

namespace kelvane::program {
namespace {

using Containers = std::array<bool, 5>;  // by VideoKind: mp4, mov, matroska, webm, nut

struct CodecFacts {
  VideoCodec codec;
  const char* name;
  Containers holds;
  // Where its alpha survives, as this ffmpeg decodes it back: ProRes 4444
  // and FFV1 carry it inside the codec; VP9's goes beside each frame, which
  // only WebM and Matroska keep (.mp4 and nut drop it without a word).
  Containers alphaIn;
  // "smallest" goes with quality 0 and is the high end of the scale, since lower values mean
  // better pictures: h264 runs 51, 18, 0. The zeros of ffv1 give 0 at any quality.
  int smallest, usual, best;  // the codec's own quality values at 0, 70 and 100
};

// An empty {} for alphaIn makes all five false, which ChooseVideo reads as a codec without alpha.
constexpr CodecFacts kCodecs[] = {
    {VideoCodec::kH264, "h264", {true, true, true, false, true}, {}, 51, 18, 0},
    {VideoCodec::kHevc, "hevc", {true, true, true, false, true}, {}, 51, 22, 0},
    {VideoCodec::kVp9, "vp9", {true, false, true, true, true}, {false, false, true, true, false}, 63, 24, 0},
    {VideoCodec::kAv1, "av1", {true, false, true, true, true}, {}, 63, 30, 0},
    {VideoCodec::kProres, "prores", {false, true, true, false, true}, {false, true, true, false, true}, 32, 9, 1},
    {VideoCodec::kFfv1, "ffv1", {false, false, true, false, true}, {false, false, true, false, true}, 0, 0, 0},
};

// x264 at CRF 0 is lossless, which it writes only as High 4:4:4 Predictive,
// a profile many players lack; at 4:2:0, which promises High, CRF 1 is the
// best.
constexpr int kBestHighCrf = 1;

// A codec with no row gets the facts of h264, the first one, so a new codec needs its row in the
// table.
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
    case VideoKind::kNut: return ".nut";
  }
  return "";
}

// The names stand in VideoKind order, like the columns of Containers; av1's holds gives ".mp4,
// .mkv, .webm, nut".
std::string Listed(const Containers& containers) {
  const char* names[] = {".mp4", ".mov", ".mkv", ".webm", "nut"};
  std::string list;
  for (std::size_t i = 0; i < containers.size(); ++i)
    if (containers[i]) list += (list.empty() ? "" : ", ") + std::string(names[i]);
  return list;
}

// For a transparent video each kind but .mp4 gets a codec whose alphaIn covers it. ChooseVideo
// refuses .mp4 before asking here.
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

}  // namespace

// Written out by hand: a codec added to kCodecs, or a preset added to IsPreset, has to be added to
// these lists too.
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
  // Caught ahead of the table's checks, which would otherwise blame a --codec h264 that the user
  // never gave. With a codec given, the checks below decide: vp9 goes in .mp4 but fails there on
  // alphaIn.
  if (transparent && !asked.codec && video->kind == VideoKind::kMp4)
    throw Error("an .mp4 video cannot be transparent: give .mov (ProRes 4444), .webm (VP9) or .mkv (FFV1)");
  const VideoCodec codec = asked.codec.value_or(DefaultCodec(video->kind, transparent));
  const CodecFacts& facts = Facts(codec);
  const auto kind = static_cast<std::size_t>(video->kind);
  if (!facts.holds[kind])
    throw Error(std::string("--codec ") + facts.name + " does not go in " + container + "; it goes in " +
                Listed(facts.holds));
  const bool hasAlpha = facts.alphaIn != Containers{};
  if (transparent && !hasAlpha)
    throw Error(std::string("--codec ") + facts.name + " has no alpha; for --transparent give prores, vp9 or ffv1");
  if (transparent && !facts.alphaIn[kind])
    throw Error(std::string("--codec ") + facts.name + " keeps its alpha only in " +
                Listed(facts.alphaIn) + ", not in " + container + ": for --transparent give one of those");
  if (asked.quality && codec == VideoCodec::kFfv1)
    throw Error("--quality does not apply to ffv1, which is lossless");
  if (asked.preset && codec != VideoCodec::kH264 && codec != VideoCodec::kHevc)
    throw Error(std::string("--preset is for h264 and hevc, not ") + facts.name);

  Chroma chroma = Chroma::k420;
  if (codec == VideoCodec::kProres) {
    // With no chroma asked the optional is empty and equals neither value, so it passes here and
    // becomes 4:2:2, or 4:4:4 when transparent.
    if (asked.chroma == Chroma::k420) throw Error("ProRes has no 4:2:0: give --chroma 444, or none for 4:2:2");
    chroma = asked.chroma == Chroma::k444 || transparent ? Chroma::k444 : Chroma::k422;
  } else if (codec == VideoCodec::kFfv1) {
    chroma = asked.chroma.value_or(Chroma::k444);
  } else {
    chroma = asked.chroma.value_or(Chroma::k420);
  }
  // Tests the settled chroma rather than the asked one, so leaving --chroma out passes with the
  // 4:2:0 default.
  if (transparent && codec == VideoCodec::kVp9 && chroma != Chroma::k420)
    throw Error("VP9 carries alpha at 4:2:0 only: leave out --chroma 444, or give --codec prores or ffv1");
  video->codec = codec;
  video->quality = asked.quality.value_or(kDefaultQuality);
  video->chroma = chroma;
  video->preset = asked.preset.value_or("");
}

// For h264 at 4:2:0 only quality 100 is changed, from 0 to 1: quality 99 already gives (18 * 1 + 0
// * 29 + 15) / 30 = 1.
int CodecSetting(const VideoOutput& video) {
  const int setting = CodecQuality(video.codec, video.quality);
  if (video.codec == VideoCodec::kH264 && video.chroma == Chroma::k420) return std::max(setting, kBestHighCrf);
  return setting;
}

// Expects a quality from 0 to 100, which keeps both weights from going negative. Adding half the
// divisor first makes the integer division round: h264 at 35 is (51 * 35 + 18 * 35 + 35) / 70 =
// 35, up from 34.5.
int CodecQuality(VideoCodec codec, int quality) {
  const CodecFacts& facts = Facts(codec);
  // Straight lines from 0 to 70 and from 70 to 100, rounded half up.
  if (quality <= kDefaultQuality)
    return (facts.smallest * (kDefaultQuality - quality) + facts.usual * quality + kDefaultQuality / 2) /
           kDefaultQuality;
  // The upper line has its own divisor, 30: h264 at 85 is (18 * 15 + 0 * 15 + 15) / 30 = 9.
  const int span = kMaxQuality - kDefaultQuality;
  return (facts.usual * (kMaxQuality - quality) + facts.best * (quality - kDefaultQuality) + span / 2) / span;
}

}  // namespace kelvane::program
