#include "rc_script.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "device_path.h"
#include "write_all.h"

namespace {

const char kSuspendScript[] = "/etc/rc.suspend";
const char kHeader[] = "#!/bin/sh\n";

// Characters the shell takes literally in a word.
bool allowed_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         c == '.' || c == '_' || c == '/' || c == '+' || c == '-';
}

const char* base_name(const char* name) {
  const char* slash = std::strrchr(name, '/');
  return slash ? slash + 1 : name;
}

// Words the shell reads as syntax, not as a command, where a command is
// expected: "fi &" stops the whole script with a syntax error. The last four
// are reserved by some shells only.
bool reserved_word(const char* word) {
  static const char* const kReserved[] = {
      "!",  "{",    "}",    "case", "do",       "done",  "elif", "else", "esac", "fi",
      "for", "if",  "in",   "then", "until",    "while", "[[",   "]]",   "function", "select",
  };
  for (const char* r : kReserved) {
    if (std::strcmp(word, r) == 0) return true;
  }
  return false;
}

// "killall <base name>\n" and "<name> &\n", each with its terminator.
constexpr std::size_t kKillLineExtra = sizeof "killall \n";
constexpr std::size_t kRestartLineExtra = sizeof " &\n";

// Scans the script for a whole line equal to line (which ends in its only
// "\n"); a last line without its newline does not count. Reads in pieces of
// the line-buffer size. Returns 1 found, 0 not found, -1 on a read error.
int script_has_line(int fd, const char* line, std::size_t len) {
  char buf[kRcLineSize];
  std::size_t matched = 0;
  bool matching = true;
  for (;;) {
    ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    if (n == 0) return 0;
    for (ssize_t i = 0; i < n; ++i) {
      char c = buf[i];
      if (matching) {
        if (matched < len && line[matched] == c) {
          ++matched;
        } else {
          matching = false;
        }
      }
      if (c == '\n') {
        if (matching && matched == len) return 1;
        matched = 0;
        matching = true;
      }
    }
  }
}

// Appends "\n" and the line (after the header for a new script) in one write.
// A failed write is cut off again, so the shell never runs half a line.
bool append_line(int fd, const char* line, bool new_script) {
  char text[sizeof kHeader + 1 + kRcLineSize];
  int n = std::snprintf(text, sizeof text, "%s\n%s", new_script ? kHeader : "", line);
  if (n < 0 || static_cast<std::size_t>(n) >= sizeof text) return false;
  return append_whole(fd, text, static_cast<std::size_t>(n)) == AppendResult::kWhole;
}

}  // namespace

bool rc_name_allowed(const char* name) {
  if (name == nullptr || name[0] == '\0' || name[0] == '-') return false;
  std::size_t len = 0;
  for (const char* p = name; *p != '\0'; ++p, ++len) {
    if (!allowed_char(*p)) return false;
  }
  // The kill line's word is the base name: it must not read as an option.
  const char* base = base_name(name);
  if (base[0] == '\0' || base[0] == '-') return false;
  if (reserved_word(name) || reserved_word(base)) return false;
  // Every line or none: a program that is restarted but never stopped at
  // suspend would run twice after the resume.
  return len + kRestartLineExtra <= kRcLineSize &&
         std::strlen(base) + kKillLineExtra <= kRcLineSize;
}

int rc_script_add_line(const char* script_path, const char* line) {
  DevicePath path = device_path(script_path);
  if (!path.ok()) return -1;
  const std::size_t len = std::strlen(line);
  // Two rounds: another program may create the script between our look and
  // our exclusive create; then it is an existing script.
  for (int round = 0; round < 2; ++round) {
    struct stat st;
    if (stat(path, &st) == 0) {
      if (!S_ISREG(st.st_mode)) return -1;
      int rfd = open(path, O_RDONLY | O_CLOEXEC);
      if (rfd >= 0) {
        int found = script_has_line(rfd, line, len);
        close(rfd);
        if (found == 1) return 0;
      }
      // Existing scripts are only appended to, never recreated.
      int fd = open(path, O_WRONLY | O_APPEND | O_CLOEXEC);
      if (fd < 0) return -1;
      bool ok = append_line(fd, line, false);
      close(fd);
      return ok ? 1 : -1;
    }
    // A dangling symbolic link is not followed to create its target.
    if (errno != ENOENT || lstat(path, &st) == 0) return -1;
    int fd = open(path, O_WRONLY | O_APPEND | O_CREAT | O_EXCL | O_CLOEXEC, 0755);
    if (fd < 0 && errno == EEXIST) continue;
    if (fd < 0) return -1;
    bool ok = append_line(fd, line, true);
    // The mode of our own script only, whatever the umask.
    if (ok && fchmod(fd, 0755) != 0) {
    }
    close(fd);
    if (!ok) unlink(path);
    return ok ? 1 : -1;
  }
  return -1;
}

void register_suspend_kill(const char* invocation_name) {
  if (!rc_name_allowed(invocation_name)) return;
  char line[kRcLineSize];
  int n = std::snprintf(line, sizeof line, "killall %s\n", base_name(invocation_name));
  if (n < 0 || static_cast<std::size_t>(n) >= sizeof line) return;
  rc_script_add_line(kSuspendScript, line);
}

void register_restart(const char* invocation_name, const char* script_path) {
  if (!rc_name_allowed(invocation_name)) return;
  char line[kRcLineSize];
  int n = std::snprintf(line, sizeof line, "%s &\n", invocation_name);
  if (n < 0 || static_cast<std::size_t>(n) >= sizeof line) return;
  rc_script_add_line(script_path, line);
}
