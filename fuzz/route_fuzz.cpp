// The navigation server's reply to the route query: its first line split
// at "|" and each coordinate piece converted to the fix-record form.
#include <unistd.h>

#include <cstring>

#include "fuzz_support.h"
#include "nav_server.h"
#include "position.h"
#include "route.h"

namespace {

void no_pause(unsigned) {}

bool empty_point(const RoutePoint& p) {
  return !p.latitude[0] && !p.lat_hemisphere[0] && !p.longitude[0] && !p.lon_hemisphere[0];
}

// A point is all empty or a position every reader takes.
void check_point(const RoutePoint& p) {
  if (empty_point(p)) return;
  Position pos;
  pos.set_from_fix(p.latitude, p.lat_hemisphere, p.longitude, p.lon_hemisphere);
  FUZZ_CHECK(pos.valid);
  double lat, lon;
  FUZZ_CHECK(pos.to_degrees(&lat, &lon) == 0);
  FUZZ_CHECK(lat >= -90.001 && lat <= 90.001 && lon >= -180.001 && lon <= 180.001);
}

void check_coordinate(const char* piece, bool is_longitude) {
  char text[kFieldSize];
  char hemisphere[kFieldSize];
  if (convert_route_coordinate(piece, text, hemisphere, is_longitude) != 0) {
    FUZZ_CHECK(!text[0] && !hemisphere[0]);
    return;
  }
  FUZZ_CHECK(std::strlen(text) < sizeof text && std::strlen(hemisphere) == 1);
  FUZZ_CHECK(std::strchr(is_longitude ? "EW" : "NS", hemisphere[0]) != nullptr);
}

// The exchange's file of the server, as nav_server.h names it.
std::string server_file(int n, const char* kind) {
  char name[128];
  std::snprintf(name, sizeof name, "/var/run/TomTomNavigationServer.SDK.%d.%d.%s",
                static_cast<int>(getpid()), n, kind);
  return name;
}

std::string client_file(int n, const char* kind) {
  char name[128];
  std::snprintf(name, sizeof name, "/var/run/SDK.TomTomNavigationServer.%d.%d.%s",
                static_cast<int>(getpid()), n, kind);
  return name;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz_root();
  nav_server_set_pause(no_pause);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  std::string reply(reinterpret_cast<const char*>(data), size);
  RoutePoint start, destination;
  parse_route_reply(reply.c_str(), &start, &destination);
  check_point(start);
  check_point(destination);
  check_coordinate(reply.c_str(), false);
  check_coordinate(reply.c_str(), true);

  // The whole query, with the reply in the server's message file.
  const int n = nav_server_request_number() + 1;
  fuzz_write(server_file(n, "message").c_str(), data, size);
  fuzz_write(server_file(n, "finished").c_str(), "", 0);
  RoutePoint s2, d2;
  FUZZ_CHECK(get_route_info(&s2, &d2) == 0);
  check_point(s2);
  check_point(d2);
  FUZZ_CHECK(!fuzz_exists(server_file(n, "message").c_str()));
  fuzz_remove(client_file(n, "message").c_str());
  fuzz_remove(client_file(n, "finished").c_str());
  return 0;
}
