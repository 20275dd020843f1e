// Running the real programs from black-box tests.
//
// Programs are found in SELVARO_BIN_DIR (default: the build's bin folder).
// SELVARO_EXEC_WRAPPER, when set, is put in front of every program of that
// folder (for example "qemu-arm" to run the device binaries on this
// machine, or valgrind); the host's own programs (sh, unshare) run as they
// are. A qemu wrapper is given the invocation name with "-0 NAME"; other
// wrappers (valgrind) cannot take one, unless SELVARO_EXEC_WRAPPER_ARGV0=1
// says so (=0 says they cannot).
#pragma once

#include <sys/types.h>

#include <map>
#include <string>
#include <vector>

// Path of a program of the build, e.g. program_path("selvarod").
std::string program_path(const std::string& name);

struct RunResult {
  int status = -1;       // exit status, or -1 when killed or timed out
  int signal = 0;        // the signal that ended it, if any
  bool timed_out = false;
  std::string out;       // everything written to standard output
  std::string err;       // everything written to standard error
};

// A started program; its output goes to temporary files.
class Process {
 public:
  // argv[0] is the invocation name the program sees; program is the file to
  // execute (a program_path() or any executable). env adds to or replaces
  // variables of this process's environment (SELVARO_ROOT is inherited).
  Process(const std::string& program, const std::vector<std::string>& argv,
          const std::map<std::string, std::string>& env = {});
  ~Process();  // kills the program if it still runs
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;

  pid_t pid() const { return pid_; }
  bool running();
  // Waits up to timeout_ms for the end; kills it (SIGKILL) on time-out.
  RunResult wait(int timeout_ms);
  void kill(int sig);
  // Output so far.
  std::string out() const;

 private:
  pid_t pid_ = -1;
  bool reaped_ = false;
  int raw_status_ = 0;
  std::string out_path_;
  std::string err_path_;
};

// A shell command line that runs a program of the build the way Process does,
// for scripts that tests write (such as a start script that runs selvarod):
// program_path(name), preceded by SELVARO_EXEC_WRAPPER (and "-0 PATH" for a
// wrapper that takes it) when the wrapper is set, each word quoted for sh. Under qemu-arm a shell cannot run
// an ARM program by itself.
std::string script_command(const std::string& name);

// True when the wrapper in SELVARO_EXEC_WRAPPER is given "-0 NAME".
bool wrapper_takes_argv0();
// True when a program started as program with argv[0] argv0 sees argv0 as
// its invocation name: always without a wrapper or with a qemu one; with
// another only for a bare name equal to the program's file name (the
// wrapper then finds it on PATH). Tests of invocation names skip otherwise.
bool exec_keeps_argv0(const std::string& program, const std::string& argv0);

// Starts a program and waits for it (at most timeout_ms).
RunResult run_program(const std::string& program, const std::vector<std::string>& argv,
                      const std::map<std::string, std::string>& env = {},
                      int timeout_ms = 30000);

// Polls cond every 10 ms until it holds or timeout_ms passes.
template <typename Cond>
bool wait_until(Cond cond, int timeout_ms);

void sleep_ms(int ms);

template <typename Cond>
bool wait_until(Cond cond, int timeout_ms) {
  for (int waited = 0; waited <= timeout_ms; waited += 10) {
    if (cond()) return true;
    sleep_ms(10);
  }
  return cond();
}
