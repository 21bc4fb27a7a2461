// The --help text of the program and of each command.
#include <string>

#include "cli/command_line.h"

namespace kelvane::program {
namespace {

// Joined into the text of each command that takes the option. The general text at the end of
// HelpText words the same search order again, so a change to the search has to be made in both. It
// ends in one newline, and a caller that wants a blank line after it adds another.
const char kModuleLine[] =
    "  --module PATH        the module file to load (default: Kelvane_R.svp beside\n"
    "                       this program, else in ../lib/kelvane/ from its folder,\n"
    "                       else the file KELVANE_MODULE names)\n"
    "  -h, --help           show this text\n";

// Each user of these lines follows them with its own --auto-gain entry, because what is measured
// differs: the rendered stretch, the whole FILE, the last seconds heard or captured, or the demo.
// In PictureGain the decibels given here count just when the automatic level is off.
const char kGainLines[] =
    "  --gain DB            raise (or lower, with -DB) the picture's level; the sound\n"
    "                       is not changed (default 0)\n";

// Goes with the commands that take a position in FILE: render, snapshot and play. The colon groups
// count by sixty, so 1:30 is 90 seconds and 1:02:03.5 is 3600 + 120 + 3.5 = 3723.5 seconds.
const char kTimeNote[] = "TIME is seconds (90, 12.5) or minutes and seconds (1:30, 1:02:03.5).\n";

}  // namespace

// Compares the name with each command in turn and returns at the first match; an empty or unknown
// name is not an error and falls through to the general usage. The result can hold percent signs,
// as in frames/%05d.png, so it must be printed as plain data: used as a printf format, %05d would
// be taken for a conversion with no argument. Option descriptions start 23 characters in, and a
// new entry has to keep to that column to line up.
std::string HelpText(const std::string& command) {
  // Closes the texts of commands that read FILE, and the general one; listen captures its sound
  // and demo makes its own, so both leave it out. In render more notes follow it.
  const std::string formats =
      "FILE: any audio file or video with sound that FFmpeg reads (WAV, FLAC, MP3,\n"
      "AAC, ALAC, Opus, Vorbis, WavPack, ...) at any sample rate; - for standard\n"
      "input, or a pipe or FIFO, which is read once, as it comes.\n";
  // The std::string around the first literal is needed because two character arrays cannot be
  // added with +, while literals that stand side by side are joined by the compiler. On the frame
  // rule: at 60 fps, frame 90 shows the samples that end at 90 / 60 = 1.5 seconds, and frame 0
  // those that end at time 0. The limits and defaults are written out by hand, not taken from
  // constants, so a change to one in the code means a change here.
  if (command == "render")
    return std::string(
               "usage: kelvane render FILE -o OUT [options]\n"
               "\n"
               "Renders FILE, or a part of it, through the module. OUT ending in .mp4, .mov,\n"
               ".mkv or .webm is a video with FILE's audio, made by the ffmpeg program; - is\n"
               "a video on standard output, in the container --format names; OUT with a\n"
               "frame number, such as frames/%05d.png, is a numbered PNG sequence, frame 0\n"
               "first. Frame n shows the 512 samples of each channel that end at time n / fps.\n"
               "\n"
               "  -o, --output OUT     where to write (required)\n"
               "  --start TIME         begin at TIME into FILE (default 0)\n"
               "  --duration TIME      render this long (default: to the end of FILE)\n"
               "  --size WxH           picture size, each side 1 to 16384 (default 1280x720)\n"
               "  --fps RATE           frames per second, 1 to 240: 30, 12.5, 29.97 (that is\n"
               "                       30000/1001), 59.94 or a fraction such as 30000/1001\n"
               "                       (default 60)\n"
               "  -j, --jobs N         frames drawn at once (default: one per core); the\n"
               "                       output is the same whatever N is\n"
               "  -q, --quiet          no progress bar and no summary line\n"
               "  -y, --overwrite      replace an earlier PNG sequence of the same pattern:\n"
               "                       all its frames are removed before the new ones land\n"
               "  --transparent        black fully transparent: alpha is each pixel's\n"
               "                       brightest channel (RGBA PNGs; in a .mov ProRes 4444,\n"
               "                       in a .webm VP9 with alpha, in a .mkv FFV1)\n") +
           kGainLines +
           "  --auto-gain          set the level from the loudness (EBU R128) of the\n"
           "                       stretch, measured first; needs a file\n"
           "\n"
           "Videos:\n"
           "  --codec NAME         h264, hevc, vp9, av1, prores or ffv1 (default: vp9 in\n"
           "                       .webm, h264 elsewhere; see --transparent)\n"
           "  --quality Q          0 (smallest) to 100 (best), default 70: each codec's\n"
           "                       usual setting (H.264 CRF 18, VP9 CRF 24); ffv1 is\n"
           "                       lossless and takes none\n"
           "  --preset NAME        for h264 and hevc: ultrafast, superfast, veryfast,\n"
           "                       faster, fast, medium, slow, slower or veryslow; slower\n"
           "                       makes smaller files at the same quality (default\n"
           "                       superfast for h264, medium for hevc)\n"
           "  --chroma 444|420     colour at every pixel, or one colour per 2x2 pixels\n"
           "                       (default 420, which every player plays; 444 keeps the\n"
           "                       one-pixel outlines in colour). ProRes is 4:2:2 unless\n"
           "                       444; FFV1 is 444 by default, the pictures exactly\n"
           "  --format NAME        for -o -: matroska or nut\n" +
           kModuleLine + "\n" + kTimeNote + formats +
           "A progress bar shows on a terminal while the work lasts. OUT appears only when\n"
           "it is complete: a render that fails or is interrupted leaves nothing there.\n"
           "A video at OUT is replaced whole. A PNG sequence is refused where frames of\n"
           "the same pattern already are, unless -y is given, so old and new frames are\n"
           "never left mixed.\n"
           "Containers hold: .mp4 h264, hevc, vp9, av1; .mov h264, hevc, prores; .mkv and\n"
           "nut all six; .webm vp9, av1. Sound is AAC in .mp4, PCM in .mov and nut, FLAC\n"
           "in .mkv, Opus in .webm. Colours are converted and tagged as BT.709. At 4:2:0\n"
           "and 4:2:2 an odd side gets one black row or column, as these need even sides.\n"
           "A combination that cannot work is refused before any work starts.\n";
  // RunSnapshot stands behind several of these lines: OUT must end in .png, in capitals or not,
  // TIME may equal the length of FILE but not pass it, and --auto-gain stops with an error where
  // the length is unknown, hence the words about needing a file. The level is measured over the
  // whole of FILE although one frame is drawn, so snapshots at different times share the same
  // gain.
  if (command == "snapshot")
    return std::string(
               "usage: kelvane snapshot FILE --at TIME -o OUT.png [options]\n"
               "\n"
               "Draws the one frame of FILE that shows the 512 samples ending at TIME, as a\n"
               "PNG picture.\n"
               "\n"
               "  --at TIME            the moment to draw (required)\n"
               "  -o, --output OUT     the picture to write (required)\n"
               "  --size WxH           picture size, each side 1 to 16384 (default 1280x720)\n"
               "  --transparent        an RGBA picture, black fully transparent\n") +
           kGainLines +
           "  --auto-gain          set the level from the loudness (EBU R128) of FILE,\n"
           "                       measured first; needs a file\n" +
           kModuleLine + "\n" + kTimeNote + formats;
  // The automatic level follows the last seconds heard instead of a first pass over FILE, so this
  // entry lacks the note that a file is needed. The key list opens with its own newline because
  // kModuleLine ends without a blank line.
  if (command == "play")
    return std::string(
               "usage: kelvane play FILE [options]\n"
               "\n"
               "Plays FILE and shows the visualisation live in a window. Each picture is\n"
               "drawn from the samples the audio device is playing at that moment, so the\n"
               "picture keeps in step with the sound. The module draws at the window's size.\n"
               "\n"
               "  --start TIME         begin at TIME into FILE (default 0)\n"
               "  --size WxH           the window's size at first (default 1280x720)\n"
               "  --fullscreen         start in full screen\n") +
           kGainLines +
           "  --auto-gain          set the level from the loudness (EBU R128) of the last\n"
           "                       seconds heard, following it smoothly\n" +
           kModuleLine +
           "\n"
           "Keys:\n"
           "  Space                pause and resume\n"
           "  Left, Right          back and forward 5 seconds\n"
           "  Down, Up             back and forward 30 seconds\n"
           "  Home                 back to the start\n"
           "  F, F11               full screen on and off\n"
           "  Escape               leave full screen; in a window, quit\n"
           "  Q                    quit\n"
           "\n"
           "The window closes by itself at the end of FILE.\n"
           "\n" +
           kTimeNote + formats;
  // The options shared with render are given by name and explained there, so removing or renaming
  // one in the render text would leave this list pointing at nothing. The text closes after the
  // keys, as there is no FILE whose formats need describing.
  if (command == "listen")
    return std::string(
               "usage: kelvane listen [options]\n"
               "\n"
               "Shows the visualisation live in a window of the sound captured from the\n"
               "default input (a microphone), a device named with --device, or, with\n"
               "--monitor, the monitor of the default output: what any other program is\n"
               "playing. Each picture is drawn from the newest 512 samples captured.\n"
               "\n"
               "  --device NAME        capture from this device (see --list-devices)\n"
               "  --monitor            capture what the default output is playing\n"
               "  --list-devices       print the devices that can be captured, and stop\n"
               "  -o, --output OUT     no window: write what is captured for --duration to\n"
               "                       a video with its sound, or frames, as render does\n"
               "  --duration TIME      how long to capture, with -o\n"
               "  --fps RATE, -j N, -q, -y, --transparent, --codec NAME, --quality Q,\n"
               "  --chroma 444|420, --preset NAME, --format NAME\n"
               "                       with -o, as for render (-o - with --format for\n"
               "                       standard output)\n"
               "  --size WxH           the window's size at first (default 1280x720)\n"
               "  --fullscreen         start in full screen\n") +
           kGainLines +
           "  --auto-gain          set the level from the loudness (EBU R128) of the last\n"
           "                       seconds captured, following it smoothly\n" +
           kModuleLine +
           "\n"
           "Keys: F, F11 full screen on and off; Escape leaves full screen, in a window\n"
           "quits; Q quits. On quitting it prints how long the pictures took to follow\n"
           "the sound.\n";
  // RunDemo spells kelvane-demo.png itself, so a new name for the picture has to be changed in
  // both places. Its one frame is taken 9 seconds in, within the dozen seconds named here. There
  // is no --transparent entry, in keeping with RunDemo, which passes false for it when drawing the
  // picture.
  if (command == "demo")
    return std::string(
               "usage: kelvane demo [FOLDER] [options]\n"
               "\n"
               "Renders the built-in demo, a dozen seconds of synthesised music, through the\n"
               "module into FOLDER (default kelvane-demo, made if missing):\n"
               "kelvane-demo.mp4, a video with its sound, and kelvane-demo.png, one frame.\n"
               "\n"
               "  --size WxH           picture size, each side 1 to 16384 (default 1280x720)\n"
               "  --fps RATE           frames per second, 1 to 240, as for render (default 60)\n"
               "  -j, --jobs N         frames drawn at once (default: one per core)\n"
               "  -q, --quiet          no progress bar and no summary line\n") +
           kGainLines + "  --auto-gain          set the level from the demo's loudness (EBU R128)\n" + kModuleLine;
  // This text starts from a bare literal, and the + still works because formats on its right is a
  // std::string. In a bundle, an option that takes a value uses up the rest of the word: in -qj4,
  // q takes none, so j follows and gets 4; in -ox.mp4, o gets x.mp4.
  return "usage: kelvane COMMAND [options]\n"
         "\n"
         "Shows music through the Kelvane visualisation module, live or as a video.\n"
         "\n"
         "  play FILE                      play FILE with the visualisation in a window\n"
         "  render FILE -o OUT             render FILE to a video (.mp4, .mov, .mkv, .webm,\n"
         "                                 or - for standard output) or\n"
         "                                 to numbered PNG frames (frames/%05d.png)\n"
         "  snapshot FILE --at TIME -o OUT.png\n"
         "                                 one frame of FILE as a PNG picture\n"
         "  demo [FOLDER]                  the built-in demo, as a video and a picture\n"
         "  listen                         the sound captured live (an input, or what\n"
         "                                 is playing), with the visualisation\n"
         "\n"
         "'kelvane COMMAND --help' tells more about each. Every command takes\n"
         "--module PATH, the module file to load (default: Kelvane_R.svp beside this\n"
         "program, else in ../lib/kelvane/ from its folder, else the file\n"
         "KELVANE_MODULE names). 'kelvane --version' prints the version and the\n"
         "module found. Short options bundle: -qj4 is -q -j 4, -ox.mp4 is -o x.mp4.\n"
         "\n" +
         formats;
}

}  // namespace kelvane::program
