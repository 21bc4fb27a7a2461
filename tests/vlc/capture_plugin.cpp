// A VLC plug-in for the tests alone, kelvanecapture, so that VLC can run
// without a display or a sound card and say what it did:
//  - a video output that writes every picture it shows, with its date;
//  - an audio output that takes each block at the date it is to be heard,
//    as a sound card would, so that VLC plays in real time;
//  - an audio filter that writes every block handed on to the
//    visualisations after it, with its date: VLC's clock, sample by sample;
//  - an interface that does what a user does in VLC's menus: reads the
//    Visualizations menu's entries, chooses one, pauses for a while, seeks.
// Files are written with a 32-bit record kind first; see vlc_capture.h.
#define N_(text) text
// Takes the place of gettext's marker of the same name, so the text stays as written,
// untranslated.
#define _(text) text
#include <vlc_common.h>
#include <vlc_plugin.h>
#include <vlc_aout.h>
#include <vlc_filter.h>
#include <vlc_input.h>
#include <vlc_interface.h>
#include <vlc_playlist.h>
#include <vlc_vout_display.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "vlc_capture_records.h"

namespace {

using kelvane::testing::CaptureRecord;

// The path is a heap copy that this function frees. An unset option gives null without a message,
// and a file that cannot be opened gives null after one. The Open functions do not treat null as a
// failure: their module runs on and Put drops its records.
FILE* OpenRecords(vlc_object_t* object, const char* option) {
  char* path = var_InheritString(object, option);
  // Appending lets a module that is closed and opened again add to the same file instead of wiping
  // its earlier records.
  FILE* file = path != nullptr ? std::fopen(path, "ab") : nullptr;
  if (path != nullptr && file == nullptr) msg_Err(object, "cannot write %s", path);
  std::free(path);
  return file;
}

void Put(FILE* file, const void* bytes, std::size_t size) {
  if (file != nullptr) std::fwrite(bytes, 1, size, file);
}

// The video output.
struct Display {
  picture_pool_t* pool = nullptr;
  FILE* file = nullptr;
  std::int64_t words = 0;  // pictures whose words are written; 0: all
  // Pictures held against `words` so far. It stays 0 when `words` is 0, because the test in Show
  // then stops before the increment.
  std::int64_t count = 0;
};

// The pool is made on the first call, so later values of `count` change nothing. It takes its
// format from vd->fmt, which OpenDisplay must therefore have settled by then.
picture_pool_t* Pool(vout_display_t* vd, unsigned count) {
  auto* display = reinterpret_cast<Display*>(vd->sys);
  if (display->pool == nullptr) display->pool = picture_pool_NewFromFormat(&vd->fmt, count);
  return display->pool;
}

// Writes one record, then for a whole picture width * height words of 4 bytes, row after row
// without padding: 320 by 200 gives 256,000 bytes. The picture and the subpicture belong to this
// callback, which must let go of both.
void Show(vout_display_t* vd, picture_t* picture, subpicture_t* subpicture) {
  auto* display = reinterpret_cast<Display*>(vd->sys);
  CaptureRecord record{};
  record.kind = CaptureRecord::kPicture;
  record.date = picture->date;
  record.shown = mdate();
  record.width = static_cast<std::int32_t>(vd->fmt.i_visible_width);
  record.height = static_cast<std::int32_t>(vd->fmt.i_visible_height);
  // With `words` at 2, counts 0 and 1 pass and the third picture fails 2 < 2. With -1, the
  // count-only setting, 0 < -1 already fails. The kind changes to match, so a reader knows whether
  // words follow the record.
  const bool whole = display->words == 0 || display->count++ < display->words;  // never when counting
  if (!whole) record.kind = CaptureRecord::kPictureSize;
  Put(display->file, &record, sizeof record);
  std::vector<std::uint32_t> row(static_cast<std::size_t>(record.width));
  for (int y = 0; whole && y < record.height; ++y) {
    // The pitch is in bytes and may exceed the visible width, so the row's start is found on the
    // byte pointer before the cast to words.
    const auto* words = reinterpret_cast<const std::uint32_t*>(picture->p[0].p_pixels + y * picture->p[0].i_pitch);
    // The top byte lies outside the three colour masks set in OpenDisplay. Clearing it keeps stray
    // bits out of the comparison of pictures.
    for (int x = 0; x < record.width; ++x) row[static_cast<std::size_t>(x)] = words[x] & 0x00FFFFFFu;
    Put(display->file, row.data(), row.size() * 4);
  }
  // Hands each finished picture to the system at once, so a reader need not wait for CloseDisplay.
  std::fflush(display->file);
  picture_Release(picture);
  if (subpicture != nullptr) subpicture_Delete(subpicture);
}

// Accepts each request without acting on it, as there is no window to change.
int Control(vout_display_t*, int, va_list) { return VLC_SUCCESS; }

int OpenDisplay(vlc_object_t* object) {
  auto* vd = reinterpret_cast<vout_display_t*>(object);
  auto* display = new Display;
  display->file = OpenRecords(object, "kelvanecapture-pictures");
  display->words = var_InheritInteger(object, "kelvanecapture-words");
  // The pictures as words, whatever they come as; as the same words when
  // they come as such. Only counted, they stay as they come, unconverted.
  vd->fmt = vd->source;
  // Counting overrides the number read just above: -1 is a limit that no count stays below.
  if (var_InheritBool(object, "kelvanecapture-count")) {
    display->words = -1;
  } else {
    // Asking for this format makes VLC convert other sources first, so Show can read plane 0 as
    // 32-bit words. Pure red arrives as 0x00FF0000.
    vd->fmt.i_chroma = VLC_CODEC_RGB32;
    vd->fmt.i_rmask = 0x00FF0000;
    vd->fmt.i_gmask = 0x0000FF00;
    vd->fmt.i_bmask = 0x000000FF;
  }
  // VLC only carries this pointer, so the cast is undone in each callback that needs the Display.
  vd->sys = reinterpret_cast<vout_display_sys_t*>(display);
  vd->pool = Pool;
  vd->prepare = nullptr;
  vd->display = Show;
  vd->control = Control;
  return VLC_SUCCESS;
}

void CloseDisplay(vlc_object_t* object) {
  auto* vd = reinterpret_cast<vout_display_t*>(object);
  auto* display = reinterpret_cast<Display*>(vd->sys);
  // Null when VLC never asked for a pool.
  if (display->pool != nullptr) picture_pool_Release(display->pool);
  if (display->file != nullptr) std::fclose(display->file);
  delete display;
}

// The audio output: a card whose buffer holds a tenth of a second.
constexpr vlc_tick_t kCardBuffer = CLOCK_FREQ / 10;

struct Card {
  vlc_tick_t end = VLC_TS_INVALID;  // when what it was given has been heard
  // Kept from the pause until the resume, when both dates go into one record.
  vlc_tick_t pausedAt = VLC_TS_INVALID;
  FILE* pauses = nullptr;
};

// Asks for 32-bit floats whatever the stream holds. aout_FormatPrepare must follow the change of
// format, as it works out the frame sizes from it. A fresh start has nothing waiting to be heard.
int Start(audio_output_t* aout, audio_sample_format_t* format) {
  format->i_format = VLC_CODEC_FL32;
  aout_FormatPrepare(format);
  reinterpret_cast<Card*>(aout->sys)->end = VLC_TS_INVALID;
  return VLC_SUCCESS;
}

// Reports how long the sound already handed over will still last, or -1 while there is none to
// measure by. If `end` is 30,000 microseconds ahead, the delay is 30,000; once `end` has passed it
// is 0, never negative.
int TimeGet(audio_output_t* aout, vlc_tick_t* delay) {
  const Card* card = reinterpret_cast<Card*>(aout->sys);
  if (card->end == VLC_TS_INVALID) return -1;
  const vlc_tick_t left = card->end - mdate();
  *delay = left > 0 ? left : 0;
  return 0;
}

void Play(audio_output_t* aout, block_t* block) {
  Card* card = reinterpret_cast<Card*>(aout->sys);
  // This wait sets the pace of the whole playback: a block due at 2,000,000 microseconds is held
  // until 1,900,000, a buffer's length early. A date already past returns at once.
  mwait(block->i_pts - kCardBuffer);
  // Must come before the release, which gives up the block and its dates.
  card->end = block->i_pts + block->i_length;
  block_Release(block);
}

// A drain lets the sound play out first, while a plain flush drops it at once. Both leave TimeGet
// without a date until the next Play.
void Flush(audio_output_t* aout, bool drain) {
  Card* card = reinterpret_cast<Card*>(aout->sys);
  if (drain && card->end != VLC_TS_INVALID) mwait(card->end);
  card->end = VLC_TS_INVALID;
}

// During a pause `end` holds the time left instead of a date. With `end` at 5,000,000, a pause at
// 4,950,000 leaves 50,000, and a resume at 7,000,000 makes it 7,050,000.
void PauseCard(audio_output_t* aout, bool paused, vlc_tick_t date) {
  Card* card = reinterpret_cast<Card*>(aout->sys);
  // What waits in the buffer is heard later by as long as the pause lasts.
  if (card->end != VLC_TS_INVALID) card->end += paused ? -date : date;
  if (paused) {
    card->pausedAt = date;
    return;
  }
  // Written on the resume only, `date` being the pause's start and `shown` its end, so a pause
  // still in force at closing leaves no record.
  CaptureRecord record{};
  record.kind = CaptureRecord::kPause;
  record.date = card->pausedAt;
  record.shown = date;
  Put(card->pauses, &record, sizeof record);
  if (card->pauses != nullptr) std::fflush(card->pauses);
}

int OpenCard(vlc_object_t* object) {
  auto* aout = reinterpret_cast<audio_output_t*>(object);
  // One Card serves from opening to closing, across any number of starts; Start resets only its
  // `end`.
  auto* card = new Card;
  card->pauses = OpenRecords(object, "kelvanecapture-pauses");
  aout->sys = reinterpret_cast<aout_sys_t*>(card);
  aout->start = Start;
  aout->stop = nullptr;
  aout->time_get = TimeGet;
  aout->play = Play;
  aout->pause = PauseCard;
  aout->flush = Flush;
  aout->volume_set = nullptr;
  aout->mute_set = nullptr;
  aout->device_select = nullptr;
  return VLC_SUCCESS;
}

void CloseCard(vlc_object_t* object) {
  Card* card = reinterpret_cast<Card*>(reinterpret_cast<audio_output_t*>(object)->sys);
  if (card->pauses != nullptr) std::fclose(card->pauses);
  delete card;
}

// The audio filter.
block_t* Record(filter_t* filter, block_t* block) {
  // p_sys is the FILE itself, with no structure around it, and null when no file was asked for.
  FILE* file = reinterpret_cast<FILE*>(filter->p_sys);
  CaptureRecord record{};
  record.kind = CaptureRecord::kSound;
  record.date = block->i_pts;
  record.shown = mdate();
  // For sound, the picture's size fields hold samples per channel and channels. 1024 stereo
  // samples are followed by 1024 * 2 * 4 = 8192 bytes of interleaved floats.
  record.width = static_cast<std::int32_t>(block->i_nb_samples);
  record.height = static_cast<std::int32_t>(aout_FormatNbChannels(&filter->fmt_in.audio));
  Put(file, &record, sizeof record);
  Put(file, block->p_buffer, static_cast<std::size_t>(record.width) * record.height * sizeof(float));
  std::fflush(file);
  // The same block goes on unchanged, so the filter does not alter what is heard.
  return block;
}

// Marks a break in the run of blocks. It has no date of its own, only the time it was written.
void FlushRecords(filter_t* filter) {
  CaptureRecord record{};
  record.kind = CaptureRecord::kFlush;
  record.shown = mdate();
  Put(reinterpret_cast<FILE*>(filter->p_sys), &record, sizeof record);
}

int OpenRecorder(vlc_object_t* object) {
  auto* filter = reinterpret_cast<filter_t*>(object);
  // Input and output are both set to floats, so Record can write the buffer as it is and pass it
  // on without converting.
  filter->fmt_in.audio.i_format = VLC_CODEC_FL32;
  aout_FormatPrepare(&filter->fmt_in.audio);
  filter->fmt_out.audio = filter->fmt_in.audio;
  filter->p_sys = reinterpret_cast<filter_sys_t*>(OpenRecords(object, "kelvanecapture-sound"));
  filter->pf_audio_filter = Record;
  filter->pf_flush = FlushRecords;
  // The filters after it start afresh too: as after a flush.
  FlushRecords(filter);
  return VLC_SUCCESS;
}

void CloseRecorder(vlc_object_t* object) {
  FILE* file = reinterpret_cast<FILE*>(reinterpret_cast<filter_t*>(object)->p_sys);
  if (file != nullptr) std::fclose(file);
}

// The interface: a user at VLC's menus.
struct User {
  // Reads this User until it is joined, so CloseUser must join it before the delete.
  vlc_thread_t thread;
  // Empty when that action is not wanted.
  std::string menuFile, choose;
  vlc_tick_t pauseAt = 0, pauseFor = 0;  // on the stream's time; for how long
  vlc_tick_t seekAt = 0, seekTo = 0;     // on the stream's time
};

// The choices of the Visualizations menu, one "value<TAB>text" a line.
void WriteMenu(audio_output_t* aout, const std::string& path) {
  vlc_value_t values, texts;
  // Fills two parallel lists, the same index naming one entry in both. Without the variable no
  // file is written.
  if (var_Change(aout, "visual", VLC_VAR_GETCHOICES, &values, &texts) != VLC_SUCCESS) return;
  std::string lines;
  for (int i = 0; i < values.p_list->i_count; ++i) {
    const char* value = values.p_list->p_values[i].psz_string;
    const char* text = texts.p_list->p_values[i].psz_string;
    lines += std::string(value != nullptr ? value : "") + "\t" + (text != nullptr ? text : "") + "\n";
  }
  var_FreeList(&values, &texts);
  // The menu is written under another name and then renamed, so a test waiting for `path` never
  // finds it half written.
  const std::string partial = path + ".part";
  if (FILE* file = std::fopen(partial.c_str(), "w")) {
    std::fputs(lines.c_str(), file);
    std::fclose(file);
    std::rename(partial.c_str(), path.c_str());
  }
}

// Looks at the player every 20 ms and does each requested action once. The loop has no exit of its
// own: it ends when CloseUser cancels the thread.
void* Act(void* data) {
  auto* intf = static_cast<intf_thread_t*>(data);
  User* user = reinterpret_cast<User*>(intf->p_sys);
  playlist_t* playlist = pl_Get(intf);
  // An action that was not asked for starts out as done.
  bool listed = user->menuFile.empty(), chosen = user->choose.empty(), paused = user->pauseAt == 0;
  bool sought = user->seekAt == 0;
  vlc_tick_t resumeAt = 0;
  while (true) {
    // The thread can be cancelled here, where it holds no VLC object.
    msleep(CLOCK_FREQ / 50);
    // Cancellation is held off until the end of the round; otherwise the thread could end while
    // holding the input or the audio output, and never release it.
    int canceled = vlc_savecancel();
    input_thread_t* input = playlist_CurrentInput(playlist);
    const vlc_tick_t time = input != nullptr ? var_GetInteger(input, "time") : 0;
    const int state = input != nullptr ? var_GetInteger(input, "state") : 0;
    // `time` was read before this seek, so the tests further down still see the old position in
    // this round.
    if (!sought && state == PLAYING_S && time >= user->seekAt) {
      var_SetInteger(input, "time", user->seekTo);
      sought = true;
    }
    if (input != nullptr) vlc_object_release(input);
    // Waits until the stream has moved, and if there is still no audio output, tries again next
    // round. The menu is written before the choice is made. Both then count as done, even if the
    // file could not be written.
    if (state == PLAYING_S && time > 0 && (!listed || !chosen)) {
      if (audio_output_t* aout = playlist_GetAout(playlist)) {
        if (!listed) WriteMenu(aout, user->menuFile);
        if (!chosen) var_SetString(aout, "visual", user->choose.c_str());
        listed = chosen = true;
        vlc_object_release(aout);
      }
    }
    if (!paused && state == PLAYING_S && time >= user->pauseAt) {
      playlist_Pause(playlist);
      paused = true;
      // Measured on the system's clock, because the stream's time stands still during the pause.
      // With a pauseFor of 0 the test below resumes in this same round.
      resumeAt = mdate() + user->pauseFor;
    }
    if (resumeAt != 0 && mdate() >= resumeAt) {
      playlist_Resume(playlist);
      resumeAt = 0;
    }
    vlc_restorecancel(canceled);
  }
  return nullptr;
}

// Turns an unset option into an empty string, which Act takes as nothing to do, and frees VLC's
// copy.
std::string StringOption(vlc_object_t* object, const char* name) {
  char* value = var_InheritString(object, name);
  std::string text = value != nullptr ? value : "";
  std::free(value);
  return text;
}

int OpenUser(vlc_object_t* object) {
  auto* intf = reinterpret_cast<intf_thread_t*>(object);
  auto* user = new User;
  user->menuFile = StringOption(object, "kelvanecapture-menu");
  user->choose = StringOption(object, "kelvanecapture-choose");
  // The options are in milliseconds and VLC's times in microseconds: 1500 becomes 1,500,000.
  user->pauseAt = var_InheritInteger(object, "kelvanecapture-pause-at") * 1000;
  user->pauseFor = var_InheritInteger(object, "kelvanecapture-pause-for") * 1000;
  user->seekAt = var_InheritInteger(object, "kelvanecapture-seek-at") * 1000;
  user->seekTo = var_InheritInteger(object, "kelvanecapture-seek-to") * 1000;
  // Must be set before the thread starts, as Act reads it straight away.
  intf->p_sys = reinterpret_cast<intf_sys_t*>(user);
  if (vlc_clone(&user->thread, Act, intf, VLC_THREAD_PRIORITY_LOW) != 0) {
    // VLC does not call the close callback after a failed open, so the User is freed here.
    delete user;
    return VLC_EGENERIC;
  }
  return VLC_SUCCESS;
}

void CloseUser(vlc_object_t* object) {
  User* user = reinterpret_cast<User*>(reinterpret_cast<intf_thread_t*>(object)->p_sys);
  // Cancel, join, delete, in this order: Act may still be using the User until the join returns.
  vlc_cancel(user->thread);
  vlc_join(user->thread, nullptr);
  delete user;
}

}  // namespace

