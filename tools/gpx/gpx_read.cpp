#include "gpx_read.h"

#include <fcntl.h>
#include <libxml/parser.h>
#include <libxml/xmlerror.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <vector>

#include "gpx_values.h"
#include "great_circle.h"
#include "gpx_write.h"

namespace {

constexpr const char* kGpx11 = "http://www.topografix.com/GPX/1/1";
constexpr const char* kGpx10 = "http://www.topografix.com/GPX/1/0";

int clamp(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }

bool convert_angle(const char* name, const char* text, double limit, Decimal* out,
                   std::string* error) {
  if (text == nullptr) {
    *error = std::string("no ") + name + " attribute";
    return false;
  }
  if (!parse_decimal(text, out)) {
    *error = std::string(name) + " \"" + text + "\" is not a number";
    return false;
  }
  if (out->value < -limit || out->value > limit) {
    *error = std::string(name) + " " + text + " is out of range";
    return false;
  }
  return true;
}

bool blank(const char* s) {
  for (; s != nullptr && *s; ++s) {
    if (*s != ' ' && *s != '\t' && *s != '\n' && *s != '\r') return false;
  }
  return true;
}

}  // namespace

bool parse_gpx_source(const char* text, GpxSource* out) {
  if (std::strcmp(text, "trk") == 0) {
    *out = GpxSource::trk;
  } else if (std::strcmp(text, "rte") == 0) {
    *out = GpxSource::rte;
  } else if (std::strcmp(text, "wpt") == 0) {
    *out = GpxSource::wpt;
  } else {
    return false;
  }
  return true;
}

const char* gpx_source_name(GpxSource source) {
  switch (source) {
    case GpxSource::trk:
      return "track points";
    case GpxSource::rte:
      return "route points";
    case GpxSource::wpt:
      return "waypoints";
    default:
      return "track points, route points or waypoints";
  }
}

namespace {

// Latitude and longitude in NMEA form with their hemisphere letters.
bool set_position(double lat, double lon, int lat_decimals, int lon_decimals, FixRecord* record) {
  if (format_nmea_angle(lat, 2, lat_decimals, record->latitude, kFieldSize) < 0 ||
      format_nmea_angle(lon, 3, lon_decimals, record->longitude, kFieldSize) < 0) {
    return false;
  }
  // A value that rounds to zero minutes is on the equator or the meridian:
  // N and E, never a "south" zero.
  auto zero = [](const char* text) { return std::strspn(text, "0.") == std::strlen(text); };
  std::strcpy(record->lat_hemisphere, lat < 0 && !zero(record->latitude) ? "S" : "N");
  std::strcpy(record->lon_hemisphere, lon < 0 && !zero(record->longitude) ? "W" : "E");
  return true;
}

// Digits of minutes for an angle of GPX: the fewest, from the receivers'
// four, whose NMEA text gives the GPX text again at its own digits, so that
// the receiver's 4629.2283 written as 46.487138333 comes back as 4629.2283.
// Minutes carry one digit fewer than degrees for the same precision (1/60
// of a degree): at most that many, and at most 9.
int minute_decimals(const Decimal& degrees, int deg_width) {
  const int most = clamp(degrees.decimals - 1, 4, 9);
  char want[64];
  if (format_decimal(degrees.value, degrees.decimals, want, sizeof want) < 0) return most;
  for (int k = 4; k < most; ++k) {
    char nmea[kFieldSize];
    char again[64];
    double back = 0;
    if (format_nmea_angle(degrees.value, deg_width, k, nmea, sizeof nmea) < 0 ||
        !nmea_angle_degrees(nmea, "N", &back)) {
      continue;
    }
    if (degrees.value < 0) back = -back;
    if (format_decimal(back, degrees.decimals, again, sizeof again) >= 0 &&
        std::strcmp(again, want) == 0) {
      return k;
    }
  }
  return most;
}

bool put_number(const char* name, const std::string& text, int max_decimals, double scale,
                int shift, char* field, std::string* error) {
  if (blank(text.c_str())) return true;
  Decimal d;
  if (!parse_decimal(text.c_str(), &d)) {
    *error = std::string(name) + " \"" + text + "\" is not a number";
    return false;
  }
  if (format_decimal(d.value * scale, clamp(d.decimals + shift, shift < 0 ? 1 : 0, max_decimals),
                     field, kFieldSize) < 0) {
    *error = std::string(name) + " " + text + " is out of range";
    return false;
  }
  return true;
}

}  // namespace

