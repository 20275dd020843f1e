#include "nav_server.h"

#include <fcntl.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstring>

#include "device_path.h"
#include "write_all.h"

namespace {

const char kClient[] = "SDK";
constexpr int kPauses = 15;

int request_number = 0;
NavServerPause pause_fn = nullptr;

void pause_seconds(unsigned seconds) {
  if (pause_fn != nullptr) {
    pause_fn(seconds);
  } else {
    sleep(seconds);
  }
}

// The device path of one of the four files of exchange n.
DevicePath exchange_path(bool server, const char* kind, int n) {
  char fixed[128];
  if (server) {
    std::snprintf(fixed, sizeof fixed, "/var/run/TomTomNavigationServer.%s.%d.%d.%s", kClient,
                  static_cast<int>(getpid()), n, kind);
  } else {
    std::snprintf(fixed, sizeof fixed, "/var/run/%s.TomTomNavigationServer.%d.%d.%s", kClient,
                  static_cast<int>(getpid()), n, kind);
  }
  return device_path(fixed);
}

// Creates or truncates path and writes all len bytes; 0 or -1. The names
// are predictable and written as root: a link planted there is not followed.
int write_whole(const char* path, const char* data, std::size_t len) {
  int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) return -1;
  const std::size_t done = write_all(fd, data, len);
  return close(fd) == 0 && done == len ? 0 : -1;
}

bool file_opens(const char* path) {
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  close(fd);
  return true;
}

}  // namespace

void nav_server_set_pause(NavServerPause pause) { pause_fn = pause; }

int nav_server_request_number() { return request_number; }

int nav_server_call(const char* request, char* reply, std::size_t reply_size) {
  if (reply_size > 0) std::memset(reply, 0, reply_size);
  int n = ++request_number;

  // The request ends with "|" and one zero byte, no newline.
  std::size_t len = std::strlen(request);
  char message[1002];
  if (len + 2 > sizeof message) return -1;
  std::memcpy(message, request, len);
  message[len] = '|';
  message[len + 1] = '\0';
  // The finished file announces a complete message, so it comes second; a
  // request the server cannot see is not worth fifteen seconds of waiting.
  if (write_whole(exchange_path(false, "message", n), message, len + 2) != 0) return -1;
  if (write_whole(exchange_path(false, "finished", n), "finished\n", 9) != 0) return -1;

  DevicePath server_finished = exchange_path(true, "finished", n);
  for (int pauses = 0; !file_opens(server_finished) && pauses < kPauses; ++pauses) {
    pause_seconds(1);
  }
  unlink(server_finished);

  DevicePath server_message = exchange_path(true, "message", n);
  std::FILE* f = std::fopen(server_message, "r");
  if (f == nullptr) return -1;
  if (reply_size > 1) {
    int size = reply_size > INT_MAX ? INT_MAX : static_cast<int>(reply_size);
    if (std::fgets(reply, size, f) == nullptr) reply[0] = '\0';
  }
  std::fclose(f);
  unlink(server_message);
  return 0;
}
