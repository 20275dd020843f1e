/*
 * Puts SELVARO_ROOT, when set, in front of a fixed path, copied into a DevicePath's fixed buffer.
 */
#include "device_path.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

DevicePath device_path(const char* fixed_path) {
  DevicePath p;
  const char* root = std::getenv("SELVARO_ROOT");
  if (root == nullptr) root = "";
  // Plain copies: the daemon builds several paths every turn.
  std::size_t root_len = std::strlen(root);
  std::size_t path_len = std::strlen(fixed_path);
  // A 4090-byte root and 6-byte path total 4096, leaving no byte for the terminator, so the text
  // is emptied.
  if (root_len + path_len >= sizeof p.text) {
    p.text[0] = '\0';
    return p;
  }
  std::memcpy(p.text, root, root_len);
  std::memcpy(p.text + root_len, fixed_path, path_len + 1);
  return p;
}
