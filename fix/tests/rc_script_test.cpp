#include "rc_script.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "temp_root.h"

namespace {

// What the daemon registers at each start.
void daemon_start(const char* name) {
  register_suspend_kill(name);
  register_restart(name, "/etc/rc.resume");
  register_restart(name, "/etc/rc.boot");
}

mode_t mode_of(const TempRoot& root, const char* path) {
  struct stat st;
  return stat(root.path(path).c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

}  // namespace

TEST(RcScript, DaemonStartsFromNothing) {
  struct Case {
    std::vector<const char*> starts;  // invocation names, one per start
    const char* suspend;
    const char* resume;                // rc.boot holds the same
  };
  const Case cases[] = {
      {{"selvarod"}, "#!/bin/sh\n\nkillall selvarod\n", "#!/bin/sh\n\nselvarod &\n"},
      // A second and third start change nothing.
      {{"selvarod", "selvarod", "selvarod"},
       "#!/bin/sh\n\nkillall selvarod\n", "#!/bin/sh\n\nselvarod &\n"},
      // The kill line has the base name, the restart line the full path; a
      // start by another path adds a restart line but no second kill line.
      {{"/mnt/sdcard/selvaro/selvarod", "/mnt/sdcard/selvaro/selvarod", "./selvarod"},
       "#!/bin/sh\n\nkillall selvarod\n",
       "#!/bin/sh\n\n/mnt/sdcard/selvaro/selvarod &\n\n./selvarod &\n"},
  };
  for (const Case& c : cases) {
    TempRoot root;
    for (const char* name : c.starts) daemon_start(name);
    SCOPED_TRACE(c.starts.back());
    EXPECT_EQ(root.read_file("/etc/rc.suspend"), c.suspend);
    EXPECT_EQ(root.read_file("/etc/rc.resume"), c.resume);
    EXPECT_EQ(root.read_file("/etc/rc.boot"), c.resume);
    for (const char* s : {"/etc/rc.suspend", "/etc/rc.resume", "/etc/rc.boot"}) {
      EXPECT_EQ(mode_of(root, s), 0755u) << s;
    }
  }
}

TEST(RcScript, NewScriptIs0755WhateverTheUmask) {
  TempRoot root;
  mode_t old = umask(077);
  register_suspend_kill("askbox");
  umask(old);
  EXPECT_EQ(mode_of(root, "/etc/rc.suspend"), 0755u);
}

TEST(RcScript, ExistingScriptIsAppendedToOnlyWhenNoWholeLineMatches) {
  const std::string kill = "killall selvaro\n";
  const std::string added = "\n" + kill;
  const std::string over_long(1500, 'x');
  struct Case {
    std::string before;
    std::string after;
  };
  const Case cases[] = {
      {"#!/bin/sh\nkillall selvaro\necho done\n", "#!/bin/sh\nkillall selvaro\necho done\n"},
      {"killall selvarod\n" + kill, "killall selvarod\n" + kill},
      // A last line without its newline does not count and is kept apart.
      {"#!/bin/sh\nkillall selvaro", "#!/bin/sh\nkillall selvaro" + added},
      // No trimming, no case folding, no prefix or suffix matches.
      {"killall selvaro \n", "killall selvaro \n" + added},
      {"KILLALL selvaro\n", "KILLALL selvaro\n" + added},
      {"killall selvarod\n", "killall selvarod\n" + added},
      {"# killall selvaro\n", "# killall selvaro\n" + added},
      // The end of an over-long line is not a line of its own.
      {over_long + kill, over_long + kill + added},
      {"", added},  // an existing empty script gets no header
  };
  for (const Case& c : cases) {
    TempRoot root;
    root.write_file("/etc/rc.suspend", c.before, 0700);
    register_suspend_kill("/mnt/sdcard/selvaro/selvaro");
    EXPECT_EQ(root.read_file("/etc/rc.suspend"), c.after) << c.before.substr(0, 40);
    EXPECT_EQ(mode_of(root, "/etc/rc.suspend"), 0700u) << "an existing script keeps its mode";
  }
}

TEST(RcScript, UnsafeOrOversizedNamesRegisterNothing) {
  const std::string too_long(kRcLineSize, 'a');
  // Fits the restart line (+ " &\n" and NUL) but not the kill line.
  const std::string longest_restart(kRcLineSize - 4, 'a');
  const std::string long_base(kRcLineSize - 9, 'a');  // "killall " + "\n" + NUL
  const std::string long_path = "/x/" + std::string(kRcLineSize - 7, 'a');
  const char* refused[] = {
      nullptr, "", "-selvarod", "--help", "/usr/bin/", "sel varod", "selvarod;reboot",
      "$(reboot)", "`reboot`", "a|b", "a>b", "a\nb", "sel*", "~/x", "/bin/-9",
      "caf\xc3\xa9", too_long.c_str(), longest_restart.c_str(), long_base.c_str(),
      long_path.c_str(),
      // Shell reserved words, as the whole name or as the base name.
      "fi", "done", "then", "esac", "do", "while", "if", "else", "elif", "case", "until",
      "for", "in", "{", "}", "!", "function", "select", "/usr/bin/fi", "./done",
  };
  for (const char* name : refused) {
    TempRoot root;
    daemon_start(name);
    EXPECT_FALSE(root.exists("/etc/rc.suspend")) << (name ? name : "(null)");
    EXPECT_FALSE(root.exists("/etc/rc.resume")) << (name ? name : "(null)");
  }
  // Reserved words only as whole words; the longest names that fit every line.
  const std::string longest_base(kRcLineSize - 10, 'a');
  const std::string longest_path = "dir45/" + longest_base;
  const char* accepted[] = {"selvarod", "./bin/sel-va_ro+d.2", "/a/b/c", "a/-b/c", "fi.sh",
                            "FI",       "/fi/selvarod",         "done2",  longest_base.c_str(),
                            longest_path.c_str()};
  for (const char* name : accepted) {
    TempRoot root;
    daemon_start(name);
    EXPECT_TRUE(root.exists("/etc/rc.suspend")) << name;
    EXPECT_TRUE(root.exists("/etc/rc.boot")) << name;
  }
}

// The scripts the daemon leaves behind still run to their end in the shell.
TEST(RcScript, ScriptsStayRunnable) {
  TempRoot root;
  for (const char* name : {"fi", "/bin/done", "selvarod"}) daemon_start(name);
  const std::string command = "sh -n " + root.path("/etc/rc.boot");
  EXPECT_EQ(std::system(command.c_str()), 0) << root.read_file("/etc/rc.boot");
  EXPECT_EQ(root.read_file("/etc/rc.boot"), "#!/bin/sh\n\nselvarod &\n");
}

TEST(RcScript, UnwritablePlacesChangeNothing) {
  {
    // "/etc" is a regular file: nothing can be created below it.
    TempRoot root;
    rmdir(root.path("/etc").c_str());
    root.write_file("/etc", "not a directory");
    daemon_start("selvarod");
    EXPECT_EQ(root.read_file("/etc"), "not a directory");
  }
  {
    // A script that is a directory is left alone.
    TempRoot root;
    root.mkdirs("/etc/rc.suspend");
    EXPECT_EQ(rc_script_add_line("/etc/rc.suspend", "killall selvarod\n"), -1);
  }
  {
    // A dangling link is not followed to create a file elsewhere.
    TempRoot root;
    ASSERT_EQ(symlink(root.path("/var/elsewhere").c_str(), root.path("/etc/rc.boot").c_str()), 0);
    register_restart("selvarod", "/etc/rc.boot");
    EXPECT_FALSE(root.exists("/var/elsewhere"));
  }
}

TEST(RcScript, AddLineReportsWhatItDid) {
  TempRoot root;
  EXPECT_EQ(rc_script_add_line("/etc/rc.boot", "selvarod &\n"), 1);
  EXPECT_EQ(rc_script_add_line("/etc/rc.boot", "selvarod &\n"), 0);
  EXPECT_EQ(rc_script_add_line("/etc/rc.boot", "/x/selvarod &\n"), 1);
  EXPECT_EQ(root.read_file("/etc/rc.boot"), "#!/bin/sh\n\nselvarod &\n\n/x/selvarod &\n");
}
