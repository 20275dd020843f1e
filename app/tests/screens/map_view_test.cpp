// The map frame and the placement of points on the map: the frame from the
// lists' bounds, the drawable area, and the fixed-point placer held against
// map_position pixel for pixel.
#include "map_view.h"
#include "track_fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {


struct Pixel {
  int x, y;
  bool inside;
};
Pixel place(const MapFrame& frame, double lat, double lon) {
  TrackPoint p{lon, lat, 0, nullptr};
  Pixel px;
  px.inside = map_position(frame, p, &px.x, &px.y);
  return px;
}

}  // namespace

TEST(MapFrame, OnePoint) {
  ListPtr ref = new_list();
  ListPtr cur = new_list();
  add(cur.get(), 45.5, 7.5);
  MapFrame f = compute_map_frame(ref.get(), cur.get(), 320, 240);
  EXPECT_TRUE(f.has_bounds);
  EXPECT_NEAR(f.lon_span, 0.0202 * 278 / 125, 1e-12);  // about 0.044925
  EXPECT_NEAR(f.lat_span, 0.0202, 1e-12);
  Pixel p = place(f, 45.5, 7.5);
  EXPECT_EQ(p.x, 62);
  EXPECT_EQ(p.y, 126);
  EXPECT_TRUE(p.inside);
  // The same point as the reference track gives the same frame.
  MapFrame g = compute_map_frame(cur.get(), ref.get(), 320, 240);
  EXPECT_EQ(g.origin_lon, f.origin_lon);
  EXPECT_EQ(g.lat_span, f.lat_span);
}

TEST(MapFrame, TwoPointsLongitudeDecides) {
  ListPtr ref = new_list();
  ListPtr cur = new_list();
  add(cur.get(), 45.5, 7.5);
  add(cur.get(), 45.5, 7.6);
  MapFrame f = compute_map_frame(ref.get(), cur.get(), 320, 240);
  EXPECT_NEAR(f.lon_span, 0.1201, 1e-9);
  EXPECT_NEAR(f.lat_span, 0.1201 * 125 / 278, 1e-12);  // about 0.0540
  EXPECT_NEAR(f.origin_lon, 7.4899, 1e-9);
  Pixel a = place(f, 45.5, 7.5);
  Pixel b = place(f, 45.5, 7.6);
  EXPECT_EQ(a.x, 23);
  EXPECT_EQ(b.x, 254);
  EXPECT_EQ(a.y, 165);
  EXPECT_EQ(b.y, 165);
}

TEST(MapFrame, CoversAReferenceEastOfTheCurrentTrack) {
  ListPtr ref = new_list();
  ListPtr cur = new_list();
  add(ref.get(), 45.5, 8.0);
  add(ref.get(), 45.6, 8.2);
  add(cur.get(), 45.4, 7.5);
  add(cur.get(), 45.5, 7.7);
  MapFrame f = compute_map_frame(ref.get(), cur.get(), 320, 240);
  EXPECT_NEAR(f.origin_lon, 7.5 - 0.0001 - 0.01, 1e-9);   // current's smallest
  EXPECT_NEAR(f.origin_lon + f.lon_span, 8.2 + 0.01, 1e-9);  // reference's largest
  EXPECT_NEAR(f.origin_lat, 45.4 - 0.0001 - 0.01, 1e-9);
  for (const TrackList* l : {ref.get(), cur.get()}) {
    for (const TrackPoint* p = l->head; p; p = p->next) {
      int x, y;
      EXPECT_TRUE(map_position(f, *p, &x, &y)) << p->lon << " " << p->lat;
    }
  }
}

TEST(MapFrame, BothEmpty) {
  ListPtr ref = new_list();
  ListPtr cur = new_list();
  MapFrame f = compute_map_frame(ref.get(), cur.get(), 320, 240);
  EXPECT_FALSE(f.has_bounds);
  EXPECT_EQ(f.lon_span, 0.1);
  EXPECT_EQ(f.lat_span, 0.1);
  MapFrame g = compute_map_frame(nullptr, nullptr, 320, 240);  // lists that could not be made
  EXPECT_FALSE(g.has_bounds);
}

