#include "fix_record.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "temp_root.h"

namespace {

std::vector<std::string> fields_of(const FixRecord& r) {
  std::vector<std::string> v;
  for (FixField f : kFixFields) v.push_back(r.*f);
  return v;
}

// Reads every line of text with read_fix_line.
std::vector<FixRecord> read_lines(const std::string& text) {
  std::FILE* f = fmemopen(const_cast<char*>(text.data()), text.size(), "r");
  std::vector<FixRecord> out;
  FixRecord r;
  while (read_fix_line(f, r) == 0) out.push_back(r);
  std::fclose(f);
  return out;
}

FixRecord sample_record() {
  FixRecord r;
  fix_record_clear(r);
  const char* values[kFixFieldCount] = {"134507.000", "4530.1234", "N", "00730.5000", "E",
                                        "1", "07", "1.2", "1234.6", "M", "48.0", "M",
                                        "A", "12.0", "045.5", "150607", "2.5"};
  for (int i = 0; i < kFixFieldCount; ++i) std::snprintf(r.*kFixFields[i], kFieldSize, "%s", values[i]);
  return r;
}

}  // namespace

TEST(TakeField, Table) {
  struct Case {
    const char* text;      // text at the cursor
    const char* before;    // slot content before the call
    const char* slot;      // slot content after
    const char* rest;      // text left at the cursor
  };
  const Case cases[] = {
      {"", "old", "", ""},                         // end of text empties the slot
      {",4530.1", "old", "old", "4530.1"},         // empty field keeps the slot
      {"4530.1,N", "old", "4530.1", "N"},          // copy and skip the comma
      {"4530.1", "old", "4530.1", ""},             // last field, no comma
      {"A*4C\r\n", "", "A", "*4C\r\n"},            // the checksum is no field text
      {"*4C", "old", "", "*4C"},                   // at a checksum: end of text
      {"4530.1\r\n", "", "4530.1", "\r\n"},        // a line ending is no field text
      {"\r\n", "old", "", "\r\n"},                 // a cut-short sentence ends here
      {"12345678901234567890123,N", "", "1234567890123456789", "N"},  // cut at 19, rest skipped
  };
  for (const Case& c : cases) {
    char slot[kFieldSize];
    std::snprintf(slot, sizeof slot, "%s", c.before);
    const char* cursor = c.text;
    take_field(slot, cursor, kFieldSize);
    EXPECT_STREQ(slot, c.slot) << "text: " << c.text;
    EXPECT_STREQ(cursor, c.rest) << "text: " << c.text;
  }
}

TEST(TakeField, NullCursorEmptiesTheSlot) {
  char slot[kFieldSize] = "old";
  const char* cursor = nullptr;
  take_field(slot, cursor, kFieldSize);
  EXPECT_STREQ(slot, "");
  EXPECT_EQ(cursor, nullptr);
}

TEST(FixLine, FormatTable) {
  FixRecord empty;
  fix_record_clear(empty);
  char buf[kFixLineMax + 2];
  EXPECT_EQ(fix_line_text(empty, buf, sizeof buf), 17);
  EXPECT_STREQ(buf, ",,,,,,,,,,,,,,,,\n");

  FixRecord r = sample_record();
  fix_line_text(r, buf, sizeof buf);
  EXPECT_STREQ(buf, "134507.000,4530.1234,N,00730.5000,E,1,07,1.2,1234.6,M,48.0,M,A,12.0,045.5,150607,2.5\n");

  FixRecord full;
  for (FixField f : kFixFields) std::snprintf(full.*f, kFieldSize, "%s", "1234567890123456789");
  EXPECT_EQ(fix_line_text(full, buf, sizeof buf), kFixLineMax + 1);
  EXPECT_EQ(kFixLineMax, 339);

  // A buffer too small gets what fits, terminated; the length is the line's.
  char small[8];
  EXPECT_EQ(fix_line_text(r, small, sizeof small), 85);
  EXPECT_STREQ(small, "134507.");
}

