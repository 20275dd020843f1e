/*
 * Covers how settings are read from the environment and how a fix's timestamp is formatted. It
 * also covers how the watchdog counts unchanged timestamps and runs the start script, and how the
 * script's path is quoted. Tables set or unset the variables per case and unset them afterwards.
 * The Watchdog fixture installs a start script that logs each run, and feeds fixes through the
 * formatting step as a main-screen drawing does.
 */
#include "settings.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <string>

#include "loop_state.h"
#include "temp_root.h"

namespace {

// Sets the four variables (null: unset) for one case.
void set_env(const char* name, const char* value) {
  // An unset variable lets a case check the default that read_app_settings falls back to.
  if (value == nullptr) {
    unsetenv(name);
  } else {
    setenv(name, value, 1);
  }
}

// Only date and time are filled on a zeroed record; snprintf cuts either one to kFieldSize.
FixRecord fix_at(const char* date, const char* time) {
  FixRecord fix{};
  std::snprintf(fix.date, kFieldSize, "%s", date);
  std::snprintf(fix.utc_time, kFieldSize, "%s", time);
  return fix;
}

}  // namespace

TEST(ReadAppSettings, Table) {
  struct Case {
    const char* coordsys;
    const char* correction_abs;
    const char* correction_sign;
    const char* metrics;
    bool grid_utm;
    int correction;
    const char* units;
  };
  // Per these rows, "UTM" and "U" select the grid while "utm" does not, and "British" and "B" give
  // B while "b" gives M. The sign "-" negates the read number, so "-5" with "-minus" becomes 5,
  // while "x" does not negate. Leading spaces, a "+" and trailing letters are accepted around the
  // digits.
  const Case cases[] = {
      {nullptr, nullptr, nullptr, nullptr, false, 0, "M"},
      {"UTM", "12", "-", "British", true, -12, "B"},
      {"utm", "12", "+", "b", false, 12, "M"},
      {"U", "-5", "-minus", "B", true, 5, "B"},  // the sign negates what was read
      {"DMS", "  +42m", "x", "Metric", false, 42, "M"},
      {"", "abc", "-", "", false, 0, "M"},  // no digits read as 0
      {"", "", nullptr, nullptr, false, 0, "M"},
      // Beyond the sane range (and beyond 32 bits) the correction is clamped.
      {nullptr, "10000", nullptr, nullptr, false, 10000, "M"},
      {nullptr, "99999999999999999999", nullptr, nullptr, false, 10000, "M"},
      {nullptr, "-2147483648", "-", nullptr, false, 10000, "M"},
  };
  for (const Case& c : cases) {
    set_env("COORDSYS", c.coordsys);
    set_env("CORRECTIONABS", c.correction_abs);
    set_env("CORRECTIONSIGN", c.correction_sign);
    set_env("METRICS", c.metrics);
    AppSettings s = read_app_settings();
    SCOPED_TRACE(std::string(c.coordsys ? c.coordsys : "-") + " " +
                 (c.correction_abs ? c.correction_abs : "-"));
    EXPECT_EQ(s.grid_utm, c.grid_utm);
    EXPECT_EQ(s.altitude_correction, c.correction);
    EXPECT_STREQ(s.units, c.units);
  }
  // Left unset so later tests read the defaults.
  for (const char* name : {"COORDSYS", "CORRECTIONABS", "CORRECTIONSIGN", "METRICS"}) {
    unsetenv(name);
  }
}

TEST(ReadAppSettings, UtcOffset) {
  struct Case {
    const char* value;
    bool has_offset;
    int minutes;
    const char* message;  // on standard error
  };
  // The sign covers hours and minutes alike, so "-05:30" gives -330. A bare "+2" means hours. Text
  // that does not parse falls back to UTC with one message, in which the newline appears as "?".
  const Case cases[] = {
      {nullptr, false, 0, ""},
      {"", false, 0, ""},
      {"+01:00", true, 60, ""},
      {"-05:30", true, -330, ""},
      {"+2", true, 120, ""},
      {"CET", false, 0,
       "selvaro: UTCOFFSET \"CET\" is not an offset such as +01:00 or -05:30; showing UTC\n"},
      {"+1\n+2", false, 0,
       "selvaro: UTCOFFSET \"+1?+2\" is not an offset such as +01:00 or -05:30; showing UTC\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value ? c.value : "unset");
    set_env("UTCOFFSET", c.value);
    // Captured so that valid and unset values can be checked to print nothing.
    testing::internal::CaptureStderr();
    const AppSettings s = read_app_settings();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.message);
    EXPECT_EQ(s.has_utc_offset, c.has_offset);
    EXPECT_EQ(s.utc_offset_minutes, c.minutes);
  }
  unsetenv("UTCOFFSET");
}

TEST(FixTimestamp, LongFormOnlyWithSixCharacters) {
  char text[kTimestampSize];
  // Six date characters and a six-digit time give the long form and true. Otherwise the result is
  // false and the text falls back to date, space, time, space, "Z".
  EXPECT_TRUE(format_fix_timestamp(fix_at("150607", "134507.000"), text, sizeof text));
  EXPECT_STREQ(text, "2007.06.15 13:45:07Z");
  EXPECT_FALSE(format_fix_timestamp(fix_at("", "134507.000"), text, sizeof text));
  EXPECT_STREQ(text, " 134507.000 Z");
  EXPECT_FALSE(format_fix_timestamp(fix_at("150607", "13450"), text, sizeof text));
  EXPECT_STREQ(text, "150607 13450 Z");
}

