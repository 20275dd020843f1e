// What every program answers to "--version" and "--help": the one version
// number is CMake's project version (selvaro_version.h, made at configure
// time).
#pragma once

#include "selvaro_version.h"

// Prints "NAME VERSION" on standard output; returns 0, the status to exit
// with.
int print_version(const char* name);

// For a program without other options: "--version" or "--help" as the only
// argument prints the version or help and returns 0; any other command line
// returns -1 and prints nothing.
int answer_version_or_help(int argc, char** argv, const char* name, const char* help);