TEST(FixLine, RoundTripsThroughAStream) {
  FixRecord r = sample_record();
  char* data = nullptr;
  size_t size = 0;
  std::FILE* f = open_memstream(&data, &size);
  ASSERT_EQ(format_fix_line(f, r), 0);
  FixRecord empty;
  fix_record_clear(empty);
  ASSERT_EQ(format_fix_line(f, empty), 0);
  std::fclose(f);
  std::vector<FixRecord> back = read_lines(std::string(data, size));
  free(data);
  ASSERT_EQ(back.size(), 2u);
  EXPECT_EQ(fields_of(back[0]), fields_of(r));
  EXPECT_EQ(fields_of(back[1]), std::vector<std::string>(kFixFieldCount, ""));
}

TEST(FixLine, ReaderCases) {
  // A short line leaves the trailing fields empty; a "V" line with no
  // position reads like any other; CRLF never reaches a field.
  std::vector<FixRecord> r = read_lines(
      "1,2,3\n"
      "101010,,,,,0,00,,,,,,V,,,,\n"
      "134507,4530.1234,N,00730.5000,E,1,07,1.2,1234.6,M,48.0,M,A,12.0,045.5,150607,2.5\r\n");
  ASSERT_EQ(r.size(), 3u);
  EXPECT_STREQ(r[0].lat_hemisphere, "3");
  EXPECT_STREQ(r[0].longitude, "");
  EXPECT_STREQ(r[0].magnetic_variation, "");
  EXPECT_STREQ(r[1].status, "V");
  EXPECT_STREQ(r[1].latitude, "");
  EXPECT_STREQ(r[2].magnetic_variation, "2.5");
}

TEST(FixLine, OverlongLineIsOneRecordNotTwo) {
  std::string garbage(1500, 'x');
  std::vector<FixRecord> r = read_lines(garbage + ",4530.1,N\n" + "1,2\n");
  ASSERT_EQ(r.size(), 2u);
  EXPECT_STREQ(r[1].utc_time, "1");
  EXPECT_STREQ(r[1].latitude, "2");
}

TEST(FixLine, TrackReaderTellsWholeLinesFromCutOnes) {
  // Whole: sixteen commas before the end of the text, whatever the fields
  // hold. Cut: fewer, also where a NUL, CR or "*" ends the text early.
  const std::string whole =
      "134507,4530.1234,N,00730.5000,E,1,07,1.2,1234.6,M,48.0,M,A,12.0,045.5,150607,2.5";
  struct Case {
    std::string line;
    int result;
  } cases[] = {
      {whole + "\n", 1},
      {whole, 1},
      {",,,,,,,,,,,,,,,,\n", 1},
      {whole.substr(0, whole.find("1234.6") + 2) + "\n", 0},
      {whole.substr(0, whole.rfind(',')) + "\n", 0},
      {whole.substr(0, 40) + std::string(20, '\0') + "\n", 0},
      {"134507,4530.1234,N\r,,,,,,,,,,,,,,\n", 0},
      {"\n", 0},
  };
  for (const Case& c : cases) {
    std::FILE* f = fmemopen(const_cast<char*>(c.line.data()), c.line.size(), "r");
    FixRecord r;
    EXPECT_EQ(read_track_line(f, r), c.result) << c.line;
    EXPECT_EQ(read_track_line(f, r), -1);
    std::fclose(f);
  }
}

