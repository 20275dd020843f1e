// Writing a whole buffer to a descriptor: write(2) may stop early on a
// signal or a full card, and callers need to know how much got in.
#pragma once

#include <cstddef>

// Writes len bytes of data to fd, again after an interrupted call; stops at
// the first error or zero-byte write. Returns how many bytes reached fd.
std::size_t write_all(int fd, const void* data, std::size_t len);

// What append_whole left in the file.
enum class AppendResult {
  kWhole,     // every byte
  kNothing,   // none: the write failed at once, or what got in was cut off again
  kPartLeft,  // the first bytes only, which could not be taken back
};

// Appends len bytes to fd, which is open with O_APPEND, as one write, so a
// reader sees the text whole or not at all. When only part of it got in (a
// card that filled up), that part is cut off again, but only if the file
// grew by exactly those bytes: another writer's lines are never cut. A file
// whose size cannot be read gets nothing, since nothing could be taken
// back from it.
AppendResult append_whole(int fd, const void* data, std::size_t len);
