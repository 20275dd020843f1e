/*
 * Starts programs for black-box tests, with standard input from /dev/null and standard output and
 * error in two temporary files. The constructor builds the executable and its argument list
 * (wrapper words first, then "-0 NAME", a PATH lookup of a bare name, or the plain path), forks,
 * and the child sets up its descriptors before execvp. running() and wait() reap the child with
 * waitpid into raw_status_, and reaped_ keeps later kills and waits off it. The destructor kills
 * an unreaped child's process group and removes both files.
 */
#include "process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace {

// A file that cannot be opened gives an empty string.
std::string read_all(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// mkstemp creates the file under a unique name; only the path is kept, and the child reopens it.
// An empty TMPDIR counts as unset.
std::string temp_file(const char* tag) {
  const char* tmp = std::getenv("TMPDIR");
  std::string templ = std::string(tmp && *tmp ? tmp : "/tmp") + "/selvaro-" + tag + "-XXXXXX";
  int fd = mkstemp(templ.data());
  if (fd < 0) throw std::runtime_error("mkstemp failed");
  close(fd);
  return templ;
}

// Splits on whitespace only, so quotes inside the variable are not honoured; a null text, such as
// an unset variable, gives no words.
std::vector<std::string> split_words(const char* text) {
  std::vector<std::string> words;
  std::stringstream s(text ? text : "");
  std::string w;
  while (s >> w) words.push_back(w);
  return words;
}

}  // namespace

void sleep_ms(int ms) {
  // For example, 1500 ms gives 1 s and 500000000 ns.
  struct timespec ts = {ms / 1000, (ms % 1000) * 1000000L};
  // When a signal interrupts it, nanosleep stores the time left in ts, so the loop sleeps only for
  // the rest.
  while (nanosleep(&ts, &ts) != 0) {
  }
}

// An empty name gives the folder with a trailing "/", which Process uses as a prefix.
std::string program_path(const std::string& name) {
  const char* dir = std::getenv("SELVARO_BIN_DIR");
  return std::string(dir && *dir ? dir : SELVARO_DEFAULT_BIN_DIR) + "/" + name;
}

namespace {

// Each ' becomes '\'' (close the quote, an escaped quote, reopen), so it's gives 'it'\''s'.
std::string shell_quote(const std::string& word) {
  std::string q = "'";
  for (char c : word) {
    if (c == '\'') {
      q += "'\\''";
    } else {
      q += c;
    }
  }
  return q + "'";
}

}  // namespace

std::string script_command(const std::string& name) {
  const std::string path = program_path(name);
  std::string line;
  for (const std::string& w : split_words(std::getenv("SELVARO_EXEC_WRAPPER"))) {
    line += shell_quote(w) + " ";
  }
  // wrapper_takes_argv0() is true without a wrapper, so the empty check keeps "-0" out of a plain
  // command.
  if (!line.empty() && wrapper_takes_argv0()) line += "-0 " + shell_quote(path) + " ";
  return line + shell_quote(path);
}

bool wrapper_takes_argv0() {
  const char* set = std::getenv("SELVARO_EXEC_WRAPPER_ARGV0");
  // Any other non-empty value than "0" counts as yes.
  if (set != nullptr && *set != '\0') return std::strcmp(set, "0") != 0;
  std::vector<std::string> words = split_words(std::getenv("SELVARO_EXEC_WRAPPER"));
  if (words.empty()) return true;
  // rfind gives npos for a name without "/", and npos + 1 wraps to 0, so the whole word is kept;
  // /usr/bin/qemu-arm gives qemu-arm.
  std::string first = words[0].substr(words[0].rfind('/') + 1);
  return first.compare(0, 4, "qemu") == 0;
}

bool exec_keeps_argv0(const std::string& program, const std::string& argv0) {
  if (split_words(std::getenv("SELVARO_EXEC_WRAPPER")).empty() || wrapper_takes_argv0()) {
    return true;
  }
  // Such a wrapper finds a bare name on PATH and passes it on as it is.
  return argv0.find('/') == std::string::npos &&
         program.substr(program.rfind('/') + 1) == argv0;
}