TEST(MapFrame, DrawableArea) {
  MapFrame f{7.0, 45.0, 0.278, 0.125, true, 320, 240};  // 1000 pixels per degree
  struct Case {
    double lat, lon;
    int x, y;
    bool inside;
  };
  const Case cases[] = {
      // Half-pixel offsets keep the truncation clear of rounding.
      {45.0005, 7.0005, 0, 188, true},
      {45.0, 7.2785, 278, 189, true},     // x W - 42
      {45.0, 7.2795, 279, 189, false},
      {45.1285, 7.0005, 0, 60, true},     // y 60
      {45.1295, 7.0005, 0, 59, false},
      {44.9985, 7.0005, 0, 190, true},    // y H - 50
      {44.9975, 7.0005, 0, 191, false},
      {45.0005, 6.9995, 0, 188, true},    // -0.5 truncates toward zero
      {45.0005, 6.9985, -1, 188, false},
      {45.0005, 1e300, 1000000000, 188, false},  // far off: defined, clamped
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.lat) + " " + std::to_string(c.lon));
    Pixel p = place(f, c.lat, c.lon);
    EXPECT_EQ(p.x, c.x);
    EXPECT_EQ(p.y, c.y);
    EXPECT_EQ(p.inside, c.inside);
  }
}

namespace {

// Every point placed both ways, for the frame of the lists.
void expect_same_pixels(const MapFrame& frame, const std::vector<TrackPoint>& points,
                        const std::string& what) {
  const MapPlacer placer(frame);
  for (const TrackPoint& p : points) {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    const bool in0 = map_position(frame, p, &x0, &y0);
    const bool in1 = placer.place(p, &x1, &y1);
    int x2 = 0, y2 = 0;
    const bool in2 = placer.place_kept(p, fixed_degrees(p.lon), fixed_degrees(p.lat), &x2, &y2);
    if (in0 != in1 || x0 != x1 || y0 != y1 || in0 != in2 || x0 != x2 || y0 != y2) {
      ADD_FAILURE() << what << ": " << p.lat << " " << p.lon << " at " << x0 << "," << y0 << " "
                    << in0 << " placed at " << x1 << "," << y1 << " " << in1 << " and at " << x2
                    << "," << y2 << " " << in2;
      return;
    }
  }
  // The same points as a list, all at once.
  std::vector<TrackPoint> list = points;
  std::vector<int32_t> kept;
  for (size_t i = 0; i < list.size(); ++i) {
    list[i].next = i + 1 < list.size() ? &list[i + 1] : nullptr;
    kept.push_back(fixed_degrees(list[i].lon));
    kept.push_back(fixed_degrees(list[i].lat));
  }
  // Each new inside pixel handed on once after the one before it.
  std::vector<std::pair<int, int>> expected, visited;
  int px = -1, py = -1;
  for (const TrackPoint& p : list) {
    int x0 = 0, y0 = 0;
    if (map_position(frame, p, &x0, &y0) && (x0 != px || y0 != py)) expected.emplace_back(x0, y0);
    px = x0;
    py = y0;
  }
  int last_x = -1, last_y = -1;
  const long placed = placer.place_all(list.empty() ? nullptr : &list[0], kept.data(), &last_x,
                                       &last_y, [&](int x, int y) { visited.emplace_back(x, y); });
  EXPECT_EQ(placed, static_cast<long>(list.size())) << what;
  EXPECT_EQ(visited, expected) << what;
  EXPECT_EQ(last_x, px) << what;
  EXPECT_EQ(last_y, py) << what;
}

// Degrees on the pixel borders of a frame and a few ulps either side.
std::vector<double> borders(double origin, double span, double size) {
  std::vector<double> out;
  for (int px = -2; px <= static_cast<int>(size) + 2; ++px) {
    double v = origin + px * span / size;
    for (int i = 0; i < 4; ++i) v = std::nextafter(v, -1e300);
    for (int i = 0; i < 9; ++i, v = std::nextafter(v, 1e300)) out.push_back(v);
  }
  return out;
}

}  // namespace

