// selvaro-sim: the device on a desktop. Prepares a device root, plays a hike
// into the GPS feed, answers route queries, runs selvaro (which starts the
// daemon through the start script) and shows the framebuffer in a window
// whose clicks are touches; without a display it writes screen.png instead.
#include <poll.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "png_image.h"
#include "sim.h"
#include "program_info.h"

#ifdef SELVARO_SIM_SDL
#include <SDL.h>
#endif

namespace {

// Printed to standard output for --help or -h as the only argument, and to standard error (exit
// status 2) whenever parse_args rejects the command line.
const char kUsage[] =
    "usage: selvaro-sim [--root DIR] [--nmea FILE] [--rate N] [--scale N] [--portrait]\n"
    "                   [--headless]\n"
    "  --root DIR   the device root (default ./sim-root); the card's files stay\n"
    "               there from one run to the next\n"
    "  --nmea FILE  the GPS feed (default: the generated sample hike)\n"
    "  --rate N     seconds of the feed played per second (default 1)\n"
    "  --scale N    window pixels per screen pixel (default 2)\n"
    "  --portrait   a 240 x 320 panel (the screen is the same)\n"
    "  --headless   no window: sim-root/screen.png every second\n";

// Printed once when the window opens; handle_key holds the mapping, which also takes Space for P,
// Escape for Q and =, + or the keypad for Up.
const char kKeys[] =
    "selvaro-sim: click = tap; Up/Down battery level, C charging, P pause the GPS feed,\n"
    "selvaro-sim: N no GPS signal, S screenshot, R restart selvaro, L the card's launcher,\n"
    "selvaro-sim: T the card's settings dialog, Q or closing the window quits\n";

// Printed once at the start of headless mode; each command is read as one line by
// headless_command.
const char kCommands[] =
    "selvaro-sim: commands (then Enter): tap X Y, press X Y, release, + / - battery,\n"
    "selvaro-sim: c charging, p pause GPS, n no GPS signal, s screenshot, r restart selvaro,\n"
    "selvaro-sim: l the card's launcher, t the card's settings dialog, help, q quit\n";

// The bounds here are the ones headless_command checks; values outside them are refused, not
// clamped.
const char kHelp[] =
    "selvaro-sim: tap X Y     touch the screen at X Y and let go (0 <= X < 320, 0 <= Y < 240)\n"
    "selvaro-sim: press X Y   touch and hold (again to drag); release lets go\n"
    "selvaro-sim: + / -       battery level up or down by 5 %\n"
    "selvaro-sim: c           charger plugged in or out\n"
    "selvaro-sim: p           pause the GPS feed (again: play on)\n"
    "selvaro-sim: n           cut the GPS feed: NO SIGNAL (again: play on)\n"
    "selvaro-sim: s           screenshot into the device root\n"
    "selvaro-sim: r           start selvaro again after it ended\n"
    "selvaro-sim: l           after it ended: the card's launcher selvaro.sh (reads the\n"
    "selvaro-sim:             card's settings file), as the Altimeter entry does\n"
    "selvaro-sim: t           after it ended: the card's settings dialog settings.sh,\n"
    "selvaro-sim:             as the Altimeter settings entry does\n"
    "selvaro-sim: help        this list\n"
    "selvaro-sim: q           stop everything and quit\n";

// Set only by the signal handler; both main loops test it on every turn, so a signal ends the loop
// and main still reaches sim.stop().
volatile sig_atomic_t g_quit = 0;

void on_quit_signal(int) { g_quit = 1; }

// SIGINT, SIGTERM and SIGHUP only raise the flag, so the children are stopped in order rather than
// left behind. Ignoring SIGPIPE turns a write to a pipe or FIFO without a reader into an EPIPE
// error, which Sim::touch checks for, instead of ending the simulator.
void install_signals() {
  struct sigaction sa;
  std::memset(&sa, 0, sizeof sa);
  sa.sa_handler = on_quit_signal;
  sigemptyset(&sa.sa_mask);
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaction(sig, &sa, nullptr);
  signal(SIGPIPE, SIG_IGN);
  // In the background of a terminal: no commands, but no stop either.
  signal(SIGTTIN, SIG_IGN);
}

// Any unknown word, or a value option given last without its value, rejects the whole line. The
// --rate value must be entirely a number in 0.01..1000, so "2x" and NaN both fail. For --scale,
// atoi reads a leading number only: "abc" gives 0 and is rejected, while "3x" is taken as 3.
bool parse_args(int argc, char** argv, SimOptions& o) {
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    const bool has_value = i + 1 < argc;
    if (a == "--root" && has_value) {
      o.root = argv[++i];
    } else if (a == "--nmea" && has_value) {
      o.nmea = argv[++i];
    } else if (a == "--rate" && has_value) {
      char* end = nullptr;
      o.rate = std::strtod(argv[++i], &end);
      if (*end != '\0' || !(o.rate >= 0.01 && o.rate <= 1000)) return false;
    } else if (a == "--scale" && has_value) {
      o.scale = std::atoi(argv[++i]);
      if (o.scale < 1 || o.scale > 8) return false;
    } else if (a == "--portrait") {
      o.portrait = true;
    } else if (a == "--headless") {
      o.headless = true;
    } else {
      return false;
    }
  }
  return true;
}

