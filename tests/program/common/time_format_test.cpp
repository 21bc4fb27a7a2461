/*
 * Checks how sample counts at 44100 per second are written as clock times: alone, as a pair that
 * must read differently, and in the message for a position at or after a file's end.
 */
#include "common/time_format.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace kelvane::program {
namespace {

TEST(FormatTime, RoundsToItsDecimalsAndCarriesIntoMinutesAndHours) {
  struct Row {
    std::int64_t samples;
    int decimals;
    std::string shown;
  };
  const Row rows[] = {
      {0, 1, "0:00.0"},
      {2205, 1, "0:00.1"},         // exactly 0.05 s rounds up
      {2204, 1, "0:00.0"},
      {44100 * 62 + 22050, 1, "1:02.5"},
      {44100 * 60 - 1, 1, "1:00.0"},  // carries from 59.99 into the minute
      {44100 * 3600 - 1, 1, "1:00:00.0"},
      {44100 * 3723, 1, "1:02:03.0"},
      {441, 2, "0:00.01"},
      {44100 + 441, 3, "0:01.010"},    // zeros kept in front of the fraction's digits
      {44100 * 5, 0, "0:05"},
      {1, 9, "0:00.000022676"},
  };
  for (const Row& row : rows) EXPECT_EQ(FormatTime(row.samples, row.decimals), row.shown) << row.samples;
}

TEST(FormatTime, TimesApartTakeTheDecimalsThatTellThemApart) {
  EXPECT_EQ(FormatTimesApart(44100, 88200), (std::pair<std::string, std::string>{"0:01.0", "0:02.0"}));
  // 5292 samples are 0.12 s and 3528 are 0.08 s; both round to 0.1, so one decimal would show
  // 1:13.1 twice.
  EXPECT_EQ(FormatTimesApart(44100 * 73 + 5292, 44100 * 73 + 3528),
            (std::pair<std::string, std::string>{"1:13.12", "1:13.08"}));
  // One sample apart: five decimals, the most there are.
  const auto [a, b] = FormatTimesApart(44100, 44101);
  // 44101 samples last about 1.0000227 s, which four decimals would still show as 0:01.0000.
  EXPECT_NE(a, b);
  EXPECT_EQ(a, "0:01.00000");
  // A position equal to the length is worded with one time, a later one with both.
  EXPECT_EQ(PastTheEnd("--at", 88200, "x.wav", 88200), "--at 0:02.0 is the end of x.wav: nothing of it comes after");
  EXPECT_EQ(PastTheEnd("--start", 44100 * 73 + 5292, "song.flac", 44100 * 73 + 3528),
            "--start 1:13.12 is past the end of song.flac, which lasts 1:13.08");
}

}  // namespace
}  // namespace kelvane::program
