// A throw-away device root for the device benchmarks, which run on the
// device or under qemu-arm without the test support library.
#pragma once

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <string>

// Makes a fresh root under $TMPDIR (or /tmp) with the device folders and
// points SELVARO_ROOT at it; exits with a message when that fails.
inline std::string make_bench_root() {
  const char* tmp = std::getenv("TMPDIR");
  std::string dir = std::string(tmp && *tmp ? tmp : "/tmp") + "/selvaro-dbench-XXXXXX";
  if (mkdtemp(&dir[0]) == nullptr) {
    std::perror("mkdtemp");
    std::exit(2);
  }
  for (const char* sub : {"/etc", "/dev", "/var", "/var/run", "/mnt", "/mnt/sdcard",
                          "/mnt/sdcard/selvaro", "/mnt/sdcard/selvaro/tracks"}) {
    mkdir((dir + sub).c_str(), 0755);
  }
  setenv("SELVARO_ROOT", dir.c_str(), 1);
  return dir;
}

inline void write_bench_file(const std::string& path, const std::string& text) {
  std::FILE* f = std::fopen(path.c_str(), "w");
  if (f == nullptr || std::fwrite(text.data(), 1, text.size(), f) != text.size() ||
      std::fclose(f) != 0) {
    std::perror(path.c_str());
    std::exit(2);
  }
}

// Removes the root again (the benchmarks leave only plain files there).
inline void remove_bench_root(const std::string& dir) {
  std::string command = "rm -rf '" + dir + "'";
  if (std::system(command.c_str()) != 0) std::fprintf(stderr, "could not remove %s\n", dir.c_str());
}

// The repeat count from the command line (default 1).
inline long bench_count(int argc, char** argv, int index) {
  return argc > index ? std::strtol(argv[index], nullptr, 10) : 1;
}
