// Registration of a program in the device's power-event scripts, so that
// "/etc/rc.suspend" stops it before a suspend and "/etc/rc.resume" and
// "/etc/rc.boot" start the daemon again.
//
// The device runs these scripts as root, so a line is only ever built from
// an invocation name that the shell takes as one plain word: letters, digits
// and "._/+-", not starting with "-", with a non-empty base name, neither it
// nor its base name a shell reserved word ("fi", "done", ...), and short
// enough that every line it makes fits the 1000-character line buffers. Any
// other name registers nothing, in any script. Registration is idempotent
// (an exact whole line that is already present is not added again), never
// truncates an existing script, and every failure is silent: the program
// carries on.
#pragma once

// Maximum length of an invocation name and of a built line: 1000-character
// buffers, terminator included.
constexpr int kRcLineSize = 1000;

// Adds "killall <base name>\n" to "/etc/rc.suspend" unless present.
void register_suspend_kill(const char* invocation_name);

// Adds "<invocation name> &\n" to the script at script_path (a device path
// such as "/etc/rc.resume", opened through device_path) unless present.
void register_restart(const char* invocation_name, const char* script_path);

// The building blocks, for tests and for callers that want to know.

// True when the name may go into a script line (see above).
bool rc_name_allowed(const char* invocation_name);

// Adds line (ending in "\n") to the script unless an identical whole line is
// there. A script that does not exist is created with "#!/bin/sh\n" and mode
// 0755; an existing one is only appended to. Returns 1 when the line was
// added, 0 when it was already present, -1 when nothing could be written.
int rc_script_add_line(const char* script_path, const char* line);
