// A process of its own: the request counter starts at 0 only once.
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

#include "nav_server.h"
#include "temp_root.h"

TEST(NavServerFresh, FirstTwoExchangesAreNumberedOneAndTwo) {
  TempRoot root;
  nav_server_set_pause([](unsigned) {});
  char reply[100];
  std::string pid = std::to_string(getpid());
  for (int n : {1, 2}) {
    std::string num = pid + "." + std::to_string(n);
    // The server's files of exchange n, ready before the call.
    root.write_file("/var/run/TomTomNavigationServer.SDK." + num + ".message", "reply " + num);
    root.write_file("/var/run/TomTomNavigationServer.SDK." + num + ".finished", "");
    ASSERT_EQ(nav_server_call("GetRouteInfo", reply, sizeof reply), 0);
    EXPECT_EQ(std::string(reply), "reply " + num);
    EXPECT_TRUE(root.exists("/var/run/SDK.TomTomNavigationServer." + num + ".message"));
    EXPECT_TRUE(root.exists("/var/run/SDK.TomTomNavigationServer." + num + ".finished"));
  }
}
