/*
 * Turns the fix lines of a track file into GPX 1.1 through libxml2's text writer. Each record is
 * first screened by is_track_point, which passes it through a scratch copy of the map's track
 * list. point_of_track_fix then builds a GpxPoint from the position, altitude, time, fix kind,
 * satellites, HDOP, speed and course, and keeps the raw fix line so the import can give it back
 * unchanged. read_svt_points streams a file down that path, and SegmentSplitter marks where a gap
 * starts a new segment. GpxStreamWriter must be called as start, then start_track, point and
 * end_track per track, then finish; write_gpx drives it for tracks held in memory, and
 * load_bookmarks adds waypoints.
 */
#include "gpx_write.h"
#include "track_break.h"

#include <libxml/chvalid.h>
#include <libxml/xmlstring.h>
#include <libxml/xmlwriter.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

#include "great_circle.h"
#include "position.h"
#include "track.h"

namespace {

constexpr const char* kGpx11 = "http://www.topografix.com/GPX/1/1";
constexpr const char* kXsi = "http://www.w3.org/2001/XMLSchema-instance";

const xmlChar* X(const char* s) { return reinterpret_cast<const xmlChar*>(s); }

bool is(const char* field, const char* text) { return std::strcmp(field, text) == 0; }

int clamp(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }

// A length in metres from a value and its NMEA unit letter (M or F; an
// empty unit is taken as metres, the receivers' default).
Decimal metres(const char* value, const char* unit) {
  Decimal d;
  if (!parse_decimal(value, &d)) return Decimal{};
  if (unit[0] == '\0' || is(unit, "M")) return d;
  if (is(unit, "F")) {
    d.value *= 0.3048;
    d.decimals = clamp(d.decimals + 1, 1, 6);
    return d;
  }
  return Decimal{};
}

GpxFix fix_type(const FixRecord& r, bool has_altitude) {
  const char* q = r.fix_quality;
  // Status V or quality 0 means no fix, whatever the other fields say. Qualities 1, 4 and 5, or no
  // quality with status A, count as a fix whose dimension depends on whether an altitude was read.
  // Any other quality gives absent, and then no fix element is written.
  if (is(r.status, "V") || is(q, "0")) return GpxFix::none;
  if (is(q, "2")) return GpxFix::dgps;
  if (is(q, "3")) return GpxFix::pps;
  if (is(q, "1") || is(q, "4") || is(q, "5") || (q[0] == '\0' && is(r.status, "A"))) {
    return has_altitude ? GpxFix::fix_3d : GpxFix::fix_2d;
  }
  return GpxFix::absent;
}

}  // namespace

const char* gpx_fix_text(GpxFix f) {
  switch (f) {
    case GpxFix::none:
      return "none";
    case GpxFix::fix_2d:
      return "2d";
    case GpxFix::fix_3d:
      return "3d";
    case GpxFix::dgps:
      return "dgps";
    case GpxFix::pps:
      return "pps";
    default:
      return nullptr;
  }
}

namespace {

int satellites(const char* text) {
  // Only digits are taken, and at most six, so atoi cannot overflow. "08" gives 8, while "" and
  // "7a" give -1, which gpx_point_texts leaves out.
  if (text[0] == '\0' || std::strspn(text, "0123456789") != std::strlen(text) ||
      std::strlen(text) > 6) {
    return -1;
  }
  return std::atoi(text);
}

// Text that XML can hold: invalid UTF-8 and control characters (a file name
// may have any bytes) become "?".
std::string xml_safe(const std::string& s) {
  std::string out;
  const auto* p = reinterpret_cast<const unsigned char*>(s.c_str());
  int left = static_cast<int>(s.size());
  while (left > 0) {
    int len = left;
    // len goes in as the number of bytes left and comes back as the length of the sequence. A bad
    // or disallowed character replaces only one byte, and the next byte is tried as a fresh start.
    const int c = xmlGetUTF8Char(p, &len);
    if (c < 0 || len <= 0 || !xmlIsCharQ(c)) {
      out += '?';
      ++p;
      --left;
      continue;
    }
    out.append(reinterpret_cast<const char*>(p), static_cast<std::size_t>(len));
    p += len;
    left -= len;
  }
  return out;
}

// Every libxml result is gathered into ok instead of stopping the output. The whole document is
// attempted, and one check at the end reports any failure.
struct Writer {
  xmlTextWriterPtr w;
  bool ok = true;

