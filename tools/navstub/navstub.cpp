// navstub: a stand-in for the navigation application's message server, for
// tests and the desktop simulator. It watches "/var/run" (under
// SELVARO_ROOT) for a client's finished file
//   SDK.TomTomNavigationServer.<pid>.<n>.finished
// takes the request from the client's message file, removes both client
// files, and answers through
//   TomTomNavigationServer.SDK.<pid>.<n>.message    the reply line
//   TomTomNavigationServer.SDK.<pid>.<n>.finished   written after it
//
// Replies to GetRouteInfo (coordinates in hundred-thousandths of a degree):
//   with a route:  GetRouteInfo|0|<start lon>|<start lat>|<dest lon>|<dest lat>|
//   without one:   GetRouteInfo|1|
// Any other request gets "<request>|2|".
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "device_path.h"

namespace {

const char kUsage[] =
    "usage: navstub [--route START_LON START_LAT DEST_LON DEST_LAT | --no-route |\n"
    "                --never-answer] [--delay SECONDS] [--count N]\n"
    "  Answers GetRouteInfo requests in $SELVARO_ROOT/var/run; coordinates in\n"
    "  hundred-thousandths of a degree (4512345 is 45.12345). Default --no-route.\n"
    "  --delay: seconds (fractions allowed) between a request and its answer.\n"
    "  --count: exit after answering N requests.\n";

constexpr int kPollMs = 20;

struct Options {
  enum Mode { kRoute, kNoRoute, kNeverAnswer } mode = kNoRoute;
  long route[4] = {};
  double delay_s = 0;
  long count = -1;  // unlimited
};

bool parse_long(const char* text, long* out) {
  char* end = nullptr;
  errno = 0;
  long v = std::strtol(text, &end, 10);
  if (errno != 0 || end == text || *end != '\0') return false;
  *out = v;
  return true;
}

bool parse_args(int argc, char** argv, Options* o) {
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--route" && i + 4 < argc) {
      o->mode = Options::kRoute;
      for (long& v : o->route) {
        if (!parse_long(argv[++i], &v)) return false;
      }
    } else if (a == "--no-route") {
      o->mode = Options::kNoRoute;
    } else if (a == "--never-answer") {
      o->mode = Options::kNeverAnswer;
    } else if (a == "--delay" && i + 1 < argc) {
      char* end = nullptr;
      o->delay_s = std::strtod(argv[++i], &end);
      if (*end != '\0' || !(o->delay_s >= 0 && o->delay_s < 86400)) return false;
    } else if (a == "--count" && i + 1 < argc) {
      if (!parse_long(argv[++i], &o->count) || o->count < 1) return false;
    } else {
      return false;
    }
  }
  return true;
}

void sleep_seconds(double s) {
  timespec t;
  t.tv_sec = static_cast<time_t>(s);
  t.tv_nsec = static_cast<long>((s - static_cast<double>(t.tv_sec)) * 1e9);
  while (nanosleep(&t, &t) != 0 && errno == EINTR) {
  }
}

std::string run_dir() { return device_path("/var/run").c_str(); }

// The request text: the client's message up to its "|" (at most 200 bytes).
std::string read_request(const std::string& path) {
  char buf[256] = {};
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return "";
  ssize_t n = read(fd, buf, sizeof buf - 1);
  close(fd);
  if (n <= 0) return "";
  std::string text(buf, strnlen(buf, static_cast<std::size_t>(n)));
  std::size_t bar = text.find('|');
  if (bar != std::string::npos) text.resize(bar);
  if (text.size() > 200) text.resize(200);
  // The reply is one line: no separators or control characters from it.
  for (char& c : text) {
    if (c == '|' || static_cast<unsigned char>(c) < 0x20) c = '_';
  }
  return text;
}

std::string reply_for(const std::string& request, const Options& o) {
  char line[256];
  if (request != "GetRouteInfo") {
    std::snprintf(line, sizeof line, "%s|2|\n", request.c_str());
  } else if (o.mode == Options::kRoute) {
    std::snprintf(line, sizeof line, "GetRouteInfo|0|%ld|%ld|%ld|%ld|\n", o.route[0], o.route[1],
                  o.route[2], o.route[3]);
  } else {
    std::snprintf(line, sizeof line, "GetRouteInfo|1|\n");
  }
  return line;
}

// Writes path whole: a temporary beside it, renamed into place.
bool write_file(const std::string& path, const std::string& content) {
  std::string tmp = path + ".tmp";
  std::FILE* f = std::fopen(tmp.c_str(), "w");
  if (f == nullptr) return false;
  bool ok = std::fwrite(content.data(), 1, content.size(), f) == content.size();
  ok = std::fclose(f) == 0 && ok;
  return ok && std::rename(tmp.c_str(), path.c_str()) == 0;
}

// Handles one client finished file; true when it answered.
bool serve(const std::string& dir, long pid, long n, const Options& o) {
  std::string client = dir + "/SDK.TomTomNavigationServer." + std::to_string(pid) + "." +
                       std::to_string(n);
  std::string request = read_request(client + ".message");
  // Taking the client's files away marks the request as seen.
  unlink((client + ".finished").c_str());
  unlink((client + ".message").c_str());
  if (o.mode == Options::kNeverAnswer) {
    std::printf("navstub: ignored %s from %ld #%ld\n", request.c_str(), pid, n);
    std::fflush(stdout);
    return false;
  }
  if (o.delay_s > 0) sleep_seconds(o.delay_s);
  std::string server = dir + "/TomTomNavigationServer.SDK." + std::to_string(pid) + "." +
                       std::to_string(n);
  bool ok = write_file(server + ".message", reply_for(request, o)) &&
            write_file(server + ".finished", "finished\n");
  std::printf("navstub: %s %s from %ld #%ld\n", ok ? "answered" : "could not answer",
              request.c_str(), pid, n);
  std::fflush(stdout);
  return ok;
}

// Looks once through the directory; returns the number of answers given.
long scan(const std::string& dir, const Options& o) {
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) return 0;
  long answered = 0;
  while (dirent* e = readdir(d)) {
    long pid = 0;
    long n = 0;
    int used = 0;
    if (std::sscanf(e->d_name, "SDK.TomTomNavigationServer.%ld.%ld.finished%n", &pid, &n,
                    &used) == 2 &&
        e->d_name[used] == '\0' && pid > 0 && n > 0 &&
        std::string(e->d_name) == "SDK.TomTomNavigationServer." + std::to_string(pid) + "." +
                                      std::to_string(n) + ".finished") {
      answered += serve(dir, pid, n, o) ? 1 : 0;
    }
  }
  closedir(d);
  return answered;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  if (!parse_args(argc, argv, &o)) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  std::string dir = run_dir();
  if (dir.empty()) {
    std::fputs("navstub: SELVARO_ROOT too long\n", stderr);
    return 1;
  }
  long answered = 0;
  while (o.count < 0 || answered < o.count) {
    answered += scan(dir, o);
    sleep_seconds(kPollMs / 1000.0);
  }
  return 0;
}