bool fix_from_gpx_point(const char* lat, const char* lon, const char* ele, const char* time,
                        FixRecord* record, std::string* error, int* dropped_year) {
  if (dropped_year != nullptr) *dropped_year = 0;
  Decimal la;
  Decimal lo;
  if (!convert_angle("lat", lat, 90, &la, error) || !convert_angle("lon", lon, 180, &lo, error)) {
    return false;
  }
  fix_record_clear(*record);
  if (!set_position(la.value, lo.value, minute_decimals(la, 2), minute_decimals(lo, 3), record)) {
    *error = "position does not fit the fix line";
    return false;
  }
  if (!blank(ele)) {
    Decimal e;
    if (!parse_decimal(ele, &e)) {
      *error = std::string("ele \"") + ele + "\" is not a number";
      return false;
    }
    if (format_decimal(e.value, clamp(e.decimals, 0, 3), record->altitude, kFieldSize) < 0) {
      *error = std::string("ele ") + ele + " is out of range";
      return false;
    }
    std::strcpy(record->altitude_unit, "M");
  }
  if (!blank(time)) {
    UtcTime t;
    if (!parse_iso8601(time, &t)) {
      *error = std::string("time \"") + time + "\" is not a valid date and time";
      return false;
    }
    nmea_from_utc(t, record->utc_time, record->date);
    // The application reads the two digits of the year as 20yy: 1901 must
    // not come back as 2001.
    if (t.year < 2000 || t.year > 2099) {
      record->date[0] = '\0';
      if (dropped_year != nullptr) *dropped_year = t.year;
    }
  }
  return true;
}

bool add_gpx_values(const GpxExtraValues& v, FixRecord* record, std::string* error) {
  if (!put_number("geoidheight", v.geoid, 3, 1, 0, record->geoid_separation, error)) return false;
  if (record->geoid_separation[0] != '\0') std::strcpy(record->geoid_unit, "M");
  if (!blank(v.fix.c_str())) {
    std::string f = v.fix;
    f.erase(0, f.find_first_not_of(" \t\r\n"));
    f.erase(f.find_last_not_of(" \t\r\n") + 1);
    const char* quality = f == "none" ? "0" : f == "2d" || f == "3d" ? "1" : f == "dgps" ? "2"
                          : f == "pps" ? "3" : nullptr;
    if (quality == nullptr) {
      *error = "fix \"" + v.fix + "\" is not none, 2d, 3d, dgps or pps";
      return false;
    }
    std::strcpy(record->fix_quality, quality);
    std::strcpy(record->status, f == "none" ? "V" : "A");
  }
  if (!blank(v.sat.c_str())) {
    Decimal d;
    if (!parse_decimal(v.sat.c_str(), &d) || d.decimals != 0 || d.value < 0 || d.value > 999999) {
      *error = "sat \"" + v.sat + "\" is not a count";
      return false;
    }
    std::snprintf(record->satellites_used, kFieldSize, "%02d", static_cast<int>(d.value));
  }
  // Speed: metres per second to knots, two digits fewer (as svt2gpx added).
  return put_number("hdop", v.hdop, 3, 1, 0, record->hdop, error) &&
         put_number("speed", v.speed, 3, 3600.0 / 1852.0, -2, record->speed_knots, error) &&
         put_number("course", v.course, 3, 1, 0, record->course, error);
}

