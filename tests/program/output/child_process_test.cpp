#include "output/child_process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <set>
#include <sstream>
#include <string>
#include <vector>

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

// The descriptors a child lists in /proc, as a set: its standard output is
// a pipe numbered from `at` on in the parent, open across exec as the
// strays are; `given` adds the others.
std::set<int> ChildDescriptors(std::vector<std::pair<int, int>> given, int at) {
  int made[2];
  EXPECT_EQ(pipe2(made, O_CLOEXEC), 0);
  const int reader = fcntl(made[0], F_DUPFD, at), writer = fcntl(made[1], F_DUPFD, at);
  close(made[0]);
  close(made[1]);
  given.emplace_back(1, writer);
  std::string text;
  {
    ChildProcess child("/bin/sh", {"-c", "for f in /proc/$$/fd/*; do echo ${f##*/}; done"}, given);
    close(writer);
    char buffer[256];
    for (ssize_t got; (got = read(reader, buffer, sizeof buffer)) > 0;)
      text.append(buffer, static_cast<std::size_t>(got));
    EXPECT_EQ(child.Wait(), 0);
  }
  close(reader);
  std::set<int> seen;
  std::istringstream lines(text);
  for (int fd; lines >> fd;) seen.insert(fd);
  return seen;
}

// A stray at every position from just above the highest descriptor the
// child is given up to far above it, and near the top of the range, for
// several highest ones: the child holds exactly the standard three, the
// given ones and the one the shell opens to list them, the lowest free.
TEST(ChildProcess, NoStrayAboveTheHighestGivenReachesTheChild) {
  rlimit limit{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &limit), 0);
  const int top = static_cast<int>(std::min<rlim_t>(limit.rlim_cur, 4096)) - 1;
  ASSERT_GT(top, 300);
  // The parent's own descriptors sit near the top, away from the strays,
  // and are strays themselves under their own numbers.
  const int source = open("/dev/null", O_RDONLY | O_CLOEXEC);
  const int parentCopy = fcntl(source, F_DUPFD, top - 12);
  close(source);
  ASSERT_GE(parentCopy, 0);

  // Besides standard output (1), which every row gives.
  const std::vector<std::vector<int>> rows{{}, {3}, {4}, {0, 7}, {5, 6, 63}};
  for (const std::vector<int>& numbers : rows) {
    std::vector<std::pair<int, int>> pairs;
    std::set<int> expected{0, 1, 2};
    int highest = 2;
    for (const int n : numbers) {
      pairs.emplace_back(n, parentCopy);
      expected.insert(n);
      highest = std::max(highest, n);
    }
    int lowestFree = 3;
    while (expected.count(lowestFree) != 0) ++lowestFree;
    expected.insert(lowestFree);
    std::vector<int> positions;
    for (int fd = highest + 1; fd <= highest + 64; ++fd) positions.push_back(fd);
    for (const int fd : {251, top - 20, top}) positions.push_back(fd);
    // Without close-on-exec, as a library might leave them.
    std::vector<int> strays;
    for (const int fd : positions) {
      if (fcntl(fd, F_GETFD) >= 0) continue;  // one of the test's own
      ASSERT_EQ(dup2(parentCopy, fd), fd);
      strays.push_back(fd);
    }
    EXPECT_GE(strays.size() + 4, positions.size()) << "the test's own descriptors are in the way";
    const std::set<int> seen = ChildDescriptors(pairs, top - 12);
    for (const int fd : strays) close(fd);
    std::string shown;
    for (const int fd : seen) shown.append(" ").append(std::to_string(fd));
    EXPECT_EQ(seen, expected) << "given up to " << highest << ", the child held" << shown;
  }
  close(parentCopy);
}

}  // namespace
}  // namespace kelvane::program
