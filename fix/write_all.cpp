/*
 * write_all repeats write(2) until every byte is in, retrying on EINTR and stopping at an error or
 * a zero-byte write. append_whole records the size with fstat before calling it, so a partial
 * append can be truncated back.
 */
#include "write_all.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

std::size_t write_all(int fd, const void* data, std::size_t len) {
  const char* p = static_cast<const char*>(data);
  std::size_t done = 0;
  while (done < len) {
    ssize_t w = write(fd, p + done, len - done);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) break;
    done += static_cast<std::size_t>(w);
  }
  return done;
}

AppendResult append_whole(int fd, const void* data, std::size_t len) {
  struct stat before;
  if (fstat(fd, &before) != 0) return AppendResult::kNothing;
  const std::size_t written = write_all(fd, data, len);
  if (written == len) return AppendResult::kWhole;
  if (written == 0) return AppendResult::kNothing;
  struct stat after;
  // For example, a 13-byte file with 4 bytes written is cut back only if it is now 17 bytes; any
  // other size leaves kPartLeft.
  if (fstat(fd, &after) == 0 && after.st_size == before.st_size + static_cast<off_t>(written) &&
      ftruncate(fd, before.st_size) == 0) {
    return AppendResult::kNothing;
  }
  return AppendResult::kPartLeft;
}
