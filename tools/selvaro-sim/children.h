// The processes the simulator starts, and stopping all of them again.
//
// Each child runs in a process group of its own, its output appended to a
// log file. The simulator is a subreaper, so what a child leaves running (the
// daemon that selvaro's start script puts in the background) becomes the
// simulator's child too, and stop_all() finds it.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

struct Child {
  std::string name;
  pid_t pid = -1;
  int stdin_fd = -1;  // write end of its standard input, when asked for
  bool running = false;
  int status = 0;     // wait status once it ended
};

// Makes this process the reaper of its orphaned descendants.
bool become_subreaper();

// Starts argv[0]'s file with argv, standard output and error appended to
// log_path, standard input a pipe (with_stdin) or /dev/null. The child gets
// SIGTERM when the simulator dies. False with the reason in *error.
bool start_child(Child& child, const std::vector<std::string>& argv, const std::string& log_path,
                 bool with_stdin, std::string* error);

// Reaps whatever ended; marks the children it knows. Returns those of them
// that ended in this call.
std::vector<Child*> reap_children(std::vector<Child*>& children);

// "status 0", "signal 9 (Killed)".
std::string describe_status(int wait_status);

// SIGTERM to every child's group and to every other process left to us,
// then SIGKILL to whatever is still there after grace_ms; reaps them all.
void stop_all(std::vector<Child*>& children, int grace_ms);
