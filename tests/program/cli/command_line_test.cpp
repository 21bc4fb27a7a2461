// The command line: what each command accepts, its defaults, and one clear
// complaint for everything it does not.
#include "cli/command_line.h"

#include <gtest/gtest.h>

#include <sstream>

namespace kelvane::program {
namespace {

// Splits on whitespace alone and knows no quotes, so a test line cannot hold an argument that is
// empty or contains a space. An empty line gives an empty vector, which is how the "no command
// given" row below is made.
std::vector<std::string> Words(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> words;
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

// Fixes the two values the caller supplies besides the words, a module path and a job count, so
// tests can tell a default from a given option: a request without --module must hold this path,
// and one without -j must hold 6. A UsageError passes straight through to the test.
Request Parse(const std::string& line) { return ParseCommandLine(Words(line), "/opt/k/Kelvane_R.svp", 6); }

TEST(CommandLine, RenderTakesItsOptionsAnywhereWithDefaultsForTheRest) {
  // std::get throws when the variant holds another request, so each such line also checks which
  // command was recognised, and a wrong kind ends the test here.
  const auto plain = std::get<RenderRequest>(Parse("render song.flac -o out.mp4"));
  EXPECT_EQ(plain.input, "song.flac");
  // Asserted, not merely expected, because the std::get calls below would throw if the output had
  // been read as a frame pattern.
  ASSERT_TRUE(std::holds_alternative<VideoOutput>(plain.settings.output));
  EXPECT_EQ(std::get<VideoOutput>(plain.settings.output).path, "out.mp4");
  EXPECT_EQ(std::get<VideoOutput>(plain.settings.output).kind, VideoKind::kMp4);
  EXPECT_EQ(plain.module, "/opt/k/Kelvane_R.svp");
  EXPECT_EQ(plain.settings.firstSample, 0);
  // An absent duration stays empty instead of becoming 0 or the file's length, which the parser
  // cannot know from the words alone.
  EXPECT_FALSE(plain.duration.has_value());
  EXPECT_EQ(plain.settings.width, 1280);
  EXPECT_EQ(plain.settings.height, 720);
  EXPECT_EQ(plain.settings.fps, 60);
  EXPECT_EQ(plain.settings.jobs, 6);
  EXPECT_FALSE(plain.settings.quiet);

  // The same fields again, now with values that differ from the defaults. Both spellings of a long
  // option's value appear (--size=1920x1080 and --fps 30), and the input stands between options,
  // so it must be told apart from their values.
  const auto full = std::get<RenderRequest>(
      Parse("render --size=1920x1080 --fps 30 --start 1:30 --duration 12.5 -j 3 -q --module ./m.svp "
            "song.wav --output frames/%05d.png"));
  EXPECT_EQ(full.input, "song.wav");
  ASSERT_TRUE(std::holds_alternative<FramePattern>(full.settings.output));
  // The pattern is checked by what it produces: %05d with frame 3 pads to 00003.
  EXPECT_EQ(std::get<FramePattern>(full.settings.output).Path(3), "frames/00003.png");
  EXPECT_EQ(full.module, "./m.svp");
  // Times become sample counts at 44100 a second: 1:30 is 90 seconds, so sample 3969000.
  EXPECT_EQ(full.settings.firstSample, 90 * 44100);
  // 12.5 seconds times 44100 is 551250. An empty optional never equals a number, so this also
  // checks that the duration was given.
  EXPECT_EQ(full.duration, 551250);
  EXPECT_EQ(full.settings.width, 1920);
  EXPECT_EQ(full.settings.height, 1080);
  EXPECT_EQ(full.settings.fps, 30);
  EXPECT_EQ(full.settings.jobs, 3);
  EXPECT_TRUE(full.settings.quiet);
}

TEST(CommandLine, EachCommandReadsItsOwnRequest) {
  const auto snapshot = std::get<SnapshotRequest>(Parse("snapshot a.ogg --at 2.5 -o a.png --size 64x48"));
  // 2.5 seconds times 44100.
  EXPECT_EQ(snapshot.at, 110250);
  EXPECT_EQ(snapshot.output, "a.png");
  EXPECT_EQ(snapshot.width, 64);
  const auto play = std::get<PlayRequest>(Parse("play --fullscreen a.mp3 --start 0:05"));
  EXPECT_TRUE(play.settings.fullscreen);
  EXPECT_EQ(play.settings.start, 5 * 44100);
  const auto demo = std::get<DemoRequest>(Parse("demo"));
  EXPECT_EQ(demo.folder, "kelvane-demo");
  // The default video sits inside the default folder, so the name kelvane-demo appears twice in
  // the path.
  EXPECT_EQ(std::get<VideoOutput>(demo.settings.output).path, "kelvane-demo/kelvane-demo.mp4");
  EXPECT_EQ(demo.settings.samples, 12 * 44100);
  EXPECT_EQ(std::get<DemoRequest>(Parse("demo out --fps 24")).settings.fps, 24);
  // An option may come before the command's name, so the command is not simply the first word.
  EXPECT_EQ(std::get<DemoRequest>(Parse("--module x.svp demo")).module, "x.svp");
  // A file whose name starts with a dash, after "--"; "-" alone is standard input.
  EXPECT_EQ(std::get<PlayRequest>(Parse("play -- -odd.wav")).inputs, std::vector<std::string>{"-odd.wav"});
  // A lone dash is an ordinary FILE argument here and is kept as typed, not taken for an option
  // without a letter.
  EXPECT_EQ(std::get<RenderRequest>(Parse("render - -o x.mp4")).input, "-");
  // The level, on every command.
  EXPECT_EQ(std::get<RenderRequest>(Parse("render a.wav -o x.mp4")).level.gainDb, 0.0);
  // The word after --gain is its value even though it starts with a dash. Halves and whole numbers
  // are exact in binary, so comparing doubles for equality is sound here.
  EXPECT_EQ(std::get<RenderRequest>(Parse("render a.wav -o x.mp4 --gain -6.5")).level.gainDb, -6.5);
  EXPECT_EQ(std::get<SnapshotRequest>(Parse("snapshot a.wav --at 1 -o a.png --gain +12")).level.gainDb, 12.0);
  EXPECT_TRUE(std::get<PlayRequest>(Parse("play a.wav --auto-gain")).settings.level.automatic);
  // Live, the level follows the loudness unless a gain is given; a render,
  // a snapshot and what listen writes for --duration keep 0 dB.
  struct Level {
    const char* line;
    bool automatic;
  };
  // The rows work in pairs that differ in one choice. "--gain 0" equals the default level yet
  // turns the automatic level off, so giving the option counts, not its value. "listen -o x.mkv"
  // stays automatic, while adding --duration 2 makes it fixed.
  for (const Level& c : {Level{"play a.wav", true}, Level{"play a.wav --gain 0", false}, Level{"listen", true},
                         Level{"listen --gain -3", false}, Level{"listen -o x.mkv --duration 2", false},
                         Level{"listen -o x.mkv", true}, Level{"render a.wav -o x.mp4", false},
                         Level{"snapshot a.wav --at 1 -o a.png", false}, Level{"demo", false}}) {
    const Request request = Parse(c.line);
    // Each row's request matches one of the five get_if lines below; play and listen keep the
    // level in their settings, the others in the request itself. A request type without a line
    // here would read as false, so a new command with a level needs its own.
    bool automatic = false;
    if (const auto* p = std::get_if<PlayRequest>(&request)) automatic = p->settings.level.automatic;
    if (const auto* l = std::get_if<ListenRequest>(&request)) automatic = l->settings.level.automatic;
    if (const auto* r = std::get_if<RenderRequest>(&request)) automatic = r->level.automatic;
    if (const auto* n = std::get_if<SnapshotRequest>(&request)) automatic = n->level.automatic;
    if (const auto* d = std::get_if<DemoRequest>(&request)) automatic = d->level.automatic;
    // All rows share this source line, so the command line is added to the message to show which
    // one failed.
    EXPECT_EQ(automatic, c.automatic) << c.line;
  }
  // play takes several files, in order, and its own choices.
  const auto many = std::get<PlayRequest>(Parse("play a.wav b.flac list.m3u --shuffle --loop --fps 30 --device Card"));
  // The outer parentheses keep the preprocessor from splitting the braced list at its commas into
  // extra macro arguments.
  EXPECT_EQ(many.inputs, (std::vector<std::string>{"a.wav", "b.flac", "list.m3u"}));
  EXPECT_TRUE(many.settings.shuffle);
  EXPECT_TRUE(many.settings.loop);
  EXPECT_EQ(many.settings.fps, 30.0);
  EXPECT_EQ(many.settings.device, "Card");
  // Listing devices needs no FILE, although a bare "play" is refused for lacking one.
  EXPECT_TRUE(std::get<PlayRequest>(Parse("play --list-devices")).listDevices);
  // listen -o without --duration records until it is stopped, in a window.
  const auto recording = std::get<ListenRequest>(Parse("listen -o live.mkv"));
  // Giving -o is what fills render; the empty duration beside it marks a recording without a set
  // end. Asserting first matters where render is dereferenced, as in the two cases below.
  ASSERT_TRUE(recording.render.has_value());
  EXPECT_FALSE(recording.duration.has_value());
  EXPECT_TRUE(std::get<DemoRequest>(Parse("demo --auto-gain")).level.automatic);
  const auto listen =
      std::get<ListenRequest>(Parse("listen --monitor -o live.mp4 --duration 30 --gain 3 --size 64x48 -j 2"));
  EXPECT_TRUE(listen.settings.monitor);
  ASSERT_TRUE(listen.render.has_value());
  EXPECT_EQ(std::get<VideoOutput>(listen.render->output).path, "live.mp4");
  // 30 seconds at 44100 samples each, 1323000 in all; the length given on the command line reaches
  // the render settings as a sample count.
  EXPECT_EQ(listen.render->samples, 30 * 44100);
  EXPECT_EQ(listen.render->width, 64);
  EXPECT_EQ(listen.render->jobs, 2);
  EXPECT_EQ(listen.settings.level.gainDb, 3.0);
  const auto window = std::get<ListenRequest>(Parse("listen --device Mic"));
  EXPECT_EQ(window.settings.device, "Mic");
  EXPECT_FALSE(window.render.has_value()) << "no -o: a window";
  EXPECT_TRUE(std::get<ListenRequest>(Parse("listen --list-devices")).listDevices);
  // listen -o takes render's output choices into the same settings.
  const auto edit = std::get<ListenRequest>(
      Parse("listen -yo live.mov --duration 2 --codec prores --chroma 444 --transparent --fps 29.97"));
  ASSERT_TRUE(edit.render.has_value());
  // In "-yo live.mov" the bundle sets the overwrite flag first, and its last letter then takes the
  // next word as the output.
  EXPECT_TRUE(edit.render->overwrite);
  EXPECT_TRUE(edit.render->transparent);
  EXPECT_EQ(std::get<VideoOutput>(edit.render->output).codec, VideoCodec::kProres);
  // The typed 29.97 becomes the exact fraction 30000/1001 (29.97002997...), not 2997/100.
  EXPECT_EQ(edit.render->fps, (FrameRate{30000, 1001}));
}

// Short options bundle as GNU's do; a value may follow its letter at once.
TEST(CommandLine, ShortOptionsBundle) {
  struct Case {
    const char* line;
    const char* output;
    int jobs;
    bool quiet, overwrite;
  };
  // Once a letter that takes a value is met, the rest of the word is that value: "-qoj.mp4" writes
  // to j.mp4 and sets no job count, so jobs stays at Parse's 6, and "-o-x.mkv" gives a name
  // starting with a dash. With nothing left in the word, as in "-yqo f%d.png", the next word is
  // taken.
  for (const Case& c : {Case{"render a.wav -j4 -o x.mp4", "x.mp4", 4, false, false},
                        Case{"render a.wav -qj2 -ox.mp4", "x.mp4", 2, true, false},
                        Case{"render a.wav -yqo f%d.png", "f%d.png", 6, true, true},
                        Case{"render -qy -j 12 a.wav -o-x.mkv", "-x.mkv", 12, true, true},
                        Case{"render a.wav -qoj.mp4", "j.mp4", 6, true, false}}) {
    const auto request = std::get<RenderRequest>(Parse(c.line));
    const auto& output = request.settings.output;
    // One column of the table serves both kinds of output: a video is compared by its path, a
    // sequence by its pattern as typed, before any frame number is filled in.
    EXPECT_EQ(std::holds_alternative<VideoOutput>(output) ? std::get<VideoOutput>(output).path
                                                          : std::get<FramePattern>(output).given,
              c.output)
        << c.line;
    EXPECT_EQ(request.settings.jobs, c.jobs) << c.line;
    EXPECT_EQ(request.settings.quiet, c.quiet) << c.line;
    EXPECT_EQ(request.settings.overwrite, c.overwrite) << c.line;
    // Shows that no bundled value was mistaken for the FILE, nor the FILE for a value.
    EXPECT_EQ(request.input, "a.wav") << c.line;
  }
  // Help wins over the missing FILE and -o, which would otherwise be refused, and is found inside
  // a bundle.
  EXPECT_EQ(std::get<HelpRequest>(Parse("render -qh")).command, "render");
  EXPECT_EQ(std::get<VersionRequest>(Parse("--module m.svp --version")).module, "m.svp");
  // Calls the parser directly because Parse always supplies a module path. An empty path must pass
  // through without a complaint, so that parsing does not depend on a module having been found.
  EXPECT_EQ(std::get<VersionRequest>(ParseCommandLine({"--version"}, "", 1)).module, "") << "found where the program is";
}

TEST(CommandLine, HelpIsFoundWhereverItIsAsked) {
  // An empty command name stands for the general help, and HelpText below takes the same
  // convention.
  EXPECT_EQ(std::get<HelpRequest>(Parse("--help")).command, "");
  EXPECT_EQ(std::get<HelpRequest>(Parse("render --help")).command, "render");
  EXPECT_EQ(std::get<HelpRequest>(Parse("play song.wav -h")).command, "play");
  EXPECT_EQ(std::get<HelpRequest>(Parse("help snapshot")).command, "snapshot");
  // The general help's usage line says COMMAND where the others name themselves; *command is the
  // terminating zero for the empty name, which picks that word.
  for (const char* command : {"", "render", "snapshot", "play", "demo", "listen"})
    EXPECT_NE(HelpText(command).find(std::string("usage: kelvane ") + (*command ? command : "COMMAND")),
              std::string::npos)
        << command;
  const std::string play = HelpText("play");
  // These are plain substring searches, so they show that a key is mentioned, not where. The space
  // in "Q " demands a Q that ends its word.
  for (const char* key : {"Space", "Left, Right", "Down, Up", "Home", "F, F11", "Escape", "Q "})
    EXPECT_NE(play.find(key), std::string::npos) << key;
}

TEST(CommandLine, RefusesWhatItCannotUseSayingWhy) {
  struct Case {
    const char* line;
    // A part of the expected message; rows give a whole sentence where the wording of the limits
    // matters and a fragment elsewhere.
    const char* says;
  };
  // Many rows sit just past a limit: size 16385 against 16384, fps 240.01 against 240, gain 60.5
  // against 60, and start 3600001 against 1000 hours, which is 3600000 seconds. 99999999999 does
  // not fit in 32 bits and must be refused, not wrapped. Options known to one command are unknown
  // to another (--at for render), while listen knows --codec but wants -o with it. A short option
  // may be reported by its long name, as -y is by --overwrite.
  const Case cases[] = {
      {"", "no command given"},
      {"paint x.wav", "unknown command 'paint'"},
      {"help paint", "unknown command 'paint'"},
      {"render", "no audio FILE given"},
      {"render a.wav", "missing -o OUT"},
      {"render a.wav b.wav -o x.mp4", "unexpected argument 'b.wav'"},
      {"render a.wav -o", "option '-o' needs a value"},
      {"render a.wav -o x.mp4 --colour red", "unknown option '--colour'"},
      {"render a.wav -o x.mp4 --at 3", "unknown option '--at'"},
      {"render a.wav -o x.mp4 --quiet=yes", "takes no value"},
      {"render a.wav -o x.mp4 --size 0x720", "--size must be WIDTHxHEIGHT"},
      {"render a.wav -o x.mp4 --size -5x5", "--size must be WIDTHxHEIGHT"},
      {"render a.wav -o x.mp4 --size 16385x10", "from 1 to 16384, not '16385x10'"},
      {"render a.wav -o x.mp4 --size 640", "--size must be"},
      {"render a.wav -o x.mp4 --size 640x480x2", "--size must be"},
      {"render a.wav -o x.mp4 --size 99999999999x1", "--size must be"},
      {"render a.wav -o x.mp4 --fps 0", "--fps must be a rate from 1 to 240 frames per second, such as 30, 29.97 or 30000/1001, not '0'"},
      {"render a.wav -o x.mp4 --fps 241", "--fps must be a rate from 1 to 240"},
      {"render a.wav -o x.mp4 --fps 240.01", "--fps must be a rate from 1 to 240"},
      {"render a.wav -o x.mp4 --fps 0.5", "--fps must be a rate"},
      {"render a.wav -o x.mp4 --fps 1/0", "--fps must be a rate"},
      {"render a.wav -o x.mp4 --fps 30/", "--fps must be a rate"},
      {"render a.wav -o x.mp4 --fps -30", "--fps must be a rate"},
      {"render a.wav -o x.mp4 --fps 1/10001", "--fps must be a rate"},
      {"render a.wav -o x.mp4 --fps 29.97001", "--fps must be a rate"},
      {"render a.wav -o x.mp4 --fps nan", "--fps must be"},
      {"render a.wav -o x.mp4 --codec xvid", "--codec must be one of h264, hevc, vp9, av1, prores, ffv1, not 'xvid'"},
      {"render a.wav -o x.mp4 --quality 101", "--quality must be a whole number from 0 to 100"},
      {"render a.wav -o x.mp4 --chroma 422", "--chroma must be 444 or 420, not '422'"},
      {"render a.wav -o x.mp4 --preset quick", "--preset must be one of ultrafast, superfast, veryfast, faster, fast, medium, slow, slower, veryslow, not 'quick'"},
      {"listen --monitor --preset slow", "--preset goes with -o OUT"},
      {"snapshot a.wav --at 1 -o a.png --codec h264", "unknown option '--codec'"},
      {"render a.wav -o x.mp4 --jobs 0", "--jobs must be a whole number from 1 to 1024"},
      {"render a.wav -o x.mp4 --start -3", "--start must be a time"},
      {"render a.wav -o x.mp4 --start inf", "--start must be a time"},
      {"render a.wav -o x.mp4 --start 1e3", "--start must be a time"},
      {"render a.wav -o x.mp4 --start 1:75", "--start must be a time"},
      {"render a.wav -o x.mp4 --start 1:2:3:4", "--start must be a time"},
      {"render a.wav -o x.mp4 --start 3600001", "up to 1000 hours"},
      {"render a.wav -o x.mp4 --duration 0", "--duration must be more than 0"},
      {"snapshot a.wav -o a.png", "missing --at TIME"},
      {"--version --bogus", "unknown option '--bogus'"},
      {"--version play", "--version takes no command"},
      {"play a.wav --fps 0", "--fps must be a rate"},
      {"play", "no audio FILE given"},
      {"play - a.wav -", "- (standard input) can be played only once"},
      {"play a.wav --device=", "--device is empty"},
      {"play a.wav --monitor", "unknown option '--monitor'"},
      {"demo a b", "unexpected argument 'b'"},
      {"render a.wav -qx -o x.mp4", "unknown option '-x' in '-qx'"},
      {"render a.wav -o x.mp4 -qj", "option '-j' in '-qj' needs a value"},
      {"snapshot a.wav --at 1 -yo a.png", "unknown option '-y' in '-yo'"},
      {"play a.wav -q", "unknown option '-q'"},
      {"render a.wav -o x.mp4 --module=", "--module is empty"},
      {"render a.wav -o x.mp4 --gain", "needs a value"},
      {"render a.wav -o x.mp4 --gain 3dB", "--gain must be decibels"},
      {"render a.wav -o x.mp4 --gain --6", "--gain must be decibels"},
      {"play a.wav --gain 60.5", "within 60 either way"},
      {"play a.wav --gain 1 --auto-gain", "cannot go together"},
      {"listen a.wav", "unexpected argument 'a.wav'"},
      {"listen --device Mic --monitor", "cannot go together"},
      {"listen --duration 5", "--duration goes with -o"},
      {"listen --codec prores", "--codec goes with -o OUT"},
      {"listen -y", "--overwrite goes with -o OUT"},
  };
  for (const Case& c : cases) {
    // Only UsageError is caught. Any other exception leaves the test body, so it fails the test
    // and the remaining rows do not run.
    try {
      Parse(c.line);
      // Reached only when Parse returned. The failure is recorded without leaving the loop, so one
      // run reports every row that was wrongly accepted.
      ADD_FAILURE() << "accepted: " << c.line;
    } catch (const UsageError& error) {
      EXPECT_NE(std::string(error.what()).find(c.says), std::string::npos) << c.line << ": " << error.what();
    }
  }
}

// An output the command line cannot make (no kind of its name, a codec its
// container does not hold) is the command line's mistake too, told after
// the mistakes of single words.
TEST(CommandLine, AnOutputThatCannotBeMadeIsAUsageMistakeToldLast) {
  // The last row holds two mistakes, an unknown output kind and a zero rate, and expects the rate
  // to be told; this is what proves the output is judged after the single words. std::pair turns
  // the literals into pointers, so rows of different lengths share one type and fit in one list.
  for (const auto& [line, says] : {std::pair{"render a.wav -o a.txt", "cannot tell what to make of a.txt"},
                                   std::pair{"render a.wav -o a.mp4 --codec ffv1", "does not go in .mp4"},
                                   std::pair{"snapshot a.wav --at 1 -o a.jpg", "must be a .png"},
                                   std::pair{"render a.wav -o a.txt --fps 0", "--fps must be"}}) {
    try {
      Parse(line);
      ADD_FAILURE() << "accepted " << line;
    } catch (const UsageError& error) {
      EXPECT_NE(std::string(error.what()).find(says), std::string::npos) << line << ": " << error.what();
    } catch (const Error& error) {
      // Handlers are tried in order, so this one receives an Error that is not a UsageError. It
      // fails the row with its own message, whatever the text says, because the kind of the error
      // is part of what is tested.
      ADD_FAILURE() << line << ": not a usage error: " << error.what();
    }
  }
}

}  // namespace
}  // namespace kelvane::program
