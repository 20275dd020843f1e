/*
 * Builds the device root that the simulated programs see. It creates the directories, a zeroed
 * framebuffer sized to the panel and its geometry file, the touch and GPS FIFOs, the battery
 * record, empty rc scripts, the daemon's start script, and the card's scripts and wrappers. Almost
 * every file is written to a ".new" file and renamed over the target. The exception is the battery
 * record, which is rewritten in place in one write. The card's tracks, an existing reference copy
 * and existing rc scripts are kept from run to run, while var/run and log lose their regular files
 * at each preparation. daemons_on_root finds daemons running on a root by their environment.
 */
#include "sim_root.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

namespace {

// A percentage maps linearly between these two: 50 % gives 3600 + 50 * 400 / 100 = 3800.
constexpr int kBatteryEmpty = 3600, kBatteryFull = 4000;

// error may be null; the result is always false.
bool fail(std::string* error, const std::string& what) {
  if (error) *error = what;
  return false;
}

bool fail_errno(std::string* error, const std::string& path) {
  return fail(error, path + ": " + std::strerror(errno));
}

// Each prefix is built from "/", so even a relative path is treated as rooted there. Empty
// components, as in "a//b", are skipped.
bool make_dirs(const std::string& path, std::string* error) {
  std::string partial;
  std::stringstream parts(path);
  std::string part;
  while (std::getline(parts, part, '/')) {
    if (part.empty()) continue;
    partial += "/" + part;
    if (mkdir(partial.c_str(), 0755) != 0 && errno != EEXIST) return fail_errno(error, partial);
  }
  struct stat st;
  // mkdir's EEXIST also covers a regular file, so the final stat checks that a directory is really
  // there.
  if (stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
    return fail(error, path + ": not a directory");
  return true;
}

// Written beside the target and renamed over it.
bool write_file(const std::string& path, const std::string& content, mode_t mode,
                std::string* error) {
  const std::string tmp = path + ".new";
  int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
  if (fd < 0) return fail_errno(error, tmp);
  // A single write; a short write counts as failure.
  bool ok = write(fd, content.data(), content.size()) == static_cast<ssize_t>(content.size());
  // close is checked even when the write already failed, so the descriptor is never leaked.
  ok = close(fd) == 0 && ok;
  // chmod sets the exact mode, which open's mode argument, masked by the umask, does not
  // guarantee. The rename then replaces the target in one step.
  if (!ok || chmod(tmp.c_str(), mode) != 0 ||
      rename(tmp.c_str(), path.c_str()) != 0) {
    unlink(tmp.c_str());
    return fail_errno(error, path);
  }
  return true;
}

bool create_if_missing(const std::string& path, const std::string& content, mode_t mode,
                       std::string* error) {
  struct stat st;
  // lstat, so a symbolic link fails even when it points to a regular file. An existing regular
  // file keeps its content.
  if (lstat(path.c_str(), &st) == 0) {
    if (S_ISREG(st.st_mode)) return true;
    return fail(error, path + ": not a regular file");
  }
  return write_file(path, content, mode, error);
}

// A FIFO at path; a regular file or a dead link left there is replaced.
bool make_fifo(const std::string& path, std::string* error) {
  struct stat st;
  if (lstat(path.c_str(), &st) == 0) {
    if (S_ISFIFO(st.st_mode)) return true;
    if (S_ISDIR(st.st_mode)) return fail(error, path + ": a directory, not a FIFO");
    // Any other non-directory entry is removed, including a symbolic link, whether or not its
    // target exists.
    if (unlink(path.c_str()) != 0) return fail_errno(error, path);
  }
  if (mkfifo(path.c_str(), 0644) != 0) return fail_errno(error, path);
  return true;
}

// /var/run is emptied at each boot of the device: no fix or server message
// of an earlier run may be taken for a new one.
void clear_volatile(const std::string& dir) {
  // A missing directory is ignored. Only regular files go, non-recursively; FIFOs such as gpsfeed,
  // links and subdirectories stay.
  DIR* d = opendir(dir.c_str());
  if (!d) return;
  while (struct dirent* e = readdir(d)) {
    const std::string path = dir + "/" + e->d_name;
    struct stat st;
    if (lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) unlink(path.c_str());
  }
  closedir(d);
}

bool copy_if_missing(const std::string& from, const std::string& to, std::string* error) {
  struct stat st;
  // Any existing entry at the target, a link included, counts as already copied.
  if (lstat(to.c_str(), &st) == 0) return true;
  std::ifstream in(from, std::ios::binary);
  if (!in) return fail(error, from + ": cannot be read");
  std::stringstream text;
  text << in.rdbuf();
  return write_file(to, text.str(), 0644, error);
}

}  // namespace

// Each single quote becomes '\'' inside single quotes: it's gives 'it'\''s'.
std::string shell_quote(const std::string& s) {
  std::string out = "'";
  for (char c : s) {
    if (c == '\'') out += "'\\''";
    else out += c;
  }
  return out + "'";
}

// The root and the daemon path are shell-quoted into the script. A daemon counts as running only
// when its process name is selvarod and its environment has exactly SELVARO_ROOT set to this root,
// the same test daemons_on_root makes.
std::string start_script_text(const std::string& root, const std::string& bin_dir) {
  return "#!/bin/sh\n"
         "# Starts the simulator's GPS daemon on this device root unless one runs\n"
         "# here already: selvaro runs this at start-up and again whenever the fix\n"
         "# stops changing, and a second daemon on the same feed would split its\n"
         "# sentences and double the track. Daemons of other roots do not count.\n"
         "root=" + shell_quote(root) + "\n"
         "daemon=" + shell_quote(bin_dir + "/selvarod") + "\n"
         "log=\"$root/log/start_selvarod.log\"\n"
         "# A process may end during the scan: the braces also silence the\n"
         "# shell's own report of a \"<\" that fails.\n"
         "for stat in /proc/[0-9]*/stat; do\n"
         "  { read -r pid comm rest < \"$stat\"; } 2>/dev/null || continue\n"
         "  [ \"$comm\" = \"(selvarod)\" ] || continue\n"
         "  if { tr '\\000' '\\n' < \"/proc/$pid/environ\"; } 2>/dev/null |\n"
         "      grep -qxF \"SELVARO_ROOT=$root\"; then\n"
         "    echo \"start_selvarod: selvarod runs already (pid $pid)\" >> \"$log\"\n"
         "    exit 0\n"
         "  fi\n"
         "done\n"
         "SELVARO_ROOT=$root\n"
         "export SELVARO_ROOT\n"
         "# Its output must not go to selvaro's, which may close before it.\n"
         "\"$daemon\" < /dev/null >> \"$root/log/selvarod.log\" 2>&1 &\n"
         "echo \"start_selvarod: started selvarod (pid $!)\" >> \"$log\"\n"
         "exit 0\n";
}

// Eight bytes: the level in bytes 0-1 and the charge (200 or 0) in bytes 2-3, low byte first, the
// rest zero. Example: 100 % while charging gives a0 0f c8 00 00 00 00 00.
void battery_record(int percent, bool charging, unsigned char (&out)[8]) {
  if (percent < 0) percent = 0;
  if (percent > 100) percent = 100;
  const unsigned level = kBatteryEmpty + percent * (kBatteryFull - kBatteryEmpty) / 100;
  const unsigned charge = charging ? 200 : 0;
  std::memset(out, 0, sizeof out);
  out[0] = level & 0xff;
  out[1] = level >> 8;
  out[2] = charge & 0xff;
  out[3] = charge >> 8;
}

bool write_battery(const std::string& root, int percent, bool charging) {
  unsigned char record[8];
  battery_record(percent, charging, record);
  // In place and in one write: the program may read it at any moment.
  int fd = open((root + "/dev/battery").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  bool ok = pwrite(fd, record, sizeof record, 0) == static_cast<ssize_t>(sizeof record);
  return close(fd) == 0 && ok;
}

std::vector<pid_t> daemons_on_root(const std::string& root) {
  std::vector<pid_t> out;
  DIR* proc = opendir("/proc");
  if (!proc) return out;
  const std::string wanted = "SELVARO_ROOT=" + root;
  while (struct dirent* e = readdir(proc)) {
    char* end = nullptr;
    // Only entries that are entirely a positive number are processes.
    long pid = std::strtol(e->d_name, &end, 10);
    if (pid <= 0 || *end != '\0') continue;
    const std::string dir = std::string("/proc/") + e->d_name;
    std::ifstream comm(dir + "/comm");
    std::string name;
    if (!std::getline(comm, name) || name != "selvarod") continue;
    std::ifstream environ(dir + "/environ", std::ios::binary);
    std::string var;
    // The environment entries are NUL-separated. An environment that cannot be read gives no
    // match, and each pid is added at most once.
    while (std::getline(environ, var, '\0')) {
      if (var == wanted) {
        out.push_back(static_cast<pid_t>(pid));
        break;
      }
    }
  }
  closedir(proc);
  return out;
}

bool prepare_sim_root(const SimSetup& s, std::string* error) {
  // make_dirs builds every path from "/", so only an absolute root is accepted.
  if (s.root.empty() || s.root[0] != '/') return fail(error, "the device root must be absolute");
  for (unsigned char c : s.root)
    if (c < 0x20 || c == 0x7f) return fail(error, "the device root's name has a control character");
  for (const char* dir : {"/dev", "/etc", "/var/run", "/log", "/mnt/sdcard/selvaro/tracks"})
    if (!make_dirs(s.root + dir, error)) return false;

  // A fresh, black screen of the panel's size.
  const int xres = s.portrait ? 240 : 320, yres = s.portrait ? 320 : 240;
  // The screen is black again on every run: 320 * 240 * 2 = 153600 bytes in either orientation.
  // The geometry file then reads "320 240" or "240 320".
  if (!write_file(s.root + "/dev/fb", std::string(static_cast<std::size_t>(xres) * yres * 2, '\0'),
                  0644, error) ||
      !write_file(s.root + "/dev/fb.geometry",
                  std::to_string(xres) + " " + std::to_string(yres) + "\n", 0644, error))
    return false;
  if (!make_fifo(s.root + "/dev/ts", error)) return false;
  if (!write_battery(s.root, s.battery_percent, s.charging))
    return fail_errno(error, s.root + "/dev/battery");

  // The gpsfeed FIFO survives the clearing, and make_fifo below keeps an existing FIFO.
  clear_volatile(s.root + "/var/run");
  // Each run's logs start empty: lines of an earlier run (its pids) would
  // read as this one's.
  clear_volatile(s.root + "/log");
  if (!make_fifo(s.root + "/var/run/gpsfeed", error)) return false;

  // Created only when missing, as empty scripts; an existing one is left alone.
  for (const char* script : {"/etc/rc.suspend", "/etc/rc.resume", "/etc/rc.boot"})
    if (!create_if_missing(s.root + script, "#!/bin/sh\n", 0755, error)) return false;

  const std::string card = s.root + "/mnt/sdcard/selvaro";
  // Rewritten every run, so it always names this root and this build's daemon.
  if (!write_file(card + "/start_selvarod", start_script_text(s.root, s.bin_dir), 0755, error))
    return false;
  if (!s.reference.empty() && !copy_if_missing(s.reference, card + "/tracks/reference.svt", error))
    return false;
  // The card's launcher and settings dialog, as a card image has them, and
  // the programs they start, which are this build's.
  if (!s.card_scripts.empty()) {
    // These scripts are overwritten every run, and a missing source fails the whole preparation.
    for (const char* script : {"selvaro.sh", "settings.sh", "log.sh"}) {
      std::ifstream in(s.card_scripts + "/" + script, std::ios::binary);
      if (!in) return fail(error, s.card_scripts + "/" + script + ": cannot be read");
      std::stringstream text;
      text << in.rdbuf();
      if (!write_file(card + "/" + script, text.str(), 0755, error)) return false;
    }
    for (const char* program : {"selvaro", "askbox"}) {
      // Each wrapper runs this build's program with all its arguments: card/selvaro holds exec
      // '<bin_dir>/selvaro' "$@".
      if (!write_file(card + "/" + program,
                      "#!/bin/sh\nexec " + shell_quote(s.bin_dir + "/" + program) + " \"$@\"\n",
                      0755, error))
        return false;
    }
  }
  return true;
}
