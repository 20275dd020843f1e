#include "gpx_read.h"

#include <fcntl.h>
#include <libxml/parser.h>
#include <libxml/xmlerror.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "gpx_values.h"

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

enum class Elem { other, gpx, trk, trkseg, rte, point, ele, time };

// The points of one kind as they are converted, and the first bad one.
struct Collector {
  std::string lines;
  long long seen = 0;
  std::string error;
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
  int kind = -1;            // the open point's kind, -1 outside a point
  int line = 0;
  bool has_lat = false;
  bool has_lon = false;
  std::string lat;
  std::string lon;
  std::string ele;
  std::string time;
  std::string* text = nullptr;  // where character data goes: the open ele or time
};

bool named(const xmlChar* name, const char* want) {
  return std::strcmp(reinterpret_cast<const char*>(name), want) == 0;
}

void finish_point(ReadState* s) {
  Collector& c = s->collectors[s->kind];
  ++c.seen;
  if (!c.error.empty()) return;
  FixRecord record;
  std::string why;
  if (!fix_from_gpx_point(s->has_lat ? s->lat.c_str() : nullptr,
                          s->has_lon ? s->lon.c_str() : nullptr, s->ele.c_str(), s->time.c_str(),
                          &record, &why)) {
    c.error = std::to_string(s->line) + ": " + kPointElement[s->kind] + ": " + why;
    return;
  }
  char line[kFixLineMax + 2];
  const int n = fix_line_text(record, line, sizeof line);
  c.lines.append(line, static_cast<std::size_t>(n));
}

void start_point(ReadState* s, int kind, int nb_attributes, const xmlChar** attributes) {
  s->kind = kind;
  s->line = xmlSAX2GetLineNumber(s->ctxt);
  s->has_lat = false;
  s->has_lon = false;
  s->ele.clear();
  s->time.clear();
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
  if (s->root_ns == ns) {
    const Elem parent = s->stack.back();
    int kind = -1;
    if (parent == Elem::gpx) {
      if (named(local, "trk")) e = Elem::trk;
      if (named(local, "rte")) e = Elem::rte;
      if (named(local, "wpt")) kind = 2;
    } else if (parent == Elem::trk && named(local, "trkseg")) {
      e = Elem::trkseg;
    } else if (parent == Elem::trkseg && named(local, "trkpt")) {
      kind = 0;
    } else if (parent == Elem::rte && named(local, "rtept")) {
      kind = 1;
    } else if (parent == Elem::point) {
      if (named(local, "ele")) e = Elem::ele;
      if (named(local, "time")) e = Elem::time;
    }
    if (kind >= 0) {
      e = Elem::point;
      start_point(s, kind, nb_attributes, attributes);
    }
  }
  if (e == Elem::ele) {
    s->ele.clear();
    s->text = &s->ele;
  } else if (e == Elem::time) {
    s->time.clear();
    s->text = &s->time;
  } else {
    s->text = nullptr;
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
  out->used = static_cast<GpxSource>(pick + 1);
  return 0;
}