namespace {

enum class Elem { other, gpx, trk, trkseg, rte, point, value, extensions };

// The values of a point element, as texts.
enum Value {
  kEle, kTime, kGeoid, kFix, kSat, kHdop, kSpeed, kCourse, kLine, kEscapedLine, kValueCount
};
const char* const kValueNames[kValueCount] = {"ele",  "time",   "geoidheight", "fix",
                                              "sat",  "hdop",   "speed",       "course",
                                              "line", "escapedline"};
constexpr int kFirstExtension = kSpeed;  // the values of our own namespace

// The last point written, where the next leg starts.
struct LegEnd {
  bool open = false;  // false at the start of a segment or route
  bool receiver = false;  // the point came back as the receiver's line
  double lat = 0;
  double lon = 0;
  Decimal ele;
  int lat_decimals = 4;
  int lon_decimals = 4;
};

// The points of one kind as they are converted, and the first bad one.
struct Collector {
  std::string lines;
  long long seen = 0;
  long long filled = 0;
  std::string error;
  LegEnd last;
  long long dropped_dates = 0;
  int first_dropped_year = 0;
  int first_dropped_line = 0;
};

const char* const kPointElement[3] = {"trkpt", "rtept", "wpt"};

// What the SAX callbacks share while one document streams through.
struct ReadState {
  xmlParserCtxtPtr ctxt = nullptr;
  std::vector<Elem> stack;  // the open elements, root first
  std::string root_ns;
  std::string problem;      // ends the reading: not GPX, or the XML is broken
  int problem_line = 0;
  Collector collectors[3];
  double spacing = 0;
  int kind = -1;            // the open point's kind, -1 outside a point
  int line = 0;
  bool has_lat = false;
  bool has_lon = false;
  std::string lat;
  std::string lon;
  std::string values[kValueCount];
  bool has_value[kValueCount] = {};
  std::string* text = nullptr;  // where character data goes: the open value
};

bool named(const xmlChar* name, const char* want) {
  return std::strcmp(reinterpret_cast<const char*>(name), want) == 0;
}

// |a - b| within half a unit of the last digit of the GPX text of a.
bool near(const Decimal& a, double b, double period = 0) {
  double diff = std::fabs(a.value - b);
  if (period > 0) diff = std::fmin(diff, std::fabs(period - diff));
  return diff <= 0.5 * std::pow(10.0, -a.decimals) * (1 + 1e-9) + 1e-12;
}

// Whether the receiver's line gives the point's standard values: each is
// there exactly when the line gives it, and is the line's value rounded to
// the digits the GPX text has. Another program that moved a point or
// changed a value has made the line stale.
bool line_agrees(const ReadState& s, const FixRecord& raw) {
  GpxPoint p;
  if (gpx_point_from_fix(raw, &p) != FixPoint::point) return false;
  Decimal lat;
  Decimal lon;
  if (!parse_decimal(s.lat.c_str(), &lat) || !parse_decimal(s.lon.c_str(), &lon) ||
      !near(lat, p.lat) || !near(lon, p.lon, 360)) {
    return false;
  }
  auto same_number = [&s](Value v, const Decimal& want) {
    if (!s.has_value[v] || blank(s.values[v].c_str())) return !want.present;
    Decimal d;
    return want.present && parse_decimal(s.values[v].c_str(), &d) && near(d, want.value);
  };
  if (!same_number(kEle, p.ele) || !same_number(kGeoid, p.geoid) || !same_number(kHdop, p.hdop) ||
      !same_number(kSpeed, p.speed) || !same_number(kCourse, p.course)) {
    return false;
  }
  const bool has_time = s.has_value[kTime] && !blank(s.values[kTime].c_str());
  if (has_time != p.has_time) return false;
  if (has_time) {
    UtcTime t;
    if (!parse_iso8601(s.values[kTime].c_str(), &t)) return false;
    const int digits = static_cast<int>(std::strlen(t.fraction));
    if (std::fabs(utc_seconds(t) - utc_seconds(p.time)) > 0.5 * std::pow(10.0, -digits) + 1e-6) {
      return false;
    }
  }
  const char* fix = gpx_fix_text(p.fix);
  auto trimmed = [&s](Value v) {
    if (!s.has_value[v]) return std::string();
    std::string t = s.values[v];
    t.erase(0, t.find_first_not_of(" \t\r\n"));
    t.erase(t.find_last_not_of(" \t\r\n") + 1);
    return t;
  };
  if (trimmed(kFix) != (fix != nullptr ? fix : "")) return false;
  const std::string sat = trimmed(kSat);
  Decimal count;
  if (sat.empty() != (p.sat < 0)) return false;
  return sat.empty() || (parse_decimal(sat.c_str(), &count) && count.decimals == 0 &&
                         count.value == static_cast<double>(p.sat));
}

// The fix line of svt2gpx's extension as a record; false unless it is a
// whole line of seventeen fields.
bool record_from_line(const std::string& line, FixRecord* record) {
  if (line.size() > kFixLineMax || std::count(line.begin(), line.end(), ',') != kFixFieldCount - 1 ||
      line.find_first_of("\r\n*") != std::string::npos) {
    return false;
  }
  fix_record_clear(*record);
  const char* cursor = line.c_str();
  for (FixField f : kFixFields) take_field(record->*f, cursor, kFieldSize);
  char again[kFixLineMax + 2];
  const int n = fix_line_text(*record, again, sizeof again);
  return line.compare(0, std::string::npos, again, static_cast<std::size_t>(n - 1)) == 0;
}

void append_line(Collector* c, const FixRecord& record) {
  char line[kFixLineMax + 2];
  const int n = fix_line_text(record, line, sizeof line);
  c->lines.append(line, static_cast<std::size_t>(n));
}

// Points every spacing metres or closer along the leg from c->last to the
// point at lat, lon (exclusive at both ends), in the precision of the
// leg's start.
void fill_leg(Collector* c, double lat, double lon, const Decimal& ele, double spacing) {
  const LegEnd& a = c->last;
  const double d = great_circle_m(a.lat, a.lon, lat, lon);
  if (!(d > spacing)) return;
  const long long steps = static_cast<long long>(std::ceil(d / spacing));
  double dlon = lon - a.lon;
  if (dlon > 180) dlon -= 360;   // the short way across the date line
  if (dlon < -180) dlon += 360;
  FixRecord r;
  for (long long k = 1; k < steps; ++k) {
    const double f = static_cast<double>(k) / static_cast<double>(steps);
    double plon = a.lon + f * dlon;
    if (plon >= 180) plon -= 360;
    if (plon < -180) plon += 360;
    fix_record_clear(r);
    if (!set_position(a.lat + f * (lat - a.lat), plon, a.lat_decimals, a.lon_decimals, &r)) continue;
    if (a.ele.present && ele.present) {
      const int decimals = clamp(std::max(a.ele.decimals, ele.decimals), 0, 3);
      if (format_decimal(a.ele.value + f * (ele.value - a.ele.value), decimals, r.altitude,
                         kFieldSize) >= 0) {
        std::strcpy(r.altitude_unit, "M");
      }
    }
    append_line(c, r);
    ++c->filled;
  }
}

// The receiver's line that svt2gpx wrote for the point, as it was, plain
// or escaped (gpx_escape_line); false when there is none or it is no escape.
bool receivers_line(const ReadState& s, std::string* line) {
  if (s.has_value[kLine]) {
    *line = s.values[kLine];
    return true;
  }
  return s.has_value[kEscapedLine] && gpx_unescape_line(s.values[kEscapedLine], line);
}

void finish_point(ReadState* s) {
  Collector& c = s->collectors[s->kind];
  ++c.seen;
  if (!c.error.empty()) return;
  FixRecord record;
  bool receiver = false;
  std::string line;
  if (s->has_lat && s->has_lon && receivers_line(*s, &line) && record_from_line(line, &record) &&
      line_agrees(*s, record)) {
    receiver = true;
  } else {
    std::string why;
    int dropped_year = 0;
    GpxExtraValues extra{s->values[kGeoid], s->values[kFix], s->values[kSat],
                         s->values[kHdop],  s->values[kSpeed], s->values[kCourse]};
    if (!fix_from_gpx_point(s->has_lat ? s->lat.c_str() : nullptr,
                            s->has_lon ? s->lon.c_str() : nullptr, s->values[kEle].c_str(),
                            s->values[kTime].c_str(), &record, &why, &dropped_year) ||
        !add_gpx_values(extra, &record, &why)) {
      c.error = std::to_string(s->line) + ": " + kPointElement[s->kind] + ": " + why;
      return;
    }
    if (dropped_year != 0 && c.dropped_dates++ == 0) {
      c.first_dropped_year = dropped_year;
      c.first_dropped_line = s->line;
    }
  }
  double lat = 0;
  double lon = 0;
  nmea_angle_degrees(record.latitude, record.lat_hemisphere, &lat);
  nmea_angle_degrees(record.longitude, record.lon_hemisphere, &lon);
  Decimal ele;
  if (std::strcmp(record.altitude_unit, "M") == 0) parse_decimal(record.altitude, &ele);
  // Waypoints are places of their own, never a path.
  if (s->spacing > 0 && s->kind != 2 && c.last.open && !(receiver && c.last.receiver)) {
    fill_leg(&c, lat, lon, ele, s->spacing);
  }
  append_line(&c, record);
  c.last = LegEnd{true, receiver, lat, lon, ele, nmea_angle_decimals(record.latitude),
                  nmea_angle_decimals(record.longitude)};
}

void start_point(ReadState* s, int kind, int nb_attributes, const xmlChar** attributes) {
  s->kind = kind;
  s->line = xmlSAX2GetLineNumber(s->ctxt);
  s->has_lat = false;
  s->has_lon = false;
  for (int v = 0; v < kValueCount; ++v) {
    s->values[v].clear();
    s->has_value[v] = false;
  }
  // Five pointers per attribute: local name, prefix, URI, value, value end.
  for (int i = 0; i < nb_attributes; ++i) {
    const xmlChar** a = attributes + 5 * i;
    if (a[2] != nullptr) continue;  // lat and lon have no namespace
    const char* value = reinterpret_cast<const char*>(a[3]);
    const std::size_t length = static_cast<std::size_t>(a[4] - a[3]);
    if (named(a[0], "lat")) {
      s->lat.assign(value, length);
      s->has_lat = true;
    } else if (named(a[0], "lon")) {
      s->lon.assign(value, length);
      s->has_lon = true;
    }
  }
}

void on_start(void* ctx, const xmlChar* local, const xmlChar*, const xmlChar* uri, int, const xmlChar**,
              int nb_attributes, int, const xmlChar** attributes) {
  auto* s = static_cast<ReadState*>(xmlParserCtxtPtr(ctx)->_private);
  const char* ns = uri != nullptr ? reinterpret_cast<const char*>(uri) : "";
  s->text = nullptr;
  if (s->stack.empty()) {
    if (!named(local, "gpx")) {
      s->problem = std::string("not a GPX file: the root element is <") +
                   reinterpret_cast<const char*>(local) + ">";
      xmlStopParser(s->ctxt);
      return;
    }
    // Files without a namespace are common enough from hand-made tools.
    if (*ns != '\0' && std::strcmp(ns, kGpx11) != 0 && std::strcmp(ns, kGpx10) != 0) {
      s->problem = std::string("not a GPX 1.0 or 1.1 file: namespace ") + ns;
      xmlStopParser(s->ctxt);
      return;
    }
    s->root_ns = ns;
    s->stack.push_back(Elem::gpx);
    return;
  }
  Elem e = Elem::other;
  const Elem parent = s->stack.back();
  if (s->root_ns == ns) {
    int kind = -1;
    if (parent == Elem::gpx) {
      if (named(local, "trk")) e = Elem::trk;
      if (named(local, "rte")) {
        e = Elem::rte;
        s->collectors[1].last.open = false;  // a route of its own
      }
      if (named(local, "wpt")) kind = 2;
    } else if (parent == Elem::trk && named(local, "trkseg")) {
      e = Elem::trkseg;
      s->collectors[0].last.open = false;  // no leg across a lost fix
    } else if (parent == Elem::trkseg && named(local, "trkpt")) {
      kind = 0;
    } else if (parent == Elem::rte && named(local, "rtept")) {
      kind = 1;
    } else if (parent == Elem::point) {
      if (named(local, "extensions")) e = Elem::extensions;
      // GPX 1.0 has speed (m/s) and course among a point's own values.
      const int last = s->root_ns == kGpx10 ? kCourse : kFirstExtension - 1;
      for (int v = 0; v <= last; ++v) {
        if (named(local, kValueNames[v])) {
          e = Elem::value;
          s->values[v].clear();
          s->has_value[v] = true;
          s->text = &s->values[v];
        }
      }
    }
    if (kind >= 0) {
      e = Elem::point;
      start_point(s, kind, nb_attributes, attributes);
    }
  } else if (parent == Elem::extensions && std::strcmp(ns, kSelvaroGpxNamespace) == 0) {
    for (int v = kFirstExtension; v < kValueCount; ++v) {
      if (named(local, kValueNames[v])) {
        e = Elem::value;
        s->values[v].clear();
        s->has_value[v] = true;
        s->text = &s->values[v];
      }
    }
  }
  s->stack.push_back(e);
}

void on_end(void* ctx, const xmlChar*, const xmlChar*, const xmlChar*) {
  auto* s = static_cast<ReadState*>(xmlParserCtxtPtr(ctx)->_private);
  if (s->stack.empty()) return;
  if (s->stack.back() == Elem::point) finish_point(s);
  s->stack.pop_back();
  s->text = nullptr;
}

void on_characters(void* ctx, const xmlChar* text, int length) {
  auto* s = static_cast<ReadState*>(xmlParserCtxtPtr(ctx)->_private);
  if (s->text != nullptr) s->text->append(reinterpret_cast<const char*>(text), length);
}

void on_error(void* ctx, xmlErrorPtr error) {
  auto* s = static_cast<ReadState*>(xmlParserCtxtPtr(ctx)->_private);
  if (error == nullptr || error->level < XML_ERR_ERROR || !s->problem.empty()) return;
  std::string message = error->message != nullptr ? error->message : "";
  while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) message.pop_back();
  s->problem = "not well-formed XML: " + message;
  s->problem_line = error->line;
}

