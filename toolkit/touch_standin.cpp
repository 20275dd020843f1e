#include "touch_standin.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "device_path.h"

namespace {

int fail(const char* path, const char* what) {
  std::fprintf(stderr, "%s: %s\n", path, what);
  return -1;
}

// Opens the FIFO for writing once somebody reads it.
int open_fifo_writer(const char* path, int wait_ms) {
  // ENXIO from a non-blocking write-only open means the FIFO has no reader. With wait_ms 50, opens
  // happen at waited 0, 10, …, 50 (six tries) before giving up.
  for (int waited = 0;; waited += 10) {
    int fd = open(path, O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0 || errno != ENXIO) return fd;
    if (waited >= wait_ms) {
      errno = ENXIO;
      return -1;
    }
    usleep(10000);
  }
}

int write_all(int fd, const unsigned char* p, std::size_t n, int wait_ms) {
  while (n > 0) {
    ssize_t w = write(fd, p, n);
    if (w > 0) {
      p += w;
      n -= static_cast<std::size_t>(w);
    } else if (w < 0 && errno == EAGAIN) {
      pollfd pfd = {fd, POLLOUT, 0};
      // Each wait for room may take the full wait_ms. A timeout or a poll error ends the write
      // with -1.
      if (poll(&pfd, 1, wait_ms) <= 0) return -1;
    } else if (w < 0 && errno != EINTR) {
      return -1;
    }
  }
  return 0;
}

}  // namespace

int ts_standin_send(const TouchSample* samples, int count, int wait_ms) {
  const DevicePath path = device_path("/dev/ts");
  struct stat st;
  if (stat(path, &st) != 0) return fail(path, std::strerror(errno));
  int fd;
  if (S_ISFIFO(st.st_mode)) {
    fd = open_fifo_writer(path, wait_ms);
    if (fd < 0 && errno == ENXIO) return fail(path, "nobody reads the touchscreen");
  } else if (S_ISREG(st.st_mode)) {
    fd = open(path, O_WRONLY | O_APPEND | O_CLOEXEC);
  } else {
    return fail(path, "not a touchscreen stand-in (FIFO or regular file)");
  }
  if (fd < 0) return fail(path, std::strerror(errno));
  int r = write_all(fd, reinterpret_cast<const unsigned char*>(samples),
                    sizeof(TouchSample) * static_cast<std::size_t>(count), wait_ms);
  // The message is printed, but r is still returned after the descriptor is closed.
  if (r != 0) fail(path, errno ? std::strerror(errno) : "write timed out");
  close(fd);
  return r;
}
