/*
 * Prints the version or help for a lone --version or --help argument, flushing standard output
 * each time.
 */
#include "program_info.h"

#include <cstdio>
#include <cstring>

int print_version(const char* name) {
  std::printf("%s %s\n", name, SELVARO_VERSION);
  std::fflush(stdout);
  return 0;
}

int answer_version_or_help(int argc, char** argv, const char* name, const char* help) {
  // No arguments, or two or more, return -1 unprinted.
  if (argc != 2) return -1;
  if (std::strcmp(argv[1], "--version") == 0) return print_version(name);
  if (std::strcmp(argv[1], "--help") == 0) {
    std::fputs(help, stdout);
    std::fflush(stdout);
    return 0;
  }
  return -1;
}
