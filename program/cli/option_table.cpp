/*
 * Keeps the command-line options in one table, with each option's help, manual text and completion
 * hints side by side, and answers lookups by long name, by letter and by command. The table is
 * built on first use and not changed afterwards, so a lookup can hand out a pointer into it
 * instead of a copy. A lookup that finds nothing gives nullptr and leaves the wording of the error
 * to its caller. Whether a command accepts an option is read from that command's own list, not
 * from the table, so telling an unknown name from an unsuitable one takes two questions, the table
 * first.
 */
#include "cli/option_table.h"

#include <algorithm>

#include "output/video_choices.h"

namespace kelvane::program {
namespace {

// "a, b, c" as "a b c".
std::string Words(const std::string& list) {
  // Dropping the commas is enough only because a space follows each one: "a, b" becomes "a b", but
  // "a,b" would run together as "ab". Lists passed here must keep that space, or two choices turn
  // into one word that names neither.
  std::string words;
  for (const char c : list)
    if (c != ',') words += c;
  return words;
}

// Each entry describes one option for several readers at once: help is plain text broken by hand
// with \n, man is roff source, and brief is a single short phrase. The three are separate strings
// that nothing compares, so a changed default or range has to be changed in each of them. An entry
// without a value, such as quiet or loop, is a switch. Names are written without the leading
// dashes, since FindOption and the settings file compare them that way. Words() turns the codec
// and preset lists into completion words, so these follow the shared lists by themselves.
std::vector<OptionSpec> MakeOptions() {
  using V = ValueCompletion;
  // Designated initialisers must come in the order in which OptionSpec declares its fields, and a
  // field left out takes its default; a new entry should copy the order used here, for instance
  // value, help, man, brief, topic, completion, words. Manual texts with requests are raw strings,
  // because a roff request has to begin its line with a dot and escapes such as \- need their
  // backslash untouched; indenting those lines to match the code would change the manual. An
  // exclusion is written on both sides: gain names auto-gain and auto-gain names gain, as device
  // and monitor do.
  return {
      {.name = "output",
       .letter = 'o',
       .value = "OUT",
       .help = "where to write (required)",
       .man = "Where to write.",
       .brief = "where to write",
       .completion = V::kFiles},
      {.name = "start",
       .value = "TIME",
       .help = "begin at TIME into FILE (default 0)",
       .man = R"roff(Begin at
.I TIME
into the file (render, play).)roff",
       .brief = "begin at TIME",
       .topic = "time"},
      {.name = "duration",
       .value = "TIME",
       .help = "render this long (default: to the end of FILE)",
       .man = R"roff(Render this long (default: to the end of the file); with listen, how long to
capture.)roff",
       .brief = "render this long",
       .topic = "time"},
      {.name = "at",
       .value = "TIME",
       .help = "the moment to draw (required)",
       .man = "The moment a snapshot shows.",
       .brief = "the moment to draw",
       .topic = "time"},
      {.name = "size",
       .value = "WxH",
       .help = "picture size, each side 1 to 16384 (default 1280x720)",
       .man = "Picture size, each side 1 to 16384 (default 1280x720).",
       .brief = "picture size",
       .completion = V::kWords,
       .words = "1280x720 1920x1080 3840x2160 640x360"},
      {.name = "fps",
       .value = "RATE",
       .help = "frames per second, 1 to 240: 30, 12.5, 29.97 (that is\n"
               "30000/1001), 59.94 or a fraction such as 30000/1001\n"
               "(default 60)",
       .man = R"roff(Frames per second, 1 to 240 (default 60): a whole number, a decimal such as
12.5, or a fraction such as 30000/1001; 29.97, 59.94 and 23.976 mean
30000/1001, 60000/1001 and 24000/1001. Frame
.I n
ends at sample floor(n \(mu 44100 / rate) and is stamped
.I n
/ rate seconds, exactly.)roff",
       .brief = "frames per second",
       .topic = "rate",
       .completion = V::kWords,
       .words = "24 25 30 50 60 29.97 59.94"},
      {.name = "jobs",
       .letter = 'j',
       .value = "N",
       .help = "frames drawn at once (default: one per core); the\n"
               "output is the same whatever N is",
       .man = R"roff(Frames drawn at once (default: one per core); the output is the same
whatever
.I N
is.)roff",
       .brief = "frames drawn at once"},
      {.name = "quiet",
       .letter = 'q',
       .help = "no progress bar and no summary line",
       .man = "No progress bar and no summary line.",
       .brief = "no progress bar, no summary"},
      {.name = "overwrite",
       .letter = 'y',
       .help = "replace an earlier PNG sequence of the same pattern:\n"
               "all its frames are removed before the new ones land",
       .man = R"roff(Replace an earlier PNG sequence of the same pattern: all its frames are
removed before the new ones land. Without it a render among such frames is
refused. A video or picture is replaced whole either way.)roff",
       .brief = "replace an earlier PNG sequence of the same pattern"},
      {.name = "transparent",
       .help = "black fully transparent: alpha is each pixel's\n"
               "brightest channel (RGBA PNGs; in a .mov ProRes 4444,\n"
               "in a .webm VP9 with alpha, in a .mkv or .nut FFV1)",
       .man = R"roff(Black fully transparent: a pixel's alpha is its brightest channel, its colour
unmultiplied, so the picture laid over black is the picture without it.
RGBA PNGs (render, snapshot); in a video, ProRes 4444 in
.IR .mov ,
VP9 with alpha in
.IR .webm ,
FFV1 in
.I .mkv
and
.IR .nut .
Where the alpha would be lost (VP9 in
.I .mp4
or
.IR .nut ,
a codec without alpha) the render is refused. Given with
.BR \-\-codec :
prores in
.IR .mov ,
.I .mkv
and
.IR .nut ,
ffv1 in
.I .mkv
and
.IR .nut ,
vp9 in
.I .webm
and
.IR .mkv .)roff",
       .brief = "black fully transparent"},
      {.name = "codec",
       .value = "NAME",
       .help = "h264, hevc, vp9, av1, prores or ffv1 (default: vp9 in\n"
               ".webm, h264 elsewhere; see --transparent)",
       .man = R"roff(The video codec: h264, hevc, vp9, av1 (where ffmpeg has libaom\-av1), prores
or ffv1. Default: vp9 in
.IR .webm ,
h264 elsewhere, or with
.B \-\-transparent
as above.
.I .mp4
holds h264, hevc, vp9 and av1;
.I .mov
h264, hevc and prores;
.I .webm
vp9 and av1;
.I .mkv
and
.I .nut
all six.)roff",
       .brief = "video codec",
       .completion = V::kWords,
       .words = Words(kCodecNames)},
      {.name = "quality",
       .value = "Q",
       .help = "0 (smallest) to 100 (best), default 70: each codec's\n"
               "usual setting (H.264 CRF 18, VP9 CRF 24); ffv1 is\n"
               "lossless and takes none",
       .man = R"roff(0 (smallest) to 100 (best), default 70, which is each codec's usual setting;
mapped to CRF for h264, hevc, vp9 and av1 and to the quantiser for prores.
At 4:2:0 h264 stops at CRF 1, within the High profile that 4:2:0 promises
players: CRF 0 would be lossless, which x264 writes only in the High 4:4:4
Predictive profile. ffv1 is lossless and takes none.)roff",
       .brief = "0 smallest to 100 best"},
      {.name = "chroma",
       .value = "444|420",
       .literalValue = true,
       .help = "colour at every pixel, or one colour per 2x2 pixels\n"
               "(default 420, which every player plays; 444 keeps the\n"
               "one-pixel outlines in colour). ProRes is 4:2:2 unless\n"
               "444; FFV1 is 444 by default, the pictures exactly",
       .man = R"roff(Colour at every pixel, or one colour for each 2\(mu2 pixels. 420, the default,
plays everywhere; 444 keeps the one\-pixel outlines in colour. ProRes is 4:2:2
unless 444; FFV1 is 444 by default, which keeps the pictures exactly.)roff",
       .brief = "colour resolution",
       .completion = V::kWords,
       .words = "444 420"},
      {.name = "preset",
       .value = "NAME",
       .help = "for h264 and hevc: ultrafast, superfast, veryfast,\n"
               "faster, fast, medium, slow, slower or veryslow; slower\n"
               "makes smaller files at the same quality (default\n"
               "superfast for h264, medium for hevc)",
       .man = R"roff(For h264 and hevc, the encoder's speed: ultrafast, superfast, veryfast, faster,
fast, medium, slow, slower or veryslow. A slower preset makes a smaller file at
the same quality. The default is superfast for h264 and medium for hevc.)roff",
       .brief = "encoder speed, h264 and hevc",
       .completion = V::kWords,
       .words = Words(kPresetNames)},
      {.name = "format",
       .value = "NAME",
       .help = "for -o -: matroska or nut",
       .man = R"roff(With
.BR "\-o \-" ,
the container of the video written to standard output: matroska or nut.)roff",
       .brief = "container for -o -",
       .completion = V::kWords,
       .words = "matroska nut"},
      {.name = "fullscreen",
       .help = "start in full screen",
       .man = R"roff(Start
.B play
or
.B listen
in full screen.)roff",
       .brief = "start in full screen"},
      {.name = "gain",
       .value = "DB",
       .help = "raise (or lower, with -DB) the picture's level; the sound\n"
               "is not changed (default 0)",
       .man = R"roff(Raise (or, negative, lower) the level of the samples the module draws, on
every command; the sound played or put in a video is not changed. Default 0,
the samples as a player hands them over.)roff",
       .brief = "raise the picture by DB",
       .topic = "decibels",
       .excludes = "auto-gain"},
      {.name = "auto-gain",
       .help = "set the level from the loudness (EBU R128) of the\n"
               "stretch, measured first; needs a file",
       .man = R"roff(Set the level from the music's loudness measured the EBU R128 way
(libebur128), to \-15 LUFS: render, snapshot and demo measure what they draw
in a first pass (a file, not a pipe); play and listen follow the loudness of
the last seconds, smoothed.)roff",
       .brief = "the level from the loudness",
       .excludes = "gain"},
      {.name = "shuffle",
       .help = "play the files in an order of chance",
       .man = "Play the files in an order of chance (play).",
       .brief = "play the files in an order of chance"},
      {.name = "loop",
       .help = "after the last file, the first again",
       .man = "After the last file, play from the first again (play).",
       .brief = "from the first again after the last"},
      {.name = "device",
       .value = "NAME",
       .help = "capture from this device (see --list-devices)",
       .man = R"roff(The device to play on (play) or to capture from (listen), as
.B \-\-list\-devices
names it.)roff",
       .brief = "capture from this device",
       .completion = V::kDevices,
       .excludes = "monitor"},
      {.name = "monitor",
       .help = "capture what the default output is playing",
       .man = "Listen to the monitor of the default output.",
       .brief = "capture what the default output plays",
       .excludes = "device"},
      {.name = "list-devices",
       .help = "print the devices that can be captured, and stop",
       .man = R"roff(Print the devices play can play on, or listen can capture from, one name a
line on standard output, and stop; notes about them go to standard error.)roff",
       .brief = "print the capture devices"},
      {.name = "no-config",
       .help = "leave the settings file unread",
       .man = R"roff(Leave the settings file unread (see
.BR FILES ).)roff",
       .brief = "leave the settings file unread"},
      {.name = "module",
       .value = "PATH",
       .help = "the module file to load (default: Kelvane_R.svp beside\n"
               "this program, else in ../lib/kelvane/ from its folder,\n"
               "else the file KELVANE_MODULE names)",
       .man = "The module file to load, for every command.",
       .brief = "the module file to load",
       .completion = V::kModuleFiles},
      {.name = "help",
       .letter = 'h',
       .help = "show this text",
       .man = "Show the help of the program or of a command.",
       .brief = "show help"},
      {.name = "version",
       .help = "print the version and the module found",
       .man = "Print the version and the name of the module found.",
       .brief = "print the version and the module found"},
  };
}

}  // namespace