  void check(int rc) {
    if (rc < 0) ok = false;
  }
  void element(const char* name, const char* text) {
    check(xmlTextWriterWriteElement(w, X(name), X(text)));
  }
  void number(const char* name, const Decimal& d) {
    char buf[64];
    if (!d.present || format_decimal(d.value, d.decimals, buf, sizeof buf) < 0) return;
    element(name, buf);
  }
  void extension(const char* name, const Decimal& d) {
    char buf[64];
    if (!d.present || format_decimal(d.value, d.decimals, buf, sizeof buf) < 0) return;
    // The prefix is declared on the root element in start. The null namespace URI means no new
    // declaration is written here.
    check(xmlTextWriterWriteElementNS(w, X("selvaro"), X(name), nullptr, X(buf)));
  }
};

void write_point(Writer* wr, const GpxPoint& p) {
  const GpxPointTexts t = gpx_point_texts(p);
  wr->check(xmlTextWriterStartElement(wr->w, X("trkpt")));
  wr->check(xmlTextWriterWriteAttribute(wr->w, X("lat"), X(t.lat.c_str())));
  wr->check(xmlTextWriterWriteAttribute(wr->w, X("lon"), X(t.lon.c_str())));
  // Element order is the schema's: ele, time, geoidheight, fix, sat, hdop,
  // extensions.
  auto optional = [wr](const char* name, const std::string& text) {
    if (!text.empty()) wr->element(name, text.c_str());
  };
  optional("ele", t.ele);
  optional("time", t.time);
  optional("geoidheight", t.geoid);
  optional("fix", t.fix);
  optional("sat", t.sat);
  optional("hdop", t.hdop);
  if (p.speed.present || p.course.present || !p.line.empty()) {
    wr->check(xmlTextWriterStartElement(wr->w, X("extensions")));
    wr->extension("speed", p.speed);
    wr->extension("course", p.course);
    // The receiver's own texts, for a lossless way back to the track file.
    if (!p.line.empty()) {
      // A line of printable ASCII is written as it is. Any other line is percent-escaped under a
      // different element name, which tells the reader to unescape it.
      const bool plain = gpx_line_is_plain(p.line);
      wr->check(xmlTextWriterWriteElementNS(
          wr->w, X("selvaro"), X(plain ? "line" : "escapedline"), nullptr,
          X(plain ? p.line.c_str() : gpx_escape_line(p.line).c_str())));
    }
    wr->check(xmlTextWriterEndElement(wr->w));
  }
  wr->check(xmlTextWriterEndElement(wr->w));
}

std::string coordinate_text(double value, int decimals) {
  char buf[64];
  format_decimal(value, decimals, buf, sizeof buf);
  return buf;
}

// GPX longitudes stop short of 180: the same meridian is -180.
std::string longitude_text(double lon, int decimals) {
  std::string text = coordinate_text(lon, decimals);
  // Only a text that starts with "180" is moved, which is a value that rounds up to 180 at this
  // precision. Example: 179.9999999999999 at 9 decimals becomes -180.000000000, while -180 itself
  // is kept.
  if (text.compare(0, 3, "180") == 0) text = coordinate_text(lon - 360, decimals);
  return text;
}

void write_waypoint(Writer* wr, const GpxWaypoint& w) {
  wr->check(xmlTextWriterStartElement(wr->w, X("wpt")));
  wr->check(xmlTextWriterWriteAttribute(wr->w, X("lat"),
                                        X(coordinate_text(w.lat, w.coord_decimals).c_str())));
  wr->check(xmlTextWriterWriteAttribute(wr->w, X("lon"),
                                        X(longitude_text(w.lon, w.coord_decimals).c_str())));
  // A bookmark or track name can carry any bytes, so it is made XML-safe first.
  wr->element("name", xml_safe(w.name).c_str());
  wr->check(xmlTextWriterEndElement(wr->w));
}

void write_metadata(Writer* wr, const GpxBounds& b, const UtcTime* now) {
  // No metadata element is written when there is neither a time nor any point.
  if (now == nullptr && !b.any) return;
  wr->check(xmlTextWriterStartElement(wr->w, X("metadata")));
  if (now != nullptr) {
    char iso[40];
    format_iso8601(*now, iso, sizeof iso);
    wr->element("time", iso);
  }
  if (b.any) {
    wr->check(xmlTextWriterStartElement(wr->w, X("bounds")));
    // Rounded outwards, so that every point lies inside; the schema's
    // longitudes stop short of 180.
    auto bound = [wr](const char* name, double value, bool up, double limit) {
      // Example: a max_lat of 48.11730000049 rounds up to 48.117300001. The limit of 179.999999999
      // for max_lon stops rounding from reaching 180.
      double v = (up ? std::ceil(value * 1e9) : std::floor(value * 1e9)) / 1e9;
      v = std::min(std::max(v, -limit), limit);
      wr->check(xmlTextWriterWriteAttribute(wr->w, X(name), X(coordinate_text(v, 9).c_str())));
    };
    bound("minlat", b.min_lat, false, 90);
    bound("minlon", b.min_lon, false, 180);
    bound("maxlat", b.max_lat, true, 90);
    bound("maxlon", b.max_lon, true, 179.999999999);
    wr->check(xmlTextWriterEndElement(wr->w));
  }
  wr->check(xmlTextWriterEndElement(wr->w));
}

}  // namespace

