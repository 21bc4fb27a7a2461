// The whole ffmpeg invocation of a video, made in one place from its settled
// choices (video_choices.h) and its frames: the arguments, what each frame on
// the pipe is, and the encoders the ffmpeg program must have. The writer
// (video_writer.h) runs it as it is.
#pragma once

#include <string>
#include <vector>

#include "common/usable_cores.h"
#include "frames/frame_clock.h"
#include "output/output_target.h"
#include "output/piped_frame.h"

namespace kelvane::program {

// The pictures of a video: their size and rate, and whether black is
// fully transparent.
struct VideoFrames {
  int width = 0, height = 0;
  FrameRate fps;
  bool transparent = false;
};

struct VideoPlan {
  std::string path;  // as the user gave it; "-" for standard output
  // ffmpeg's arguments but the output: the frames on its descriptor 3, the
  // sound on 4 as 32-bit floats at kSampleRate, the filters, both encoders,
  // the colour tags and the muxer. Nothing in them comes from outside.
  std::vector<std::string> arguments;
  PipedFrame frame;  // each frame on descriptor 3
  struct Encoder {
    std::string name;      // as ffmpeg lists it
    std::string neededBy;  // for the message when it is missing
  };
  std::vector<Encoder> encoders;  // the video's, then the sound's

  bool ToStandardOutput() const { return path == "-"; }
  // The output as its user knows it: the path, or "standard output".
  std::string Shown() const;
  // The whole argument list: the output last, written at writtenPath (one
  // argument, never read as a protocol or a pattern), or standard output.
  std::vector<std::string> Invocation(const std::string& writtenPath) const;
};

// The encoders' threads are counted from `cores`, the processors ffmpeg may
// run on: this process's, which the child inherits.
VideoPlan PlanVideo(const VideoOutput& video, const VideoFrames& frames, int cores = UsableCores());

}  // namespace kelvane::program