Process::Process(const std::string& program, const std::vector<std::string>& argv,
                 const std::map<std::string, std::string>& env) {
  out_path_ = temp_file("out");
  err_path_ = temp_file("err");
  std::vector<std::string> words = split_words(std::getenv("SELVARO_EXEC_WRAPPER"));
  // Only the build's own programs need the wrapper (an emulator, a checker);
  // the host's shell and tools run as they are.
  const std::string bin_dir = program_path("");
  // A program outside the build's folder, such as /bin/sh, runs without the wrapper.
  if (program.compare(0, bin_dir.size(), bin_dir) != 0) words.clear();
  std::string file = program;
  std::vector<std::string> args;
  std::string search_dir;
  if (!words.empty()) {
    file = words[0];
    args = words;
    if (argv.empty()) {
      args.push_back(program);
    } else if (wrapper_takes_argv0()) {
      // "-0 NAME" keeps the invocation name (qemu-arm understands it).
      args.push_back("-0");
      args.push_back(argv[0]);
      args.push_back(program);
    } else if (exec_keeps_argv0(program, argv[0])) {
      // The wrapper looks the bare name up on PATH (valgrind does).
      args.push_back(argv[0]);
      // The child puts the program's folder first on PATH, so the wrapper finds the bare argv[0]
      // there.
      search_dir = program.substr(0, program.rfind('/'));
    } else {
      args.push_back(program);
    }
    // The remaining arguments follow; argv[0] is left out because it was handled above.
    args.insert(args.end(), argv.begin() + (argv.empty() ? 0 : 1), argv.end());
  } else {
    // Without a wrapper, argv[0] goes to execvp unchanged as the invocation name.
    args = argv;
  }
  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    // The child leads its own process group, so kill(-pid_) also reaches programs it starts.
    setpgid(0, 0);
    int in = open("/dev/null", O_RDONLY);
    // No O_CREAT is needed: temp_file has already created both files.
    int out = open(out_path_.c_str(), O_WRONLY | O_TRUNC);
    int err = open(err_path_.c_str(), O_WRONLY | O_TRUNC);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    for (const auto& kv : env) setenv(kv.first.c_str(), kv.second.c_str(), 1);
    if (!search_dir.empty()) {
      const char* path = std::getenv("PATH");
      // The folder is put in front of the existing PATH, or of /usr/bin:/bin when PATH is unset.
      setenv("PATH", (search_dir + ":" + (path ? path : "/usr/bin:/bin")).c_str(), 1);
    }
    std::vector<char*> cargv;
    for (auto& a : args) cargv.push_back(const_cast<char*>(a.c_str()));
    cargv.push_back(nullptr);
    execvp(file.c_str(), cargv.data());
    // 127 is what sh reports for a command that cannot be run; _exit leaves the parent's copied
    // stdio buffers unflushed.
    _exit(127);
  }
}

Process::~Process() {
  if (!reaped_) {
    ::kill(-pid_, SIGKILL);
    ::kill(pid_, SIGKILL);
    // Waiting after the kill keeps the child from staying a zombie.
    waitpid(pid_, &raw_status_, 0);
  }
  std::remove(out_path_.c_str());
  std::remove(err_path_.c_str());
}

bool Process::running() {
  if (reaped_) return false;
  // With WNOHANG, waitpid returns 0 while the child runs.
  pid_t r = waitpid(pid_, &raw_status_, WNOHANG);
  if (r == pid_) reaped_ = true;
  return !reaped_;
}

void Process::kill(int sig) {
  if (!reaped_) ::kill(pid_, sig);
}

std::string Process::out() const { return read_all(out_path_); }

RunResult Process::wait(int timeout_ms) {
  RunResult r;
  if (!wait_until([this] { return !running(); }, timeout_ms)) {
    r.timed_out = true;
    ::kill(-pid_, SIGKILL);
    ::kill(pid_, SIGKILL);
    waitpid(pid_, &raw_status_, 0);
    reaped_ = true;
  }
  // After a time-out, status stays -1 and signal becomes SIGKILL.
  if (WIFEXITED(raw_status_) && !r.timed_out) r.status = WEXITSTATUS(raw_status_);
  if (WIFSIGNALED(raw_status_)) r.signal = WTERMSIG(raw_status_);
  r.out = read_all(out_path_);
  r.err = read_all(err_path_);
  return r;
}

RunResult run_program(const std::string& program, const std::vector<std::string>& argv,
                      const std::map<std::string, std::string>& env, int timeout_ms) {
  Process p(program, argv, env);
  return p.wait(timeout_ms);
}
