#include "output/child_process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <set>
#include <sstream>
#include <string>

namespace kelvane::program {
namespace {

// The child has the descriptors it is given and the standard three, and
// none of the parent's others, even those open without close-on-exec.
TEST(ChildProcess, GetsOnlyTheDescriptorsItIsGiven) {
  // Open without close-on-exec, as a library might, and numbered well above
  // the child's own.
  const int opened = open("/dev/null", O_RDONLY);
  ASSERT_GE(opened, 0);
  const int stray = fcntl(opened, F_DUPFD, 40);
  close(opened);
  ASSERT_GE(stray, 40);
  int listing[2];
  ASSERT_EQ(pipe2(listing, O_CLOEXEC), 0);
  std::string text;
  {
    ChildProcess child("/bin/sh", {"-c", "for f in /proc/$$/fd/*; do echo ${f##*/}; done"}, {{1, listing[1]}, {4, stray}});
    close(listing[1]);
    char buffer[256];
    for (ssize_t got; (got = read(listing[0], buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(got));
    EXPECT_EQ(child.Wait(), 0);
  }
  close(listing[0]);
  std::set<int> seen;
  std::istringstream lines(text);
  for (int fd; lines >> fd;) seen.insert(fd);
  EXPECT_TRUE(seen.count(1) && seen.count(4)) << text;
  // The shell's listing holds one more while it reads, the lowest free: 3,
  // or 5 had anything been left open at 3 between the given ones.
  for (const int fd : seen) EXPECT_LE(fd, 4) << "descriptor " << fd << " reached the child";
  close(stray);
}

}  // namespace
}  // namespace kelvane::program