bool is_track_point(const FixRecord& record) {
  // The map's list decides: a line is a point exactly when the list takes
  // it. The scratch list is renewed now and then to stay small.
  static TrackList* scratch = nullptr;
  static int taken = 0;
  // The static list is shared by all calls. It is dropped and remade after 4096 accepted points so
  // that its memory stays bounded; a failed allocation throws bad_alloc.
  if (scratch == nullptr || taken == 4096) {
    track_list_destroy(scratch);
    scratch = track_list_create();
    taken = 0;
    if (scratch == nullptr) throw std::bad_alloc();
  }
  TrackPoint** const before = scratch->tail_link;
  track_list_add_fix(scratch, record);
  // If the tail link has not moved, the list refused the record.
  if (scratch->tail_link == before) return false;
  ++taken;
  return true;
}

void GpxBounds::add(double lat, double lon) {
  any = true;
  min_lat = std::min(min_lat, lat);
  max_lat = std::max(max_lat, lat);
  min_lon = std::min(min_lon, lon);
  max_lon = std::max(max_lon, lon);
}

bool gpx_line_is_plain(const std::string& line) {
  for (const char c : line) {
    // Space counts as plain. char is compared as a signed value here, so bytes above 0x7f are
    // negative and also fail.
    if (c < 0x20 || c > 0x7e) return false;
  }
  return true;
}

std::string gpx_escape_line(const std::string& line) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(line.size() + 16);
  for (const char c : line) {
    const auto b = static_cast<unsigned char>(c);
    // Space is escaped too, as is '%' itself, so the result has no blanks and survives the
    // trimming in gpx_unescape_line. Example: "A B%" becomes "A%20B%25".
    if (b > 0x20 && b < 0x7f && b != '%') {
      out += c;
    } else {
      out += '%';
      out += kHex[b >> 4];
      out += kHex[b & 15];
    }
  }
  return out;
}

bool gpx_unescape_line(const std::string& text, std::string* line) {
  auto hex = [](char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
  };
  const std::size_t first = text.find_first_not_of(" \t\r\n");
  // For text that is all blanks, first is npos and the loop does not run, which leaves an empty
  // line.
  const std::size_t end = text.find_last_not_of(" \t\r\n") + 1;
  line->clear();
  for (std::size_t i = first; first != std::string::npos && i < end; ++i) {
    const auto b = static_cast<unsigned char>(text[i]);
    // Inside the trimmed text, a raw blank, a control byte or a non-ASCII byte fails.
    if (b <= 0x20 || b >= 0x7f) return false;
    if (b != '%') {
      *line += text[i];
      continue;
    }
    // The test i + 2 < end keeps both hex digits inside the trimmed text. Upper-case and
    // lower-case hex digits are both accepted.
    const int high = i + 2 < end ? hex(text[i + 1]) : -1;
    const int low = i + 2 < end ? hex(text[i + 2]) : -1;
    if (high < 0 || low < 0) return false;
    *line += static_cast<char>(high * 16 + low);
    i += 2;
  }
  return true;
}

