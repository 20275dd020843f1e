// Position texts as fix records, the destination file and the route carry
// them: Position, the DMS and decimal forms, the grid, distance and bearing.
#include <cmath>
#include <cstring>

#include "arrow.h"
#include "destination.h"
#include "fuzz_support.h"
#include "position.h"
#include "utm.h"

namespace {

// A failed format_dms must mean an invalid position with an empty latitude; on success the texts
// must fit, the degrees must be finite, and to_utm only has to return.
void check_position(const Position& p) {
  char lat[14];
  char lon[14];
  // lon is pre-filled and terminated, so strlen stays inside the buffer even when format_dms
  // leaves it unwritten.
  std::memset(lon, 'x', sizeof lon);
  lon[13] = '\0';
  if (p.format_dms(lat, lon) != 0) {
    FUZZ_CHECK(!p.valid && lat[0] == '\0');
    return;
  }
  FUZZ_CHECK(std::strlen(lat) <= 13 && std::strlen(lon) <= 13);
  double lat_deg, lon_deg;
  FUZZ_CHECK(p.to_degrees(&lat_deg, &lon_deg) == 0);
  FUZZ_CHECK(std::isfinite(lat_deg) && std::isfinite(lon_deg));
  double easting, northing;
  int zone;
  char letter;
  to_utm(p, &easting, &northing, &zone, &letter);
}

}  // namespace

// Missing pieces stay empty: the input "a,b" leaves t[2] to t[7] as empty strings.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  std::string texts[8];
  fuzz_split(data, size, ',', texts, 8);
  const char* t[8];
  for (int i = 0; i < 8; ++i) t[i] = texts[i].c_str();

  Position p;
  p.set_from_fix(t[0], t[1], t[2], t[3]);
  check_position(p);
  p.set_from_fix(t[4], t[5], t[6], t[7]);
  check_position(p);

  // Seven is not a valid sign, so after a successful parse the check proves parse_nmea_angle wrote
  // sign.
  int32_t deg, min, sign = 7;
  float sec;
  if (parse_nmea_angle(t[0], t[1], &deg, &min, &sec, &sign) == 0) {
    FUZZ_CHECK(sign == 0 || sign == -1);
    char out[kDmsAngleSize];
    format_dms_angle(out, deg, min, sec);
    FUZZ_CHECK(std::strlen(out) < sizeof out);
  }
  read_nmea_angle(t[2], &deg, &min, &sec);

  for (const char* text : t) nmea_to_degrees(text);
  float km = destination_distance(t[0], t[1], t[2], t[3], t[4], t[5], t[6], t[7]);
  // Written as !(km < 0) so a NaN distance also passes, since every comparison with NaN is false.
  FUZZ_CHECK(!(km < 0));
  float bearing = destination_bearing(t[0], t[1], t[2], t[3], t[4], t[5], t[6], t[7]);
  // Unlike the distance check, this one fails on a NaN bearing.
  FUZZ_CHECK(bearing >= 0 && bearing <= 360);

  // The course field becomes the arrow's angle.
  char label[kArrowLabelSize];
  // strtol reads the leading digits: "90abc" gives 90 and text without a leading number gives 0.
  int angle = static_cast<int>(std::strtol(t[4], nullptr, 10));
  direction_arrow_label(angle, label);
  FUZZ_CHECK(std::strlen(label) < sizeof label);
  direction_arrow_points(280, 119, angle);
  return 0;
}
