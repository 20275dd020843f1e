// build/bin/nmea-replay against a reader that behaves like the daemon: open
// the feed, read until it has an RMC and a GGA, close, pause, open again.
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "process.h"
#include "temp_root.h"

namespace {

const char kFeed[] = "/var/run/gpsfeed";

std::string pair_text(int n) {
  char buf[128];
  std::snprintf(buf, sizeof buf, "$GPRMC,%06d,A*00\r\n$GPGGA,%06d,1*00\r\n", n, n);
  return buf;
}

// The numbers of the RMC sentences in text, in order.
std::vector<int> rmc_numbers(const std::string& text) {
  std::vector<int> out;
  std::string::size_type at = 0;
  while ((at = text.find("$GPRMC,", at)) != std::string::npos) {
    out.push_back(std::atoi(text.c_str() + at + 7));
    at += 7;
  }
  return out;
}

int count(const std::string& text, const std::string& word) {
  int n = 0;
  for (auto at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) ++n;
  return n;
}

class Replay {
 public:
  Replay(int pairs, const std::vector<std::string>& args, bool control = false) {
    std::string sample;
    for (int i = 1; i <= pairs; ++i) sample += pair_text(i);
    root_.write_file("/sample.nmea", sample);
    root_.make_fifo(kFeed);
    std::vector<std::string> argv = {"nmea-replay"};
    argv.insert(argv.end(), args.begin(), args.end());
    argv.push_back(root_.path("/sample.nmea"));
    if (!control) {
      process_ = std::make_unique<Process>(program_path("nmea-replay"), argv);
      return;
    }
    // Commands through a FIFO on its standard input.
    root_.make_fifo("/control");
    std::string line = "exec";
    for (const std::string& a : argv) line += " '" + (a == "nmea-replay" ? program_path(a) : a) + "'";
    process_ = std::make_unique<Process>(
        "/bin/sh", std::vector<std::string>{"sh", "-c", line + " < '" + root_.path("/control") + "'"});
    control_ = open(root_.path("/control").c_str(), O_WRONLY | O_CLOEXEC);
  }
  ~Replay() {
    process_.reset();
    if (control_ >= 0) close(control_);
  }

  void command(const std::string& word) {
    std::string line = word + "\n";
    ASSERT_EQ(write(control_, line.data(), line.size()), static_cast<ssize_t>(line.size()));
  }
  bool said(const std::string& text) {
    return wait_until([&] { return process_->out().find(text) != std::string::npos; }, 10000);
  }

