// The command line of askbox: which dialog to show and with what.
//
// The first argument names the mode and the argument count must match it
// exactly; anything else is answered with the usage text and status 255.
// Nothing here touches the screen, so tests and fuzzers drive it directly.
#pragma once

#include "dialer.h"

enum class AskMode { kUsage, kMsgbox, kYesnobox, kOkcancelbox, kInfobox, kClear, kMenubox,
                     kNumberdialer };

constexpr int kUsageStatus = 255;

// The usage text, eight lines, printed as it stands.
extern const char kAskboxUsage[];

struct AskArgs {
  AskMode mode = AskMode::kUsage;
  const char* title = nullptr;           // every mode but --clear
  const char* text = nullptr;            // the four boxes and the dialer
  const char* const* options = nullptr;  // --menubox: the arguments after the title
  int option_count = 0;
  Dialer dialer = {};                    // --numberdialer
};

// Fills args from the command line (argv[0] is the invocation name). The
// modes are tried in a fixed order, each with its argument count; the first
// full match wins. A dialer mask longer than kDialerMaxDigits is refused too.
// Returns args.mode; kUsage when nothing matched.
AskMode askbox_parse(int argc, const char* const* argv, AskArgs& args);
