// Registration in the power-event scripts, whatever they already hold (the
// device's own lines, other programs' lines, binary junk, no final
// newline) and whatever the invocation name is.
//
// Input: one flag byte (bit 0: the scripts do not exist yet), the
// invocation name up to the first newline, then the scripts' content.
#include <sys/stat.h>

#include <cstring>

#include "fuzz_support.h"
#include "rc_script.h"

namespace {

// An independent reading of "the script holds this whole line".
bool has_whole_line(const std::string& script, const std::string& line) {
  std::size_t start = 0;
  while (start < script.size()) {
    std::size_t nl = script.find('\n', start);
    if (nl == std::string::npos) return false;
    if (script.compare(start, nl + 1 - start, line) == 0) return true;
    start = nl + 1;
  }
  return false;
}

std::string base_name(const std::string& name) {
  std::size_t slash = name.rfind('/');
  return slash == std::string::npos ? name : name.substr(slash + 1);
}

void check_registration(const char* script, bool existed, const std::string& before,
                        const std::string& name, bool allowed, const std::string& line) {
  std::string after = fuzz_read(script);
  if (!allowed) {
    FUZZ_CHECK(fuzz_exists(script) == existed && after == before);
    return;
  }
  if (!existed) {
    FUZZ_CHECK(after == "#!/bin/sh\n\n" + line);
    struct stat st;
    FUZZ_CHECK(stat(fuzz_path(script).c_str(), &st) == 0 && (st.st_mode & 07777) == 0755);
  } else if (has_whole_line(before, line)) {
    FUZZ_CHECK(after == before);
  } else {
    // Appended to, never rewritten: what the device had stays as it was.
    FUZZ_CHECK(after == before + "\n" + line);
  }
  (void)name;
}

void run(const char* script, bool existed, const std::string& content, const std::string& name,
         bool kill_line) {
  if (existed) {
    fuzz_write(script, content.data(), content.size());
  } else {
    fuzz_remove(script);
  }
  const bool allowed = rc_name_allowed(name.c_str());
  const std::string line = kill_line ? "killall " + base_name(name) + "\n" : name + " &\n";
  for (int round = 0; round < 2; ++round) {
    const std::string before = round == 0 ? (existed ? content : "") : fuzz_read(script);
    const bool exists_now = round == 0 ? existed : fuzz_exists(script);
    if (kill_line) {
      register_suspend_kill(name.c_str());
    } else {
      register_restart(name.c_str(), script);
    }
    // The second round finds its line: nothing changes.
    check_registration(script, exists_now, before, name, allowed, line);
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz_root();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const bool existed = (data[0] & 1) == 0;
  const char* text = reinterpret_cast<const char*>(data + 1);
  const char* end = text + size - 1;
  const char* nl = static_cast<const char*>(std::memchr(text, '\n', end - text));
  // A C string argument ends at its first NUL.
  std::string name(text, nl ? nl : end);
  name.resize(std::strlen(name.c_str()));
  std::string content(nl ? nl + 1 : end, end);
  run("/etc/rc.suspend", existed, content, name, true);
  run("/etc/rc.resume", existed, content, name, false);
  return 0;
}
