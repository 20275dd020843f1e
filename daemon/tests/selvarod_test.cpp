// Black-box tests of build/bin/selvarod under a temporary device root, fed
// through a FIFO at "/var/run/gpsfeed" as the device's software feeds it.
//
// The daemon opens the feed afresh each turn and pauses two seconds after
// it, so the test drives it turn by turn: a blocking open of the FIFO's write
// end returns only when the daemon is in its next cycle, that is, when every
// file of the previous turn is complete.
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "process.h"
#include "temp_root.h"

namespace {

const char kFeed[] = "/var/run/gpsfeed";
const char kFixFile[] = "/var/run/selvarod.actual";
const char kFlag[] = "/mnt/sdcard/selvaro/recording";
const char kTrack[] = "/mnt/sdcard/selvaro/tracks/current.svt";
const char kProblem[] = "Problems in writing to /var/run\n";
constexpr int kTimeoutMs = 15000;

// An RMC+GGA pair of one fix at this time (hhmmss).
std::string pair_at(const std::string& t) {
  return "$GPRMC," + t + ",A,4530.1234,N,00730.5000,E,12.0,045.5,150607,2.5,E*00\r\n" +
         "$GPGGA," + t + ",4530.1234,N,00730.5000,E,1,07,1.2,1234.6,M,48.0,M,,*00\r\n";
}

std::string line_at(const std::string& t) {
  return t + ",4530.1234,N,00730.5000,E,1,07,1.2,1234.6,M,48.0,M,A,12.0,045.5,150607,2.5\n";
}

std::string lines_at(const std::vector<std::string>& times) {
  std::string text;
  for (const std::string& t : times) text += line_at(t);
  return text;
}

// A selvarod on a fresh device root, with the test at the feed's write end.
class Daemon {
 public:
  explicit Daemon(bool recording) {
    signal(SIGPIPE, SIG_IGN);
    root_.make_fifo(kFeed);
    if (recording) root_.write_file(kFlag, "");
    process_ = std::make_unique<Process>(program_path("selvarod"),
                                         std::vector<std::string>{"selvarod"});
  }
  ~Daemon() {
    process_.reset();  // kills it
    if (pending_ >= 0) close(pending_);
  }

  const TempRoot& root() const { return root_; }
  std::string out() const { return process_->out(); }

  // One turn: the daemon reads this text, then closes the feed.
  void turn(const std::string& nmea) {
    int fd = pending_ >= 0 ? pending_ : open_feed();
    pending_ = -1;
    ASSERT_GE(fd, 0) << "the daemon did not open the feed";
    ASSERT_EQ(write(fd, nmea.data(), nmea.size()), static_cast<ssize_t>(nmea.size()));
    close(fd);
    ASSERT_TRUE(wait_until([this] { return !feed_has_reader(); }, kTimeoutMs))
        << "the daemon did not close the feed";
  }

  // Waits for the next turn to begin, so that the last one's files are done.
  void settle() {
    if (pending_ < 0) pending_ = open_feed();
    ASSERT_GE(pending_, 0) << "the daemon did not start its next turn";
  }

