/*
 * Gives the fuzz targets a private directory tree in place of the device's file system, plus
 * checks on fix records. fuzz_root makes the tree on first call, under /dev/shm if that exists and
 * otherwise /tmp, creates its fixed subdirectories, sets SELVARO_ROOT and registers its removal at
 * exit. Every file helper maps a device path onto it through fuzz_path, so whichever helper is
 * called first creates the root. The record checks walk each field through the kFixFields member
 * pointers; fuzz_split cuts raw input into strings.
 */
#include "fuzz_support.h"

#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

namespace {

// Empty until fuzz_root runs; all path helpers read it through fuzz_root.
std::string root;

// FTW_DEPTH in remove_root hands over a directory's entries before the directory itself, so each
// directory is already empty when std::remove reaches it; returning 0 keeps the walk going.
int remove_entry(const char* path, const struct stat*, int, struct FTW*) {
  std::remove(path);
  return 0;
}

void remove_root() {
  if (!root.empty()) nftw(root.c_str(), remove_entry, 16, FTW_DEPTH | FTW_PHYS);
}

// Each component is created in turn: "/var/run" makes base + "/var" and then base + "/var/run";
// mkdir errors such as an existing directory are ignored.
void make_dirs(const std::string& base, const char* device_path) {
  std::string p = base;
  for (const char* s = device_path; *s != '\0';) {
    const char* e = std::strchr(s + 1, '/');
    if (e == nullptr) e = s + std::strlen(s);
    p.append(s, e);
    mkdir(p.c_str(), 0755);
    s = e;
  }
}

}  // namespace

const std::string& fuzz_root() {
  if (root.empty()) {
    struct stat st;
    std::string templ = stat("/dev/shm", &st) == 0 ? "/dev/shm" : "/tmp";
    templ += "/selvaro-fuzz-XXXXXX";
    // mkdtemp replaces the XXXXXX in place inside the string's own buffer.
    if (mkdtemp(templ.data()) == nullptr) std::abort();
    root = templ;
    for (const char* d : {"/dev", "/etc", "/var/run", "/mnt/sdcard/selvaro/tracks"}) make_dirs(root, d);
    setenv("SELVARO_ROOT", root.c_str(), 1);
    std::atexit(remove_root);
  }
  return root;
}

std::string fuzz_path(const char* device_path) { return fuzz_root() + device_path; }

void fuzz_write(const char* device_path, const void* data, std::size_t size) {
  int fd = open(fuzz_path(device_path).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  FUZZ_CHECK(fd >= 0);
  // A short write counts as a broken property, so a target never runs on a partly written file.
  FUZZ_CHECK(write(fd, data, size) == static_cast<ssize_t>(size));
  close(fd);
}

std::string fuzz_read(const char* device_path) {
  std::string text;
  int fd = open(fuzz_path(device_path).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return text;
  char buf[4096];
  ssize_t n;
  while ((n = read(fd, buf, sizeof buf)) > 0) text.append(buf, static_cast<std::size_t>(n));
  close(fd);
  return text;
}

bool fuzz_exists(const char* device_path) {
  struct stat st;
  // lstat also counts a dangling symlink as existing.
  return lstat(fuzz_path(device_path).c_str(), &st) == 0;
}

void fuzz_remove(const char* device_path) { unlink(fuzz_path(device_path).c_str()); }

void fuzz_quiet_stdout() {
  if (std::freopen("/dev/null", "w", stdout) == nullptr) std::abort();
}

void check_fix_fields(const FixRecord& record) {
  for (FixField f : kFixFields) {
    const char* field = record.*f;
    const void* end = std::memchr(field, '\0', kFieldSize);
    FUZZ_CHECK(end != nullptr);
    FUZZ_CHECK(std::strpbrk(field, ",\r\n*") == nullptr);
  }
}

void check_fix_line_round_trip(const FixRecord& record) {
  char line[kFixLineMax + 2];
  int n = fix_line_text(record, line, sizeof line);
  FUZZ_CHECK(n > 0 && n <= kFixLineMax + 1);
  FUZZ_CHECK(line[n - 1] == '\n');
  std::FILE* f = fmemopen(line, static_cast<std::size_t>(n), "r");
  FUZZ_CHECK(f != nullptr);
  FixRecord back;
  FUZZ_CHECK(read_fix_line(f, back) == 0);
  std::fclose(f);
  for (FixField field : kFixFields) FUZZ_CHECK(std::strcmp(record.*field, back.*field) == 0);
}

// The loop runs to i == size, so the piece after the last separator is kept: "a,,b" split at ','
// gives "a", "", "b" (count 3), and empty data gives one empty text. Pieces beyond max are
// dropped, and texts past count keep whatever they held.
int fuzz_split(const uint8_t* data, std::size_t size, char sep, std::string* texts, int max) {
  int count = 0;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= size && count < max; ++i) {
    if (i == size || static_cast<char>(data[i]) == sep) {
      texts[count++].assign(reinterpret_cast<const char*>(data) + start, i - start);
      start = i + 1;
    }
  }
  return count;
}