// The file as the parser pulls it, with the progress on the way.
struct Source {
  int fd;
  long long total;
  long long done;
  const char* name;
  Progress* progress;
  std::string error;
};

int read_source(void* context, char* buffer, int length) {
  auto* in = static_cast<Source*>(context);
  ssize_t n;
  do {
    n = read(in->fd, buffer, static_cast<std::size_t>(length));
  } while (n < 0 && errno == EINTR);
  if (n < 0) {
    in->error = std::strerror(errno);
    return -1;
  }
  in->done += n;
  if (in->progress != nullptr) progress_update(in->progress, in->name, in->done, in->total, "bytes");
  return static_cast<int>(n);
}

}  // namespace

namespace {

// A file whose first line is a fix line (seventeen fields) is a track file.
bool looks_like_track_file(int fd) {
  char head[kFixLineMax + 2];
  const ssize_t n = pread(fd, head, sizeof head, 0);
  if (n <= 0) return false;
  const char* end = static_cast<const char*>(std::memchr(head, '\n', static_cast<std::size_t>(n)));
  if (end == nullptr) return false;
  return std::count(static_cast<const char*>(head), end, ',') == kFixFieldCount - 1 &&
         std::memchr(head, '<', static_cast<std::size_t>(end - head)) == nullptr;
}

}  // namespace

