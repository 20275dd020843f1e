/*
 * Runs navstub as a separate process playing the navigation server, then calls nav_server_call and
 * get_route_info against it inside a fresh temporary root. The first test checks the raw reply
 * after the stub's three-second delay. The table test checks the two route points decoded from the
 * stub's --route numbers, or the empty points of --no-route. It also checks that the stub removes
 * the client's files as the server does.
 */
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "nav_server.h"
#include "route.h"
#include "process.h"
#include "temp_root.h"

namespace {

std::string server_file(int n, const char* kind) {
  return "/var/run/TomTomNavigationServer.SDK." + std::to_string(getpid()) + "." +
         std::to_string(n) + "." + kind;
}

}  // namespace

// The stand-in server, run as its own process, answering after three seconds.
TEST(NavServerWithStub, AnswersAfterItsDelay) {
  TempRoot root;
  // The four numbers are start longitude, start latitude, destination longitude and destination
  // latitude, in hundred-thousandths of a degree.
  Process stub(program_path("navstub"), {"navstub", "--delay", "3", "--route", "500000", "4500000",
                                         "-150000", "4512345"});
  char reply[1000];
  EXPECT_EQ(nav_server_call("GetRouteInfo", reply, sizeof reply), 0);
  // The reply echoes the command and a 0, then the four numbers in the order given.
  EXPECT_STREQ(reply, "GetRouteInfo|0|500000|4500000|-150000|4512345|\n");
  int n = nav_server_request_number();
  EXPECT_FALSE(root.exists(server_file(n, "message")));
  EXPECT_FALSE(root.exists(server_file(n, "finished")));
}

TEST(NavServerWithStub, RouteInfoEndToEnd) {
  struct Case {
    std::vector<std::string> args;
    std::string start;
    std::string dest;
  };
  const Case cases[] = {
      {{"--route", "500000", "4500000", "-150000", "4512345"}, "4500.00000 N 500.00000 E",
       "4507.40700 N 130.00000 W"},
      {{"--no-route"}, "   ", "   "},
  };
  for (const Case& c : cases) {
    TempRoot root;
    std::vector<std::string> argv = {"navstub"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    Process stub(program_path("navstub"), argv);
    RoutePoint start;
    RoutePoint dest;
    // The call returns 0 even without a route, since the exchange itself succeeded.
    EXPECT_EQ(get_route_info(&start, &dest), 0);
    auto text = [](const RoutePoint& p) {
      return std::string(p.latitude) + " " + p.lat_hemisphere + " " + p.longitude + " " +
             p.lon_hemisphere;
    };
    EXPECT_EQ(text(start), c.start);
    EXPECT_EQ(text(dest), c.dest);
    // The stand-in takes the client's files away, as the server does.
    int n = nav_server_request_number();
    std::string client = "/var/run/SDK.TomTomNavigationServer." + std::to_string(getpid()) + "." +
                         std::to_string(n);
    EXPECT_FALSE(root.exists(client + ".message"));
    EXPECT_FALSE(root.exists(client + ".finished"));
  }
}