class Watchdog : public ::testing::Test {
 protected:
  // The runs log lands in the device root and is read back as "/runs"; runs() counts its lines.
  void SetUp() override {
    // The start script counts its runs.
    root_.write_file("/mnt/sdcard/selvaro/start_selvarod",
                     "#!/bin/sh\necho run >> \"$SELVARO_ROOT/runs\"\n", 0755);
  }
  int runs() const {
    std::string log = root_.read_file("/runs");
    int n = 0;
    for (char c : log) n += c == '\n';
    return n;
  }
  // One main-screen drawing with this fix.
  void pass(const FixRecord& fix) {
    char text[kTimestampSize];
    // Only a fix that formats into the long form reaches the watchdog, so a fix with an empty date
    // counts nothing.
    if (format_fix_timestamp(fix, text, sizeof text)) watchdog_check(state_, text);
  }
  TempRoot root_;
  LoopState state_;
};

TEST_F(Watchdog, RunsAfterSevenUnchangedPassesAndAgainSevenLater) {
  FixRecord fix = fix_at("150607", "134507");
  // The first pass stores the timestamp and each of the next five adds one to stall_count. The
  // seventh brings it to six, which runs the script and clears both the count and the stored
  // timestamp.
  for (int i = 0; i < 6; ++i) pass(fix);
  EXPECT_EQ(runs(), 0);
  pass(fix);
  EXPECT_EQ(runs(), 1);
  EXPECT_EQ(state_.stall_count, 0);
  EXPECT_STREQ(state_.last_timestamp, "");
  for (int i = 0; i < 6; ++i) pass(fix);
  EXPECT_EQ(runs(), 1);
  pass(fix);
  EXPECT_EQ(runs(), 2);
}

TEST_F(Watchdog, ChangingTimestampNeverRuns) {
  char time[8];
  for (int i = 0; i < 20; ++i) {
    std::snprintf(time, sizeof time, "1345%02d", i);
    pass(fix_at("150607", time));
  }
  EXPECT_EQ(runs(), 0);
}

// The fix counts as old from the fourth pass that shows it, and stays old
// when the watchdog restarts the daemon, until the timestamp changes.
TEST_F(Watchdog, StaleFromTheFourthPassThroughRestarts) {
  const FixRecord fix = fix_at("150607", "134507");
  for (int i = 0; i < 3; ++i) {
    pass(fix);
    EXPECT_FALSE(fix_is_stale(state_)) << i;
  }
  // unchanged_passes is kept apart from stall_count and is not cleared by a restart, so the fix
  // stays stale through both runs.
  for (int i = 3; i < 20; ++i) {
    pass(fix);
    EXPECT_TRUE(fix_is_stale(state_)) << i;
  }
  // Twenty passes run the script at the 7th and the 14th.
  EXPECT_EQ(runs(), 2);
  pass(fix_at("150607", "134509"));
  EXPECT_FALSE(fix_is_stale(state_));
  pass(fix_at("", "134509"));  // no timestamp: no pass counted
  EXPECT_EQ(state_.unchanged_passes, 0);
}

TEST_F(Watchdog, EmptyDateNeverRunsAndLeavesTheCount) {
  FixRecord fix = fix_at("150607", "134507");
  for (int i = 0; i < 3; ++i) pass(fix);
  for (int i = 0; i < 20; ++i) pass(fix_at("", "134507"));
  // Three passes leave stall_count at 2, and none of the dateless passes reaches watchdog_check.
  EXPECT_EQ(state_.stall_count, 2);
  EXPECT_EQ(runs(), 0);
  // Not even an empty text handed straight to it counts as a timestamp.
  for (int i = 0; i < 20; ++i) watchdog_check(state_, "");
  EXPECT_EQ(runs(), 0);
}

TEST(StartScript, PathIsQuotedForTheShell) {
  // A device root with shell syntax in its name must not run anything else.
  TempRoot base;
  // The name holds a quote, a command substitution and a semicolon, each of which would run a
  // command if the path were pasted into a shell line unquoted.
  const std::string odd = "/it's $(touch pwned) ;touch pwned2;'";
  base.mkdirs(odd + "/mnt/sdcard/selvaro");
  base.write_file(odd + "/mnt/sdcard/selvaro/start_selvarod",
                  "#!/bin/sh\ntouch \"$SELVARO_ROOT/ran\"\n", 0755);
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  // Any injected touch would create its file in base's directory, where the checks below look.
  ASSERT_EQ(chdir(base.dir().c_str()), 0);  // where injected commands would write
  setenv("SELVARO_ROOT", (base.dir() + odd).c_str(), 1);
  int status = run_start_script();
  // Restored before any assertion can return, so later tests see the usual root.
  setenv("SELVARO_ROOT", base.dir().c_str(), 1);
  ASSERT_EQ(chdir(cwd), 0);
  EXPECT_EQ(status, 0);
  EXPECT_TRUE(base.exists(odd + "/ran"));
  EXPECT_FALSE(base.exists("/pwned"));
  EXPECT_FALSE(base.exists("/pwned2"));
}
