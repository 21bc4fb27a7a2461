/*
 * Expands a row of operands into one flat list of files to play, in the order given. ListToPlay
 * sends a folder to AddFolder, which gathers its media files, and a list to AddList, which parses
 * it into numbered entries and has EntryPath turn each into an absolute path. The parsers only
 * split text, while EntryPath checks the disk, so a bad entry is reported with its line number.
 * Errors are thrown, and the first one ends the whole expansion.
 */
#include "play/play_list.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>

#include "common/error.h"

namespace fs = std::filesystem;

namespace kelvane::program {
namespace {

std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

std::string Extension(const std::string& path) { return Lower(fs::path(path).extension().string()); }

// What a folder is played for: sound, and video with sound in it.
const std::set<std::string> kMediaExtensions = {
    ".aac", ".ac3", ".aif", ".aifc", ".aiff", ".alac", ".amr", ".ape", ".au",  ".avi", ".caf",  ".dts",
    ".flac", ".m4a", ".m4b", ".m4v", ".mka", ".mkv", ".mov", ".mp2",  ".mp3",  ".mp4", ".mpc", ".oga",
    ".ogg", ".ogv", ".opus", ".spx", ".tta", ".voc", ".w64", ".wav",  ".weba", ".webm", ".wma", ".wv"};

std::string Trimmed(const std::string& text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// Gives the value of one hex digit in either case, so 'C' becomes 12; -1 for anything else, which
// EntryPath takes as "not an escape".
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

// A list entry as an absolute path: a path relative to the list's folder
// or absolute, or a file:// URL of this machine; else "" and why not.
std::string EntryPath(const std::string& entry, const fs::path& folder, std::string* why) {
  std::string path = entry;
  const auto scheme = entry.find("://");
  if (scheme != std::string::npos && scheme > 0 &&
      std::all_of(entry.begin(), entry.begin() + static_cast<std::ptrdiff_t>(scheme),
                  [](unsigned char c) { return std::isalnum(c) || c == '+' || c == '-' || c == '.'; })) {
    std::string rest = entry.substr(scheme + 3);
    if (Lower(entry.substr(0, scheme)) != "file" || (!rest.empty() && rest[0] != '/' && rest.rfind("localhost/", 0) != 0)) {
      *why = "is not a file on this machine: a list plays local files only";
      return "";
    }
    if (rest.rfind("localhost/", 0) == 0) rest = rest.substr(9);
    path.clear();
    for (std::size_t i = 0; i < rest.size(); ++i) {
      // Decodes an escape only when two hex digits follow: '%20' becomes 2 * 16 + 0 = 32, a space,
      // while the '%' in '100%' or '5%off' is kept as it stands.
      if (rest[i] == '%' && i + 2 < rest.size() && HexDigit(rest[i + 1]) >= 0 && HexDigit(rest[i + 2]) >= 0) {
        path += static_cast<char>(HexDigit(rest[i + 1]) * 16 + HexDigit(rest[i + 2]));
        i += 2;
      } else {
        path += rest[i];
      }
    }
  }
  const fs::path full = fs::path(path).is_absolute() ? fs::path(path) : folder / path;
  std::error_code error;
  // Refusing lists here keeps a list from naming another or itself, so AddList never has to
  // recurse.
  if (IsPlayList(full.string())) {
    *why = "is a list itself: a list names files only";
    return "";
  }
  if (!fs::is_regular_file(full, error)) {
    *why = fs::exists(full, error) ? "is not a file" : "names no file (looked for " + full.lexically_normal().string() + ")";
    return "";
  }
  return full.lexically_normal().string();
}

// The entries of an M3U or M3U8 list: one path or URL a line, '#' lines
// are comments and directives.
std::vector<std::pair<int, std::string>> M3uEntries(std::istream& in) {
  std::vector<std::pair<int, std::string>> entries;
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    // A byte order mark would hide the '#' of a first line such as '#EXTM3U' and turn it into an
    // entry.
    if (number == 1 && line.rfind("\xEF\xBB\xBF", 0) == 0) line = line.substr(3);
    line = Trimmed(line);
    if (!line.empty() && line[0] != '#') entries.emplace_back(number, line);
  }
  return entries;
}

// The entries of a PLS list: FileN=entry under [playlist], in N's order.
std::vector<std::pair<int, std::string>> PlsEntries(std::istream& in, const std::string& list) {
  // Keyed by N, so File10 comes after File2 wherever they stand, and a repeated N keeps its last
  // entry.
  std::map<long, std::pair<int, std::string>> files;
  std::string line;
  bool header = false;
  for (int number = 1; std::getline(in, line); ++number) {
    if (number == 1 && line.rfind("\xEF\xBB\xBF", 0) == 0) line = line.substr(3);
    line = Trimmed(line);
    if (line.empty() || line[0] == ';' || line[0] == '#') continue;
    if (Lower(line) == "[playlist]") {
      header = true;
      continue;
    }
    const auto equals = line.find('=');
    if (!header || equals == std::string::npos)
      throw Error(list + " line " + std::to_string(number) + ": a PLS list holds '[playlist]' and then KEY=VALUE lines");
    const std::string key = Lower(Trimmed(line.substr(0, equals)));
    if (key.rfind("file", 0) != 0 || key.size() == 4) continue;  // Title, Length, NumberOfEntries, Version
    const std::string digits = key.substr(4);
    // Six digits at most keep std::stol in range; 'FileName=x' is refused here too, as its key
    // starts with 'file'.
    if (!std::all_of(digits.begin(), digits.end(), [](unsigned char c) { return std::isdigit(c); }) || digits.size() > 6)
      throw Error(list + " line " + std::to_string(number) + ": '" + line.substr(0, equals) + "' is not FileN");
    files[std::stol(digits)] = {number, Trimmed(line.substr(equals + 1))};
  }
  std::vector<std::pair<int, std::string>> entries;
  for (const auto& [n, entry] : files) entries.push_back(entry);
  return entries;
}

void AddList(const std::string& list, std::vector<std::string>* files) {
  std::ifstream in(list, std::ios::binary);
  if (!in) throw Error("cannot read the list " + list);
  const auto entries = Extension(list) == ".pls" ? PlsEntries(in, list) : M3uEntries(in);
  if (entries.empty()) throw Error("the list " + list + " names no files");
  // Made absolute first, so that relative entries are resolved against the list's own folder and
  // come out absolute; a bare 'a.m3u' would otherwise have an empty parent.
  const fs::path folder = fs::absolute(fs::path(list)).parent_path();
  for (const auto& [number, entry] : entries) {
    std::string why;
    const std::string path = EntryPath(entry, folder, &why);
    if (path.empty()) throw Error(list + " line " + std::to_string(number) + ": '" + entry + "' " + why);
    files->push_back(path);
  }
}

void AddFolder(const std::string& folder, std::vector<std::string>* files) {
  std::vector<std::string> found;
  std::error_code error;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder, error)) {
    const std::string name = entry.path().filename().string();
    // Subfolders fail the regular-file test, so the search goes one level deep; names starting
    // with a dot are skipped.
    if (name.empty() || name[0] == '.' || !entry.is_regular_file(error)) continue;
    if (kMediaExtensions.count(Extension(name)) != 0) found.push_back(entry.path().string());
  }
  if (error) throw Error("cannot read the folder " + folder + ": " + error.message());
  if (found.empty()) throw Error("the folder " + folder + " holds no audio or video files");
  // Directory order is unspecified. The sort compares bytes, so '10.mp3' comes before '2.mp3'.
  std::sort(found.begin(), found.end());
  files->insert(files->end(), found.begin(), found.end());
}

}  // namespace

bool IsPlayList(const std::string& path) {
  const std::string extension = Extension(path);
  return extension == ".m3u" || extension == ".m3u8" || extension == ".pls";
}

std::vector<std::string> ListToPlay(const std::vector<std::string>& operands) {
  std::vector<std::string> files;
  std::error_code error;
  for (const std::string& operand : operands) {
    // A '-' is passed on without a look at the disk, even if something has that name. Folders are
    // tested first, so one named 'x.m3u' is still read as a folder. What is neither a folder nor
    // an existing list goes through unchecked.
    if (operand != "-" && fs::is_directory(operand, error))
      AddFolder(operand, &files);
    else if (operand != "-" && IsPlayList(operand) && fs::is_regular_file(operand, error))
      AddList(operand, &files);
    else
      files.push_back(operand);
  }
  return files;
}

}  // namespace kelvane::program
