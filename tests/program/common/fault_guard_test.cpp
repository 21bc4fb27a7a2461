// A fault ends the program with one line and without its temporary output:
// blamed on the input while decoding, and by its signal otherwise.
#include "common/fault_guard.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "output/child_process.h"
#include "output/output_file.h"
#include "support/program_test_support.h"

namespace kelvane::program {
namespace {

using testing::ScratchFolder;

struct Ended {
  int status;  // exit status, or 128 + signal
  std::string said;
};

// Runs body in a child with the handlers installed, messages to a pipe.
Ended InChild(const std::function<void()>& body) {
  int fds[2];
  EXPECT_EQ(pipe2(fds, O_CLOEXEC), 0);  // no grandchild holds it open
  const pid_t child = fork();
  if (child == 0) {
    close(fds[0]);
    InstallFaultHandlers(fds[1]);
    body();
    _exit(0);
  }
  close(fds[1]);
  Ended ended{-1, ""};
  char buffer[512];
  for (ssize_t got; (got = read(fds[0], buffer, sizeof buffer)) > 0;) ended.said.append(buffer, static_cast<std::size_t>(got));
  close(fds[0]);
  int raw = 0;
  waitpid(child, &raw, 0);
  ended.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
  return ended;
}

TEST(FaultGuard, AFaultRemovesTheTemporaryOutputAndSaysOneLine) {
  struct Case {
    const char* name;
    int signal;
    bool decoding;
    int status;
    std::string said;
  };
  for (const Case& c : {Case{"a read out of bounds while decoding", SIGSEGV, true, 1,
                             "kelvane: song.ogg is damaged: decoding it failed\n"},
                        Case{"a decoder's own abort", SIGABRT, true, 1, "kelvane: song.ogg is damaged: decoding it failed\n"},
                        Case{"a fault of ours", SIGSEGV, false, 128 + SIGSEGV, "kelvane: internal fault: SEGV\n"},
                        Case{"a division by zero of ours", SIGFPE, false, 128 + SIGFPE, "kelvane: internal fault: FPE\n"}}) {
    ScratchFolder folder;
    testing::WriteText(folder / "old.png", "the earlier picture");
    const Ended ended = InChild([&] {
      SetDecodingInput("song.ogg");
      OutputFile file(folder / "old.png");
      testing::WriteText(file.temporary(), "half");
      const OutputFolder frames(folder.path().string(), folder / "%d.png");
      testing::WriteText((std::filesystem::path(frames.path()) / "0.png").string(), "a frame");
      std::optional<DecodingScope> decoding;
      if (c.decoding) decoding.emplace();
      raise(c.signal);
    });
    EXPECT_EQ(ended.status, c.status) << c.name;
    EXPECT_EQ(ended.said, c.said) << c.name;
    EXPECT_EQ(folder.Entries(), std::vector<std::string>{"old.png"}) << c.name;
    EXPECT_EQ(testing::ReadFile(folder / "old.png"), "the earlier picture") << c.name;
  }
}

// Only what is still registered goes: a committed file stays.
TEST(FaultGuard, WhatIsFinishedStays) {
  ScratchFolder folder;
  const Ended ended = InChild([&] {
    {
      OutputFile file(folder / "done.png");
      testing::WriteText(file.temporary(), "whole");
      file.Commit();
    }
    const DecodingScope decoding;
    raise(SIGBUS);
  });
  EXPECT_EQ(ended.status, 1);
  EXPECT_EQ(folder.Entries(), std::vector<std::string>{"done.png"});
  EXPECT_EQ(testing::ReadFile(folder / "done.png"), "whole");
}

// A program started to write the output (ffmpeg) is ended and reaped first,
// so it cannot make the file again once it is removed.
TEST(FaultGuard, AChildWritingTheOutputEndsFirst) {
  ScratchFolder folder;
  const Ended ended = InChild([&] {
    OutputFile file(folder / "out.mkv");
    const ChildProcess writer("/bin/sleep", {"1000"}, {});
    testing::WriteText(folder / "pid", std::to_string(writer.pid()));
    const DecodingScope decoding;
    raise(SIGSEGV);
  });
  EXPECT_EQ(ended.status, 1);
  const pid_t writer = std::stoi(testing::ReadFile(folder / "pid"));
  EXPECT_NE(kill(writer, 0), 0) << "the writer still runs";
  EXPECT_EQ(folder.Entries(), std::vector<std::string>{"pid"});
}

}  // namespace
}  // namespace kelvane::program