// A monotonic clock, so changing the wall clock neither skips nor repeats ticks.
double now_s() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) + ts.tv_nsec / 1e9;
}

// From the cut state this moves to paused, not playing; only a second press returns to playing.
void toggle_pause(Sim& sim) {
  sim.set_feed(sim.feed() == FeedMode::kPaused ? FeedMode::kPlaying : FeedMode::kPaused);
}

void toggle_cut(Sim& sim) {
  sim.set_feed(sim.feed() == FeedMode::kCut ? FeedMode::kPlaying : FeedMode::kCut);
}

// A failure prints nothing here; Sim::screenshot reports its own errors.
void take_screenshot(Sim& sim) {
  std::string path = sim.screenshot();
  if (!path.empty()) std::printf("selvaro-sim: screenshot %s\n", path.c_str());
}

// Returns false on "q".
bool headless_command(Sim& sim, const std::string& line) {
  std::istringstream words(line);
  std::string cmd;
  // A blank line does nothing and keeps the loop running.
  if (!(words >> cmd)) return true;
  // The one-letter commands are the window's keys: R and r alike.
  if (cmd.size() == 1) cmd[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(cmd[0])));
  if (cmd == "tap" || cmd == "press") {
    int x, y;
    std::string rest;
    // A successful read into rest means there was a third word, so "tap 5 5 x" is refused like
    // "tap 5".
    if (!(words >> x >> y) || words >> rest) {
      std::printf("selvaro-sim: %s needs two whole numbers: %s X Y\n", cmd.c_str(), cmd.c_str());
    } else if (x < 0 || x >= 320 || y < 0 || y >= 240) {
      // A finger cannot touch outside the panel; clamping it onto the edge
      // would press whatever button lies there.
      std::printf("selvaro-sim: %d %d is outside the 320 x 240 screen; nothing touched\n", x, y);
    } else {
      // Full pressure at the point; tap follows it at once with pressure 0 at the same place,
      // while press leaves the finger down until release.
      sim.touch(255, x, y);
      if (cmd == "tap") sim.touch(0, x, y);
    }
  } else if (cmd == "help" || cmd == "h" || cmd == "?") {
    std::fputs(kHelp, stdout);
  } else if (cmd == "release") {
    sim.release();
  } else if (cmd == "+" || cmd == "-") {
    sim.battery_step(cmd == "+" ? 5 : -5);
    std::printf("selvaro-sim: %s\n", sim.status_line().c_str());
  } else if (cmd == "c") {
    sim.toggle_charging();
    std::printf("selvaro-sim: %s\n", sim.status_line().c_str());
  } else if (cmd == "p") {
    toggle_pause(sim);
  } else if (cmd == "n") {
    toggle_cut(sim);
  } else if (cmd == "s") {
    take_screenshot(sim);
  } else if (cmd == "r") {
    sim.restart_selvaro();
  } else if (cmd == "l" || cmd == "launch") {
    sim.restart_selvaro("selvaro.sh");
  } else if (cmd == "t" || cmd == "settings") {
    sim.restart_selvaro("settings.sh");
  } else if (cmd == "q") {
    return false;
  } else {
    // The whole line is echoed, not just its first word.
    std::printf("selvaro-sim: unknown command \"%s\"; help lists the commands\n", line.c_str());
  }
  return true;
}

