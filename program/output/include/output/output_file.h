// Nothing partial is ever left at an output path: work is written under a
// temporary name beside it, moved into place when complete, and removed if
// it fails or is interrupted. The temporaries are the program's own, each
// locked by its run while it lives (output/temporary_name.h); making one
// first removes the stale ones that runs which crashed or were killed left
// in that folder.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace kelvane::program {

class FaultCleanup;

// Throws Error unless a file can be made at target: its folder exists and
// can be written, target is not itself a folder, and whatever is there may
// be replaced (CheckReplaceable).
void CheckOutputPath(const std::string& target);
// Throws Error when path names another user's file or link in a sticky
// folder, where this user may not replace it; root may.
void CheckReplaceable(const std::string& path);

class OutputFile {
 public:
  // Creates the temporary file beside target; throws Error.
  explicit OutputFile(const std::string& target);
  ~OutputFile();  // removes the temporary file unless committed
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  const std::string& temporary() const { return temporary_; }
  // Moves the finished file onto target, replacing what was there.
  void Commit();

 private:
  std::string target_, temporary_;
  int lock_ = -1;  // open on the temporary file, holding its lock
  bool committed_ = false;
  std::unique_ptr<FaultCleanup> cleanup_;
};

// A hidden folder beside a set of output files (the frames of a sequence),
// to hold them until all are done.
class OutputFolder {
 public:
  // Creates it inside folder; throws Error naming `shown`, the output as its
  // user knows it.
  OutputFolder(const std::string& folder, const std::string& shown);
  ~OutputFolder();  // removes it and whatever is still in it
  OutputFolder(const OutputFolder&) = delete;
  OutputFolder& operator=(const OutputFolder&) = delete;

  const std::string& path() const { return path_; }
  struct Placing {
    std::string name, target;
  };
  // Gives each file `name` of this folder its target, all or none: the
  // files of `earlier` (those to be replaced, and any others to go; all in
  // the folder this one was made in) are set aside in this folder first,
  // under their own names. If any fails, what was placed is taken back and
  // `earlier` returns to its place, then Error is thrown. No target is
  // taken from anything but `earlier`. Should the run be killed at any step,
  // the next run in the folder puts everything back as it was before, or,
  // once every frame was placed, finishes it (RemoveStaleTemporaries).
  void PlaceAll(const std::vector<Placing>& placings, const std::vector<std::string>& earlier) const;

 private:
  std::string folder_, path_;
  int lock_ = -1;  // open on the lock file inside it, holding its lock
  std::unique_ptr<FaultCleanup> cleanup_;
};

}  // namespace kelvane::program