 private:
  // The write end, once the daemon has opened the read end.
  int open_feed() {
    int fd = -1;
    wait_until([&] {
      fd = open(root_.path(kFeed).c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
      return fd >= 0;
    }, kTimeoutMs);
    if (fd >= 0) fcntl(fd, F_SETFL, 0);
    return fd;
  }

  bool feed_has_reader() {
    int fd = open(root_.path(kFeed).c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return errno != ENXIO;
    close(fd);
    return true;
  }

  TempRoot root_;
  std::unique_ptr<Process> process_;
  int pending_ = -1;
};

}  // namespace

TEST(Selvarod, SixFixesInOneMinuteRecordTheSecondToFifth) {
  Daemon d(true);
  const std::vector<std::string> times = {"120000", "120002", "120004",
                                          "120006", "120008", "120010"};
  for (std::size_t i = 0; i < times.size(); ++i) {
    d.turn(pair_at(times[i]));
    d.settle();
    SCOPED_TRACE("after turn " + std::to_string(i + 1));
    EXPECT_EQ(d.root().read_file(kFixFile), line_at(times[i]));
    // The first fix closes an empty batch: directory and file appear, empty.
    std::string expected = i < 5 ? "" : lines_at({"120002", "120004", "120006", "120008"});
    EXPECT_TRUE(d.root().exists(kTrack));
    EXPECT_EQ(d.root().read_file(kTrack), expected);
  }
  EXPECT_EQ(d.out(), "");
}

TEST(Selvarod, MinuteChangeAppendsAndRemovedFlagDrops) {
  Daemon d(true);
  for (const char* t : {"120000", "120002", "120004", "120100"}) d.turn(pair_at(t));
  d.settle();
  EXPECT_EQ(d.root().read_file(kTrack), lines_at({"120002", "120004"}));
  EXPECT_EQ(d.root().read_file(kFixFile), line_at("120100"));

  d.turn(pair_at("120102"));
  unlink(d.root().path(kFlag).c_str());
  for (const char* t : {"120104", "120200"}) d.turn(pair_at(t));
  d.settle();
  EXPECT_EQ(d.root().read_file(kTrack), lines_at({"120002", "120004"}));
  EXPECT_EQ(d.root().read_file(kFixFile), line_at("120200"));
}

TEST(Selvarod, UnwritableTrackFileIsReportedOncePerBatch) {
  Daemon d(true);
  d.root().mkdirs(kTrack);  // a directory where the file should be
  for (const char* t : {"120000", "120002", "120100"}) d.turn(pair_at(t));
  d.settle();
  EXPECT_EQ(d.out(), std::string(kProblem) + kProblem);
  EXPECT_EQ(d.root().read_file(kFixFile), line_at("120100"));
}

TEST(Selvarod, DataDeviceStandsInForTheFeed) {
  TempRoot root;
  root.write_file("/dev/gpsdata", pair_at("120000"));
  Process p(program_path("selvarod"), {"selvarod"});
  const std::string message = "Unable to open /var/run/gpsfeed, will try /dev/gpsdata\n";
  // A message in every turn, and otherwise normal operation.
  EXPECT_TRUE(wait_until([&] { return p.out() == message + message; }, kTimeoutMs)) << p.out();
  // Read while the daemon may be rewriting it: the line or, for a moment, nothing.
  EXPECT_TRUE(wait_until([&] { return root.read_file(kFixFile) == line_at("120000"); }, kTimeoutMs));
  EXPECT_TRUE(p.running());
}

TEST(Selvarod, NoSourceEndsWithStatusOneAfterRegistering) {
  TempRoot root;
  struct Start {
    const char* name;
    const char* suspend;
    const char* resume;  // rc.boot holds the same
  };
  // The scripts after the first, second and third start.
  const Start starts[] = {
      {"selvarod", "#!/bin/sh\n\nkillall selvarod\n", "#!/bin/sh\n\nselvarod &\n"},
      {"selvarod", "#!/bin/sh\n\nkillall selvarod\n", "#!/bin/sh\n\nselvarod &\n"},
      {"/mnt/sdcard/selvaro/selvarod", "#!/bin/sh\n\nkillall selvarod\n",
       "#!/bin/sh\n\nselvarod &\n\n/mnt/sdcard/selvaro/selvarod &\n"},
  };
  for (const Start& s : starts) {
    // A checker such as valgrind cannot pass on a made-up path.
    if (!exec_keeps_argv0(program_path("selvarod"), s.name)) continue;
    RunResult r = run_program(program_path("selvarod"), {s.name}, {}, kTimeoutMs);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out,
              "Unable to open /var/run/gpsfeed, will try /dev/gpsdata\n"
              "Unable to open /dev/gpsdata\n");
    EXPECT_EQ(root.read_file("/etc/rc.suspend"), s.suspend) << s.name;
    EXPECT_EQ(root.read_file("/etc/rc.resume"), s.resume) << s.name;
    EXPECT_EQ(root.read_file("/etc/rc.boot"), s.resume) << s.name;
    struct stat st;
    ASSERT_EQ(stat(root.path("/etc/rc.suspend").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0755u);
  }
  // A suspend script whose last line lacks its newline gets the line again.
  root.write_file("/etc/rc.suspend", "#!/bin/sh\nkillall selvarod");
  run_program(program_path("selvarod"), {"selvarod"}, {}, kTimeoutMs);
  EXPECT_EQ(root.read_file("/etc/rc.suspend"), "#!/bin/sh\nkillall selvarod\nkillall selvarod\n");
}

TEST(Selvarod, FeedEndingEarlyAndBinaryData) {
  Daemon d(false);
  // Only a GGA, then the feed closes: the RMC fields stay empty.
  d.turn("$GPGGA,120000,4530.1234,N,00730.5000,E,1,07,1.2,1234.6,M,48.0,M,,*00\r\n");
  d.settle();
  EXPECT_EQ(d.root().read_file(kFixFile), "120000,4530.1234,N,00730.5000,E,1,07,1.2,1234.6,M,48.0,M,,,,,\n");
  d.turn("\xA0\xA2\x01\x02\n" + pair_at("120002"));
  d.settle();
  EXPECT_EQ(d.out(), "While in NMEA mode, got A0 A2 -> please use the SIRF version\n");
  EXPECT_EQ(d.root().read_file(kFixFile), ",,,,,,,,,,,,,,,,\n");
}

// Started by a shell reserved word, the daemon would stop the boot and
// resume scripts at a syntax error: it registers nothing and still runs.
TEST(Selvarod, ReservedWordNamesRegisterNothing) {
  for (const char* name : {"fi", "/usr/local/bin/done"}) {
    if (!exec_keeps_argv0(program_path("selvarod"), name)) continue;
    TempRoot root;
    RunResult r = run_program(program_path("selvarod"), {name}, {}, kTimeoutMs);
    EXPECT_EQ(r.status, 1) << name;
    for (const char* script : {"/etc/rc.suspend", "/etc/rc.resume", "/etc/rc.boot"}) {
      EXPECT_FALSE(root.exists(script)) << name << " " << script;
    }
  }
}

// The scripts start the daemon with their own output; a reader that has
// gone away must not end it at its next message.
TEST(Selvarod, OutputWithoutAReaderIsNoReasonToStop) {
  TempRoot root;
  root.write_file("/dev/gpsdata", pair_at("120000"));
  int out[2];
  ASSERT_EQ(pipe(out), 0);
  close(out[0]);  // nobody will ever read: every message fails
  const std::string command = "exec " + script_command("selvarod");
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    signal(SIGPIPE, SIG_DFL);  // as a shell script would start it
    dup2(out[1], 1);
    execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(out[1]);
  // Each turn says it falls back to the data device before it writes the fix.
  EXPECT_TRUE(wait_until([&] { return root.read_file(kFixFile) == line_at("120000"); }, kTimeoutMs));
  root.write_file("/dev/gpsdata", pair_at("120002"));
  EXPECT_TRUE(wait_until([&] { return root.read_file(kFixFile) == line_at("120002"); }, kTimeoutMs));
  int status = 0;
  EXPECT_EQ(waitpid(pid, &status, WNOHANG), 0) << "ended with status " << status;
  kill(pid, SIGKILL);
  waitpid(pid, &status, 0);
}

// Links where the daemon writes are not followed (the fix file's name is
// fixed and predictable); the failure is reported as any other.
TEST(Selvarod, WritesFollowNoLinks) {
  Daemon d(true);
  d.root().write_file("/etc/target", "keep\n");
  for (const char* link : {kFixFile, kTrack}) {
    d.root().mkdirs(std::string(link).substr(0, std::string(link).rfind('/')));
    ASSERT_EQ(symlink(d.root().path("/etc/target").c_str(), d.root().path(link).c_str()), 0);
  }
  for (const char* t : {"120000", "120002", "120100"}) d.turn(pair_at(t));
  d.settle();
  EXPECT_EQ(d.root().read_file("/etc/target"), "keep\n");
  // Three fixes, two batches: every fix and every batch says it failed.
  EXPECT_EQ(d.out(), std::string(kProblem) + kProblem + kProblem + kProblem + kProblem);
}
