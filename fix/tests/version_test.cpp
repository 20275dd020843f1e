// --version and --help on every program: one version, status 0, and the
// program's work not started (no screen, no feed, no power-event line).
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

#include "process.h"
#include "temp_root.h"

namespace {

TEST(Version, EveryProgramAnswersVersionAndHelp) {
  TempRoot root;
  for (const char* program :
       {"selvaro", "selvarod", "askbox", "svt2gpx", "gpx2svt", "svtstat", "selvaro-sim"}) {
    SCOPED_TRACE(program);
    // The device build has only the three device programs.
    if (access(program_path(program).c_str(), X_OK) != 0) continue;
    RunResult v = run_program(program_path(program), {program, "--version"}, {}, 20000);
    EXPECT_EQ(v.status, 0);
    EXPECT_EQ(v.out, std::string(program) + " " + SELVARO_EXPECTED_VERSION + "\n");
    RunResult h = run_program(program_path(program), {program, "--help"}, {}, 20000);
    EXPECT_EQ(h.status, 0);
    EXPECT_NE(h.out.find("usage"), std::string::npos) << h.out;
  }
  // Nothing started: no power-event line, no screen.
  EXPECT_FALSE(root.exists("/etc/rc.suspend"));
  EXPECT_FALSE(root.exists("/dev/fb"));
}

}  // namespace
