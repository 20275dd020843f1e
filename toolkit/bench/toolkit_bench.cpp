// Drawing speed against the memory bandwidth limit of a full-screen memset.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fb.h"
#include "font.h"

namespace {

// One 320 x 240 RGB565 screen is 153600 bytes, the amount the memset baseline and the clears
// report as processed.
constexpr std::size_t kScreenBytes = 320 * 240 * 2;

// A framebuffer stand-in in a temporary root, opened once.
struct Setup {
  Setup() {
    char dir[] = "/tmp/selvaro-bench-XXXXXX";
    if (!mkdtemp(dir)) std::abort();
    root = dir;
    setenv("SELVARO_ROOT", dir, 1);
    std::string dev = root + "/dev";
    mkdir(dev.c_str(), 0755);
    int fd = open((dev + "/fb").c_str(), O_RDWR | O_CREAT, 0644);
    if (fd < 0 || ftruncate(fd, kScreenBytes) != 0) std::abort();
    close(fd);
    fb_open();
  }
  ~Setup() {
    std::string cmd = "rm -rf '" + root + "'";
    if (std::system(cmd.c_str()) != 0) {
    }
  }
  std::string root;
};

Setup& setup() {
  // Function-local static, so the root is built by the first benchmark that asks for it and
  // removed at program exit.
  static Setup s;
  return s;
}

void BM_Memset153600(benchmark::State& state) {
  std::vector<unsigned char> buf(kScreenBytes);
  for (auto _ : state) {
    // DoNotOptimize and ClobberMemory stop the compiler from dropping the stores, so the loop
    // times the fill itself.
    std::memset(buf.data(), static_cast<int>(state.iterations() & 0xff), buf.size());
    benchmark::DoNotOptimize(buf.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kScreenBytes));
}
BENCHMARK(BM_Memset153600);

void BM_ClearAndFlush(benchmark::State& state) {
  setup();
  int c = 0;
  for (auto _ : state) {
    // The alternating colours make every clear write new values, and the flush adds the msync of
    // the shared mapping.
    fb_clear(c++ & 1 ? 0x7bef : 0);
    fb_flush();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kScreenBytes));
}
BENCHMARK(BM_ClearAndFlush);

void BM_ClearOnly(benchmark::State& state) {
  setup();
  int c = 0;
  for (auto _ : state) fb_clear(c++ & 1 ? 0x7bef : 0);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kScreenBytes));
}
BENCHMARK(BM_ClearOnly);

// 600 characters (40 x 15 of font8x16 fill the screen once); 32 x 32
// glyphs go round the 10 x 7 cells of the screen, each drawn whole.
void draw_600_glyphs(benchmark::State& state, const Font& font) {
  setup();
  // For font8x16 this is 320 / 8 = 40 columns and 240 / 16 = 15 rows; for font32x32 it is 320 / 32
  // = 10 columns and 240 / 32 = 7 rows.
  const int columns = screen_width / font.width, rows = screen_height / font.height;
  for (auto _ : state) {
    for (int i = 0; i < 600; ++i) {
      // Codes cycle through 90 characters starting at '!'; with font8x16, i = 45 lands at column
      // 5, row 1, which is pixel (40, 16).
      draw_glyph(font, static_cast<unsigned char>('!' + i % 90), (i % columns) * font.width,
                 (i / columns % rows) * font.height, 0xffff);
    }
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * 600));
}

void BM_Text8x16Screen(benchmark::State& state) {
  setup();
  std::string text;
  for (int i = 0; i < 600; ++i) text += static_cast<char>('!' + i % 90);
  for (auto _ : state) {
    // The same 600 characters go through draw_text as one string, for comparison with the
    // glyph-by-glyph loop.
    draw_text(font8x16, text.c_str(), 0, 0, 0xffff);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * 600));
}
BENCHMARK(BM_Text8x16Screen);
void BM_Glyphs8x16x600(benchmark::State& state) { draw_600_glyphs(state, font8x16); }
BENCHMARK(BM_Glyphs8x16x600);
void BM_Glyphs32x32x600(benchmark::State& state) { draw_600_glyphs(state, font32x32); }
BENCHMARK(BM_Glyphs32x32x600);

}  // namespace