namespace {

// A fix line that is a track point (is_track_point) to its GPX point.
FixPoint point_of_track_fix(const FixRecord& r, GpxPoint* out) {
  GpxPoint p;
  if (!nmea_angle_degrees(r.latitude, r.lat_hemisphere, &p.lat) ||
      !nmea_angle_degrees(r.longitude, r.lon_hemisphere, &p.lon)) {
    // An angle or hemisphere that cannot be read gives skipped. A value beyond ±90 or ±180 gives
    // out_of_range, which read_svt_points counts and reports.
    return FixPoint::skipped;
  }
  if (!std::isfinite(p.lat) || !std::isfinite(p.lon) || std::fabs(p.lat) > 90 ||
      std::fabs(p.lon) > 180) {
    return FixPoint::out_of_range;
  }
  // +180 and -180 are the same meridian, and GPX longitudes stop short of 180.
  if (p.lon == 180) p.lon = -180;
  // A degree has 60 minutes: two more decimals keep the minutes' last digit.
  const int decimals =
      std::max(nmea_angle_decimals(r.latitude), nmea_angle_decimals(r.longitude)) + 2;
  // Example: "4807.038" has 3 decimals, which gives 5, raised to the minimum of 9. 12 is the most
  // allowed.
  p.coord_decimals = clamp(decimals, 9, 12);

  p.ele = metres(r.altitude, r.altitude_unit);
  p.has_time = utc_from_nmea(r.date, r.utc_time, &p.time);
  p.geoid = metres(r.geoid_separation, r.geoid_unit);
  p.fix = fix_type(r, p.ele.present);
  p.sat = satellites(r.satellites_used);
  parse_decimal(r.hdop, &p.hdop);
  if (parse_decimal(r.speed_knots, &p.speed)) {
    // A nautical mile is 1852 m, so knots * 1852 / 3600 gives m/s, with two more decimals.
    // Example: "5.5" knots becomes 2.82944, written as 2.829.
    p.speed.value *= 1852.0 / 3600.0;
    p.speed.decimals = clamp(p.speed.decimals + 2, 2, 6);
  }
  parse_decimal(r.course, &p.course);
  char line[kFixLineMax + 2];
  const int n = fix_line_text(r, line, sizeof line);
  // n - 1 leaves out the last character that fix_line_text counted. A result of 0 or less gives an
  // empty line, and write_point then writes no line element.
  p.line.assign(line, static_cast<std::size_t>(n > 0 ? n - 1 : 0));
  *out = std::move(p);
  return FixPoint::point;
}

}  // namespace

FixPoint gpx_point_from_fix(const FixRecord& r, GpxPoint* out) {
  // A record the map's list would not take is skipped before any conversion is done.
  if (!is_track_point(r)) return FixPoint::skipped;
  return point_of_track_fix(r, out);
}

GpxPointTexts gpx_point_texts(const GpxPoint& p) {
  GpxPointTexts t;
  t.lat = coordinate_text(p.lat, p.coord_decimals);
  t.lon = longitude_text(p.lon, p.coord_decimals);
  char buf[64];
  auto number = [&buf](const Decimal& d) {
    if (!d.present || format_decimal(d.value, d.decimals, buf, sizeof buf) < 0) return std::string();
    return std::string(buf);
  };
  t.ele = number(p.ele);
  if (p.has_time) {
    format_iso8601(p.time, buf, sizeof buf);
    t.time = buf;
  }
  t.geoid = number(p.geoid);
  if (const char* f = gpx_fix_text(p.fix)) t.fix = f;
  if (p.sat >= 0) t.sat = std::to_string(p.sat);
  t.hdop = number(p.hdop);
  t.speed = number(p.speed);
  t.course = number(p.course);
  return t;
}

double seconds_between(const UtcTime& a, const UtcTime& b) { return utc_seconds(b) - utc_seconds(a); }

bool SegmentSplitter::breaks_before(const GpxPoint& p) {
  // A point without a time neither breaks the track nor becomes the reference point. The next
  // timed point is therefore measured against the last timed point.
  if (!p.has_time) return false;
  bool breaks = false;
  if (has_last) {
    const double dt = seconds_between(last_time, p.time);
    const double d = great_circle_m(last_lat, last_lon, p.lat, p.lon);
    // The trip figures break the track at the same steps.
    const double dt_ms = std::fmax(-1.0, std::fmin(dt * 1000, 1e15));
    const long long gap_ms = std::llround(std::fmin(rule.gap_seconds * 1000, 1e15));
    breaks = track_step_breaks(std::llround(dt_ms), std::llround(std::fmin(d * 1e6, 1e17)), gap_ms);
  }
  has_last = true;
  last_lat = p.lat;
  last_lon = p.lon;
  last_time = p.time;
  return breaks;
}

