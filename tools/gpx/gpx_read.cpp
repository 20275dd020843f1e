#include "gpx_read.h"

#include <fcntl.h>
#include <libxml/xmlreader.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "gpx_values.h"

namespace {

constexpr const char* kGpx11 = "http://www.topografix.com/GPX/1/1";
constexpr const char* kGpx10 = "http://www.topografix.com/GPX/1/0";

const char* text_or_empty(const char* s) { return s != nullptr ? s : ""; }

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

bool fix_from_gpx_point(const char* lat, const char* lon, const char* ele, const char* time,
                        FixRecord* record, std::string* error) {
  Decimal la;
  Decimal lo;
  if (!convert_angle("lat", lat, 90, &la, error) || !convert_angle("lon", lon, 180, &lo, error)) {
    return false;
  }
  fix_record_clear(*record);
  // Minutes carry one digit fewer than degrees for the same precision
  // (1/60 of a degree); four decimals is the receivers' own form.
  if (format_nmea_angle(la.value, 2, clamp(la.decimals - 1, 4, 9), record->latitude,
                        kFieldSize) < 0 ||
      format_nmea_angle(lo.value, 3, clamp(lo.decimals - 1, 4, 9), record->longitude,
                        kFieldSize) < 0) {
    *error = "position does not fit the fix line";
    return false;
  }
  // A value that rounds to zero minutes is on the equator or the meridian:
  // N and E, never a "south" zero.
  std::strcpy(record->lat_hemisphere, la.value < 0 && std::strspn(record->latitude, "0.") !=
                                                          std::strlen(record->latitude)
                                          ? "S"
                                          : "N");
  std::strcpy(record->lon_hemisphere, lo.value < 0 && std::strspn(record->longitude, "0.") !=
                                                          std::strlen(record->longitude)
                                          ? "W"
                                          : "E");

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
  }
  return true;
}

namespace {

enum class Elem { other, gpx, trk, trkseg, rte, point };

// The points of one kind as they are converted, and the first bad one.
struct Collector {
  std::string lines;
  long long seen = 0;
  std::string error;
};

struct PendingPoint {
  int kind = 0;  // index into the collectors
  int line = 0;
  bool has_lat = false;
  bool has_lon = false;
  std::string lat;
  std::string lon;
  std::string ele;
  std::string time;
};

struct ReaderError {
  std::string message;
  int line = 0;
};

void on_reader_error(void* arg, const char* msg, xmlParserSeverities severity,
                     xmlTextReaderLocatorPtr locator) {
  auto* e = static_cast<ReaderError*>(arg);
  if (severity != XML_PARSER_SEVERITY_ERROR || !e->message.empty()) return;
  e->message = text_or_empty(msg);
  while (!e->message.empty() && (e->message.back() == '\n' || e->message.back() == ' ')) {
    e->message.pop_back();
  }
  e->line = xmlTextReaderLocatorLineNumber(locator);
}

// Takes an attribute of the current element; false when it is absent.
bool take_attribute(xmlTextReaderPtr r, const char* name, std::string* out) {
  xmlChar* value = xmlTextReaderGetAttribute(r, reinterpret_cast<const xmlChar*>(name));
  if (value == nullptr) return false;
  out->assign(reinterpret_cast<const char*>(value));
  xmlFree(value);
  return true;
}

void take_text(xmlTextReaderPtr r, std::string* out) {
  xmlChar* value = xmlTextReaderReadString(r);
  out->assign(text_or_empty(reinterpret_cast<const char*>(value)));
  xmlFree(value);
}

void finish_point(const PendingPoint& p, Collector* c, const char* element) {
  ++c->seen;
  if (!c->error.empty()) return;
  FixRecord record;
  std::string why;
  if (!fix_from_gpx_point(p.has_lat ? p.lat.c_str() : nullptr, p.has_lon ? p.lon.c_str() : nullptr,
                          p.ele.c_str(), p.time.c_str(), &record, &why)) {
    c->error = std::to_string(p.line) + ": " + element + ": " + why;
    return;
  }
  char line[kFixLineMax + 2];
  const int n = fix_line_text(record, line, sizeof line);
  c->lines.append(line, static_cast<std::size_t>(n));
}

}  // namespace

