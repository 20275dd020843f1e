// A memory card that fills up or turns read-only, for real: a small tmpfs
// mounted over the card folder in this test's own mount namespace (root
// only; skipped where the machine refuses). Every writer must report as it
// should and keep what was written before, whole.
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "destination_store.h"
#include "fix_record.h"
#include "main_menu.h"
#include "recorder.h"
#include "route.h"
#include "temp_root.h"

namespace {

const char kTracks[] = "/mnt/sdcard/selvaro/tracks";
const char kTrack[] = "/mnt/sdcard/selvaro/tracks/current.svt";
const char kBookmarks[] = "/mnt/sdcard/selvaro/bookmarks";
const char kDestination[] = "/mnt/sdcard/selvaro/destination";

FixRecord fix_at(const char* time) {
  FixRecord r;
  fix_record_clear(r);
  const char* values[kFixFieldCount] = {time, "4530.1234", "N", "00730.5000", "E", "1", "08",
                                        "0.9", "1234.5", "M", "47.0", "M", "A", "0.5", "45.0",
                                        "150624", "1.5"};
  for (int i = 0; i < kFixFieldCount; ++i) std::snprintf(r.*kFixFields[i], kFieldSize, "%s", values[i]);
  return r;
}

// Runs fn with standard output captured; returns what it printed.
template <typename Fn>
std::string captured_stdout(Fn fn) {
  std::fflush(stdout);
  char path[] = "/tmp/selvaro-out-XXXXXX";
  const int fd = mkstemp(path);
  const int saved = dup(1);
  dup2(fd, 1);
  fn();
  std::fflush(stdout);
  dup2(saved, 1);
  close(saved);
  std::string text(4096, '\0');
  text.resize(static_cast<std::size_t>(pread(fd, text.data(), text.size(), 0)));
  close(fd);
  unlink(path);
  return text;
}

class Card : public ::testing::Test {
 protected:
  void SetUp() override {
    if (geteuid() != 0 || unshare(CLONE_NEWNS) != 0 ||
        mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
      GTEST_SKIP() << "no private mount namespace here (needs root)";
    }
    card_ = root_.path("/mnt/sdcard");
    ASSERT_EQ(mount("card", card_.c_str(), "tmpfs", 0, "size=64k,mode=0755"), 0) << errno;
    mounted_ = true;
    root_.mkdirs(kTracks);
  }
  void TearDown() override {
    if (mounted_) umount2(card_.c_str(), MNT_DETACH);
  }

  // Fills the card's free space with a filler file.
  void fill_card() {
    const int fd = open((card_ + "/filler").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    const std::string block(512, 'f');
    while (write(fd, block.data(), block.size()) > 0) {
    }
    while (write(fd, "f", 1) > 0) {
    }
    close(fd);
  }
  void read_only() {
    ASSERT_EQ(mount(nullptr, card_.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0) << errno;
  }

  TempRoot root_;
  std::string card_;
  bool mounted_ = false;
};

}  // namespace

// The track file's last block has room for part of a batch only: the
// daemon reports it, and the file keeps its earlier lines and no part of
// the batch, so the next batch after space came back starts a clean line.
TEST_F(Card, FullCardTakesNoPartOfABatch) {
  const FixRecord batch[4] = {fix_at("120001"), fix_at("120002"), fix_at("120003"),
                              fix_at("120004")};
  char one[kFixLineMax + 2];
  const int line_length = fix_line_text(batch[0], one, sizeof one);
  // Earlier lines that leave less than a batch free in their last block.
  std::string earlier;
  while (earlier.size() + 4 * line_length < 4096 - 10) earlier += one;
  root_.write_file(kTrack, earlier);
  fill_card();

  const std::string out = captured_stdout([&] { EXPECT_EQ(append_track_batch(batch, 4), -1); });
  EXPECT_EQ(out, "Problems in writing to /var/run\n");
  EXPECT_EQ(root_.read_file(kTrack), earlier);

  unlink((card_ + "/filler").c_str());
  EXPECT_EQ(append_track_batch(batch, 4), 0);
  EXPECT_EQ(root_.read_file(kTrack), earlier + one + std::string(one).replace(4, 2, "02") +
                                         std::string(one).replace(4, 2, "03") +
                                         std::string(one).replace(4, 2, "04"));
}

// A mark on a full card writes nothing rather than half a line.
TEST_F(Card, FullCardTakesNoPartOfABookmark) {
  std::string marks;
  const std::string mark = "4530.1234 N 00730.5000 E uncommented\n";
  while (marks.size() + mark.size() / 2 < 4096) marks += mark;
  marks.resize(4096 - mark.size() / 2);
  root_.write_file(kBookmarks, marks);
  fill_card();
  EXPECT_EQ(add_bookmark(fix_at("120001")), -1);
  EXPECT_EQ(root_.read_file(kBookmarks), marks);
}

// Read-only: every writer reports (the daemon, the bookmarks, the
// destination, Reset) and every file stays as it was.
TEST_F(Card, ReadOnlyCardKeepsEveryFile) {
  const std::string track = "120000,4530.1234,N,00730.5000,E,1,08,0.9,1234.5,M,47.0,M,A,0.5,45.0,150624,1.5\n";
  root_.write_file(kTrack, track);
  root_.write_file(kBookmarks, "4530.1234 N 00730.5000 E uncommented\n");
  root_.write_file(kDestination, "4500.0000 N 00700.0000 E\n");
  read_only();

  const FixRecord batch[2] = {fix_at("120001"), fix_at("120002")};
  const std::string out = captured_stdout([&] { EXPECT_EQ(append_track_batch(batch, 2), -1); });
  EXPECT_EQ(out, "Problems in writing to /var/run\n");
  EXPECT_EQ(add_bookmark(batch[0]), -1);
  EXPECT_EQ(set_destination("4510.0000", "N", "00710.0000", "E"), -1);
  EXPECT_STREQ(destination().latitude, "4510.0000");  // set for this run all the same
  errno = 0;
  EXPECT_EQ(rotate_current_track(), -1);
  EXPECT_EQ(errno, EROFS);
  EXPECT_FALSE(root_.exists("/mnt/sdcard/selvaro/tracks/past-1.svt"));
  EXPECT_EQ(root_.read_file(kTrack), track);
  EXPECT_EQ(root_.read_file(kBookmarks), "4530.1234 N 00730.5000 E uncommented\n");
  EXPECT_EQ(root_.read_file(kDestination), "4500.0000 N 00700.0000 E\n");
}
