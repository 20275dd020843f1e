/*
 * Tests that append_whole leaves a file either with the whole appended text or as it was, even
 * when write(2) can take only part of it. Each case starts from a fresh temporary root holding
 * "earlier line\n" (13 bytes) and appends "0123456789\n" (11 bytes) through an O_APPEND
 * descriptor. FileSizeLimit lowers RLIMIT_FSIZE and ignores SIGXFSZ only while it lives, then
 * restores both, so it is scoped around the one call.
 */
#include "write_all.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <string>

#include "temp_root.h"

namespace {

// A file size limit stands in for a card that fills up: write(2) takes
// what fits and then fails (EFBIG; SIGXFSZ is ignored meanwhile).
class FileSizeLimit {
 public:
  // The old limit and handler are saved before lowering, so the destructor can put them back;
  // SIGXFSZ is ignored first because its default action ends the process once a write passes the
  // limit.
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &saved_);
    old_handler_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = saved_;
    limit.rlim_cur = bytes;
    // The test asserts on set_, so a limit that could not be lowered fails loudly instead of
    // passing without one.
    set_ = setrlimit(RLIMIT_FSIZE, &limit) == 0;
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &saved_);
    std::signal(SIGXFSZ, old_handler_);
  }
  bool set() const { return set_; }

 private:
  rlimit saved_{};
  void (*old_handler_)(int) = SIG_DFL;
  bool set_ = false;
};

}  // namespace

// For example, "room for part" sets the limit to 13 + 4 = 17, so write takes 4 bytes and then
// fails; append_whole must cut the file back to its 13 bytes.
TEST(AppendWhole, TheWholeTextOrNothing) {
  const std::string before = "earlier line\n";
  const std::string text = "0123456789\n";
  struct Case {
    const char* what;
    rlim_t limit;  // the file's largest size; 0 for none
    AppendResult result;
    std::string after;
  } cases[] = {
      {"room for all", 0, AppendResult::kWhole, before + text},
      {"room for exactly all", before.size() + text.size(), AppendResult::kWhole, before + text},
      {"room for part: taken back", before.size() + 4, AppendResult::kNothing, before},
      {"room for one byte less", before.size() + text.size() - 1, AppendResult::kNothing, before},
      {"no room at all", before.size(), AppendResult::kNothing, before},
  };
  for (const Case& c : cases) {
    TempRoot root;
    root.write_file("/data", before);
    const int fd = open(root.path("/data").c_str(), O_RDWR | O_APPEND);
    ASSERT_GE(fd, 0);
    AppendResult result;
    if (c.limit > 0) {
      // The limit ends with this block, so close and the read below run without it.
      FileSizeLimit limit(c.limit);
      ASSERT_TRUE(limit.set());
      result = append_whole(fd, text.data(), text.size());
    } else {
      result = append_whole(fd, text.data(), text.size());
    }
    close(fd);
    EXPECT_EQ(static_cast<int>(result), static_cast<int>(c.result)) << c.what;
    EXPECT_EQ(root.read_file("/data"), c.after) << c.what;
  }
}

// A read-only descriptor makes the first write fail, so no byte gets in and the file stays as it
// was.
TEST(AppendWhole, AFileOpenForReadingGetsNothing) {
  TempRoot root;
  root.write_file("/data", "kept\n");
  const int fd = open(root.path("/data").c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(static_cast<int>(append_whole(fd, "x\n", 2)), static_cast<int>(AppendResult::kNothing));
  close(fd);
  EXPECT_EQ(root.read_file("/data"), "kept\n");
}
