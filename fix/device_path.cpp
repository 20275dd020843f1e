#include "device_path.h"

#include <cstdio>
#include <cstdlib>

DevicePath device_path(const char* fixed_path) {
  DevicePath p;
  const char* root = std::getenv("SELVARO_ROOT");
  if (root == nullptr) root = "";
  int n = std::snprintf(p.text, sizeof p.text, "%s%s", root, fixed_path);
  if (n < 0 || static_cast<std::size_t>(n) >= sizeof p.text) p.text[0] = '\0';
  return p;
}
