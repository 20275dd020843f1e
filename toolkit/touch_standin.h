// Feeding the touchscreen stand-in: samples written into "/dev/ts" under
// SELVARO_ROOT (a FIFO, or a regular file they are appended to), exactly as
// the driver delivers them. For tools and tests; the programs only read.
#pragma once

#include "touch.h"

// Writes the samples in one piece. A FIFO is written only once a reader has
// it open (waits up to wait_ms for that): samples written into a FIFO that
// nobody holds would be thrown away. 0, or -1 with a message on stderr.
int ts_standin_send(const TouchSample* samples, int count, int wait_ms);
