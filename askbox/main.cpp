// askbox: one full-screen dialog for a shell script; the answer comes back
// as the exit status and, for menus and the dialer, a line on stdout.
#include <cstdio>

#include "askbox_args.h"
#include "dialogs.h"
#include "fb.h"
#include "rc_script.h"
#include "program_info.h"

int main(int argc, char** argv) {
  // --help is an answer, not a usage error (status 0, unlike a wrong call).
  const int answered = answer_version_or_help(argc, argv, "askbox", kAskboxUsage);
  if (answered >= 0) return answered;
  AskArgs args;
  if (askbox_parse(argc, argv, args) == AskMode::kUsage) {
    std::fputs(kAskboxUsage, stdout);
    std::fflush(stdout);
    return kUsageStatus;
  }
  fb_open();
  // Black at once, before the card is written; nothing draws in between,
  // so one clear is all the dialog needs.
  fb_clear(0);
  register_suspend_kill(argv[0]);
  return run_dialog(args);
}