// Four modules in one plug-in. The score of 0 keeps VLC from choosing them by itself; they are
// asked for by name, and can share it because their capabilities differ. The options are declared
// once, under the first module, and each module looks up its own by name.
vlc_module_begin()
  set_shortname("kelvanecapture")
  set_description("Kelvane's tests: a video output that writes what it shows")
  set_capability("vout display", 0)
  set_callbacks(OpenDisplay, CloseDisplay)
  add_shortcut("kelvanecapture")
  add_string("kelvanecapture-pictures", nullptr, "Pictures file", "Where the pictures shown are written", false)
  add_integer("kelvanecapture-words", 0, "Pictures written whole",
              "How many pictures are written with their words, the rest by their size; 0: all", false)
  add_bool("kelvanecapture-count", false, "Count only",
           "Pictures are taken as they come and written by their size alone", false)
  add_string("kelvanecapture-pauses", nullptr, "Pauses file", "Where the pauses are written", false)
  add_string("kelvanecapture-sound", nullptr, "Sound file", "Where the blocks of sound are written", false)
  add_string("kelvanecapture-menu", nullptr, "Menu file", "Where the Visualizations menu is written", false)
  add_string("kelvanecapture-choose", nullptr, "Choice", "The Visualizations menu's entry to choose", false)
  add_integer("kelvanecapture-pause-at", 0, "Pause at", "The stream's time to pause at, in ms; 0: never", false)
  add_integer("kelvanecapture-pause-for", 0, "Pause for", "How long to stay paused, in ms", false)
  add_integer("kelvanecapture-seek-at", 0, "Seek at", "The stream's time to seek at, in ms; 0: never", false)
  add_integer("kelvanecapture-seek-to", 0, "Seek to", "The stream's time to seek to, in ms", false)

  add_submodule()
  set_description("Kelvane's tests: an audio output at the pace of a sound card")
  set_capability("audio output", 0)
  set_callbacks(OpenCard, CloseCard)
  add_shortcut("kelvanecapture")

  add_submodule()
  set_description("Kelvane's tests: an audio filter that writes what it passes")
  set_capability("audio filter", 0)
  set_callbacks(OpenRecorder, CloseRecorder)
  add_shortcut("kelvanecapture")

  add_submodule()
  set_description("Kelvane's tests: a user at VLC's menus")
  set_capability("interface", 0)
  set_callbacks(OpenUser, CloseUser)
  add_shortcut("kelvanecapture")
vlc_module_end()