TEST(FixLine, RecordedLinesHaveTheDaemonsRecordShape) {
  const std::string whole =
      "134507.000,4530.1234,N,00730.5000,E,1,07,1.2,1234.6,M,48.0,M,A,12.0,045.5,150607,2.5";
  // whole with field i replaced by text.
  auto with = [&](int i, const std::string& text) {
    std::string out;
    size_t from = 0;
    for (int f = 0; f < kFixFieldCount; ++f) {
      const size_t to = whole.find(',', from);
      out += f == i ? text : whole.substr(from, to - from);
      if (f + 1 < kFixFieldCount) out += ',';
      from = to + 1;
    }
    return out;
  };
  struct Case {
    std::string text;
    bool recorded;
  } cases[] = {
      {whole, true},
      {whole + "\r", true},
      {with(0, "134507"), true},
      {with(1, "3340.7732"), true},
      {with(1, "8960.000000"), true},
      {with(2, "S"), true},
      {with(4, "W"), true},
      {with(8, "-29.8"), true},
      {with(8, "00460.0"), true},
      {with(8, "545"), true},
      {with(16, ""), true},
      {with(5, "1234567890123456789"), true},
      {with(5, "12345678901234567890"), false},  // longer than any field written
      {with(0, "13450"), false},
      {with(0, "134507."), false},
      {with(0, ""), false},
      {with(1, "530.1234"), false},
      {with(1, "4530.12.34"), false},
      {with(1, " 4530.1234"), false},
      {with(2, "n"), false},
      {with(2, "E"), false},
      {with(2, "NS"), false},
      {with(3, "0730.5000"), false},
      {with(3, "000"), false},
      {with(4, "N"), false},
      {with(8, ""), true},  // a 2D fix: no altitude
      {with(9, ""), false},  // an altitude without its unit
      {with(8, "12a"), false},
      {with(8, "1e3"), false},
      {with(8, "."), false},
      {with(9, "F"), false},
      {whole + ",", false},
      {whole.substr(0, whole.rfind(',')), false},
      {",,,,,,,,,,,,,,,,", false},
      {"", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(fix_text_is_recorded(c.text.c_str()), c.recorded) << c.text;
    const std::string line = c.text + "\n";
    std::FILE* f = fmemopen(const_cast<char*>(line.data()), line.size(), "r");
    FixRecord r;
    EXPECT_EQ(read_recorded_line(f, r), c.recorded ? 1 : 0) << c.text;
    EXPECT_EQ(read_recorded_line(f, r), -1);
    std::fclose(f);
  }
}

namespace {

// The record shape field by field, the plain way: the reference for the
// single-pass check.
bool shaped_field(int index, const char* p, const char* end) {
  auto digit = [](char c) { return c >= '0' && c <= '9'; };
  auto digits_fraction = [&](int n) -> const char* {
    for (int i = 0; i < n; ++i, ++p) {
      if (!digit(*p)) return nullptr;
    }
    if (*p != '.') return p;
    if (!digit(*++p)) return nullptr;
    while (digit(*p)) ++p;
    return p;
  };
  switch (index) {
    case 0: return digits_fraction(6) == end;
    case 1: return digits_fraction(4) == end;
    case 3: return digits_fraction(5) == end;
    case 2: return end - p == 1 && (*p == 'N' || *p == 'S');
    case 4: return end - p == 1 && (*p == 'E' || *p == 'W');
    case 9: return end - p == 1 && *p == 'M';
    case 8:
      if (*p == '-' || *p == '+') ++p;
      if (!digit(*p)) return false;
      while (digit(*p)) ++p;
      if (*p == '.') {
        for (++p; digit(*p);) ++p;
      }
      return p == end;
    default: return true;
  }
}

bool recorded_reference(const char* text) {
  const char* field = text;
  for (int index = 0; index < kFixFieldCount; ++index) {
    const char* end = field;
    while (std::strchr(",\r\n*", *end) == nullptr) ++end;  // also stops at the NUL
    if (end - field > kFieldSize - 1 || !shaped_field(index, field, end)) return false;
    if ((*end == ',') != (index + 1 < kFixFieldCount)) return false;
    field = end + 1;
  }
  return true;
}

}  // namespace

// Records with bytes changed, cut or doubled at random, as torn writes and
// stale card contents leave them: the check says what the reference says.
TEST(FixLine, RecordShapeAgreesWithTheFieldByFieldReading) {
  const std::string lines[] = {
      "134507.000,4530.1234,N,00730.5000,E,1,07,1.2,1234.6,M,48.0,M,A,12.0,045.5,150607,2.5",
      "000001,0000.0001,S,17959.99,W,,,,-29.8,M,,,,,,,",
      "235959.99,8960.000000,N,00000.0,E,2,12,0.6,+00460.0,M,-33.1,M,D,0.0,359.9,311299,"};
  const char kBytes[] = "0123456789,.-+NSEWM*\r\n a";
  unsigned seed = 1;
  auto next = [&](unsigned n) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 8) % n;
  };
  int recorded = 0;
  for (int i = 0; i < 200000; ++i) {
    std::string text = lines[i % 3];
    for (unsigned k = next(3); k > 0; --k) {
      const size_t at = next(static_cast<unsigned>(text.size() + 1));
      switch (next(4)) {
        case 0:
          if (at < text.size()) text[at] = kBytes[next(sizeof kBytes - 1)];
          break;
        case 1: text.insert(at, 1, kBytes[next(sizeof kBytes - 1)]); break;
        case 2: text.insert(at, 8 + next(8), '7'); break;  // a field too long, or nearly
        default: text.erase(at, 1); break;
      }
    }
    const bool want = recorded_reference(text.c_str());
    ASSERT_EQ(fix_text_is_recorded(text.c_str()), want) << text;
    recorded += want;
  }
  EXPECT_GT(recorded, 10000);  // both answers are well represented
}

