// kelvane-mesh-demo: a lit torus that turns, drawn with the mesh toolkit.
//
//   kelvane-mesh-demo [OUTDIR] [--frames N] [--no-video]
//
// writes numbered PNG frames into OUTDIR (default "kelvane-mesh-demo") and,
// when the ffmpeg program is on the PATH, a video of them, mesh-demo.mp4.
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "image/png_writer.h"
#include "mesh/mesh.h"
#include "mesh_demo/demo_scene.h"
#include "mesh_demo/draw_order.h"

// POSIX leaves this declaration to the program; MakeVideo passes it on so that ffmpeg inherits the
// environment.
extern char** environ;

namespace kelvane::mesh_demo {
namespace {

// kFps sets only the video's playback rate. Run turns the model by a fixed step per frame, so a
// higher rate makes a shorter, faster video: 180 frames last 6 seconds at 30. PrintUsage spells
// these numbers out and must change with them.
constexpr int kWidth = 640, kHeight = 480, kFps = 30;
constexpr Colour kBackground = 0x00080A10;

void PrintUsage(std::FILE* to) {
  std::fputs(
      "usage: kelvane-mesh-demo [OUTDIR] [--frames N] [--no-video]\n"
      "Turns a lit torus a little each frame and writes the frames, 640x480, as\n"
      "numbered PNG images into OUTDIR (default kelvane-mesh-demo); when ffmpeg is\n"
      "installed, also a video of them at 30 frames per second, OUTDIR/mesh-demo.mp4.\n"
      "  --frames N   number of frames (default 180)\n"
      "  --no-video   PNG frames only\n",
      to);
}

// Runs ffmpeg with an argument list (no shell); false with *error set when it
// cannot be started or does not succeed.
bool MakeVideo(const std::filesystem::path& dir, std::string* error) {
  // Must match the file names that Run writes.
  const std::string pattern = (dir / "frame_%05d.png").string();
  const std::string video = (dir / "mesh-demo.mp4").string();
  const std::string fps = std::to_string(kFps);
  // The first entry is the child's argv[0]. -nostdin keeps ffmpeg off the terminal's input, and -y
  // replaces an existing video without asking. yuv420p halves the colour resolution both ways, so
  // width and height must stay even.
  std::vector<std::string> args = {"ffmpeg", "-nostdin", "-y", "-loglevel", "error", "-framerate", fps,
                                   "-i", pattern, "-c:v", "libx264", "-pix_fmt", "yuv420p",
                                   "-crf", "18", video};
  std::vector<char*> argv;
  // These pointers lead into the strings of args, which must stay alive and unchanged until the
  // spawn.
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, "ffmpeg", nullptr, nullptr, argv.data(), environ);
  // posix_spawnp returns its error number instead of setting errno.
  if (spawned != 0) {
    *error = std::string("cannot start ffmpeg: ") + std::strerror(spawned);
    return false;
  }
  int status = 0;
  // A signal can interrupt the wait, which is then simply repeated; any other failure ends it.
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) {
      *error = std::string("waiting for ffmpeg: ") + std::strerror(errno);
      return false;
    }
  }
  // WEXITSTATUS has meaning only after a normal exit, so WIFEXITED is tested first; a child killed
  // by a signal counts as failed.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    *error = "ffmpeg did not make " + video;
    return false;
  }
  return true;
}

// Returns 1 when the directory or a frame cannot be written. A failed video is only reported, and
// the result stays 0 because the frames exist.
int Run(const std::filesystem::path& dir, int frames, bool video) {
  std::error_code failure;
  std::filesystem::create_directories(dir, failure);
  if (failure) {
    std::fprintf(stderr, "kelvane-mesh-demo: cannot create %s: %s\n", dir.c_str(),
                 failure.message().c_str());
    return 1;
  }

  Torus torus = DemoTorus();
  const auto count = static_cast<std::int32_t>(torus.vertices.size());
  // Built once for all frames: turning the model moves vertices but leaves their indices valid.
  const std::vector<MeshElement> elements = DemoElements(torus);

  const Scene scene = DemoScene();
  // One entry per model vertex, so the same element indices serve both arrays.
  std::vector<ScreenVertex> screen(torus.vertices.size());
  std::vector<std::uint32_t> pixels(static_cast<std::size_t>(kWidth) * kHeight);
  const Surface surface{pixels.data(), kWidth, kHeight, kWidth};

  for (int n = 0; n < frames; ++n) {
    // Without this, earlier poses would show through behind the current one.
    std::fill(pixels.begin(), pixels.end(), kBackground);
    LightAndProject(screen.data(), torus.vertices.data(), count, kDemoAmbient,
                    kDemoAmbientIntensity, scene);
    // Depths and facing change with every turn, so the order is worked out afresh from the current
    // vertices.
    const std::vector<MeshElement> ordered =
        OrderBackToFront(torus.vertices, elements, scene.viewDistance);
    DrawMesh(screen.data(), ordered.data(), static_cast<std::int32_t>(ordered.size()), &surface);

    char name[32];
    // The limit of 100000 frames keeps n at 99999 or less, so five digits suffice.
    std::snprintf(name, sizeof name, "frame_%05d.png", n);
    std::string message;
    if (!WritePng((dir / name).string(), pixels.data(), kWidth, kHeight, kWidth, &message)) {
      std::fprintf(stderr, "kelvane-mesh-demo: cannot write %s: %s\n", (dir / name).c_str(), message.c_str());
      return 1;
    }
    // Turning after the write makes frame 0 show the starting pose. The turns add up in the
    // vertices themselves, so frame n has had n of them.
    RotateModel(torus.vertices.data(), count, 0.013, 0.021, 0.008);
  }
  std::printf("%s: %d frames of %dx%d\n", dir.c_str(), frames, kWidth, kHeight);

  if (video) {
    std::string message;
    if (MakeVideo(dir, &message))
      std::printf("%s\n", (dir / "mesh-demo.mp4").c_str());
    else
      std::fprintf(stderr, "kelvane-mesh-demo: no video: %s\n", message.c_str());
  }
  return 0;
}

}  // namespace
}  // namespace kelvane::mesh_demo

int main(int argc, char** argv) {
  using namespace kelvane::mesh_demo;
  std::filesystem::path dir = "kelvane-mesh-demo";
  int frames = 180;
  bool video = true, haveDir = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      PrintUsage(stdout);
      return 0;
    } else if (arg == "--frames" && i + 1 < argc) {
      char* end = nullptr;
      const long value = std::strtol(argv[++i], &end, 10);
      // "12x" fails on the leftover x, an empty string gives 0 and fails the lower bound, and an
      // overflowing number becomes LONG_MIN or LONG_MAX and fails a bound.
      if (*end != '\0' || value < 1 || value > 100000) {
        std::fprintf(stderr, "kelvane-mesh-demo: --frames wants a number from 1 to 100000\n");
        return 2;
      }
      frames = static_cast<int>(value);
    } else if (arg == "--no-video") {
      video = false;
    } else if (!arg.empty() && arg[0] != '-' && !haveDir) {
      dir = arg;
      haveDir = true;
    } else {
      // Also reached by a second directory, an empty argument, and --frames with no value after
      // it.
      std::fprintf(stderr, "kelvane-mesh-demo: unexpected argument '%s'\n", arg.c_str());
      PrintUsage(stderr);
      return 2;
    }
  }
  return Run(dir, frames, video);
}