// The table as the rest of the program sees it, in the order written above. It is returned by
// reference to a constant that lives until the program ends, so pointers to its entries stay
// valid; returning a copy would leave FindOption and FindLetter pointing into a vector already
// destroyed.
const std::vector<OptionSpec>& Options() {
  // A local static is initialised at the first call, and by one thread even if several arrive
  // together, so the table does not depend on the order in which globals are set up.
  static const std::vector<OptionSpec> options = MakeOptions();
  return options;
}

// Matches the whole long name, with case and without dashes: "output" is found, while "--output",
// "Output" and "out" give nullptr. ReadSettings counts on that nullptr to report a key no option
// has, so an unknown name must not throw here.
const OptionSpec* FindOption(const std::string& name) {
  // The loop variable has to be a reference, since its address is returned; a copy would be gone
  // once the loop ends.
  for (const OptionSpec& option : Options())
    if (name == option.name) return &option;
  return nullptr;
}

// The short-letter counterpart of FindOption: 'o' gives the entry of output, and a letter no entry
// carries gives nullptr. The first match wins, so a letter given to two entries would hide the
// later one.
const OptionSpec* FindLetter(char letter) {
  // Most entries have no letter. Without the test for 0, asking for letter 0 could match the first
  // of those instead of finding nothing.
  for (const OptionSpec& option : Options())
    if (letter != 0 && option.letter == letter) return &option;
  return nullptr;
}

// Finds a command by its exact name, or gives nullptr, which is how ReadSettings recognises a
// heading that names no command. The result points into what Commands() returns, so that list has
// to outlive every use of the pointer.
const CommandEntry* FindCommand(const std::string& name) {
  for (const CommandEntry& command : Commands())
    if (name == command.name) return &command;
  return nullptr;
}

// Looks at the command's own list of uses and does not consult the table, so a misspelt option and
// a real one the command does not take both give false. ReadSettings therefore calls FindOption
// first and words the two mistakes differently.
bool TakesOption(const CommandEntry& command, const std::string& name) {
  return std::any_of(command.options.begin(), command.options.end(),
                     [&](const OptionUse& use) { return name == use.name; });
}

}  // namespace kelvane::program
