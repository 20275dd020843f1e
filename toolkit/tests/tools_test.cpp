// The desktop tools as a script uses them: fbshot and tstap.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <vector>

#include "fb.h"
#include "png_image.h"
#include "process.h"
#include "screen.h"
#include "temp_root.h"
#include "touch.h"

namespace {

// The framebuffer file is a 240 x 320 portrait panel, while drawing uses the 320 x 240 landscape
// space; fbshot must write the PNG in landscape order.
TEST(Fbshot, WritesThePortraitPanelTurnedBack) {
  TempRoot root;
  // Two zero bytes per pixel give an all-dark panel of the right size.
  root.write_file("/dev/fb", std::string(240 * 320 * 2, '\0'));
  root.write_file("/dev/fb.geometry", "240 320\n");
  fb_open();
  // Corners are inclusive, so this paints 10 columns by 5 rows. The unequal sides would expose a
  // transposed image through the checks at rows 4 and 5.
  fill_rect(0, 0, 9, 4, 0xf800);  // top-left, wider than high
  // The bottom-right pixel of the landscape space, which checks the far end of the turn.
  put_pixel(319, 239, 0x07ff);
  fb_flush();

  const std::string png = root.path("/shot.png");
  // fbshot reads the panel file as fb_flush left it.
  RunResult r = run_program(program_path("fbshot"), {"fbshot", png});
  ASSERT_EQ(r.status, 0) << r.err;
  std::vector<uint16_t> pixels;
  int w = 0, h = 0;
  ASSERT_TRUE(png_read_rgb565(png, pixels, w, h));
  ASSERT_EQ(w, 320);
  ASSERT_EQ(h, 240);
  EXPECT_EQ(pixels[0], 0xf800);
  EXPECT_EQ(pixels[4 * 320 + 9], 0xf800);
  EXPECT_EQ(pixels[5 * 320 + 9], 0);
  EXPECT_EQ(pixels[239 * 320 + 319], 0x07ff);
}

TEST(Fbshot, ReportsAMissingFramebuffer) {
  TempRoot root;
  // The root has no /dev/fb, so fbshot must fail with status 1, name the path and create no PNG.
  RunResult r = run_program(program_path("fbshot"), {"fbshot", root.path("/x.png")});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("dev/fb"), std::string::npos) << r.err;
  EXPECT_FALSE(root.exists("/x.png"));
}

// Reads what tstap wrote into the FIFO, holding it open as a program does.
std::vector<TouchSample> tap_and_read(const TempRoot& root, const std::vector<std::string>& args) {
  // A read-write open of the FIFO returns without waiting for a writer, and it keeps a reader
  // present while tstap runs; O_NONBLOCK lets the read below return with whatever is queued.
  int fd = open(root.path("/dev/ts").c_str(), O_RDWR | O_NONBLOCK);
  EXPECT_GE(fd, 0);
  std::vector<std::string> argv = {"tstap"};
  argv.insert(argv.end(), args.begin(), args.end());
  RunResult r = run_program(program_path("tstap"), argv);
  EXPECT_EQ(r.status, 0) << r.err;
  // Room for four samples, more than any case expects.
  std::vector<TouchSample> got(4);
  ssize_t n = read(fd, got.data(), got.size() * sizeof(TouchSample));
  close(fd);
  // read returns -1 when nothing is queued; only whole samples are kept.
  got.resize(n > 0 ? static_cast<std::size_t>(n) / sizeof(TouchSample) : 0);
  return got;
}

TEST(Tstap, TapPressAndRelease) {
  TempRoot root;
  prepare_device_standins(root);
  struct Case {
    std::vector<std::string> args;
    std::vector<std::vector<int>> samples;  // pressure, x, y
  } cases[] = {
      {{"100", "50"}, {{255, 100, 50}, {0, 100, 50}}},
      {{"--press", "3", "239"}, {{255, 3, 239}}},
      {{"--release"}, {{0, -1, -1}}},
      {{"--release", "7", "8"}, {{0, 7, 8}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0]);
    std::vector<TouchSample> got = tap_and_read(root, c.args);
    ASSERT_EQ(got.size(), c.samples.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].pressure, c.samples[i][0]);
      EXPECT_EQ(got[i].x, c.samples[i][1]);
      EXPECT_EQ(got[i].y, c.samples[i][2]);
    }
  }
}

TEST(Tstap, RefusesBadUseAndAnUnreadScreen) {
  TempRoot root;
  prepare_device_standins(root);
  // Each must exit with status 2: no coordinates, only one, one that is not a number, a press
  // without coordinates, or y out of range.
  for (std::vector<std::string> bad : {std::vector<std::string>{"tstap"},
                                       {"tstap", "1"},
                                       {"tstap", "x", "2"},
                                       {"tstap", "--press"},
                                       {"tstap", "1", "99999"}}) {
    EXPECT_EQ(run_program(program_path("tstap"), bad).status, 2) << bad.back();
  }
  // Nobody holds the FIFO: the tap would be lost, so it is refused.
  RunResult r = run_program(program_path("tstap"), {"tstap", "--wait", "0", "1", "2"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("nobody reads"), std::string::npos) << r.err;
}

}  // namespace
