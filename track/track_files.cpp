/*
 * Finds a track's name from its path, tells the daemon's recordings ("current" or "past-" plus
 * digits, any letter case) from other tracks, and refuses files that open like XML;
 * svt_is_recorded_track lowercases the path, checks ".svt", then compares the name
 * track_name_from_path gives.
 */
#include "track_files.h"

#include <cstdio>
#include <cstring>

std::string track_name_from_path(const std::string& path) {
  std::string name = path;
  while (name.size() > 1 && name.back() == '/') name.pop_back();
  const std::size_t slash = name.rfind('/');
  if (slash != std::string::npos) name.erase(0, slash + 1);
  // Only longer than four, so a name that is just ".svt" is left whole.
  if (name.size() > 4 && name.compare(name.size() - 4, 4, ".svt") == 0) name.resize(name.size() - 4);
  return name;
}

bool svt_is_recorded_track(const std::string& path) {
  // Any case: a computer reading the FAT card may show CURRENT.SVT.
  std::string lower = path;
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  if (lower.size() < 4 || lower.compare(lower.size() - 4, 4, ".svt") != 0) return false;
  const std::string name = track_name_from_path(lower);
  if (name == "current") return true;
  // At most five characters is "past-" with no digits, refused.
  if (name.size() <= 5 || name.compare(0, 5, "past-") != 0) return false;
  return name.find_first_not_of("0123456789", 5) == std::string::npos;
}

std::string refuse_gpx_input(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "re");
  // A file that cannot be opened is not refused here.
  if (f == nullptr) return "";
  char head[64];
  const std::size_t n = std::fread(head, 1, sizeof head, f);
  std::fclose(f);
  std::size_t i = 0;
  if (n >= 3 && std::memcmp(head, "\xEF\xBB\xBF", 3) == 0) i = 3;  // a UTF-8 byte order mark
  while (i < n && (head[i] == ' ' || head[i] == '\t' || head[i] == '\r' || head[i] == '\n')) ++i;
  // A fix line never starts with "<"; GPX and every XML document do.
  if (i == n || head[i] != '<') return "";
  return path + ": a GPX (XML) file, not a track file: gpx2svt converts GPX to a track file";
}