  // One daemon cycle: open, read until RMC and GGA came (or end of file, or
  // timeout_ms of silence), close. ended tells whether the feed ended.
  std::string read_fix(int timeout_ms, bool* ended = nullptr) {
    int fd = open(root_.path(kFeed).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    EXPECT_GE(fd, 0);
    std::string text;
    if (ended) *ended = false;
    while (text.find("$GPRMC") == std::string::npos || text.find("$GPGGA") == std::string::npos) {
      struct pollfd p = {fd, POLLIN, 0};
      if (poll(&p, 1, timeout_ms) <= 0) break;
      char buf[4096];
      ssize_t n = read(fd, buf, sizeof buf);
      if (n <= 0) {
        if (ended) *ended = n == 0;
        break;
      }
      text.append(buf, static_cast<std::size_t>(n));
    }
    close(fd);
    return text;
  }

  const TempRoot& root() const { return root_; }
  Process& process() { return *process_; }

 private:
  TempRoot root_;
  std::unique_ptr<Process> process_;
  int control_ = -1;
};

TEST(NmeaReplay, EachCycleGetsFreshWholeFixesNeverLeftovers) {
  // Between cycles the reader is away: what it did not read must not reach
  // its next cycle, and the bursts sent meanwhile are dropped.
  Replay r(200, {"--rate", "20"});
  int last = 0;
  for (int cycle = 0; cycle < 6; ++cycle) {
    std::string text = r.read_fix(5000);
    std::vector<int> n = rmc_numbers(text);
    ASSERT_FALSE(n.empty()) << "cycle " << cycle << " got nothing";
    ASSERT_EQ(text.compare(0, pair_text(n[0]).size(), pair_text(n[0])), 0)
        << "cycle " << cycle << " did not start with a whole pair: " << text;
    ASSERT_GT(n[0], last) << "a burst from an earlier cycle came again";
    last = n.back();
    sleep_ms(120);
  }
}

TEST(NmeaReplay, PacedAndLoopingAtTheEnd) {
  // Three pairs at ten per second, read by a reader that stays: every pair
  // once per pass, in order, round and round, and never faster than the rate.
  Replay r(3, {"--rate", "10"});
  int fd = open(r.root().path(kFeed).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  std::string text;
  auto start = std::chrono::steady_clock::now();
  while (rmc_numbers(text).size() < 7) {
    struct pollfd p = {fd, POLLIN, 0};
    ASSERT_GT(poll(&p, 1, 5000), 0) << text;
    char buf[4096];
    ssize_t n = read(fd, buf, sizeof buf);
    ASSERT_GT(n, 0);
    text.append(buf, static_cast<std::size_t>(n));
  }
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                std::chrono::steady_clock::now() - start).count();
  close(fd);
  // Bursts sent before the reader came were dropped: it may join anywhere.
  std::vector<int> n = rmc_numbers(text);
  for (std::size_t i = 1; i < 7; ++i)
    EXPECT_EQ(n[i], n[i - 1] % 3 + 1) << ::testing::PrintToString(n);
  // Seven bursts take at least six periods (load can only make it slower).
  EXPECT_GE(ms, 550);
  EXPECT_TRUE(r.said("from the start again"));
}

TEST(NmeaReplay, OncePlaysTheFileAndEnds) {
  Replay r(2, {"--rate", "50", "--once"});
  RunResult res = r.process().wait(10000);
  EXPECT_EQ(res.status, 0) << res.err;
}

TEST(NmeaReplay, PauseSilencesTheFeedCutEndsEveryRead) {
  Replay r(500, {"--rate", "20"}, true);
  ASSERT_FALSE(rmc_numbers(r.read_fix(5000)).empty());

  // Paused: a reader waits and gets nothing.
  r.command("pause");
  ASSERT_TRUE(r.said("replay: paused"));
  bool ended = true;
  EXPECT_EQ(r.read_fix(400, &ended), "");
  EXPECT_FALSE(ended);

  // Cut: the read ends at once, without a sentence (the daemon then
  // publishes an empty fix).
  r.command("cut");
  ASSERT_TRUE(r.said("replay: cut"));
  EXPECT_EQ(r.read_fix(5000, &ended), "");
  EXPECT_TRUE(ended);

  r.command("resume");
  ASSERT_TRUE(wait_until([&] { return count(r.process().out(), "replay: playing\n") == 1; }, 10000));
  EXPECT_FALSE(rmc_numbers(r.read_fix(5000)).empty());

  // The signals do the same as the commands.
  r.process().kill(SIGUSR1);
  ASSERT_TRUE(wait_until([&] { return count(r.process().out(), "replay: paused") == 2; }, 10000));
  EXPECT_EQ(r.read_fix(400), "");
  r.process().kill(SIGUSR2);
  EXPECT_FALSE(rmc_numbers(r.read_fix(5000)).empty());
}

TEST(NmeaReplay, RefusesFilesWithoutFixesAndFeedsThatAreNoFifo) {
  TempRoot root;
  root.write_file("/junk.nmea", "$GPGSV,1,1,00*79\r\nhello\r\n");
  root.make_fifo(kFeed);
  RunResult junk = run_program(program_path("nmea-replay"),
                               {"nmea-replay", "--once", root.path("/junk.nmea")});
  EXPECT_EQ(junk.status, 1);
  EXPECT_NE(junk.err.find("holds no RMC or GGA sentence"), std::string::npos) << junk.err;

  root.write_file("/plain", "");
  root.write_file("/good.nmea", pair_text(1));
  RunResult plain = run_program(program_path("nmea-replay"),
                                {"nmea-replay", "--feed", root.path("/plain"),
                                 root.path("/good.nmea")});
  EXPECT_EQ(plain.status, 1);
  EXPECT_NE(plain.err.find("is not a FIFO"), std::string::npos) << plain.err;

  RunResult missing = run_program(program_path("nmea-replay"),
                                  {"nmea-replay", root.path("/none.nmea")});
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.err.find("cannot read"), std::string::npos) << missing.err;
}

}  // namespace
