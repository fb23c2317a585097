#include "support/files/time_stamp.h"

#include <stdlib.h>
#include <time.h>

#include <climits>
#include <clocale>
#include <cstdio>
#include <string>
#include <thread>

#include <gtest/gtest.h>

namespace {

// 2026-03-02 09:05:03, 2026-12-09 10:22:32 and 2026-09-30 23:59:59 UTC.
constexpr int64_t kMarch2 = 1772442303;
constexpr int64_t kDecember9 = 1796811752;
constexpr int64_t kSeptember30 = 1790812799;

// Runs date(1) in the C locale for `clock` in `zone`.
std::string DateCommand(const char* zone, int64_t clock, const char* format) {
  std::string command = std::string("LC_ALL=C TZ='") + zone + "' date -d @" +
                        std::to_string(clock) + " '+" + format + "'";
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return "popen failed";
  char line[128] = {};
  if (fgets(line, sizeof line, pipe) == nullptr) line[0] = '\0';
  pclose(pipe);
  std::string text = line;
  if (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

class TimeStampTest : public ::testing::Test {
 protected:
  void SetUp() override { UseZone("UTC"); }
  void TearDown() override {
    std::setlocale(LC_ALL, "C");
    unsetenv("TZ");
    tzset();
  }
  static void UseZone(const char* zone) {
    setenv("TZ", zone, 1);
    tzset();
  }
};

TEST_F(TimeStampTest, FixedTimesInEachForm) {
  vqTimeStamp stamp;
  EXPECT_STREQ(stamp.FormatShort(kMarch2), "Mar 02 09:05:03");
  EXPECT_STREQ(stamp.FormatLong(true, kDecember9), "December 09, 2026 10:22:32");
  EXPECT_STREQ(stamp.FormatLong(false, kDecember9), "Dec 09, 2026 10:22:32");
  EXPECT_STREQ(stamp.FormatMailDate(kDecember9), "Wed, 09 Dec 2026 10:22:32 +0000");
  EXPECT_STREQ(stamp.FormatLong(true, kSeptember30), "September 30, 2026 23:59:59");
  EXPECT_EQ(stamp.Clock(), kSeptember30);
  // A clock value no calendar can hold gives an empty text, not stale or garbled fields.
  EXPECT_STREQ(stamp.FormatShort(INT64_MAX), "");
  EXPECT_STREQ(stamp.FormatMailDate(INT64_MIN), "");
}

TEST_F(TimeStampTest, AgreesWithTheSystemDateCommandInSeveralZones) {
  // The mail form carries a numeric zone (RFC 5322), checked here with a half-hour offset and a
  // zone west of Greenwich; the local fields must follow the zone too.
  const char* zones[] = {"UTC", "XYZ-05:30", "ABC+08", "EST5EDT,M3.2.0,M11.1.0"};
  const int64_t clocks[] = {kMarch2, kDecember9, kSeptember30, 0, 951782400 /* 2000-02-29 */};
  for (const char* zone : zones) {
    UseZone(zone);
    vqTimeStamp stamp;
    for (int64_t clock : clocks) {
      SCOPED_TRACE(std::string(zone) + " @" + std::to_string(clock));
      EXPECT_EQ(stamp.FormatShort(clock), DateCommand(zone, clock, "%b %d %H:%M:%S"));
      EXPECT_EQ(stamp.FormatLong(true, clock), DateCommand(zone, clock, "%B %d, %Y %H:%M:%S"));
      EXPECT_EQ(stamp.FormatMailDate(clock),
                DateCommand(zone, clock, "%a, %d %b %Y %H:%M:%S %z"));
    }
  }
}

TEST_F(TimeStampTest, TextsStayEnglishUnderAnotherLocale) {
  const char* candidates[] = {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8",
                              "es_ES.UTF-8", "ru_RU.UTF-8"};
  const char* chosen = nullptr;
  for (const char* name : candidates) {
    if (std::setlocale(LC_ALL, name) != nullptr) {
      chosen = name;
      break;
    }
  }
  if (chosen == nullptr) GTEST_SKIP() << "no non-English locale is installed";
  // The locale really names months differently, so the check below means something.
  char local_month[64];
  struct tm december = {};
  december.tm_mon = 11;
  strftime(local_month, sizeof local_month, "%B", &december);
  ASSERT_STRNE(local_month, "December") << chosen;

  vqTimeStamp stamp;
  EXPECT_STREQ(stamp.FormatLong(true, kDecember9), "December 09, 2026 10:22:32") << chosen;
  EXPECT_STREQ(stamp.FormatMailDate(kDecember9), "Wed, 09 Dec 2026 10:22:32 +0000") << chosen;
}

TEST_F(TimeStampTest, TheClockFormsReadTheClock) {
  vqTimeStamp stamp;
  const int64_t before = static_cast<int64_t>(time(nullptr));
  std::string text = stamp.FormatShort();
  const int64_t after = static_cast<int64_t>(time(nullptr));
  EXPECT_GE(stamp.Clock(), before);
  EXPECT_LE(stamp.Clock(), after);
  vqTimeStamp same;
  EXPECT_EQ(text, same.FormatShort(stamp.Clock()));
  EXPECT_EQ(std::string(stamp.FormatMailDate()).size(), 31u);
}

TEST_F(TimeStampTest, StampsOnTwoThreadsNeverMixFields) {
  // Each thread formats its own time over and over; a shared broken-down time would make one
  // thread's text pick up the other's fields.
  bool mixed[2] = {false, false};
  auto run = [&mixed](int index, int64_t clock, const char* expected) {
    vqTimeStamp stamp;
    for (int i = 0; i < 20000; ++i) {
      if (std::string(stamp.FormatLong(true, clock)) != expected) mixed[index] = true;
    }
  };
  std::thread first(run, 0, kMarch2, "March 02, 2026 09:05:03");
  std::thread second(run, 1, kDecember9, "December 09, 2026 10:22:32");
  first.join();
  second.join();
  EXPECT_FALSE(mixed[0]);
  EXPECT_FALSE(mixed[1]);
}

}  // namespace
