/*
 * Tests nav_server_call against an in-process server. The fixture installs a pause hook that
 * counts each one-second wait. At a chosen count, the hook writes the server's message and
 * finished files for the request under way. The tests check how many pauses a call makes, what
 * lands in the reply buffer, which of the client's and server's files remain, and that request
 * numbers count up. TearDown restores the default pause and clears the pointer the hook reads.
 */
#include "nav_server.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "temp_root.h"

namespace {

// The device path of one file of exchange n of this process.
std::string file_of(bool server, int n, const char* kind) {
  std::string pid = std::to_string(getpid());
  // Server files name the server before SDK and client files the reverse, both followed by the
  // process id and the request number.
  return server ? "/var/run/TomTomNavigationServer.SDK." + pid + "." + std::to_string(n) + "." + kind
                : "/var/run/SDK.TomTomNavigationServer." + pid + "." + std::to_string(n) + "." + kind;
}

// An in-process server: the pause counts itself and, at pause number
// answer_at, writes the reply for the exchange under way.
struct FakeServer {
  TempRoot* root = nullptr;
  int pauses = 0;
  int answer_at = -1;
  std::string reply;
  bool write_finished = true;
};
// Set by SetUp and cleared by TearDown; fake_pause reads it on every pause.
FakeServer* server = nullptr;

void fake_pause(unsigned seconds) {
  EXPECT_EQ(seconds, 1u);
  ++server->pauses;
  // With answer_at left at -1 no count matches, so no server answers.
  if (server->pauses == server->answer_at) {
    // Read during the pause, the request number is that of the exchange under way.
    int n = nav_server_request_number();
    server->root->write_file(file_of(true, n, "message"), server->reply);
    if (server->write_finished) server->root->write_file(file_of(true, n, "finished"), "");
  }
}

class NavServer : public ::testing::Test {
 protected:
  void SetUp() override {
    fake_.root = &root_;
    server = &fake_;
    nav_server_set_pause(fake_pause);
  }
  void TearDown() override {
    nav_server_set_pause(nullptr);
    server = nullptr;
  }
  TempRoot root_;
  FakeServer fake_;
};

}  // namespace

TEST_F(NavServer, NoServerMakesFifteenPausesAndFails) {
  char reply[16];
  std::memset(reply, 'x', sizeof reply);
  EXPECT_EQ(nav_server_call("GetRouteInfo", reply, sizeof reply), -1);
  // Fifteen one-second pauses are the whole wait before the call gives up.
  EXPECT_EQ(fake_.pauses, 15);
  // On failure the reply buffer is left all zero bytes, up to its given size.
  EXPECT_EQ(std::string(reply, sizeof reply), std::string(sizeof reply, '\0'));
  // The client's own files stay for the server to take away.
  int n = nav_server_request_number();
  // The client's message is the command, a '|' and a terminating NUL: 14 bytes.
  EXPECT_EQ(root_.read_file(file_of(false, n, "message")), std::string("GetRouteInfo|\0", 14));
  EXPECT_EQ(root_.read_file(file_of(false, n, "finished")), "finished\n");
}

TEST_F(NavServer, AnswerAfterThreePausesReturnsTheFirstLine) {
  fake_.answer_at = 3;
  fake_.reply = "GetRouteInfo|0|1|2|3|4|\nsecond line\n";
  char reply[1000];
  EXPECT_EQ(nav_server_call("GetRouteInfo", reply, sizeof reply), 0);
  EXPECT_EQ(fake_.pauses, 3);
  // Only the first line is kept, with its newline.
  EXPECT_STREQ(reply, "GetRouteInfo|0|1|2|3|4|\n");
  int n = nav_server_request_number();
  // The call removes the server's files after reading them.
  EXPECT_FALSE(root_.exists(file_of(true, n, "message")));
  EXPECT_FALSE(root_.exists(file_of(true, n, "finished")));
}

TEST_F(NavServer, ReplyIsCutToTheBuffer) {
  fake_.answer_at = 1;
  fake_.reply = std::string(50, 'a') + "\n";
  char reply[11];
  std::memset(reply, 'x', sizeof reply);
  // A size of 10 is given for 11 bytes: 9 characters and the NUL are written, and byte 10 stays
  // 'x'.
  EXPECT_EQ(nav_server_call("GetRouteInfo", reply, 10), 0);
  EXPECT_STREQ(reply, "aaaaaaaaa");
  EXPECT_EQ(reply[10], 'x');  // nothing written past the size given
}

TEST_F(NavServer, ReplyWithoutFinishedFileIsReadAfterTheWait) {
  fake_.answer_at = 2;
  fake_.write_finished = false;
  fake_.reply = "late";
  char reply[100];
  EXPECT_EQ(nav_server_call("GetRouteInfo", reply, sizeof reply), 0);
  // Without a finished file the call waits all fifteen pauses and only then reads the message.
  EXPECT_EQ(fake_.pauses, 15);
  EXPECT_STREQ(reply, "late");
}

TEST_F(NavServer, SuccessiveExchangesCountUp) {
  fake_.answer_at = 1;
  fake_.reply = "ok\n";
  char reply[100];
  // The request counter is process-wide and goes on from earlier tests, so the expected numbers
  // start after the current one.
  int first = nav_server_request_number() + 1;
  for (int n = first; n < first + 2; ++n) {
    fake_.pauses = 0;
    ASSERT_EQ(nav_server_call("GetRouteInfo", reply, sizeof reply), 0);
    EXPECT_EQ(nav_server_request_number(), n);
    EXPECT_TRUE(root_.exists(file_of(false, n, "message")));
    EXPECT_TRUE(root_.exists(file_of(false, n, "finished")));
  }
}

TEST_F(NavServer, UnwritableRunDirectoryFailsAtOnce) {
  std::string run = root_.path("/var/run");
  // A file put in place of the directory keeps the client's files from being created, so the call
  // fails before any pause.
  ASSERT_EQ(rmdir(run.c_str()), 0);
  root_.write_file("/var/run", "");  // a file where the directory belongs
  char reply[100];
  EXPECT_EQ(nav_server_call("GetRouteInfo", reply, sizeof reply), -1);
  EXPECT_EQ(fake_.pauses, 0);
}
