// Writing a whole buffer to a descriptor: write(2) may stop early on a
// signal or a full card, and callers need to know how much got in.
#pragma once

#include <cstddef>

// Writes len bytes of data to fd, again after an interrupted call; stops at
// the first error or zero-byte write. Returns how many bytes reached fd.
std::size_t write_all(int fd, const void* data, std::size_t len);
