/*
 * Holds the commands and their help as data: for each a name, a line about it, what its operand
 * completes to, the options it takes and the text before and after them. SplitOptions is given
 * such an entry to sort the arguments, so the same list that describes a command also tells which
 * options it knows. An option named alone adds no words here, while fields such as help, brief and
 * topic give it wording that suits the one command. Commands hands out the entries of the
 * commands, and Program the one for the program itself, used before a command is named.
 */
#include "cli/option_table.h"
#include "play/live_keys.h"

namespace kelvane::program {
namespace {

const char kTimeNote[] = "TIME is seconds (90, 12.5) or minutes and seconds (1:30, 1:02:03.5).\n";

// Stands in the help of play, render and snapshot and at the end of the program's own, so a change
// of wording shows in all four. It ends its last line itself, and in render more text follows
// directly. As a char array it needs a std::string to its left in a sum, since two arrays cannot
// be added.
const char kFormats[] =
    "FILE: any audio file or video with sound that FFmpeg reads (WAV, FLAC, MP3,\n"
    "AAC, ALAC, Opus, Vorbis, WavPack, ...) at any sample rate; - for standard\n"
    "input, or a pipe or FIFO, which is read once, as it comes.\n";

// For play and listen, where --size sets the size of a window; render, snapshot and demo name the
// option without this text, as there it sets the size of the picture made.
const char kWindowSize[] = "the window's size at first (default 1280x720)";

// What zsh offers for the one operand of play, render and snapshot.
const char kAudioFile[] = "audio file:_files";

// The live keys' lines for --help, as the key-help overlay has them.
std::string KeyLines(bool play) {
  // Each line gains two spaces in front and a line break behind, so 20 characters become 23. The
  // text therefore ends in a line break, and the "\n" that follows KeyLines in both outros makes
  // an empty line. With play false the keys are those for listen.
  std::string lines;
  for (const std::string& line : KeyHelpLines(play)) lines += "  " + line + "\n";
  return lines;
}

// Fields are set by name, and C++ wants them in the order the struct declares them; one left out
// keeps its default. Adding a command here also takes an entry in kParsers, where ParseCommandLine
// looks it up by the same name, and a line in the list that Program writes out by hand.
std::vector<CommandEntry> MakeCommands() {
  // Option names must match the words the command's parser asks for, such as given.has("fps").
  // no-config, module and help stand in all five lists because ParseCommandLine reads them itself.
  // An intro or a filled outro ends in a line break, a help text does not, and its later lines
  // carry no indent. In listen the options from fps to preset are marked withNext and leave their
  // help to format, the first one unmarked, so format has to stay right behind them. The defaults
  // told for auto-gain follow ReadLevel: automatic in a window, off when rendering.
  return {
      {.name = "play",
       .about = "play a file with the visualisation",
       .operand = kAudioFile,
       .intro = "usage: kelvane play FILE... [options]\n"
                "\n"
                "Plays FILE and shows the visualisation live in a window. Each picture is\n"
                "drawn from the samples the audio device is playing at that moment, so the\n"
                "picture keeps in step with the sound. The module draws at the window's size.\n"
                "\n",
       .options = {{.name = "start", .help = "begin at TIME into the first FILE (default 0)"},
                   {.name = "shuffle"},
                   {.name = "loop"},
                   {.name = "size", .help = kWindowSize, .brief = "window size"},
                   {.name = "fullscreen"},
                   {.name = "fps",
                    .help = "pictures a second in the window (default: the\n"
                            "display's refresh)",
                    .brief = "pictures a second in the window"},
                   {.name = "gain", .help = "the picture's level by hand, DB up (or down); the\n"
                                             "sound is not changed (default: from the loudness)"},
                   {.name = "auto-gain",
                    .help = "the level from the loudness (EBU R128) of the last\n"
                            "seconds heard, following it smoothly (the default)"},
                   {.name = "device",
                    .help = "play on this sound device (see --list-devices)",
                    .brief = "play on this device",
                    .topic = "device"},
                   {.name = "list-devices",
                    .help = "print the devices sound can be played on, and stop",
                    .brief = "print the sound devices"},
                   {.name = "no-config"},
                   {.name = "module"},
                   {.name = "help"}},
       .outro = std::string("\n"
                            "FILE may be several files, a folder (its audio and video files in name\n"
                            "order) or an M3U, M3U8 or PLS list of local files.\n"
                            "\n"
                            "Keys:\n") +
                KeyLines(true) +
                "\n"
                "The mouse: a click pauses and resumes, a double-click goes full screen, the\n"
                "wheel seeks 5 seconds, moving it shows the title, time and length. The\n"
                "window closes by itself at the end of the last file.\n"
                "\n" +
                kTimeNote + kFormats},
      {.name = "render",
       .about = "render to video or PNG frames",
       .operand = kAudioFile,
       .intro = "usage: kelvane render FILE -o OUT [options]\n"
                "\n"
                "Renders FILE, or a part of it, through the module. OUT ending in .mp4, .mov,\n"
                ".mkv, .webm or .nut is a video with FILE's audio, made by the ffmpeg program;\n"
                "- is a video on standard output, in the container --format names; OUT with a\n"
                "frame number, such as frames/%05d.png, is a numbered PNG sequence, frame 0\n"
                "first. Frame n shows the 512 samples of each channel that end at time n / fps.\n"
                "\n",
       .options = {{.name = "output"},
                   {.name = "start"},
                   {.name = "duration"},
                   {.name = "size"},
                   {.name = "fps"},
                   {.name = "jobs"},
                   {.name = "quiet"},
                   {.name = "overwrite"},
                   {.name = "transparent"},
                   {.name = "gain"},
                   {.name = "auto-gain"},
                   {.name = "codec", .heading = "Videos:"},
                   {.name = "quality"},
                   {.name = "preset"},
                   {.name = "chroma"},
                   {.name = "format"},
                   {.name = "no-config"},
                   {.name = "module"},
                   {.name = "help"}},
       .outro = std::string("\n") + kTimeNote + kFormats +
                "A progress bar shows on a terminal while the work lasts. OUT appears only when\n"
                "it is complete: a render that fails or is interrupted leaves nothing there.\n"
                "OUT is never FILE itself, however spelled. A video at OUT is replaced whole,\n"
                "without -y. A PNG sequence is refused where frames of the same pattern\n"
                "already are, unless -y is given, so old and new frames are never left mixed.\n"
                "Containers hold: .mp4 h264, hevc, vp9, av1; .mov h264, hevc, prores; .mkv and\n"
                ".nut all six; .webm vp9, av1. With --transparent: prores in .mov, .mkv and\n"
                ".nut; ffv1 in .mkv and .nut; vp9 in .webm and .mkv. Sound is AAC in .mp4, PCM\n"
                "in .mov and .nut, FLAC in .mkv, Opus in .webm. Colours are converted and\n"
                "tagged as BT.709. At 4:2:0 and 4:2:2 an odd side gets one black row or column,\n"
                "as these need even sides. A combination that cannot work is refused before\n"
                "any work starts, as a mistake of the command line (exit status 2).\n"},
      {.name = "snapshot",
       .about = "one frame as a picture",
       .operand = kAudioFile,
       .intro = "usage: kelvane snapshot FILE --at TIME -o OUT.png [options]\n"
                "\n"
                "Draws the one frame of FILE that shows the 512 samples ending at TIME, as a\n"
                "PNG picture.\n"
                "\n",
       .options = {{.name = "at"},
                   {.name = "output",
                    .help = "the picture to write (required)",
                    .brief = "the picture to write",
                    .topic = "picture",
                    .completion = ValueCompletion::kPictures},
                   {.name = "size"},
                   {.name = "transparent", .help = "an RGBA picture, black fully transparent"},
                   {.name = "gain"},
                   {.name = "auto-gain",
                    .help = "set the level from the loudness (EBU R128) of FILE,\n"
                            "measured first; needs a file"},
                   {.name = "no-config"},
                   {.name = "module"},
                   {.name = "help"}},
       .outro = std::string("\n") + kTimeNote + kFormats},
      {.name = "demo",
       .about = "the built-in demo",
       .operand = "folder:_files -/",
       .intro = "usage: kelvane demo [FOLDER] [options]\n"
                "\n"
                "Renders the built-in demo, a dozen seconds of synthesised music, through the\n"
                "module into FOLDER (default kelvane-demo, made if missing):\n"
                "kelvane-demo.mp4, a video with its sound, and kelvane-demo.png, one frame.\n"
                "\n",
       .options = {{.name = "size"},
                   {.name = "fps", .help = "frames per second, 1 to 240, as for render (default 60)"},
                   {.name = "jobs", .help = "frames drawn at once (default: one per core)"},
                   {.name = "quiet"},
                   {.name = "gain"},
                   {.name = "auto-gain", .help = "set the level from the demo's loudness (EBU R128)"},
                   {.name = "no-config"},
                   {.name = "module"},
                   {.name = "help"}},
       .outro = ""},
      {.name = "listen",
       .about = "sound captured live",
       .operand = "",
       .intro = "usage: kelvane listen [options]\n"
                "\n"
                "Shows the visualisation live in a window of the sound captured from the\n"
                "default input (a microphone), a device named with --device, or, with\n"
                "--monitor, the monitor of the default output: what any other program is\n"
                "playing. Each picture is drawn from the newest 512 samples captured.\n"
                "\n",
       .options = {{.name = "device"},
                   {.name = "monitor"},
                   {.name = "list-devices"},
                   {.name = "output",
                    .help = "write what is captured to a video with its sound,\n"
                            "or frames, as render does: for --duration with no\n"
                            "window, else until Q or Ctrl-C with the window",
                    .brief = "write what is captured"},
                   {.name = "duration", .help = "how long to capture, with -o", .brief = "capture this long, with -o"},
                   {.name = "fps", .withNext = true},
                   {.name = "jobs", .withNext = true},
                   {.name = "quiet", .brief = "no summary", .withNext = true},
                   {.name = "overwrite", .withNext = true},
                   {.name = "transparent", .withNext = true},
                   {.name = "codec", .withNext = true},
                   {.name = "quality", .withNext = true},
                   {.name = "chroma", .withNext = true},
                   {.name = "preset", .withNext = true},
                   {.name = "format",
                    .help = "with -o, as for render (-o - with --format for\n"
                            "standard output)"},
                   {.name = "size", .help = kWindowSize, .brief = "window size"},
                   {.name = "fullscreen"},
                   {.name = "gain"},
                   {.name = "auto-gain",
                    .help = "the level from the loudness (EBU R128) of the last\n"
                            "seconds captured, following it smoothly (the default\n"
                            "in the window)"},
                   {.name = "no-config"},
                   {.name = "module"},
                   {.name = "help"}},
       .outro = std::string("\n"
                            "Keys:\n") +
                KeyLines(false) +
                "\n"
                "The mouse: a double-click goes full screen, moving it shows what is captured.\n"
                "On quitting it prints how long the pictures took to follow the sound.\n"},
  };
}

}  // namespace

// The order is that of MakeCommands. The list is const and lives until the program exits, so a
// pointer or reference to an entry stays good after the call.
const std::vector<CommandEntry>& Commands() {
  // Built at the first call and only once, even if several threads come at the same time. Building
  // it then, and not before main, means KeyHelpLines is not called while the globals of other
  // source files may still be waiting for their own start.
  static const std::vector<CommandEntry> commands = MakeCommands();
  return commands;
}

// Kept apart from Commands, so that it is not taken for a command. Its empty name agrees with the
// empty command in a UsageError that ParseCommandLine throws before it knows which command is
// meant. The three options are the ones its first loop accepts, and version appears in no
// command's list, so it is only known ahead of a command.
const CommandEntry& Program() {
  // The list of commands in this text is not made from MakeCommands and has to be kept in step
  // with it. The %05d is meant to be seen as it stands, here and in the help of render, so these
  // texts must be printed as plain strings and not used as a printf format.
  static const CommandEntry program{
      .name = "",
      .about = "",
      .operand = "",
      .intro = std::string("usage: kelvane COMMAND [options]\n"
                           "\n"
                           "Shows music through the Kelvane visualisation module, live or as a video.\n"
                           "\n"
                           "  play FILE...                   play files with the visualisation in a window\n"
                           "  render FILE -o OUT             render FILE to a video (.mp4, .mov, .mkv, .webm,\n"
                           "                                 .nut, or - for standard output) or\n"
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
                           "\n") +
               kFormats,
      // Before a command these are taken alone, and the help says them in
      // words rather than in lines of options.
      .options = {{.name = "module"}, {.name = "help"}, {.name = "version"}},
      .outro = ""};
  return program;
}

}  // namespace kelvane::program