void split_segments(GpxTrack* track, const SegmentRule& rule) {
  SegmentSplitter splitter;
  splitter.rule = rule;
  // The first point never breaks, because has_last is still false when it arrives.
  for (GpxPoint& p : track->points) p.new_segment = splitter.breaks_before(p);
}

int read_svt_points(std::FILE* f, const std::string& path, long long byte_limit,
                    SvtReadCounts* counts, const std::function<void(const GpxPoint&)>& on_point,
                    std::string* error, Progress* progress, std::FILE* warn) {
  *counts = SvtReadCounts{};
  struct stat st {};
  // The size comes from fstat only for a regular file. For a pipe it is 0, and the progress then
  // counts lines instead of bytes.
  const long long size =
      fstat(fileno(f), &st) == 0 && S_ISREG(st.st_mode) ? static_cast<long long>(st.st_size) : 0;
  const long long total = byte_limit >= 0 ? byte_limit : size;
  // The map's rule: a reference track prepared by hand or converted from
  // GPX keeps its forgiving reading; a recorded track takes only lines of
  // the daemon's record shape, as power loss can leave torn records, and
  // no older day's records after a newer one (a power cut's stale tail).
  const bool forgiving = !svt_is_recorded_track(path);
  RecordedDays days;
  FixRecord record;
  GpxPoint point;
  int read;
  // The limit is checked before each line, so a line that starts below byte_limit is read to its
  // end.
  while ((byte_limit < 0 || ftello(f) < byte_limit) &&
         (read = read_recorded_line(f, record)) != -1) {
    ++counts->lines;
    if ((counts->lines & 0xfff) == 0 && progress != nullptr) {
      progress_update(progress, path.c_str(), total > 0 ? ftello(f) : counts->lines, total,
                      total > 0 ? "bytes" : "lines");
    }
    // A return of 0 from read_recorded_line drops the line only for a recorded track. A forgiving
    // file keeps any line the list takes.
    if ((read == 0 && !forgiving) || !is_track_point(record)) continue;
    if (!forgiving && !recorded_fix_takes_day(days, record)) {
      // Only the first refusal records its line number; later ones are only counted.
      if (counts->older_days++ == 0) counts->first_older_line = counts->lines;
      continue;
    }
    // skipped points are dropped without a count, unlike out_of_range points.
    const FixPoint kind = point_of_track_fix(record, &point);
    if (kind == FixPoint::point) {
      ++counts->points;
      on_point(point);
    } else if (kind == FixPoint::out_of_range) {
      // One bad line must not cost the day's track.
      ++counts->bad_lines;
      if (warn != nullptr) {
        std::fprintf(warn, "svt2gpx: %s:%lld: position %s,%s,%s,%s is out of range; line skipped\n",
                     path.c_str(), counts->lines, record.latitude, record.lat_hemisphere,
                     record.longitude, record.lon_hemisphere);
      }
    }
  }
  counts->bytes = ftello(f);
  if (std::ferror(f)) {
    *error = path + ": read error: " + std::strerror(errno);
    return -1;
  }
  return 0;
}

int load_svt_track(const std::string& path, GpxTrack* track, std::string* error,
                   Progress* progress, std::FILE* warn) {
  // The mode "re" also sets close-on-exec, which is a glibc extension.
  std::FILE* f = std::fopen(path.c_str(), "re");
  if (f == nullptr) {
    *error = path + ": " + std::strerror(errno);
    return -1;
  }
  struct stat st {};
  // fopen can open a directory for reading. This check gives a plain message instead of a later
  // read error.
  if (fstat(fileno(f), &st) == 0 && S_ISDIR(st.st_mode)) {
    std::fclose(f);
    *error = path + ": is a directory";
    return -1;
  }
  track->name = track_name_from_path(path);
  track->points.clear();
  SvtReadCounts counts;
  const int rc = read_svt_points(
      f, path, -1, &counts, [track](const GpxPoint& p) { track->points.push_back(p); }, error,
      progress, warn);
  std::fclose(f);
  // The counts are copied even when reading failed.
  track->lines = counts.lines;
  track->bad_lines = counts.bad_lines;
  return rc;
}

// first_point keeps point() from closing the segment that start_track opened before it holds any
// point. A break flag on a track's first point therefore opens no empty trkseg.
struct GpxStreamWriter::State {
  Writer wr{nullptr};
  bool first_point = true;
};