// Written beside it and renamed, so a viewer never sees half a picture.
void write_screen_png(Sim& sim, std::vector<uint16_t>& last) {
  std::vector<uint16_t> pixels;
  int w, h;
  if (!sim.capture(pixels, w, h) || pixels == last) return;
  const std::string path = sim.root() + "/screen.png";
  std::string error;
  if (png_write_rgb565(path + ".new", pixels.data(), w, h, &error) &&
      std::rename((path + ".new").c_str(), path.c_str()) == 0) {
    last.swap(pixels);
  } else if (!error.empty()) {
    std::printf("selvaro-sim: %s\n", error.c_str());
  }
}

// Reads commands from standard input until the next whole-second tick is due. Each tick first
// writes the PNG, then calls sim.tick().
void run_headless(Sim& sim) {
  std::printf("selvaro-sim: writing %s/screen.png every second (when the screen changed)\n",
              sim.root().c_str());
  std::fputs(kCommands, stdout);
  std::vector<uint16_t> last;
  bool stdin_open = true;
  std::string pending;
  double next_tick = now_s();
  while (!g_quit) {
    double wait = next_tick - now_s();
    // poll ignores an entry whose descriptor is -1, so once standard input is closed the call only
    // sleeps until the tick.
    struct pollfd p = {stdin_open ? 0 : -1, POLLIN, 0};
    // The truncation to milliseconds can round a short wait down to 0; the extra millisecond keeps
    // the loop from spinning with a zero timeout just before the tick.
    if (wait > 0 && poll(&p, 1, static_cast<int>(wait * 1000) + 1) > 0) {
      char buf[256];
      ssize_t n = read(0, buf, sizeof buf);
      // End of file or a read error: from here on, only ticks and signals drive the loop.
      if (n <= 0) {
        stdin_open = false;  // no terminal: run until a signal
        continue;
      }
      pending.append(buf, static_cast<std::size_t>(n));
      std::string::size_type nl;
      while ((nl = pending.find('\n')) != std::string::npos) {
        std::string line = pending.substr(0, nl);
        pending.erase(0, nl + 1);
        // On q, return at once; main then calls sim.stop().
        if (!headless_command(sim, line)) return;
      }
      continue;
    }
    // poll can return a little early; in that case this goes around again instead of ticking.
    if (now_s() < next_tick) continue;
    // This adds to the old due time rather than to now. After a stall, several ticks therefore run
    // back to back until the schedule is caught up.
    next_tick += 1;
    write_screen_png(sim, last);
    sim.tick();
  }
}

#ifdef SELVARO_SIM_SDL

// The destructor frees the parts in the reverse order of creation, then shuts SDL down. Declared
// in main before the Sim, it is destroyed after the Sim has stopped.
struct Window {
  SDL_Window* window = nullptr;
  SDL_Renderer* renderer = nullptr;
  SDL_Texture* texture = nullptr;
  ~Window() {
    if (texture) SDL_DestroyTexture(texture);
    if (renderer) SDL_DestroyRenderer(renderer);
    if (window) SDL_DestroyWindow(window);
    SDL_Quit();
  }
};

