// The video choices of a render (--codec, --quality, --chroma, --preset,
// --transparent) settled against its container before any work starts. What
// ffmpeg is told to make of them is the video's plan (video_plan.h).
//
// Containers and codecs:      h264 hevc vp9 av1 prores ffv1
//   .mp4                       x    x    x   x
//   .mov                       x    x             a
//   .mkv, --format matroska    x    x    a   x    a      a
//   .webm                                a   x
//   .nut, --format nut         x    x    x   x    a      a
// (a: with alpha too, for --transparent.) Without --codec: VP9 in .webm,
// H.264 elsewhere; with --transparent, ProRes 4444 in .mov, VP9 with alpha
// in .webm, FFV1 (RGBA) in .mkv and nut.
// Without --chroma: 4:2:0, which every player plays; ProRes 4:2:2 (4:4:4 with
// alpha), FFV1 4:4:4 as RGB, exact.
#pragma once

#include <optional>
#include <string>

#include "output/output_target.h"

namespace kelvane::program {

// The speed presets --preset takes for h264 and hevc, fastest first:
// x264's and x265's own, each trading encoding time for smaller files.
bool IsPreset(const std::string& name);
extern const char kPresetNames[];  // "ultrafast, superfast, ..., veryslow"

// "h264", "hevc", "vp9", "av1", "prores", "ffv1".
std::optional<VideoCodec> CodecByName(const std::string& name);
const char* CodecName(VideoCodec codec);
extern const char kCodecNames[];  // "h264, hevc, vp9, av1, prores, ffv1"

// Settles video's codec, quality and chroma from what was asked, or throws
// Error with one line saying why the combination cannot work (a mistake of
// the command line).
void ChooseVideo(const VideoAsked& asked, bool transparent, VideoOutput* video);

// The quality scale in the codec's own terms: CRF for H.264, HEVC, VP9 and
// AV1, the quantiser for ProRes; 0 for FFV1, which is lossless. Quality 70
// gives each codec's usual setting, 100 its best, 0 its smallest.
int CodecQuality(VideoCodec codec, int quality);
// What the encoder of a settled video is given: CodecQuality, within the
// profile its chroma promises (H.264 at 4:2:0 stays High, short of lossless).
int CodecSetting(const VideoOutput& video);

}  // namespace kelvane::program
