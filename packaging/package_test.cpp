// The Debian package of the desktop tools: built with CPack from this build,
// unpacked into a temporary root as dpkg installs it, and each tool run
// there: its --version, its manual page with an EXIT STATUS section.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "process.h"
#include "temp_root.h"

namespace {

constexpr int kWaitMs = 300000;

// Runs a command line through /bin/sh, so cd, redirections, && and globs work, and waits for it as
// long as kWaitMs allows.
RunResult sh(const std::string& commands) {
  return run_program("/bin/sh", {"sh", "-c", commands}, {}, kWaitMs);
}

TEST(Package, InstallsEveryToolWithItsManualPage) {
  TempRoot root;
  const std::string out = root.path("/package");
  // cpack's own output goes to /dev/null, so built.out holds only the ls listing of the .deb files
  // in out.
  RunResult built = sh(std::string("cd '") + SELVARO_BUILD_DIR +
                       "' && cpack -G DEB -B '" + out + "' >/dev/null && ls '" + out + "'/*.deb");
  ASSERT_EQ(built.status, 0) << built.out << built.err;
  // The path of the package is the first listed line; any further .deb files are not looked at.
  const std::string deb = built.out.substr(0, built.out.find('\n'));
  // The trailing "_" makes the match exact: a package for version 1.2.3 would not pass when 1.2 is
  // expected, because the name would then hold "_1.2." rather than "_1.2_".
  EXPECT_NE(deb.find(std::string("selvaro-tools_") + SELVARO_EXPECTED_VERSION + "_"),
            std::string::npos)
      << deb;

  RunResult info = sh("dpkg-deb --field '" + deb + "' Package Version Depends");
  EXPECT_EQ(info.status, 0) << info.err;
  EXPECT_NE(info.out.find(std::string("Version: ") + SELVARO_EXPECTED_VERSION), std::string::npos);
  EXPECT_NE(info.out.find("libxml2"), std::string::npos) << info.out;

  const std::string installed = root.path("/installed");
  // dpkg-deb -x unpacks only the files of the package, without maintainer scripts, into the
  // temporary root.
  RunResult unpacked = sh("dpkg-deb -x '" + deb + "' '" + installed + "'");
  ASSERT_EQ(unpacked.status, 0) << unpacked.err;
  for (const std::string tool : {"svt2gpx", "gpx2svt", "svtstat"}) {
    SCOPED_TRACE(tool);
    // The installed path lies outside program_path(""), so Process starts it without
    // SELVARO_EXEC_WRAPPER.
    RunResult v = run_program(installed + "/usr/bin/" + tool, {tool, "--version"}, {}, kWaitMs);
    EXPECT_EQ(v.status, 0);
    EXPECT_EQ(v.out, tool + " " + SELVARO_EXPECTED_VERSION + "\n");
  }
  // The pages checked here also include programs whose --version the loop above does not run.
  for (const std::string page : {"svt2gpx", "gpx2svt", "svtstat", "selvaro", "selvarod", "askbox"}) {
    SCOPED_TRACE(page);
    const std::string file = installed + "/usr/share/man/man1/" + page + ".1.gz";
    RunResult text = sh("gzip -dc '" + file + "'");
    ASSERT_EQ(text.status, 0) << text.err;
    EXPECT_NE(text.out.find(".SH EXIT STATUS"), std::string::npos);
    EXPECT_NE(text.out.find(std::string("selvaro ") + SELVARO_EXPECTED_VERSION), std::string::npos);
  }
}

}  // namespace
