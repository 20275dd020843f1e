// The simulator's device root and its start script.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "battery.h"
#include "process.h"
#include "sim_root.h"
#include "temp_root.h"

namespace {

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Creates or truncates the file; the temporary stream is flushed and closed at the end of the
// statement, so later reads see the text.
void write_file(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// Uses lstat, so a symlink reports as a link and not as its target; 0 means the path does not
// exist, which the boot test uses to check that files were removed.
mode_t type_of(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0 ? (st.st_mode & S_IFMT) : 0;
}

// Follows symlinks and keeps only the permission bits, including setuid, setgid and sticky; a
// missing file reads as mode 0.
mode_t mode_of(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

// A root whose name needs quoting, beside a stub daemon that stays alive
// (a script named selvarod, so that its process is named selvarod too).
class SimRoot : public ::testing::Test {
 protected:
  // The apostrophe and space in the root test the start script's quoting; the stub daemon loops
  // forever so daemons_on_root finds it until TearDown. The root directory itself is not made
  // here, so prepare_sim_root must create it.
  void SetUp() override {
    setup_.root = temp_.dir() + "/it's a root";
    setup_.bin_dir = temp_.dir() + "/bin";
    setup_.reference = temp_.dir() + "/reference.svt";
    ASSERT_EQ(mkdir(setup_.bin_dir.c_str(), 0755), 0);
    write_file(setup_.reference, "ref\n");
    write_file(setup_.bin_dir + "/selvarod", "#!/bin/sh\nwhile :; do sleep 0.2; done\n");
    chmod((setup_.bin_dir + "/selvarod").c_str(), 0755);
  }
  // Kills the daemons of both roots the tests use, including the foreign one from
  // StartScriptStartsOneDaemonPerRoot, so none outlives the temporary directory.
  void TearDown() override {
    for (const std::string& root : {setup_.root, temp_.dir() + "/other"})
      for (pid_t pid : daemons_on_root(root)) kill(pid, SIGKILL);
  }

  std::string card(const std::string& rel) const {
    return setup_.root + "/mnt/sdcard/selvaro/" + rel;
  }
  // Runs the script through sh instead of executing it, with a 10 s limit; a non-zero exit fails
  // the test and prints the script's stderr.
  void run_start_script() {
    RunResult r = run_program("/bin/sh", {"sh", card("start_selvarod")}, {}, 10000);
    ASSERT_EQ(r.status, 0) << r.err;
  }
  std::string start_log() const { return read_file(setup_.root + "/log/start_selvarod.log"); }

  TempRoot temp_;
  SimSetup setup_;
};

TEST_F(SimRoot, MakesEveryStandIn) {
  std::string error;
  ASSERT_TRUE(prepare_sim_root(setup_, &error)) << error;
  const std::string& r = setup_.root;
  // The framebuffer holds 2 bytes per pixel: 320 × 240 × 2 = 153600 zero bytes.
  EXPECT_EQ(read_file(r + "/dev/fb"), std::string(320 * 240 * 2, '\0'));
  EXPECT_EQ(read_file(r + "/dev/fb.geometry"), "320 240\n");
  EXPECT_EQ(type_of(r + "/dev/ts"), S_IFIFO);
  EXPECT_EQ(type_of(r + "/var/run/gpsfeed"), S_IFIFO);
  EXPECT_EQ(read_file(r + "/dev/battery").size(), 8u);
  for (const char* script : {"/etc/rc.suspend", "/etc/rc.resume", "/etc/rc.boot"}) {
    EXPECT_EQ(read_file(r + script), "#!/bin/sh\n") << script;
    EXPECT_EQ(mode_of(r + script), 0755u) << script;
  }
  EXPECT_EQ(mode_of(card("start_selvarod")), 0755u);
  EXPECT_EQ(type_of(card("tracks")), S_IFDIR);
  EXPECT_EQ(read_file(card("tracks/reference.svt")), "ref\n");
  EXPECT_EQ(type_of(r + "/log"), S_IFDIR);

  // A second prepare on the same root with portrait set rewrites the geometry as 240 320, so the
  // orientation is not kept from the previous start.
  setup_.portrait = true;
  ASSERT_TRUE(prepare_sim_root(setup_, &error)) << error;
  EXPECT_EQ(read_file(r + "/dev/fb.geometry"), "240 320\n");
}

TEST_F(SimRoot, AStartLikeABootKeepsTheCardAndRepairsStandIns) {
  std::string error;
  ASSERT_TRUE(prepare_sim_root(setup_, &error)) << error;
  const std::string& r = setup_.root;
  // What the programs and the user left: kept.
  write_file(card("tracks/current.svt"), "track\n");
  write_file(card("tracks/reference.svt"), "my own reference\n");
  write_file(card("destination"), "dest\n");
  write_file(r + "/etc/rc.suspend", "#!/bin/sh\n\nkillall selvarod\n");
  // What a reboot clears or a mishap broke: made anew.
  write_file(r + "/dev/fb", "garbage");
  unlink((r + "/dev/ts").c_str());
  write_file(r + "/dev/ts", "not a fifo");
  // Files in var/run are cleared whatever their names, as a reboot would clear them.
  write_file(r + "/var/run/selvarod.actual", "old fix\n");
  write_file(r + "/var/run/TomTomNavigationServer.SDK.1.1.message", "old reply\n");
  // log/ is emptied as well, so the start log only describes the current run.
  write_file(r + "/log/start_selvarod.log", "start_selvarod: started selvarod (pid 1234)\n");

  ASSERT_TRUE(prepare_sim_root(setup_, &error)) << error;
  EXPECT_EQ(read_file(card("tracks/current.svt")), "track\n");
  EXPECT_EQ(read_file(card("tracks/reference.svt")), "my own reference\n");
  EXPECT_EQ(read_file(card("destination")), "dest\n");
  EXPECT_EQ(read_file(r + "/etc/rc.suspend"), "#!/bin/sh\n\nkillall selvarod\n");
  EXPECT_EQ(read_file(r + "/dev/fb").size(), 320u * 240 * 2);
  EXPECT_EQ(type_of(r + "/dev/ts"), S_IFIFO);
  EXPECT_EQ(type_of(r + "/var/run/selvarod.actual"), 0u);
  EXPECT_EQ(type_of(r + "/var/run/TomTomNavigationServer.SDK.1.1.message"), 0u);
  EXPECT_EQ(type_of(r + "/var/run/gpsfeed"), S_IFIFO);
  EXPECT_EQ(type_of(r + "/log/start_selvarod.log"), 0u);
}

TEST_F(SimRoot, RefusesWhatItCannotRepair) {
  std::string error;
  SimSetup relative = setup_;
  relative.root = "sim-root";
  // A relative root is refused before anything is made, and the message contains the word
  // "absolute".
  EXPECT_FALSE(prepare_sim_root(relative, &error));
  EXPECT_NE(error.find("absolute"), std::string::npos) << error;

  // A directory where the touchscreen FIFO belongs is not removed; prepare fails and names the
  // path.
  ASSERT_EQ(mkdir(setup_.root.c_str(), 0755), 0);
  ASSERT_EQ(mkdir((setup_.root + "/dev").c_str(), 0755), 0);
  ASSERT_EQ(mkdir((setup_.root + "/dev/ts").c_str(), 0755), 0);
  EXPECT_FALSE(prepare_sim_root(setup_, &error));
  EXPECT_NE(error.find("/dev/ts: a directory"), std::string::npos) << error;

  SimSetup newline = setup_;
  newline.root = temp_.dir() + "/a\nb";
  // A newline in the root is refused, in line with SimSetup's rule against control characters;
  // only the failure is checked, not the message.
  EXPECT_FALSE(prepare_sim_root(newline, &error));
}

TEST_F(SimRoot, BatteryRecordReadsBackThroughTheToolkit) {
  std::string error;
  ASSERT_TRUE(prepare_sim_root(setup_, &error)) << error;
  // BatteryMonitor finds the record through SELVARO_ROOT, so the variable is pointed at this root
  // before any monitor is made and reset afterwards.
  setenv("SELVARO_ROOT", setup_.root.c_str(), 1);
  struct Case {
    int percent;
    bool charging;
    int shown;
  };
  // Out-of-range charges are clamped: -5 reads back as 0 and 150 as 100, while the charging flag
  // comes through unchanged.
  for (const Case& c : {Case{0, false, 0}, Case{37, true, 37}, Case{100, false, 100},
                        Case{-5, false, 0}, Case{150, true, 100}}) {
    ASSERT_TRUE(write_battery(setup_.root, c.percent, c.charging));
    // A fresh monitor for each case, so each one reads the record that was just written.
    BatteryMonitor battery;
    EXPECT_EQ(battery.battery_percent(), c.shown) << c.percent;
    EXPECT_EQ(battery.battery_charging(), c.charging ? 1 : 0) << c.percent;
  }
  setenv("SELVARO_ROOT", temp_.dir().c_str(), 1);
}

TEST_F(SimRoot, StartScriptStartsOneDaemonPerRoot) {
  std::string error;
  ASSERT_TRUE(prepare_sim_root(setup_, &error)) << error;

  // A daemon of another root (another simulator, a test) does not count.
  const std::string other = temp_.dir() + "/other";
  // The same stub runs under another root; exec makes the stub process itself carry that
  // SELVARO_ROOT.
  Process foreign("/bin/sh",
                  {"sh", "-c", "SELVARO_ROOT='" + other + "' exec '" + setup_.bin_dir + "/selvarod'"});
  ASSERT_TRUE(wait_until([&] { return daemons_on_root(other).size() == 1; }, 5000));

  run_start_script();
  ASSERT_TRUE(wait_until([&] { return daemons_on_root(setup_.root).size() == 1; }, 5000));
  run_start_script();
  // Repeated runs must find the running daemon; the 200 ms pause gives a wrongly started second
  // daemon time to appear before the count.
  run_start_script();
  sleep_ms(200);
  ASSERT_EQ(daemons_on_root(setup_.root).size(), 1u) << start_log();
  EXPECT_NE(start_log().find("started selvarod"), std::string::npos);
  EXPECT_NE(start_log().find("runs already"), std::string::npos);

  // Once it died the watchdog's next run starts it again.
  kill(daemons_on_root(setup_.root).front(), SIGKILL);
  // The next run must not see the killed process, or it would report a daemon as running and start
  // nothing.
  ASSERT_TRUE(wait_until([&] { return daemons_on_root(setup_.root).empty(); }, 5000));
  run_start_script();
  EXPECT_TRUE(wait_until([&] { return daemons_on_root(setup_.root).size() == 1; }, 5000));
}

// Processes that end during the scan leave names whose files no longer
// open: a /proc of the test's making holds a stat that is gone and a daemon
// whose environment is gone. The script says nothing of them and starts ours.
TEST_F(SimRoot, StartScriptIsQuietAboutProcessesThatEnded) {
  std::string error;
  ASSERT_TRUE(prepare_sim_root(setup_, &error)) << error;
  // Inside new PID and mount namespaces, a tmpfs hides the real /proc: 4242/stat is a dangling
  // symlink, and 4243 has a stat naming selvarod but no environ file.
  const std::string fake_proc =
      "mount -t tmpfs none /proc && cd /proc && mkdir 4242 4243 && ln -s /gone 4242/stat && "
      "echo '4243 (selvarod) S 1' > 4243/stat";
  const std::vector<std::string> unshare = {"unshare", "--pid", "--fork", "--mount", "sh", "-c"};
  std::vector<std::string> probe = unshare;
  probe.push_back(fake_proc);
  // The fake /proc is tried alone first; if unshare is refused, the test is skipped instead of
  // failing.
  if (run_program("unshare", probe, {}, 10000).status != 0) {
    GTEST_SKIP() << "no PID and mount namespace (unshare refused)";
  }
  std::vector<std::string> argv = unshare;
  // Quotes the script path for sh -c by closing the quote, adding an escaped apostrophe and
  // reopening it: it's becomes 'it'\''s'.
  std::string script = "'";
  for (char c : card("start_selvarod")) {
    script += c == '\'' ? std::string("'\\''") : std::string(1, c);
  }
  argv.push_back(fake_proc + " && sh " + script + "'");
  const RunResult r = run_program("unshare", argv, {}, 10000);
  EXPECT_EQ(r.status, 0);
  // An empty stderr shows the script passed over the unreadable entries; because 4243 has no
  // environment naming this root, the script still starts a daemon.
  EXPECT_EQ(r.err, "");
  EXPECT_NE(start_log().find("started selvarod"), std::string::npos) << start_log();
}

}  // namespace
