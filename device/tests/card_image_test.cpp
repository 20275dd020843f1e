// The card image as a user gets it: the zip of `make dist` (SELVARO_CARD_ZIP)
// unpacked, each file a device needs in place, and the card's own launchers
// run under BusyBox's ash with the ARM programs under qemu-arm. Without
// SELVARO_CARD_ZIP (every build but `make test-device`) the test is skipped.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "process.h"
#include "screen.h"
#include "temp_root.h"

namespace {

constexpr int kWaitMs = 60000;
constexpr int kMenuX = 140, kFirstOptionY = 57;

std::string read_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

uint32_t le32(const std::string& b, size_t at) {
  return static_cast<uint8_t>(b[at]) | static_cast<uint8_t>(b[at + 1]) << 8 |
         static_cast<uint8_t>(b[at + 2]) << 16 | static_cast<uint32_t>(static_cast<uint8_t>(b[at + 3])) << 24;
}

bool executable_file(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 0111) == 0111;
}

RunResult sh(const std::string& commands) {
  return run_program("/bin/sh", {"sh", "-c", commands}, {}, kWaitMs);
}

class CardImage : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* zip = std::getenv("SELVARO_CARD_ZIP");
    if (zip == nullptr || *zip == '\0') GTEST_SKIP() << "SELVARO_CARD_ZIP not set (make test-device)";
    zip_ = zip;
    if (run_program("/bin/busybox", {"busybox", "ash", "-c", "exit 0"}, {}, 10000).status != 0) {
      GTEST_SKIP() << "no BusyBox";
    }
    // The card as the device mounts it: the zip unpacked at /mnt/sdcard.
    card_ = root_.path("/mnt/sdcard");
    RunResult r = run_program("unzip", {"unzip", "-q", "-o", zip_, "-d", card_}, {}, kWaitMs);
    ASSERT_EQ(r.status, 0) << r.err;
  }

  // Moves the card's ARM programs aside and puts scripts in their place that
  // run them under qemu-arm: this machine runs no ARM program by itself.
  void run_programs_under_qemu() {
    const std::string dir = card_ + "/selvaro";
    root_.mkdirs("/arm");
    for (const char* program : {"selvaro", "selvarod", "askbox"}) {
      const std::string arm = root_.path(std::string("/arm/") + program);
      ASSERT_EQ(std::rename((dir + "/" + program).c_str(), arm.c_str()), 0);
      std::string script = "#!/bin/sh\nexec qemu-arm -cpu arm926 -0 \"$0\" '" + arm + "' \"$@\"\n";
      if (std::string(program) == "askbox") {
        // The dialog's output also goes to a file, so that the test knows
        // when it listens for taps.
        script = "#!/bin/sh\nqemu-arm -cpu arm926 -0 \"$0\" '" + arm + "' \"$@\" >'" +
                 root_.path("/askbox.out") + "'; status=$?\ncat '" + root_.path("/askbox.out") +
                 "'\nexit $status\n";
      }
      root_.write_file("/mnt/sdcard/selvaro/" + std::string(program), script, 0755);
    }
  }

  TempRoot root_;
  std::string zip_;
  std::string card_;
};