GpxStreamWriter::~GpxStreamWriter() {
  // finish sets state_ to null, so after finish this does nothing. Otherwise it frees the writer,
  // which also releases its buffer.
  if (state_ == nullptr) return;
  xmlFreeTextWriter(state_->wr.w);
  delete state_;
}

int GpxStreamWriter::start(std::FILE* out, const GpxBounds& bounds,
                           const std::vector<GpxWaypoint>& waypoints, const UtcTime* now_utc,
                           std::string* error) {
  xmlOutputBufferPtr buffer = xmlOutputBufferCreateFile(out, nullptr);
  if (buffer == nullptr) {
    *error = "cannot start the XML writer";
    return -1;
  }
  xmlTextWriterPtr w = xmlNewTextWriter(buffer);
  if (w == nullptr) {
    // The writer was never made, so the buffer is closed here by hand.
    xmlOutputBufferClose(buffer);
    *error = "cannot start the XML writer";
    return -1;
  }
  state_ = new State;
  state_->wr.w = w;
  Writer& wr = state_->wr;
  xmlTextWriterSetIndent(wr.w, 1);
  xmlTextWriterSetIndentString(wr.w, X("  "));
  wr.check(xmlTextWriterStartDocument(wr.w, "1.0", "UTF-8", nullptr));
  wr.check(xmlTextWriterStartElementNS(wr.w, nullptr, X("gpx"), X(kGpx11)));
  wr.check(xmlTextWriterWriteAttribute(wr.w, X("version"), X("1.1")));
  wr.check(xmlTextWriterWriteAttribute(wr.w, X("creator"), X("selvaro svt2gpx")));
  // The extension prefix is declared once on the root, which lets write_point use it without a
  // URI.
  wr.check(xmlTextWriterWriteAttribute(wr.w, X("xmlns:selvaro"), X(kSelvaroGpxNamespace)));
  wr.check(xmlTextWriterWriteAttribute(wr.w, X("xmlns:xsi"), X(kXsi)));
  wr.check(xmlTextWriterWriteAttribute(
      wr.w, X("xsi:schemaLocation"),
      X("http://www.topografix.com/GPX/1/1 http://www.topografix.com/GPX/1/1/gpx.xsd")));
  // GPX wants metadata and waypoints before any trk, so start must come before start_track.
  write_metadata(&wr, bounds, now_utc);
  for (const GpxWaypoint& wp : waypoints) write_waypoint(&wr, wp);
  // On this failure state_ stays set, and the destructor frees it.
  if (!wr.ok) {
    *error = "the XML writer failed";
    return -1;
  }
  return 0;
}

void GpxStreamWriter::start_track(const std::string& name) {
  Writer& wr = state_->wr;
  wr.check(xmlTextWriterStartElement(wr.w, X("trk")));
  wr.element("name", xml_safe(name).c_str());
  wr.check(xmlTextWriterStartElement(wr.w, X("trkseg")));
  state_->first_point = true;
}

void GpxStreamWriter::point(const GpxPoint& p, bool new_segment) {
  Writer& wr = state_->wr;
  // A break closes the open trkseg and opens another one inside the same trk.
  if (new_segment && !state_->first_point) {
    wr.check(xmlTextWriterEndElement(wr.w));
    wr.check(xmlTextWriterStartElement(wr.w, X("trkseg")));
  }
  state_->first_point = false;
  write_point(&wr, p);
}

void GpxStreamWriter::end_track() {
  Writer& wr = state_->wr;
  // The first call closes the open trkseg, the second the trk opened by start_track.
  wr.check(xmlTextWriterEndElement(wr.w));
  wr.check(xmlTextWriterEndElement(wr.w));
}

int GpxStreamWriter::finish(std::string* error) {
  bool ok = false;
  if (state_ != nullptr) {
    Writer& wr = state_->wr;
    // EndDocument closes any elements still open. ok stays false when start never succeeded, and
    // that is reported too.
    wr.check(xmlTextWriterEndDocument(wr.w));
    xmlFreeTextWriter(wr.w);  // flushes and frees the buffer
    ok = wr.ok;
    delete state_;
    state_ = nullptr;
  }
  if (!ok) {
    *error = "the XML writer failed";
    return -1;
  }
  return 0;
}

