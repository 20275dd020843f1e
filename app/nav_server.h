// Client side of the navigation application's message server: one blocking
// request/reply exchange through four files in "/var/run".
//
//   client writes  /var/run/SDK.TomTomNavigationServer.<pid>.<n>.message   "<request>|\0"
//   client writes  /var/run/SDK.TomTomNavigationServer.<pid>.<n>.finished  "finished\n"
//   server writes  /var/run/TomTomNavigationServer.SDK.<pid>.<n>.message   the reply
//   server writes  /var/run/TomTomNavigationServer.SDK.<pid>.<n>.finished  (exists)
//
// <n> counts the exchanges of this process from 1.
#pragma once

#include <cstddef>

// Sends request and waits up to fifteen one-second pauses for the server's
// finished file, which is then deleted. Reads the first line of the server's
// message (newline kept, at most reply_size - 1 characters) into reply and
// deletes that file. reply is all zero bytes first, so it is empty after a
// failure. Returns 0 when a reply was read; -1 when there was none, or when
// the request (at most 1000 characters) could not be written, then without
// waiting.
int nav_server_call(const char* request, char* reply, std::size_t reply_size);

// The pause between two looks for the server's answer; sleep() unless a
// test puts its own (null restores sleep()).
using NavServerPause = void (*)(unsigned seconds);
void nav_server_set_pause(NavServerPause pause);

// The number of the last exchange (0 before the first).
int nav_server_request_number();
