/*
 * Tests BurstReader and the two moment functions. bursts_of writes a text to a temporary file and
 * collects every burst one pass yields, a table of cases checks where bursts are cut, and further
 * tests cover the size limit, rewind and the ordering of burst and track-line moments.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "burst.h"
#include "temp_root.h"

namespace {

// saw_fix is optional; when given, it receives saw_fix_sentence() after the whole pass.
std::vector<std::string> bursts_of(const std::string& text, bool* saw_fix = nullptr) {
  TempRoot root;
  const std::string path = root.path("/sample.nmea");
  std::ofstream(path, std::ios::binary) << text;
  BurstReader reader;
  // EXPECT rather than ASSERT, since gtest's ASSERT macros only work in functions returning void.
  EXPECT_TRUE(reader.open(path));
  std::vector<std::string> out;
  std::string b;
  while (reader.next(b)) out.push_back(b);
  if (saw_fix) *saw_fix = reader.saw_fix_sentence();
  return out;
}

TEST(BurstReader, SplitsIntoOneSecondOfSentencesEach) {
  struct Case {
    const char* name;
    std::string text;
    std::vector<std::string> bursts;
  };
  // The samples end in "\r\n", and the expected bursts keep it, so lines are passed through
  // unchanged apart from an added last newline.
  const std::string r1 = "$GPRMC,1,A*00\r\n", g1 = "$GPGGA,1,x*00\r\n", s1 = "$GPGSV,1*00\r\n";
  const std::string r2 = "$GPRMC,2,A*00\r\n", g2 = "$GPGGA,2,x*00\r\n", s2 = "$GPGSV,2*00\r\n";
  // In the "GGA first" case, r1 joins g1's burst because that burst holds no RMC yet, and g2
  // repeats a GGA, so it opens the second burst. In the lookalike case, "$GPRMCX" and a bare
  // "$GPRMC" do not count, so there is no repeated RMC and no cut.
  const std::vector<Case> cases = {
      {"pairs", r1 + g1 + r2 + g2, {r1 + g1, r2 + g2}},
      {"GGA first, status lines stay with their second", g1 + s1 + r1 + g2 + s2 + r2,
       {g1 + s1 + r1, g2 + s2 + r2}},
      {"other talkers count", "$GNRMC,1*00\n$GNGGA,1*00\n$GNRMC,2*00\n",
       {"$GNRMC,1*00\n$GNGGA,1*00\n", "$GNRMC,2*00\n"}},
      {"text before the first fix goes with it", "boot banner\n" + r1 + g1 + r2,
       {"boot banner\n" + r1 + g1, r2}},
      {"missing last newline is added", r1 + "$GPGGA,1*00", {r1 + "$GPGGA,1*00\n"}},
      {"RMC only: one per burst", r1 + r2, {r1, r2}},
      {"a lookalike is not a sentence", "$GPRMCX,1\n" + r1 + "$GPRMC\n", {"$GPRMCX,1\n" + r1 + "$GPRMC\n"}},
      {"empty file", "", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // SCOPED_TRACE names the failing case in the report.
    EXPECT_EQ(bursts_of(c.text), c.bursts);
  }
}

// 10100 bytes cannot fit in fewer than three bursts of at most 4096.
TEST(BurstReader, CutsLongTextWithoutFixSentencesAndSaysSo) {
  std::string line(100, 'x');
  line += '\n';
  std::string text;
  for (int i = 0; i < 100; ++i) text += line;  // 10100 bytes
  // Starts true, so the check proves the reader set it to false.
  bool saw_fix = true;
  std::vector<std::string> bursts = bursts_of(text, &saw_fix);
  EXPECT_FALSE(saw_fix);
  ASSERT_EQ(bursts.size(), 3u);
  for (const std::string& b : bursts) EXPECT_LE(b.size(), BurstReader::kMaxBurst);
}

// saw_fix_sentence is checked at the end of the pass, before rewind.
TEST(BurstReader, RewindStartsOver) {
  TempRoot root;
  const std::string path = root.path("/sample.nmea");
  std::ofstream(path, std::ios::binary) << "$GPRMC,1*00\n$GPRMC,2*00\n";
  BurstReader reader;
  ASSERT_TRUE(reader.open(path));
  std::string b;
  ASSERT_TRUE(reader.next(b));
  ASSERT_TRUE(reader.next(b));
  ASSERT_FALSE(reader.next(b));
  EXPECT_TRUE(reader.saw_fix_sentence());
  reader.rewind();
  ASSERT_TRUE(reader.next(b));
  EXPECT_EQ(b, "$GPRMC,1*00\n");
}

}  // namespace

// A burst's moment is its RMC's date and time; a track line's its own
// fields 16 and 1: the two compare, across midnight and the year too.
TEST(BurstMoment, ComparesBurstsWithTrackLines) {
  // RMC date 150607 (ddmmyy) becomes 070615, followed by time 134510.250, giving 70615134510.25;
  // the GGA's time is not used.
  EXPECT_EQ(burst_moment("$GPGGA,134510.000,4530.1,N,00730.5,E,1,07,1.2,500.0,M,,,,*00\n"
                         "$GPRMC,134510.250,A,4530.1,N,00730.5,E,12.0,045.5,150607,,*00\n"),
            70615134510.25);
  EXPECT_EQ(burst_moment("$GPGGA,134510.000,4530.1,N,00730.5,E,1,07,1.2,500.0,M,,,,*00\n"), -1);
  // Counting from 1, field 1 is 134510.000 and field 16 is 150607, the same moment as the RMC
  // above.
  EXPECT_EQ(fix_line_moment("134510.000,4530.1234,N,00730.5000,E,1,07,1.2,500.0,M,48.0,M,A,12.0,"
                            "045.5,150607,"),
            70615134510.0);
  EXPECT_EQ(fix_line_moment("134510.000,4530.1234,N"), -1);
  // 61231235959 is less than 70101000001, so the order holds across midnight and the new year.
  EXPECT_LT(fix_line_moment("235959,,,,,,,,,,,,,,,311206,"),
            burst_moment("$GPRMC,000001,A,,,,,,,010107,,*00\n"));
}