// On false, SDL's error string holds the reason, and main prints it before falling back to
// headless.
bool open_window(Window& w, int scale) {
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "0");  // sharp pixels
  if (SDL_Init(SDL_INIT_VIDEO) != 0) return false;
  // A window nobody can see is no window: then the PNG is the screen.
  const char* driver = SDL_GetCurrentVideoDriver();
  // SDL may pick an offscreen or dummy driver even with DISPLAY set; that counts as no window.
  if (!driver || std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0) {
    SDL_SetError("no visible video driver (SDL chose %s)", driver ? driver : "none");
    return false;
  }
  w.window = SDL_CreateWindow("selvaro-sim", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                              320 * scale, 240 * scale, SDL_WINDOW_RESIZABLE);
  if (!w.window) return false;
  w.renderer = SDL_CreateRenderer(w.window, -1, 0);
  // If no accelerated renderer can be made, the software renderer is tried before giving up.
  if (!w.renderer) w.renderer = SDL_CreateRenderer(w.window, -1, SDL_RENDERER_SOFTWARE);
  if (!w.renderer) return false;
  // Mouse positions arrive in screen pixels; the picture keeps whole pixels.
  SDL_RenderSetLogicalSize(w.renderer, 320, 240);
  SDL_RenderSetIntegerScale(w.renderer, SDL_TRUE);
  // Same format and size as the captured framebuffer, so update can copy the pixels directly with
  // a pitch of 320 * 2 bytes.
  w.texture = SDL_CreateTexture(w.renderer, SDL_PIXELFORMAT_RGB565, SDL_TEXTUREACCESS_STREAMING,
                                320, 240);
  return w.texture != nullptr;
}

// Keys map to the same Sim calls as the headless commands. quit is the caller's loop flag.
void handle_key(Sim& sim, SDL_Keycode key, bool& quit) {
  switch (key) {
    case SDLK_UP: case SDLK_PLUS: case SDLK_KP_PLUS: case SDLK_EQUALS: sim.battery_step(5); break;
    case SDLK_DOWN: case SDLK_MINUS: case SDLK_KP_MINUS: sim.battery_step(-5); break;
    case SDLK_c: sim.toggle_charging(); break;
    case SDLK_p: case SDLK_SPACE: toggle_pause(sim); break;
    case SDLK_n: toggle_cut(sim); break;
    case SDLK_s: take_screenshot(sim); break;
    case SDLK_r: sim.restart_selvaro(); break;
    case SDLK_l: sim.restart_selvaro("selvaro.sh"); break;
    case SDLK_t: sim.restart_selvaro("settings.sh"); break;
    case SDLK_q: case SDLK_ESCAPE: quit = true; break;
    default: break;
  }
}

