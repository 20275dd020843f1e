/*
 * Turns askbox's command line into an AskArgs. The first argument is looked up in a fixed table of
 * modes, each with its allowed argument counts, and the mode found decides which argv entries
 * become the title, text, menu options or dialer settings. A wrong count falls back to usage, and
 * so does a mask that dialer_init refuses.
 */
#include "askbox_args.h"

#include <climits>
#include <cstring>

const char kAskboxUsage[] =
    "usage: askbox --msgbox \"title\" \"text\"\n"
    "       askbox --yesnobox \"title\" \"text\"\n"
    "       askbox --okcancelbox \"title\" \"text\"\n"
    "       askbox --infobox \"title\" \"text\"\n"
    "       askbox --clear\n"
    "       askbox --menubox \"title\" \"option1\" \"option2\" ...\n"
    "       askbox --numberdialer \"title\" \"text\" \"mask\" default [min max]\n"
    "           (mask is \"XXX\" for 000...999)\n";

namespace {

struct ModeRule {
  const char* name;
  AskMode mode;
  int min_argc, max_argc;  // argc including the program name
  // For --numberdialer, 6 or 8 arguments match, but 7 does not.
  int alt_argc;            // a second exact count, or 0
};

// Tried in this order; the first full match wins.
constexpr ModeRule kModes[] = {
    {"--msgbox", AskMode::kMsgbox, 4, 4, 0},
    {"--yesnobox", AskMode::kYesnobox, 4, 4, 0},
    {"--okcancelbox", AskMode::kOkcancelbox, 4, 4, 0},
    {"--infobox", AskMode::kInfobox, 4, 4, 0},
    {"--clear", AskMode::kClear, 2, 2, 0},
    {"--menubox", AskMode::kMenubox, 3, INT_MAX, 0},
    {"--numberdialer", AskMode::kNumberdialer, 6, 6, 8},
};

bool count_matches(const ModeRule& rule, int argc) {
  return (argc >= rule.min_argc && argc <= rule.max_argc) || argc == rule.alt_argc;
}

}  // namespace

AskMode askbox_parse(int argc, const char* const* argv, AskArgs& args) {
  // Resetting first means no field from an earlier parse survives a kUsage result.
  args = AskArgs{};
  if (argc < 2 || argv[1] == nullptr) return args.mode;
  for (const ModeRule& rule : kModes) {
    if (std::strcmp(argv[1], rule.name) != 0 || !count_matches(rule, argc)) continue;
    args.mode = rule.mode;
    break;
  }
  switch (args.mode) {
    case AskMode::kUsage:
    case AskMode::kClear:
      break;
    case AskMode::kMenubox:
      args.title = argv[2];
      // The options point into argv, so argv must outlive args. The count is 0 for a title alone.
      args.options = argv + 3;
      args.option_count = argc - 3;
      break;
    case AskMode::kNumberdialer:
      args.title = argv[2];
      args.text = argv[3];
      if (!dialer_init(args.dialer, argv[4], argv[5], argc == 8 ? argv[6] : nullptr,
                       argc == 8 ? argv[7] : nullptr)) {
        // Clearing the whole struct also resets mode, so kUsage is returned.
        args = AskArgs{};
      }
      break;
    default:  // the four boxes
      args.title = argv[2];
      args.text = argv[3];
      break;
  }
  return args.mode;
}
