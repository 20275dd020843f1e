// A throw-away device root for one test: a fresh directory that SELVARO_ROOT
// points at while the object lives, so nothing touches this machine's /etc,
// /dev, /var/run or /mnt.
#pragma once

#include <string>
#include <sys/types.h>

class TempRoot {
 public:
  // Creates the directory with the usual tree (dev, etc, var/run,
  // mnt/sdcard/selvaro) and sets SELVARO_ROOT to it for this process.
  TempRoot();
  // Restores SELVARO_ROOT and removes the whole tree.
  ~TempRoot();
  TempRoot(const TempRoot&) = delete;
  TempRoot& operator=(const TempRoot&) = delete;

  const std::string& dir() const { return dir_; }
  // The host path of a device path, e.g. path("/var/run/gpsfeed").
  std::string path(const std::string& device_path) const { return dir_ + device_path; }

  void mkdirs(const std::string& device_path) const;
  void write_file(const std::string& device_path, const std::string& content,
                  mode_t mode = 0644) const;
  // The file's whole content; empty when it does not exist.
  std::string read_file(const std::string& device_path) const;
  bool exists(const std::string& device_path) const;
  // Creates a FIFO (mkfifo) at the device path.
  void make_fifo(const std::string& device_path) const;

 private:
  std::string dir_;
  std::string saved_root_;
  bool had_root_ = false;
};

// Path of a file of the project's reference data (testdata/), e.g.
// "nmea/COPYING.gpsd".
std::string test_data(const std::string& relative);
