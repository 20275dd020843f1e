// Shared pieces of the fuzz targets: property checks that crash (so the
// fuzzer keeps the input), a private device root, and the fix-record
// properties several readers must keep.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fix_record.h"

// A broken property is a crash, so the fuzzer keeps the input.
#define FUZZ_CHECK(cond)                                                          \
  do {                                                                            \
    if (!(cond)) {                                                                \
      std::fprintf(stderr, "%s:%d: property broken: %s\n", __FILE__, __LINE__, #cond); \
      std::abort();                                                               \
    }                                                                             \
  } while (0)

// A device root of this process's own (etc, var/run, mnt/sdcard/selvaro),
// made on first use in /dev/shm when there is one, removed at exit;
// SELVARO_ROOT points at it.
const std::string& fuzz_root();
std::string fuzz_path(const char* device_path);
void fuzz_write(const char* device_path, const void* data, std::size_t size);
std::string fuzz_read(const char* device_path);
bool fuzz_exists(const char* device_path);
void fuzz_remove(const char* device_path);

// The programs print progress lines; a fuzzer run would drown in them.
void fuzz_quiet_stdout();

// Every field ends inside its slot and holds no text that would split or
// end a fix line (",", CR, LF, "*").
void check_fix_fields(const FixRecord& record);
// The record's fix line reads back as the same record.
void check_fix_line_round_trip(const FixRecord& record);

// Splits data at sep into at most max texts (each a std::string, possibly
// holding NUL bytes up to which C readers see it).
int fuzz_split(const uint8_t* data, std::size_t size, char sep, std::string* texts, int max);