TEST(FixLine, ZeroBytesInALineDoNotSwallowTheNext) {
  // A torn write that the card filled with zero bytes, then a good line.
  std::vector<FixRecord> r = read_lines(std::string("134507,4530.1\0\0\0\n", 17) + "1,2\n");
  ASSERT_EQ(r.size(), 2u);
  EXPECT_STREQ(r[0].latitude, "4530.1");
  EXPECT_STREQ(r[1].latitude, "2");
  // A line of exactly 999 characters ends in its own newline.
  r = read_lines(std::string(998, 'x') + "\n1,2\n");
  ASSERT_EQ(r.size(), 2u);
  EXPECT_STREQ(r[1].latitude, "2");
}

TEST(FixLine, ReaderReturnsMinusOneAtEnd) {
  EXPECT_TRUE(read_lines("").empty());
}

TEST(FixFile, WriteThenReadBack) {
  TempRoot root;
  FixRecord r = sample_record();
  ASSERT_EQ(write_fix_file(r), 0);
  EXPECT_EQ(root.read_file("/var/run/selvarod.actual"),
            "134507.000,4530.1234,N,00730.5000,E,1,07,1.2,1234.6,M,48.0,M,A,12.0,045.5,150607,2.5\n");
  FixRecord back;
  read_fix_file(back);
  EXPECT_EQ(fields_of(back), fields_of(r));

  // Rewritten, never appended.
  FixRecord empty;
  fix_record_clear(empty);
  ASSERT_EQ(write_fix_file(empty), 0);
  EXPECT_EQ(root.read_file("/var/run/selvarod.actual"), ",,,,,,,,,,,,,,,,\n");
}

TEST(FixFile, MissingOrEmptyGivesAnEmptyRecord) {
  TempRoot root;
  FixRecord r = sample_record();
  read_fix_file(r);
  EXPECT_EQ(fields_of(r), std::vector<std::string>(kFixFieldCount, ""));
  root.write_file("/var/run/selvarod.actual", "");
  r = sample_record();
  read_fix_file(r);
  EXPECT_EQ(fields_of(r), std::vector<std::string>(kFixFieldCount, ""));
}

TEST(FixFile, UnwritableRunDirectoryPrintsTheMessage) {
  TempRoot root;
  // A directory where the file should be: fails even for root.
  root.mkdirs("/var/run/selvarod.actual");
  testing::internal::CaptureStdout();
  EXPECT_EQ(write_fix_file(sample_record()), -1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Problems in writing to /var/run\n");
}