TEST(MapPlacerExact, SamePixelsAsMapPosition) {
  std::mt19937 rng(1415);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  for (const auto& screen : {std::pair<int, int>{320, 240}, {240, 320}}) {
    const int w = screen.first, h = screen.second;
    for (int round = 0; round < 60; ++round) {
      // A walk somewhere on the globe, from metres to a continent wide.
      const double size = std::pow(10.0, -4.0 + 6.0 * unit(rng));
      const double lat0 = -80 + 160 * unit(rng), lon0 = -179 + 358 * unit(rng);
      std::vector<TrackPoint> points;
      for (int i = 0; i < 3000; ++i) {
        points.push_back(TrackPoint{lon0 + size * unit(rng), lat0 + size * unit(rng), 0, nullptr});
      }
      // The frame as the screen makes it from the lists' bounds.
      ListPtr framed(track_list_create());
      for (const TrackPoint& p : points) {
        char lat[32], lon[32];
        const double alat = std::fabs(p.lat), alon = std::fabs(p.lon);
        std::snprintf(lat, sizeof lat, "%02d%09.6f", static_cast<int>(alat),
                      (alat - static_cast<int>(alat)) * 60);
        std::snprintf(lon, sizeof lon, "%03d%09.6f", static_cast<int>(alon),
                      (alon - static_cast<int>(alon)) * 60);
        FixRecord fix{};
        std::strcpy(fix.latitude, lat);
        std::strcpy(fix.lat_hemisphere, p.lat < 0 ? "S" : "N");
        std::strcpy(fix.longitude, lon);
        std::strcpy(fix.lon_hemisphere, p.lon < 0 ? "W" : "E");
        track_list_add_fix(framed.get(), fix);
      }
      std::vector<TrackPoint> all;
      for (const TrackPoint* p = framed->head; p != nullptr; p = p->next) all.push_back(*p);
      const MapFrame frame = compute_map_frame(nullptr, framed.get(), w, h);
      // Points right on and beside the pixel borders of both axes.
      const std::vector<double> xs = borders(frame.origin_lon, frame.lon_span, map_width(w));
      const std::vector<double> ys = borders(frame.origin_lat, frame.lat_span, map_height(h));
      for (size_t i = 0; i < xs.size(); ++i) {
        all.push_back(TrackPoint{xs[i], ys[(i * 7919) % ys.size()], 0, nullptr});
      }
      for (size_t i = 0; i < ys.size(); ++i) {
        all.push_back(TrackPoint{xs[(i * 104729) % xs.size()], ys[i], 0, nullptr});
      }
      // And far off the map.
      all.push_back(TrackPoint{frame.origin_lon - 100 * frame.lon_span, frame.origin_lat, 0, nullptr});
      all.push_back(TrackPoint{frame.origin_lon + 100 * frame.lon_span, 1e300, 0, nullptr});
      expect_same_pixels(frame, all, "round " + std::to_string(round));
    }
    // A frame without points, and a one-point frame.
    expect_same_pixels(compute_map_frame(nullptr, nullptr, w, h), {TrackPoint{0.05, 0.05, 0, nullptr}},
                       "no points");
  }
}

// Points a few 2^-11 pixel either side of every pixel border, where the
// kept units' truncation counts most: frames of near 2^13 pixels per degree
// (the most a kept frame has), across the zero meridian and the equator
// (point and origin truncated in opposite directions) and beside them.
TEST(MapPlacerExact, KeptUnitsBesideTheBorders) {
  for (const auto& screen : {std::pair<int, int>{320, 240}, {240, 320}}) {
    const int w = screen.first, h = screen.second;
    for (const double per_degree : {8191.9, 8100.0, 6007.3, 1234.5}) {
      for (const double origin : {-0.0123456789, 0.0, 17.0000001, -33.3}) {
        const double lon_span = map_width(w) / per_degree;
        const MapFrame frame{origin, origin * 0.7, lon_span,
                             lon_span * map_height(h) / map_width(w), true, w, h};
        std::vector<TrackPoint> points;
        for (int px = -1; px <= static_cast<int>(map_width(w)) + 1; ++px) {
          for (int j = -12; j <= 12; ++j) {
            const double lon = frame.origin_lon + (px + j / 2048.0) * frame.lon_span / map_width(w);
            const double lat = frame.origin_lat + (px % 130 + j / 2048.0) * frame.lat_span /
                                                      map_height(h);
            points.push_back(TrackPoint{lon, lat, 0, nullptr});
          }
        }
        expect_same_pixels(frame, points,
                           std::to_string(per_degree) + " per degree at " + std::to_string(origin));
      }
    }
  }
}