int write_gpx(std::FILE* out, const std::vector<GpxTrack>& tracks, std::string* error,
              Progress* progress, const std::vector<GpxWaypoint>& waypoints,
              const UtcTime* now_utc) {
  // The bounds need a full first pass over the points, because the metadata comes before every
  // point in the file.
  long long total = 0;
  GpxBounds bounds;
  for (const GpxTrack& t : tracks) {
    total += static_cast<long long>(t.points.size());
    for (const GpxPoint& p : t.points) bounds.add(p.lat, p.lon);
  }
  for (const GpxWaypoint& w : waypoints) bounds.add(w.lat, w.lon);
  GpxStreamWriter writer;
  if (writer.start(out, bounds, waypoints, now_utc, error) != 0) return -1;
  long long written = 0;
  for (const GpxTrack& t : tracks) {
    writer.start_track(t.name);
    for (const GpxPoint& p : t.points) {
      writer.point(p, p.new_segment);
      // Progress is reported every 4096 points.
      if ((++written & 0xfff) == 0 && progress != nullptr) {
        progress_update(progress, "writing", written, total, "points");
      }
    }
    writer.end_track();
  }
  return writer.finish(error);
}

int load_bookmarks(const std::string& path, std::vector<GpxWaypoint>* out, long long* bad_lines,
                   std::FILE* warn, std::string* error) {
  std::FILE* f = std::fopen(path.c_str(), "re");
  if (f == nullptr) {
    *error = path + ": " + std::strerror(errno);
    return -1;
  }
  char text[1024];
  long long number = 0;
  while (std::fgets(text, sizeof text, f) != nullptr) {
    ++number;
    std::string line = text;
    // A line that fills the buffer without its newline has at least 1023 characters. Its rest is
    // read away and the line is emptied, so it counts as bad. A short last line without a newline
    // at end of file is kept.
    if (!line.empty() && line.back() != '\n' && !std::feof(f)) {
      int c;
      while ((c = std::fgetc(f)) != EOF && c != '\n') {
      }
      line.clear();  // longer than any bookmark: garbage
    }
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    // "LAT N LON E uncommented": five words between single blanks.
    std::vector<std::string> words;
    std::size_t start = 0;
    // The line is split at every single space, so two blanks side by side give an empty word.
    // Example: four blanks followed by text give five words, the first four empty, and that line
    // is skipped.
    for (std::size_t i = 0; i <= line.size(); ++i) {
      if (i == line.size() || line[i] == ' ') {
        words.push_back(line.substr(start, i - start));
        start = i + 1;
      }
    }
    if (words.size() == 5 && words[0].empty() && words[1].empty() && words[2].empty() &&
        words[3].empty()) {
      continue;  // marked without a fix: nothing to show
    }
    GpxWaypoint w;
    // The application's own reading of a position must take it, too.
    Position pos;
    // Position::set_from_fix must accept the four words. The checks below also demand exact
    // hemisphere words: N or S for the latitude and E or W for the longitude. nmea_angle_degrees
    // looks only at the first byte.
    if (words.size() == 5) {
      pos.set_from_fix(words[0].c_str(), words[1].c_str(), words[2].c_str(), words[3].c_str());
    }
    const bool ok = words.size() == 5 && pos.valid &&
                    nmea_angle_degrees(words[0].c_str(), words[1].c_str(), &w.lat) &&
                    nmea_angle_degrees(words[2].c_str(), words[3].c_str(), &w.lon) &&
                    std::isfinite(w.lat) && std::isfinite(w.lon) && std::fabs(w.lat) <= 90 &&
                    std::fabs(w.lon) <= 180 && (words[1] == "N" || words[1] == "S") &&
                    (words[3] == "E" || words[3] == "W");
    if (!ok) {
      ++*bad_lines;
      if (warn != nullptr) {
        std::fprintf(warn, "svt2gpx: %s:%lld: no bookmark position; line skipped\n", path.c_str(),
                     number);
      }
      continue;
    }
    if (w.lon == 180) w.lon = -180;
    // The same decimals rule as for track points: two more than the longer angle, kept between 9
    // and 12.
    w.coord_decimals = clamp(std::max(nmea_angle_decimals(words[0].c_str()),
                                      nmea_angle_decimals(words[2].c_str())) + 2,
                             9, 12);
    // The number is the line's place in the file, so skipped and bad lines also use up numbers.
    w.name = "Bookmark " + std::to_string(number);
    out->push_back(std::move(w));
  }
  const bool failed = std::ferror(f) != 0;
  std::fclose(f);
  if (failed) {
    *error = path + ": read error";
    return -1;
  }
  return 0;
}