int gpx_import(const std::string& path, GpxSource source, GpxImport* out, std::string* error,
               Progress* progress) {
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

  // No network, no DTD loading, no entity expansion: a GPX file is data and
  // must not make the reader fetch or blow up anything. libxml2's default
  // limits on depth and text size stay in force.
  xmlTextReaderPtr r = xmlReaderForFd(fd, from_stdin ? nullptr : path.c_str(), nullptr,
                                      XML_PARSE_NONET | XML_PARSE_BIG_LINES);
  if (r == nullptr) {
    if (!from_stdin) close(fd);
    *error = name + ": cannot read";
    return -1;
  }
  ReaderError reader_error;
  xmlTextReaderSetErrorHandler(r, on_reader_error, &reader_error);

  static const char* const kElement[3] = {"trkpt", "rtept", "wpt"};
  Collector collectors[3];
  PendingPoint pending;
  bool in_point = false;
  int point_depth = 0;
  std::vector<Elem> stack;
  std::string root_ns;
  std::string problem;
  long long nodes = 0;
  int status;
  while ((status = xmlTextReaderRead(r)) == 1) {
    if ((++nodes & 0x3fff) == 0 && progress != nullptr) {
      progress_update(progress, "reading", xmlTextReaderByteConsumed(r), total, "bytes");
    }
    const int type = xmlTextReaderNodeType(r);
    const int depth = xmlTextReaderDepth(r);
    if (type == XML_READER_TYPE_END_ELEMENT) {
      if (in_point && depth == point_depth) {
        finish_point(pending, &collectors[pending.kind], kElement[pending.kind]);
        in_point = false;
      }
      continue;
    }
    if (type != XML_READER_TYPE_ELEMENT) continue;

    const char* local = reinterpret_cast<const char*>(xmlTextReaderConstLocalName(r));
    const char* ns = text_or_empty(reinterpret_cast<const char*>(xmlTextReaderConstNamespaceUri(r)));
    if (depth == 0) {
      if (std::strcmp(local, "gpx") != 0) {
        problem = std::string("not a GPX file: the root element is <") +
                  reinterpret_cast<const char*>(xmlTextReaderConstName(r)) + ">";
        break;
      }
      // Files without a namespace are common enough from hand-made tools.
      if (*ns != '\0' && std::strcmp(ns, kGpx11) != 0 && std::strcmp(ns, kGpx10) != 0) {
        problem = std::string("not a GPX 1.0 or 1.1 file: namespace ") + ns;
        break;
      }
      root_ns = ns;
      stack.assign(1, Elem::gpx);
      if (xmlTextReaderIsEmptyElement(r)) break;
      continue;
    }
    if (static_cast<std::size_t>(depth) >= stack.size()) stack.resize(depth + 1);
    Elem e = Elem::other;
    const Elem parent = stack[depth - 1];
    if (root_ns == ns) {
      int kind = -1;
      if (parent == Elem::gpx) {
        if (std::strcmp(local, "trk") == 0) e = Elem::trk;
        if (std::strcmp(local, "rte") == 0) e = Elem::rte;
        if (std::strcmp(local, "wpt") == 0) kind = 2;
      } else if (parent == Elem::trk && std::strcmp(local, "trkseg") == 0) {
        e = Elem::trkseg;
      } else if (parent == Elem::trkseg && std::strcmp(local, "trkpt") == 0) {
        kind = 0;
      } else if (parent == Elem::rte && std::strcmp(local, "rtept") == 0) {
        kind = 1;
      } else if (parent == Elem::point && in_point) {
        if (std::strcmp(local, "ele") == 0) take_text(r, &pending.ele);
        if (std::strcmp(local, "time") == 0) take_text(r, &pending.time);
      }
      if (kind >= 0) {
        e = Elem::point;
        pending.kind = kind;
        pending.line = static_cast<int>(xmlGetLineNo(xmlTextReaderCurrentNode(r)));
        pending.has_lat = take_attribute(r, "lat", &pending.lat);
        pending.has_lon = take_attribute(r, "lon", &pending.lon);
        pending.ele.clear();
        pending.time.clear();
        if (xmlTextReaderIsEmptyElement(r)) {
          finish_point(pending, &collectors[kind], kElement[kind]);
        } else {
          in_point = true;
          point_depth = depth;
        }
      }
    }
    // An empty element has no end tag and no children: nothing to track.
    if (!xmlTextReaderIsEmptyElement(r)) stack[depth] = e;
  }
  xmlFreeTextReader(r);
  if (!from_stdin) close(fd);

  if (problem.empty() && status != 0) {
    problem = reader_error.message.empty() ? "not well-formed XML"
                                           : "not well-formed XML: " + reader_error.message;
    if (reader_error.line > 0) problem = std::to_string(reader_error.line) + ": " + problem;
  }
  if (problem.empty() && root_ns.empty() && stack.empty()) problem = "not a GPX file";
  if (!problem.empty()) {
    *error = name + ":" + (problem[0] >= '0' && problem[0] <= '9' ? "" : " ") + problem;
    return -1;
  }

  int pick = -1;
  if (source == GpxSource::automatic) {
    for (int k = 0; k < 3 && pick < 0; ++k) {
      if (collectors[k].seen > 0) pick = k;
    }
  } else {
    pick = static_cast<int>(source) - 1;
    if (collectors[pick].seen == 0) pick = -1;
  }
  if (pick < 0) {
    *error = name + ": no " + gpx_source_name(source);
    return -1;
  }
  Collector& c = collectors[pick];
  if (!c.error.empty()) {
    *error = name + ":" + c.error;
    return -1;
  }
  out->lines.swap(c.lines);
  out->points = c.seen;
  out->used = static_cast<GpxSource>(pick + 1);
  return 0;
}