// A walk in small steps, as a track is: most points stay on the pixel
// before them, others cross a border; it loops off the map on every side
// (west of the origin, east of the last column, above the screen, below the
// rows) and back, on frames from small to large. It is placed a few points
// at a time, as passes place the points added since the one before: after
// each piece the last pixel must be the last point's (the cross is drawn
// there), outside the map too.
TEST(MapPlacerExact, StepsOnAndOffTheMap) {
  std::mt19937 rng(2718);
  for (const auto& screen : {std::pair<int, int>{320, 240}, {240, 320}}) {
    const int w = screen.first, h = screen.second;
    for (const double span : {0.021, 0.09, 3.0}) {
      const MapFrame frame{7.4 - span / 2, -45.6 - span / 2, span,
                           span * map_height(h) / map_width(w), true, w, h};
      std::vector<TrackPoint> list;
      std::vector<int32_t> kept;
      for (int i = 0; i < 60000; ++i) {
        const double t = i * 0.0001;
        list.push_back(TrackPoint{7.4 + 1.3 * frame.lon_span * std::sin(3 * t),
                                  -45.6 + 1.4 * frame.lat_span * std::cos(5 * t), 0, nullptr});
        kept.push_back(fixed_degrees(list.back().lon));
        kept.push_back(fixed_degrees(list.back().lat));
      }
      const std::string what = "span " + std::to_string(span);
      std::vector<std::pair<int, int>> expected, visited;
      int px = -1, py = -1;
      for (const TrackPoint& p : list) {
        int x = 0, y = 0;
        if (map_position(frame, p, &x, &y) && (x != px || y != py)) expected.emplace_back(x, y);
        px = x;
        py = y;
      }
      const MapPlacer placer(frame);
      int last_x = -1, last_y = -1;
      for (size_t i = 0; i < list.size();) {
        const size_t end = std::min(list.size(), i + 1 + rng() % 40);
        for (size_t j = i; j < end; ++j) list[j].next = j + 1 < end ? &list[j + 1] : nullptr;
        placer.place_all(&list[i], &kept[2 * i], &last_x, &last_y,
                         [&](int x, int y) { visited.emplace_back(x, y); });
        int x = 0, y = 0;
        map_position(frame, list[end - 1], &x, &y);
        ASSERT_EQ(std::make_pair(last_x, last_y), std::make_pair(x, y))
            << what << ", point " << end;
        i = end;
      }
      EXPECT_EQ(visited, expected) << what;
    }
  }
}

// Tracks in every quadrant, on both zeros and beside the date line: the
// frame takes in every point (none would be drawn if a bound took the wrong
// sign), and the fixed-point placer puts each where map_position does.
TEST(MapFrame, TracksInEveryQuadrantLieOnTheMap) {
  // A small walk about each corner, in degrees of one hemisphere.
  const double corners[][2] = {{0, 0}, {0, 179.97}, {45.5, 0}, {45.5, 7.5}, {0, 7.5},
                               {89.97, 179.97}, {33.9, 180}};
  for (const auto& screen : {std::pair<int, int>{320, 240}, {240, 320}}) {
    for (const char* ns : {"N", "S"}) {
      for (const char* ew : {"E", "W"}) {
        for (const auto& c : corners) {
          const std::string what = std::to_string(c[0]) + ns + " " + std::to_string(c[1]) + ew;
          ListPtr list = new_list();
          for (int i = 0; i < 40; ++i) {
            // Steps of about 1 to 30 m, from the corner itself (a zero on
            // either axis) into the hemisphere.
            const double lat = std::min(c[0] + 0.0007 * i * (1 + std::sin(i)), 89.99);
            const double lon = std::min(c[1] + 0.0005 * i * (1 + std::cos(i)), 180.0);
            const std::string la = nmea(lat, false), lo = nmea(lon, true);
            track_list_add_fix(list.get(), fix_of(line(la.c_str(), ns, lo.c_str(), ew)));
          }
          const MapFrame frame =
              compute_map_frame(nullptr, list.get(), screen.first, screen.second);
          std::vector<TrackPoint> points;
          for (const TrackPoint* p = list->head; p != nullptr; p = p->next) {
            int x, y;
            EXPECT_TRUE(map_position(frame, *p, &x, &y)) << what << ": " << p->lat << " " << p->lon;
            points.push_back(*p);
          }
          expect_same_pixels(frame, points, what);
        }
      }
    }
  }
}