TEST_F(CardImage, HoldsEveryFileTheDeviceNeedsWithItsChecksum) {
  const std::string dir = zip_.substr(0, zip_.rfind('/'));
  const std::string name = zip_.substr(zip_.rfind('/') + 1);
  RunResult sum = sh("cd '" + dir + "' && sha256sum -c '" + name + ".sha256'");
  EXPECT_EQ(sum.status, 0) << sum.out << sum.err;

  const std::string cap = read_bytes(card_ + "/SDKRegistry/selvaro.cap");
  const std::string settings_cap = read_bytes(card_ + "/SDKRegistry/selvaro-settings.cap");
  for (const std::string line : {"AppName|selvaro.sh|", "AppPath|/mnt/sdcard/selvaro/|",
                                  "AppIconFile|selvaro.bmp|", "AppPort|2001|"}) {
    EXPECT_NE(cap.find(line + "\n"), std::string::npos) << line;
  }
  for (const std::string line : {"AppName|settings.sh|", "AppPath|/mnt/sdcard/selvaro/|",
                                  "AppIconFile|selvaro.bmp|", "AppPort|2002|"}) {
    EXPECT_NE(settings_cap.find(line + "\n"), std::string::npos) << line;
  }

  // The icon: an uncompressed Windows bitmap, 48 x 48, 24 bits a pixel.
  const std::string bmp = read_bytes(card_ + "/SDKRegistry/selvaro.bmp");
  ASSERT_GE(bmp.size(), 54u);
  EXPECT_EQ(bmp.substr(0, 2), "BM");
  EXPECT_EQ(le32(bmp, 2), bmp.size());
  EXPECT_EQ(le32(bmp, 18), 48u);
  EXPECT_EQ(le32(bmp, 22), 48u);
  EXPECT_EQ(bmp[28], 24);
  EXPECT_EQ(le32(bmp, 30), 0u);  // no compression
  EXPECT_EQ(bmp.size(), 54u + 48 * 48 * 3);

  const std::string dir_card = card_ + "/selvaro";
  for (const char* program : {"selvaro", "selvarod", "askbox"}) {
    SCOPED_TRACE(program);
    const std::string elf = read_bytes(dir_card + "/" + program);
    ASSERT_GE(elf.size(), 20u);
    EXPECT_EQ(elf.substr(0, 4), "\x7f" "ELF");
    EXPECT_EQ(elf[18], 40);  // EM_ARM
    EXPECT_TRUE(executable_file(dir_card + "/" + program));
    RunResult v = run_program("qemu-arm", {"qemu-arm", "-cpu", "arm926", dir_card + "/" + program,
                                           "--version"},
                              {}, kWaitMs);
    EXPECT_EQ(v.status, 0);
    EXPECT_EQ(v.out.substr(0, v.out.find(' ')), program);
  }
  for (const char* script : {"start_selvarod", "selvaro.sh", "settings.sh", "log.sh"}) {
    EXPECT_TRUE(executable_file(dir_card + "/" + script)) << script;
  }
  EXPECT_NE(read_bytes(dir_card + "/INSTALL").find("Launcher entries"), std::string::npos);
  struct stat st;
  EXPECT_TRUE(stat((dir_card + "/tracks").c_str(), &st) == 0 && S_ISDIR(st.st_mode));
}

// A program the card does not let run (as on a card mounted without exec):
// what the shell says lands in the card's log with the time, where a user
// can read it afterwards.
TEST_F(CardImage, TheLauncherLogsAProgramThatCannotRun) {
  run_programs_under_qemu();
  ASSERT_EQ(chmod((card_ + "/selvaro/selvaro").c_str(), 0644), 0);
  RunResult r = run_program("/bin/busybox", {"busybox", "ash", card_ + "/selvaro/selvaro.sh"}, {},
                            kWaitMs);
  EXPECT_EQ(r.status, 126);
  const std::string log = read_bytes(card_ + "/selvaro/log");
  EXPECT_NE(log.find("Permission denied\n"), std::string::npos) << log;
  EXPECT_NE(log.find(" selvaro: selvaro ended with status 126\n"), std::string::npos) << log;
}

// The settings entry under ash: its menu, then "Start altimeter" brings up
// the altimeter's screen through the launcher.
TEST_F(CardImage, TheSettingsEntryStartsTheAltimeter) {
  run_programs_under_qemu();
  prepare_device_standins(root_);
  root_.write_file("/var/run/selvarod.actual",
                   "134510.000,4530.1234,N,00730.5000,E,1,07,1.2,500.0,M,48.0,M,A,12.0,045.5,"
                   "150607,\n");
  Process settings("/bin/busybox", {"busybox", "ash", card_ + "/selvaro/settings.sh"});
  ASSERT_TRUE(wait_until(
      [&] { return root_.read_file("/askbox.out").find("done flushing queue") != std::string::npos; },
      kWaitMs))
      << settings.out();
  screen_tap(root_, kMenuX, kFirstOptionY);  // "Start altimeter"
  EXPECT_TRUE(wait_until(
      [&] { return settings.out().find("done flushing queue") != std::string::npos; }, kWaitMs))
      << settings.out();
  kill(-settings.pid(), SIGKILL);
  settings.wait(kWaitMs);
}

}  // namespace