// Waits for events until the next frame is due, and drains everything queued before drawing. The
// left button becomes touches: a press, drags while held, and a release at the last place.
void run_window(Sim& sim, Window& w) {
  std::fputs(kKeys, stdout);
  std::vector<uint16_t> shown, pixels;
  bool pressed = false, redraw = true, quit = false;
  int last_x = 0, last_y = 0;
  double next_tick = now_s(), next_frame = now_s();
  std::string title;
  while (!quit && !g_quit) {
    SDL_Event e;
    // Negative when a frame is overdue; 0 then makes the wait a plain poll.
    int wait_ms = static_cast<int>((next_frame - now_s()) * 1000);
    if (SDL_WaitEventTimeout(&e, wait_ms > 0 ? wait_ms : 0)) {
      do {
        switch (e.type) {
          case SDL_QUIT: quit = true; break;
          case SDL_KEYDOWN: handle_key(sim, e.key.keysym.sym, quit); break;
          case SDL_MOUSEBUTTONDOWN:
            if (e.button.button == SDL_BUTTON_LEFT) {
              pressed = true;
              last_x = e.button.x, last_y = e.button.y;
              sim.touch(255, last_x, last_y);
            }
            break;
          case SDL_MOUSEMOTION:
            // Motion is sent only while the button is held, and only when the pixel actually
            // changes.
            if (pressed && (e.motion.x != last_x || e.motion.y != last_y)) {
              last_x = e.motion.x, last_y = e.motion.y;
              sim.touch(255, last_x, last_y);
            }
            break;
          case SDL_MOUSEBUTTONUP:
            // A release counts only for a press that began in the window, so a button let go after
            // dragging in from outside sends nothing.
            if (e.button.button == SDL_BUTTON_LEFT && pressed) {
              pressed = false;
              sim.touch(0, last_x, last_y);
            }
            break;
          // Any window event forces a redraw of the same pixels, for example after a resize or an
          // uncovered window.
          case SDL_WINDOWEVENT: redraw = true; break;
          default: break;
        }
      } while (SDL_PollEvent(&e));
    }
    const double now = now_s();
    if (now >= next_frame) {
      // About thirty looks a second at the framebuffer: it changes when the
      // program flushes, and then the window follows.
      next_frame = now + 1.0 / 30;
      int width, height;
      // The texture is fixed at 320 x 240, so a capture of any other size is never drawn.
      if (sim.capture(pixels, width, height) && width == 320 && height == 240 &&
          (redraw || pixels != shown)) {
        SDL_UpdateTexture(w.texture, nullptr, pixels.data(), 320 * 2);
        SDL_RenderClear(w.renderer);
        SDL_RenderCopy(w.renderer, w.texture, nullptr, nullptr);
        SDL_RenderPresent(w.renderer);
        shown.swap(pixels);
        redraw = false;
      }
    }
    if (now >= next_tick) {
      // Unlike headless mode, a late tick is not made up; the next one is a full second after this
      // one.
      next_tick = now + 1;
      sim.tick();
      std::string t = "selvaro-sim | " + sim.status_line() +
                      (sim.selvaro_running() ? "" : " | selvaro ended: R restarts");
      // The title is set only when its text changed.
      if (t != title) SDL_SetWindowTitle(w.window, (title = t).c_str());
    }
  }
}

#endif  // SELVARO_SIM_SDL

}  // namespace

int main(int argc, char** argv) {
  // --version and --help count only as the sole argument; mixed with other options they are
  // rejected by parse_args.
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) return print_version("selvaro-sim");
  // Line-buffered, so each message appears at once, even when standard output is a pipe or file.
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  SimOptions options;
  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (!parse_args(argc, argv, options)) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  install_signals();
  const char* display = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  // An empty variable counts as unset.
  const bool has_display = (display && *display) || (wayland && *wayland);
  if (!options.headless && !has_display) {
    std::printf("selvaro-sim: no display (DISPLAY and WAYLAND_DISPLAY are unset): running headless\n");
    options.headless = true;
  }
#ifndef SELVARO_SIM_SDL
  if (!options.headless) {
    std::printf("selvaro-sim: built without SDL2 (libsdl2-dev): running headless\n");
    options.headless = true;
  }
#endif

#ifdef SELVARO_SIM_SDL
  // The window first: a tap must never land on the screen before it shows.
  Window window;
  if (!options.headless && !open_window(window, options.scale)) {
    std::printf("selvaro-sim: no window (%s): running headless\n", SDL_GetError());
    options.headless = true;
  }
#endif
  Sim sim;
  // On failure the Sim destructor still runs stop(), which stops any child that was already
  // started.
  if (!sim.start(options)) return 1;
#ifdef SELVARO_SIM_SDL
  // If the window opened, options.headless is still false, so the headless loop below is skipped
  // once the window closes.
  if (!options.headless) run_window(sim, window);
#endif
  if (options.headless) run_headless(sim);
  sim.stop();
  std::printf("selvaro-sim: stopped; the device root stays in %s\n", sim.root().c_str());
  return 0;
}
