// The daemon's start script, run in a PID namespace of its own so that the
// daemons of other tests (or of this machine) do not count as running. A stub
// named selvarod stands in for the daemon: it logs its invocation name and
// stays alive.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "process.h"
#include "temp_root.h"

namespace {

const char kStubDaemon[] =
    "#!/bin/sh\n"
    "echo \"$0\" >> \"${0%/*}/started\"\n"
    "echo daemon output\n"
    "echo daemon trouble >&2\n"
    "while :; do sleep 1; done\n";

// Shell code that waits (up to 5 s) until the stub has logged n starts.
std::string wait_for_starts(int n) {
  return "i=0; while [ \"$(cat started 2>/dev/null | wc -l)\" -lt " + std::to_string(n) +
         " ] && [ $i -lt 100 ]; do sleep 0.05; i=$((i+1)); done; ";
}

// Shell code that waits (up to 10 s) until no process is named selvarod
// any more, as the script itself looks: a killed one may take a while to go.
std::string wait_for_no_daemon() {
  return "i=0; while grep -qsF '(selvarod)' /proc/[0-9]*/stat && [ $i -lt 200 ]; do "
         "sleep 0.05; i=$((i+1)); done; ";
}

class StartScript : public ::testing::Test {
 protected:
  void SetUp() override {
    card_ = root_.path("/mnt/sdcard/selvaro");
    std::ifstream in(SELVARO_START_SCRIPT);
    std::stringstream script;
    script << in.rdbuf();
    ASSERT_FALSE(script.str().empty());
    root_.write_file("/mnt/sdcard/selvaro/start_selvarod", script.str(), 0755);
    root_.write_file("/mnt/sdcard/selvaro/selvarod", kStubDaemon, 0755);
    std::ifstream log(SELVARO_LOG_SCRIPT);
    std::stringstream log_text;
    log_text << log.rdbuf();
    root_.write_file("/mnt/sdcard/selvaro/log.sh", log_text.str(), 0644);
  }

  // Runs the shell commands in the card folder, in a fresh PID namespace with
  // its own /proc; every process started there ends with it. False when the
  // machine refuses the namespace.
  bool run_isolated(const std::string& commands, RunResult& result) {
    const std::vector<std::string> unshare = {"unshare", "--pid", "--fork", "--mount-proc"};
    std::vector<std::string> probe = unshare;
    probe.push_back("true");
    if (run_program("unshare", probe, {}, 10000).status != 0) return false;
    std::vector<std::string> argv = unshare;
    argv.insert(argv.end(), {"sh", "-c", "cd '" + card_ + "' && " + commands});
    result = run_program("unshare", argv, {}, 20000);
    return true;
  }

  // As run_isolated, but over a /proc of the test's making: fake_proc is
  // shell code run in the empty /proc first. False when the machine refuses.
  bool run_on_fake_proc(const std::string& fake_proc, const std::string& commands,
                        RunResult& result) {
    const std::vector<std::string> unshare = {"unshare", "--pid", "--fork", "--mount"};
    const std::string mount = "mount -t tmpfs none /proc && cd /proc && " + fake_proc;
    std::vector<std::string> probe = unshare;
    probe.insert(probe.end(), {"sh", "-c", mount});
    if (run_program("unshare", probe, {}, 10000).status != 0) return false;
    std::vector<std::string> argv = unshare;
    argv.insert(argv.end(), {"sh", "-c", mount + " && cd '" + card_ + "' && " + commands});
    result = run_program("unshare", argv, {}, 20000);
    return true;
  }

  TempRoot root_;
  std::string card_;
};

TEST_F(StartScript, StartsTheDaemonByItsFullPathAndReturnsAtOnce) {
  // Started by a relative name, as a user in the card folder might: the
  // daemon still gets its full path, which it puts into the boot script. Its
  // output does not go to the caller's; its errors go to the card's log.
  RunResult r;
  if (!run_isolated("./start_selvarod; echo status=$?; " + wait_for_starts(1) + "cat started; " +
                        "i=0; while ! grep -q trouble log 2>/dev/null && [ $i -lt 100 ]; do "
                        "sleep 0.05; i=$((i+1)); done",
                    r)) {
    GTEST_SKIP() << "no PID namespace (unshare refused)";
  }
  ASSERT_FALSE(r.timed_out);
  EXPECT_EQ(r.out, "status=0\n" + card_ + "/selvarod\n") << r.err;
  EXPECT_EQ(r.err, "");
  const std::string log = root_.read_file("/mnt/sdcard/selvaro/log");
  EXPECT_EQ(log.size(), 20 + std::string("selvarod: daemon trouble\n").size()) << log;
  EXPECT_EQ(log.substr(20), "selvarod: daemon trouble\n");
}

// A process that ends during the scan leaves a name in the list whose stat
// no longer opens (here a dangling link): no false error, the daemon starts.
TEST_F(StartScript, AProcessEndingDuringTheScanIsNoError) {
  RunResult r;
  if (!run_on_fake_proc("mkdir 4242 && ln -s /gone 4242/stat",
                        "./start_selvarod; echo status=$?; " + wait_for_starts(1) + "cat started",
                        r)) {
    GTEST_SKIP() << "no PID and mount namespace (unshare refused)";
  }
  ASSERT_FALSE(r.timed_out);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, "status=0\n" + card_ + "/selvarod\n");
}

TEST_F(StartScript, StartsOneDaemonOnlyAndAgainAfterItDied) {
  const std::string script = "'" + card_ + "/start_selvarod'; ";
  RunResult r;
  if (!run_isolated(script + wait_for_starts(1) + script + script +
                        "sleep 0.3; wc -l < started; "
                        "kill $(pidof -x selvarod || pidof selvarod); " + wait_for_no_daemon() +
                        script + wait_for_starts(2) + "wc -l < started",
                    r)) {
    GTEST_SKIP() << "no PID namespace (unshare refused)";
  }
  ASSERT_FALSE(r.timed_out);
  EXPECT_EQ(r.out, "1\n2\n") << r.err;
}

}  // namespace
