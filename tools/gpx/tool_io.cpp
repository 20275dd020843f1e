/*
 * Gives the conversion tools throttled progress lines and an output that goes either to standard
 * output or to a temporary file beside the target, renamed over it only after flush, fsync and
 * close all succeed. A Progress must be started before it is updated, and it reads the time
 * through its now pointer. An Output opened with output_open ends with output_commit or
 * output_abort, and both leave stream null and temp_path empty.
 */
#include "tool_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

double monotonic_seconds() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

void progress_start(Progress* p, const char* tool) {
  p->tool = tool;
  p->start = p->now();
  p->last = p->start;
  p->shown = false;
}

void progress_update(Progress* p, const char* what, long long done, long long total,
                     const char* units) {
  const double t = p->now();
  // Both gaps must reach a second: with start 0, a call at 0.5 returns, one at 1.2 prints and sets
  // last, and one at 1.9 is skipped.
  if (t - p->start < 1.0 || t - p->last < 1.0) return;
  p->last = t;
  p->shown = true;
  if (total > 0) {
    std::fprintf(p->out, "%s: %s: %lld %s (%lld%%)\n", p->tool, what, done, units,
                 done * 100 / total);
  } else {
    std::fprintf(p->out, "%s: %s: %lld %s\n", p->tool, what, done, units);
  }
  std::fflush(p->out);
}

void progress_finish(Progress* p, long long done, const char* units) {
  // A run too short to print any update also prints no closing line.
  if (!p->shown) return;
  std::fprintf(p->out, "%s: %lld %s in %.1f s\n", p->tool, done, units, p->now() - p->start);
  std::fflush(p->out);
}

int output_open(Output* out, const std::string& path, std::string* error) {
  out->path = path;
  out->temp_path.clear();
  if (path.empty() || path == "-") {
    out->stream = stdout;
    return 0;
  }
  out->temp_path = path + ".XXXXXX";
  // The six X's are replaced in place, so temp_path then holds the real name, in the same
  // directory as path so that rename stays within one file system.
  const int fd = mkostemp(&out->temp_path[0], O_CLOEXEC);
  if (fd < 0) {
    *error = path + ": cannot create: " + std::strerror(errno);
    out->temp_path.clear();
    return -1;
  }
  // mkostemp makes the file private; a converted track is an ordinary file.
  const mode_t mask = umask(0);
  umask(mask);
  fchmod(fd, 0666 & ~mask);
  out->stream = fdopen(fd, "w");
  if (out->stream == nullptr) {
    *error = path + ": " + std::strerror(errno);
    close(fd);
    unlink(out->temp_path.c_str());
    out->temp_path.clear();
    return -1;
  }
  return 0;
}

int output_commit(Output* out, std::string* error) {
  const std::string name = out->temp_path.empty() ? "standard output" : out->path;
  // errno is taken here, before later calls can overwrite it.
  bool ok = std::fflush(out->stream) == 0 && !std::ferror(out->stream);
  int err = ok ? 0 : errno;
  if (out->temp_path.empty()) {
    out->stream = nullptr;
    if (!ok) *error = name + ": write error: " + std::strerror(err);
    return ok ? 0 : -1;
  }
  // The data is on disk before the rename makes it visible under path.
  if (ok && fsync(fileno(out->stream)) != 0) {
    ok = false;
    err = errno;
  }
  // The stream is closed even after an earlier failure, but the first error is the one reported.
  if (std::fclose(out->stream) != 0 && ok) {
    ok = false;
    err = errno;
  }
  out->stream = nullptr;
  if (ok && std::rename(out->temp_path.c_str(), out->path.c_str()) != 0) {
    ok = false;
    err = errno;
  }
  if (!ok) {
    unlink(out->temp_path.c_str());
    *error = name + ": write error: " + std::strerror(err);
  }
  out->temp_path.clear();
  return ok ? 0 : -1;
}

void output_abort(Output* out) {
  // Standard output has no temp_path and is never closed here.
  if (out->stream != nullptr && !out->temp_path.empty()) std::fclose(out->stream);
  if (!out->temp_path.empty()) unlink(out->temp_path.c_str());
  out->stream = nullptr;
  out->temp_path.clear();
}
