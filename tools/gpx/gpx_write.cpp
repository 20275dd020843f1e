#include "gpx_write.h"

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
  if (is(r.status, "V") || is(q, "0")) return GpxFix::none;
  if (is(q, "2")) return GpxFix::dgps;
  if (is(q, "3")) return GpxFix::pps;
  if (is(q, "1") || is(q, "4") || is(q, "5") || (q[0] == '\0' && is(r.status, "A"))) {
    return has_altitude ? GpxFix::fix_3d : GpxFix::fix_2d;
  }
  return GpxFix::absent;
}

const char* fix_text(GpxFix f) {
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

int satellites(const char* text) {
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
    check(xmlTextWriterWriteElementNS(w, X("selvaro"), X(name), nullptr, X(buf)));
  }
};

void write_point(Writer* wr, const GpxPoint& p) {
  char lat[64];
  char lon[64];
  format_decimal(p.lat, p.coord_decimals, lat, sizeof lat);
  format_decimal(p.lon, p.coord_decimals, lon, sizeof lon);
  // GPX longitudes stop short of 180: the same meridian is -180.
  if (std::strncmp(lon, "180", 3) == 0) format_decimal(p.lon - 360, p.coord_decimals, lon, sizeof lon);

  wr->check(xmlTextWriterStartElement(wr->w, X("trkpt")));
  wr->check(xmlTextWriterWriteAttribute(wr->w, X("lat"), X(lat)));
  wr->check(xmlTextWriterWriteAttribute(wr->w, X("lon"), X(lon)));
  // Element order is the schema's: ele, time, geoidheight, fix, sat, hdop,
  // extensions.
  wr->number("ele", p.ele);
  if (p.has_time) {
    char iso[40];
    format_iso8601(p.time, iso, sizeof iso);
    wr->element("time", iso);
  }
  wr->number("geoidheight", p.geoid);
  if (const char* f = fix_text(p.fix)) wr->element("fix", f);
  if (p.sat >= 0) wr->element("sat", std::to_string(p.sat).c_str());
  wr->number("hdop", p.hdop);
  if (p.speed.present || p.course.present) {
    wr->check(xmlTextWriterStartElement(wr->w, X("extensions")));
    wr->extension("speed", p.speed);
    wr->extension("course", p.course);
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
  if (scratch == nullptr || taken == 4096) {
    track_list_destroy(scratch);
    scratch = track_list_create();
    taken = 0;
    if (scratch == nullptr) throw std::bad_alloc();
  }
  TrackPoint** const before = scratch->tail_link;
  track_list_add_fix(scratch, record);
  if (scratch->tail_link == before) return false;
  ++taken;
  return true;
}

FixPoint gpx_point_from_fix(const FixRecord& r, GpxPoint* out) {
  if (!is_track_point(r)) return FixPoint::skipped;
  GpxPoint p;
  if (!nmea_angle_degrees(r.latitude, r.lat_hemisphere, &p.lat) ||
      !nmea_angle_degrees(r.longitude, r.lon_hemisphere, &p.lon)) {
    return FixPoint::skipped;
  }
  if (!std::isfinite(p.lat) || !std::isfinite(p.lon) || std::fabs(p.lat) > 90 ||
      std::fabs(p.lon) > 180) {
    return FixPoint::out_of_range;
  }
  if (p.lon == 180) p.lon = -180;
  // A degree has 60 minutes: two more decimals keep the minutes' last digit.
  const int decimals =
      std::max(nmea_angle_decimals(r.latitude), nmea_angle_decimals(r.longitude)) + 2;
  p.coord_decimals = clamp(decimals, 9, 12);

  p.ele = metres(r.altitude, r.altitude_unit);
  p.has_time = utc_from_nmea(r.date, r.utc_time, &p.time);
  p.geoid = metres(r.geoid_separation, r.geoid_unit);
  p.fix = fix_type(r, p.ele.present);
  p.sat = satellites(r.satellites_used);
  parse_decimal(r.hdop, &p.hdop);
  if (parse_decimal(r.speed_knots, &p.speed)) {
    p.speed.value *= 1852.0 / 3600.0;
    p.speed.decimals = clamp(p.speed.decimals + 2, 2, 6);
  }
  parse_decimal(r.course, &p.course);
  *out = p;
  return FixPoint::point;
}

std::string track_name_from_path(const std::string& path) {
  std::string name = path;
  while (name.size() > 1 && name.back() == '/') name.pop_back();
  const std::size_t slash = name.rfind('/');
  if (slash != std::string::npos) name.erase(0, slash + 1);
  if (name.size() > 4 && name.compare(name.size() - 4, 4, ".svt") == 0) name.resize(name.size() - 4);
  return name;
}

int load_svt_track(const std::string& path, GpxTrack* track, std::string* error,
                   Progress* progress) {
  std::FILE* f = std::fopen(path.c_str(), "re");
  if (f == nullptr) {
    *error = path + ": " + std::strerror(errno);
    return -1;
  }
  struct stat st {};
  if (fstat(fileno(f), &st) == 0 && S_ISDIR(st.st_mode)) {
    std::fclose(f);
    *error = path + ": is a directory";
    return -1;
  }
  const long long total = S_ISREG(st.st_mode) ? static_cast<long long>(st.st_size) : 0;
  track->name = track_name_from_path(path);
  track->points.clear();
  track->lines = 0;
  // Fix lines are rarely shorter than 60 bytes: one allocation, no copies.
  track->points.reserve(static_cast<std::size_t>(total / 60));
  // The map's rule: a reference track prepared by hand or converted from
  // GPX keeps its forgiving reading; a recorded track takes only lines of
  // the daemon's record shape, as power loss can leave torn records.
  const bool forgiving = track_name_from_path(path) == "reference" &&
                         path.size() >= 4 && path.compare(path.size() - 4, 4, ".svt") == 0;
  FixRecord record;
  GpxPoint point;
  int rc = 0;
  int read;
  while ((read = read_recorded_line(f, record)) != -1) {
    ++track->lines;
    if (read == 0 && !forgiving) continue;
    if ((track->lines & 0xfff) == 0 && progress != nullptr) {
      progress_update(progress, path.c_str(), total > 0 ? ftello(f) : track->lines, total,
                      total > 0 ? "bytes" : "lines");
    }
    const FixPoint kind = gpx_point_from_fix(record, &point);
    if (kind == FixPoint::point) {
      track->points.push_back(point);
    } else if (kind == FixPoint::out_of_range) {
      *error = path + ":" + std::to_string(track->lines) + ": position " + record.latitude + "," +
               record.lat_hemisphere + "," + record.longitude + "," + record.lon_hemisphere +
               " is out of range";
      rc = -1;
      break;
    }
  }
  if (rc == 0 && std::ferror(f)) {
    *error = path + ": read error: " + std::strerror(errno);
    rc = -1;
  }
  std::fclose(f);
  return rc;
}

int write_gpx(std::FILE* out, const std::vector<GpxTrack>& tracks, std::string* error,
              Progress* progress) {
  long long total = 0;
  for (const GpxTrack& t : tracks) total += static_cast<long long>(t.points.size());
  long long written = 0;
  xmlOutputBufferPtr buffer = xmlOutputBufferCreateFile(out, nullptr);
  if (buffer == nullptr) {
    *error = "cannot start the XML writer";
    return -1;
  }
  Writer wr{xmlNewTextWriter(buffer)};
  if (wr.w == nullptr) {
    xmlOutputBufferClose(buffer);
    *error = "cannot start the XML writer";
    return -1;
  }
  xmlTextWriterSetIndent(wr.w, 1);
  xmlTextWriterSetIndentString(wr.w, X("  "));
  wr.check(xmlTextWriterStartDocument(wr.w, "1.0", "UTF-8", nullptr));
  wr.check(xmlTextWriterStartElementNS(wr.w, nullptr, X("gpx"), X(kGpx11)));
  wr.check(xmlTextWriterWriteAttribute(wr.w, X("version"), X("1.1")));
  wr.check(xmlTextWriterWriteAttribute(wr.w, X("creator"), X("selvaro svt2gpx")));
  wr.check(xmlTextWriterWriteAttribute(wr.w, X("xmlns:selvaro"), X(kSelvaroGpxNamespace)));
  wr.check(xmlTextWriterWriteAttribute(wr.w, X("xmlns:xsi"), X(kXsi)));
  wr.check(xmlTextWriterWriteAttribute(
      wr.w, X("xsi:schemaLocation"),
      X("http://www.topografix.com/GPX/1/1 http://www.topografix.com/GPX/1/1/gpx.xsd")));
  for (const GpxTrack& t : tracks) {
    wr.check(xmlTextWriterStartElement(wr.w, X("trk")));
    wr.element("name", xml_safe(t.name).c_str());
    wr.check(xmlTextWriterStartElement(wr.w, X("trkseg")));
    for (const GpxPoint& p : t.points) {
      write_point(&wr, p);
      if ((++written & 0xfff) == 0 && progress != nullptr) {
        progress_update(progress, "writing", written, total, "points");
      }
    }
    wr.check(xmlTextWriterEndElement(wr.w));
    wr.check(xmlTextWriterEndElement(wr.w));
  }
  wr.check(xmlTextWriterEndDocument(wr.w));
  xmlFreeTextWriter(wr.w);  // flushes and frees the buffer
  if (!wr.ok) {
    *error = "the XML writer failed";
    return -1;
  }
  return 0;
}
