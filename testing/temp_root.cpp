/*
 * Gives each test its own device root: the constructor makes a unique directory under TMPDIR (or
 * /tmp when it is unset or empty), points SELVARO_ROOT at it and builds the usual tree, and the
 * destructor puts the variable back before deleting the tree. Every file helper reaches the disk
 * through path(), so device paths always land inside that directory.
 */
#include "temp_root.h"

#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace {

// Called by nftw for each entry; std::remove deletes files and empty directories alike, and
// returning 0 keeps the walk going past an entry it could not delete.
int remove_entry(const char* path, const struct stat*, int, struct FTW*) {
  std::remove(path);
  return 0;
}

}  // namespace

TempRoot::TempRoot() {
  const char* tmp = std::getenv("TMPDIR");
  std::string templ = std::string(tmp && *tmp ? tmp : "/tmp") + "/selvaro-root-XXXXXX";
  if (mkdtemp(templ.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  dir_ = templ;
  // Kept so the destructor can restore the earlier value instead of unsetting it.
  if (const char* old = std::getenv("SELVARO_ROOT")) {
    had_root_ = true;
    saved_root_ = old;
  }
  setenv("SELVARO_ROOT", dir_.c_str(), 1);
  for (const char* d : {"/dev", "/etc", "/var/run", "/mnt/sdcard/selvaro"}) mkdirs(d);
}

TempRoot::~TempRoot() {
  if (had_root_) {
    setenv("SELVARO_ROOT", saved_root_.c_str(), 1);
  } else {
    unsetenv("SELVARO_ROOT");
  }
  // Directories made unwritable by a test must not stop the clean-up.
  std::string chmod_all = "chmod -R u+rwx '" + dir_ + "' 2>/dev/null";
  if (std::system(chmod_all.c_str()) != 0) {
  }
  // FTW_DEPTH visits children before their directory, so each directory is already empty when it
  // is removed; FTW_PHYS removes symbolic links themselves rather than following them.
  nftw(dir_.c_str(), remove_entry, 16, FTW_DEPTH | FTW_PHYS);
}

void TempRoot::mkdirs(const std::string& device_path) const {
  std::string p = dir_;
  std::stringstream parts(device_path);
  std::string part;
  // Empty parts from leading or doubled slashes are skipped, so "/var/run" creates dir/var and
  // then dir/var/run; mkdir failures on existing directories are ignored.
  while (std::getline(parts, part, '/')) {
    if (part.empty()) continue;
    p += "/" + part;
    mkdir(p.c_str(), 0755);
  }
}

void TempRoot::write_file(const std::string& device_path, const std::string& content,
                          mode_t mode) const {
  std::string p = path(device_path);
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << content;
  out.close();
  // Applied after the content is written, so a read-only mode such as 0444 takes effect only once
  // the file is filled.
  chmod(p.c_str(), mode);
}

std::string TempRoot::read_file(const std::string& device_path) const {
  std::ifstream in(path(device_path), std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

bool TempRoot::exists(const std::string& device_path) const {
  struct stat st;
  return lstat(path(device_path).c_str(), &st) == 0;
}

void TempRoot::make_fifo(const std::string& device_path) const {
  if (mkfifo(path(device_path).c_str(), 0600) != 0) throw std::runtime_error("mkfifo failed");
}

std::string test_data(const std::string& relative) {
  return std::string(SELVARO_TEST_DATA_DIR) + "/" + relative;
}
