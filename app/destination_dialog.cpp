/*
 * Runs the destination dialog: it first asks for the route, then draws five buttons whose labels
 * carry positions as DMS text, waits for one tap, and maps the chosen button to a source point or
 * to clearing. The fix's own texts are copied into a RoutePoint, so all three sources share one
 * type and one validity test through is_position. The store is changed only after the result
 * message is drawn, and the dialog ends on a tap or when the wait runs out.
 */
#include "destination_dialog.h"

#include <cstdio>

#include "destination_store.h"
#include "fb.h"
#include "font.h"
#include "palette.h"
#include "position.h"
#include "route.h"
#include "tap_menu.h"
#include "touch.h"

namespace {

// Numbered from 1; each value is the id given to buttons.add and compared with what
// wait_for_button returns.
enum Choice { kCurrent = 1, kRouteEnd, kRouteStart, kUnset, kCancel };

// Room for two DMS texts of up to kDmsAngleSize characters, the ", " between them and the closing
// zero, with a byte to spare for each text.
constexpr int kLabelSize = 2 * (kDmsAngleSize + 1) + 3;

}  // namespace

void position_label(const char* latitude, const char* lat_hemisphere, const char* longitude,
                    const char* lon_hemisphere, char* out, int size) {
  Position position;
  position.set_from_fix(latitude, lat_hemisphere, longitude, lon_hemisphere);
  char lat[kDmsAngleSize + 1] = "";
  char lon[kDmsAngleSize + 1] = "";
  position.format_dms(lat, lon);
  if (!position.valid) lon[0] = '\0';  // never another position's text
  std::snprintf(out, static_cast<size_t>(size), "%s, %s", lat, lon);
}

namespace {

bool is_position(const RoutePoint& p) {
  Position position;
  position.set_from_fix(p.latitude, p.lat_hemisphere, p.longitude, p.lon_hemisphere);
  return position.valid;
}

}  // namespace

void run_destination_dialog(const FixRecord& fix) {
  fb_clear(0);
  // The query may take fifteen seconds: a black screen would look dead.
  draw_text(font8x16, kAskingNavigation, 16, 112, kWhite);
  fb_flush();
  RoutePoint start{};
  RoutePoint end{};
  get_route_info(&start, &end);
  // Taps made while the screen was asking were aimed at nothing here.
  touch_discard();
  fb_clear(0);
  draw_text(font8x16, "Set destination", 10, 10, kWhite);

  char here[kLabelSize];
  char route_end[kLabelSize];
  char route_start[kLabelSize];
  position_label(fix.latitude, fix.lat_hemisphere, fix.longitude, fix.lon_hemisphere, here,
                 sizeof here);
  position_label(end.latitude, end.lat_hemisphere, end.longitude, end.lon_hemisphere, route_end,
                 sizeof route_end);
  position_label(start.latitude, start.lat_hemisphere, start.longitude, start.lon_hemisphere,
                 route_start, sizeof route_start);

  ScreenButtons buttons;
  buttons.add(kCurrent, "Use current position", here, 5, 40, 315, 75);
  buttons.add(kRouteEnd, "Use ttn destination", route_end, 5, 80, 315, 115);
  buttons.add(kRouteStart, "Use ttn start point", route_start, 5, 120, 315, 155);
  buttons.add(kUnset, "Unset destination", nullptr, 5, 160, 315, 195);
  buttons.add(kCancel, "Cancel", nullptr, 5, 200, 315, 235);
  button_list_draw(buttons.list());
  fb_flush();

  const int choice = wait_for_button(buttons.list());
  RoutePoint here_point{};
  std::snprintf(here_point.latitude, kFieldSize, "%s", fix.latitude);
  std::snprintf(here_point.lat_hemisphere, kFieldSize, "%s", fix.lat_hemisphere);
  std::snprintf(here_point.longitude, kFieldSize, "%s", fix.longitude);
  std::snprintf(here_point.lon_hemisphere, kFieldSize, "%s", fix.lon_hemisphere);
  // Only the first three choices have a source; kUnset and kCancel both leave it null.
  const RoutePoint* source = choice == kCurrent     ? &here_point
                             : choice == kRouteEnd   ? &end
                             : choice == kRouteStart ? &start
                                                     : nullptr;
  // A source without a position keeps the old destination: storing its
  // empty texts would lose it.
  const bool usable = source != nullptr && is_position(*source);
  // kUnset is tested before the null source, because its source is null too and it would otherwise
  // read as "Canceled". For example, a tap on kRouteEnd with an empty route end gives a non-null
  // but unusable source, and so kNoRoute.
  const char* message = choice == kUnset     ? "Destination cleared"
                        : source == nullptr  ? "Canceled"
                        : usable             ? "Destination set"
                        : choice == kCurrent ? kNoPosition
                                             : kNoRoute;
  draw_text(font16x32, message, 10, 50, kWhite);
  fb_flush();
  if (usable) {
    set_destination(source->latitude, source->lat_hemisphere, source->longitude,
                    source->lon_hemisphere);
  }
  if (choice == kUnset) clear_destination();
  touch_wait_tap(10);
}
