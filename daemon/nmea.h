// One read cycle of the GPS daemon: NMEA 0183 text from the GPS feed into a
// FixRecord. Only "$GPRMC," and "$GPGGA," lines are used; their fields are
// copied as text with take_field, nothing is interpreted or verified (no
// checksum check). SiRF binary data is recognised and reported, not decoded.
#pragma once

#include <cstdio>

#include "fix_record.h"

// The line buffer: a line takes at most kFeedLineMax characters, newline
// included, so the text always ends inside the buffer.
constexpr int kFeedLineSize = 1024;
constexpr int kFeedLineMax = 1021;

// Reads one line of the feed into buffer. Returns false at the end of the
// cycle: end of the feed, a read error, or SiRF binary data (the bytes A0 A2
// before the line's first NUL), which empties the buffer and prints
// "While in NMEA mode, got A0 A2 -> please use the SIRF version".
bool read_feed_line(char (&buffer)[kFeedLineSize], std::FILE* feed);

// Clears the record and fills it from the feed until one $GPRMC and one
// $GPGGA line were seen or the cycle ends. A later sentence overwrites fields
// 1-5 of an earlier one except where its field is empty.
//   $GPRMC,hhmmss.ss,A,llll.ll,a,yyyyy.yy,a,x.x,x.x,ddmmyy,x.x,a*hh
//   $GPGGA,hhmmss.ss,llll.ll,a,yyyyy.yy,a,x,xx,x.x,x.x,M,x.x,M,x.x,xxxx*hh
void parse_nmea_stream(std::FILE* feed, FixRecord& record);

// One whole cycle on "/var/run/gpsfeed", or on "/dev/gpsdata" when the feed
// cannot be opened (printing "Unable to open /var/run/gpsfeed, will try
// /dev/gpsdata"). Returns 0; returns -1 after printing "Unable to open
// /dev/gpsdata" when neither source opens: the daemon then ends with status 1.
int read_gps_fix(FixRecord& record);