int gpx_import(const std::string& path, GpxSource source, GpxImport* out, std::string* error,
               Progress* progress, double spacing_m) {
  const bool from_stdin = path == "-";
  const std::string name = from_stdin ? "standard input" : path;
  const int fd = from_stdin ? 0 : open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    *error = name + ": " + std::strerror(errno);
    return -1;
  }
  struct stat st {};
  if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    close(fd);
    *error = name + ": is a directory";
    return -1;
  }
  const long long total = S_ISREG(st.st_mode) ? static_cast<long long>(st.st_size) : 0;
  if (S_ISREG(st.st_mode) && looks_like_track_file(fd)) {
    if (!from_stdin) close(fd);
    *error = name + ": a track file, not GPX: svt2gpx converts track files to GPX";
    return -1;
  }

  // Only the callbacks below: no tree is built, no DTD or external entity is
  // loaded, entities are not expanded, and libxml2's limits on depth and text
  // size stay in force. A GPX file is data and must not make the reader
  // fetch or blow up anything.
  xmlSAXHandler sax{};
  sax.initialized = XML_SAX2_MAGIC;
  sax.startElementNs = on_start;
  sax.endElementNs = on_end;
  sax.characters = on_characters;
  sax.cdataBlock = on_characters;
  sax.serror = on_error;
  ReadState s;
  s.spacing = spacing_m;
  Source in{fd, total, 0, name.c_str(), progress, {}};
  s.ctxt = xmlCreateIOParserCtxt(&sax, nullptr, read_source, nullptr, &in, XML_CHAR_ENCODING_NONE);
  if (s.ctxt == nullptr) {
    if (!from_stdin) close(fd);
    *error = name + ": cannot start the XML reader";
    return -1;
  }
  s.ctxt->_private = &s;
  xmlCtxtUseOptions(s.ctxt, XML_PARSE_NONET);
  xmlParseDocument(s.ctxt);
  const long long done = in.done;
  const std::string read_error = in.error;
  const bool well_formed = s.ctxt->wellFormed != 0;
  xmlFreeParserCtxt(s.ctxt);
  if (!from_stdin) close(fd);

  std::string problem = s.problem;
  if (!read_error.empty()) {
    problem = "read error: " + read_error;
  } else if (problem.empty() && !well_formed) {
    problem = "not well-formed XML";
  } else if (problem.empty() && s.root_ns.empty() && s.stack.empty() && done == 0) {
    problem = "not well-formed XML: the file is empty";
  }
  if (!problem.empty()) {
    const bool at_line = problem == s.problem && s.problem_line > 0;
    *error = name + ":" + (at_line ? std::to_string(s.problem_line) + ": " : " ") + problem;
    return -1;
  }

  int pick = -1;
  if (source == GpxSource::automatic) {
    for (int k = 0; k < 3 && pick < 0; ++k) {
      if (s.collectors[k].seen > 0) pick = k;
    }
  } else {
    pick = static_cast<int>(source) - 1;
    if (s.collectors[pick].seen == 0) pick = -1;
  }
  if (pick < 0) {
    *error = name + ": no " + gpx_source_name(source);
    return -1;
  }
  Collector& c = s.collectors[pick];
  if (!c.error.empty()) {
    *error = name + ":" + c.error;
    return -1;
  }
  out->lines.swap(c.lines);
  out->points = c.seen;
  out->filled = c.filled;
  out->used = static_cast<GpxSource>(pick + 1);
  out->warnings.clear();
  if (c.dropped_dates > 0) {
    out->warnings.push_back(
        name + ":" + std::to_string(c.first_dropped_line) + ": the year " +
        std::to_string(c.first_dropped_year) +
        " does not fit the track file's two-digit date (2000 to 2099): " +
        std::to_string(c.dropped_dates) + (c.dropped_dates == 1 ? " point" : " points") +
        " left without a date");
  }
  // The kinds that automatic did not take are worth a word: they are lost.
  if (source == GpxSource::automatic) {
    static const char* const kOption[3] = {"trk", "rte", "wpt"};
    for (int k = pick + 1; k < 3; ++k) {
      const long long n = s.collectors[k].seen;
      if (n == 0) continue;
      std::string what = gpx_source_name(static_cast<GpxSource>(k + 1));
      if (n == 1) what.pop_back();  // "waypoints" -> "waypoint"
      out->warnings.push_back(std::to_string(n) + " " + what + " left out; use --source " +
                              kOption[k]);
    }
  }
  return 0;
}
