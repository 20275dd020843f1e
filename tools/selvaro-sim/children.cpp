/*
 * Starts, reaps and stops the simulator's child processes. start_child forks each program into its
 * own process group, appending its output to a log, with standard input from a pipe or /dev/null.
 * reap_children collects exits without blocking and updates the matching Child records. stop_all
 * sends SIGTERM and then SIGKILL to every started group and to every live process /proc shows as
 * ours, which includes adopted orphans once become_subreaper succeeded.
 */
#include "children.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

namespace {

// Our own children by /proc: also the orphans handed to us as subreaper.
std::vector<pid_t> own_children() {
  std::vector<pid_t> out;
  const pid_t self = getpid();
  DIR* proc = opendir("/proc");
  if (!proc) return out;
  while (struct dirent* e = readdir(proc)) {
    char* end = nullptr;
    long pid = std::strtol(e->d_name, &end, 10);
    // Skips non-numeric entries such as "self".
    if (pid <= 0 || *end != '\0') continue;
    std::ifstream stat(std::string("/proc/") + e->d_name + "/stat");
    std::string text;
    std::getline(stat, text);
    // "pid (comm) state ppid ...": the name may hold blanks and parentheses.
    std::string::size_type close = text.rfind(')');
    // A process gone since readdir leaves the text empty and is skipped here.
    if (close == std::string::npos) continue;
    char state = 0;
    long ppid = 0;
    if (std::sscanf(text.c_str() + close + 1, " %c %ld", &state, &ppid) == 2 && ppid == self &&
        state != 'Z')
      out.push_back(static_cast<pid_t>(pid));
  }
  closedir(proc);
  return out;
}

void signal_everything(std::vector<Child*>& children, int sig) {
  for (Child* c : children)
    if (c->running) kill(-c->pid, sig);  // the group: with what it started
  for (pid_t pid : own_children()) {
    kill(pid, sig);
    // A group it leads (the daemon's shell started it in its own group).
    if (getpgid(pid) == pid) kill(-pid, sig);
  }
}

void reap_all(std::vector<Child*>& children) { reap_children(children); }

void sleep_ms(int ms) {
  // For example, 1250 ms becomes {1, 250000000}; after EINTR, nanosleep resumes with the remaining
  // time.
  struct timespec t = {ms / 1000, (ms % 1000) * 1000000L};
  while (nanosleep(&t, &t) != 0 && errno == EINTR) {
  }
}

}  // namespace

// Orphaned descendants are then reparented to us, so own_children and waitpid see them.
bool become_subreaper() { return prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0) == 0; }

bool start_child(Child& child, const std::vector<std::string>& argv, const std::string& log_path,
                 bool with_stdin, std::string* error) {
  // The log and pipe are O_CLOEXEC; dup2 clears that flag, so only descriptors 0, 1 and 2 reach
  // the program.
  int log = open(log_path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (log < 0) {
    if (error) *error = log_path + ": " + std::strerror(errno);
    return false;
  }
  int in[2] = {-1, -1};
  // Without with_stdin, in[1] stays -1 and the Child gets no pipe.
  if (with_stdin ? pipe2(in, O_CLOEXEC) != 0 : (in[0] = open("/dev/null", O_RDONLY | O_CLOEXEC)) < 0) {
    if (error) *error = std::string("standard input: ") + std::strerror(errno);
    close(log);
    return false;
  }
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  const pid_t parent = getpid();
  pid_t pid = fork();
  if (pid == 0) {
    setpgid(0, 0);
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    // If the parent died before the prctl, no death signal would come, so check its pid.
    if (getppid() != parent) _exit(127);  // the simulator is gone already
    sigset_t none;
    sigemptyset(&none);
    // A blocked mask and ignored signals survive exec, so both are reset.
    sigprocmask(SIG_SETMASK, &none, nullptr);
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGUSR1, SIGUSR2, SIGCHLD, SIGTTIN})
      signal(sig, SIG_DFL);
    dup2(in[0], 0);
    dup2(log, 1);
    dup2(log, 2);
    execv(args[0], args.data());
    std::fprintf(stderr, "selvaro-sim: cannot run %s: %s\n", args[0], std::strerror(errno));
    _exit(127);
  }
  close(log);
  close(in[0]);
  if (pid < 0) {
    if (in[1] >= 0) close(in[1]);
    if (error) *error = std::string("fork: ") + std::strerror(errno);
    return false;
  }
  // Also set in the parent, so a group signal sent right after return reaches the child even if it
  // has not run yet.
  setpgid(pid, pid);  // also here: no race with a signal to the group
  // Without a '/', rfind gives npos, and npos + 1 wraps to 0, keeping the whole name.
  child.name = argv[0].substr(argv[0].rfind('/') + 1);
  child.pid = pid;
  child.stdin_fd = in[1];
  child.running = true;
  child.status = 0;
  return true;
}

std::vector<Child*> reap_children(std::vector<Child*>& children) {
  std::vector<Child*> ended;
  int status;
  pid_t pid;
  // Also collects adopted processes that are not in children; those are only reaped.
  while ((pid = waitpid(-1, &status, WNOHANG)) > 0) {
    for (Child* c : children) {
      if (c->running && c->pid == pid) {
        c->running = false;
        c->status = status;
        if (c->stdin_fd >= 0) close(c->stdin_fd);
        c->stdin_fd = -1;
        ended.push_back(c);
      }
    }
  }
  return ended;
}

std::string describe_status(int s) {
  // For example, "status 1" or "signal 15 (Terminated)".
  if (WIFEXITED(s)) return "status " + std::to_string(WEXITSTATUS(s));
  if (WIFSIGNALED(s))
    return "signal " + std::to_string(WTERMSIG(s)) + " (" + strsignal(WTERMSIG(s)) + ")";
  return "wait status " + std::to_string(s);
}

void stop_all(std::vector<Child*>& children, int grace_ms) {
  signal_everything(children, SIGTERM);
  // Polls every 20 ms and returns as soon as /proc shows no live child.
  for (int waited = 0; waited < grace_ms; waited += 20) {
    reap_all(children);
    if (own_children().empty()) return;
    sleep_ms(20);
  }
  signal_everything(children, SIGKILL);
  for (int waited = 0; waited < 2000 && !own_children().empty(); waited += 20) {
    reap_all(children);
    sleep_ms(20);
  }
  reap_all(children);
}
