// VDP benchmark: the headless runner on a busy cartridge (vdp_bench: random
// patterns on both planes and the window, 80 large sprites crowding the
// lines, per-line and per-column scrolling updated by DMA every field, a
// horizontal interrupt every 17 lines, the 68000 busy the whole field). Sound
// is off: no FM or PSG samples are made. Prints fields per second of the
// whole machine with the line renderer, with the cell renderer and without
// drawing, then of the two renderers alone on the cartridge's picture.
// Speeds are fields per second of processor time, the best of five rounds,
// so that other work on the machine disturbs them little; they show the
// VDP's share, not what a user gets (bench_machine measures that: sound on, wall time, the
// median of its rounds).
//
//   bench_vdp [-s section] [fields, default 3000] [cartridge] [picture.ppm]
//
// The cartridge defaults to carts/vdp_bench.bin of the build tree; with a
// third argument the last field drawn by the line renderer is written there.
// -s runs one section only (line, cell, none, alone, shadow, frame), for a
// profiler: the instructions of a section per field are the difference of
// two runs with different field counts, divided by the difference.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <string>
#include <unistd.h>

#include "cpu68k.h"
#include "headless.h"
#include "kes.h"
#include "sound.h"
#include "vdp.h"

namespace {

double cpu_seconds(void)
{
  timespec t;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return (double)t.tv_sec + 1e-9 * (double)t.tv_nsec;
}

constexpr int ROUNDS = 5;

// Fields per second of work(n) for n fields: the best of the rounds, each a
// share of the fields.
double timed(int fields, const std::function<void(int)> &work)
{
  double best = 0;
  for (int r = 0; r < ROUNDS; r++) {
    const int n = fields / ROUNDS + (r < fields % ROUNDS ? 1 : 0);
    if (n <= 0)
      continue;
    const double t0 = cpu_seconds();
    work(n);
    const double t = cpu_seconds() - t0;
    best = std::max(best, t > 0 ? n / t : 0.0);
  }
  return best;
}

std::string default_cart(void)
{
  char exe[4096];
  const ssize_t n = readlink("/proc/self/exe", exe, sizeof(exe) - 1);
  if (n <= 0)
    return "carts/vdp_bench.bin";
  exe[n] = 0;
  std::string dir(exe);
  dir = dir.substr(0, dir.rfind('/'));         // .../bench
  dir = dir.substr(0, dir.rfind('/'));         // the build tree
  return dir + "/carts/vdp_bench.bin";
}

// The whole machine for some fields, drawing with the line renderer, the
// cell renderer or nothing.
double run_machine(int fields, bool render, bool cell)
{
  headless.render = render;
  headless.cellrender = cell;
  return timed(fields, [](int n) { headless_run(n); });
}

// The line renderer alone, all visible lines of the picture as it stands.
double run_lines(int fields)
{
  static vdp_pixel line[320];
  return timed(fields, [](int n) {
    for (int f = 0; f < n; f++)
      for (int l = 0; l < vdp_vislines; l++)
        vdp_renderline((unsigned)l, line, 0);
  });
}

double run_frames(int fields)
{
  static vdp_pixel frame[8 + 256][336];
  return timed(fields, [](int n) {
    for (int f = 0; f < n; f++)
      vdp_renderframe(&frame[8][8], 336);
  });
}

double run_shadow(int fields)
{
  vdp_reg[12] |= 8;
  const double fps = run_lines(fields);
  vdp_reg[12] &= ~8;
  return fps;
}

int usage(void)
{
  std::fprintf(stderr, "usage: bench_vdp [-s line|cell|none|alone|shadow|frame] [fields] "
                       "[cartridge] [picture.ppm]\n");
  return 1;
}

} // namespace

int main(int argc, char **argv)
{
  std::string section;
  int opt;
  while ((opt = getopt(argc, argv, "s:")) != -1) {
    if (opt != 's')
      return usage();
    section = optarg;
  }
  static const char *const sections[] = {"", "line", "cell", "none", "alone", "shadow", "frame"};
  bool known = false;
  for (const char *s : sections)
    known = known || section == s;
  if (!known)
    return usage();
  argc -= optind - 1;
  argv += optind - 1;

  const int fields = argc > 1 ? std::atoi(argv[1]) : 3000;
  const std::string cart = argc > 2 ? argv[2] : default_cart();
  const char *picture = argc > 3 ? argv[3] : nullptr;
  if (fields <= 0)
    return usage();
  headless_init();
  if (const char *err = headless_load(cart.c_str())) {
    std::fprintf(stderr, "%s: %s\n", cart.c_str(), err);
    return 1;
  }
  // Sound off: nothing written, no chip samples computed.
  sound_on = 0;
  sound_fm = 0;
  sound_psg = 0;
  headless.render = false;
  headless_run(30);   // the cartridge sets up its picture

  if (!section.empty()) {
    double fps = 0;
    if (section == "line")
      fps = run_machine(fields, true, false);
    else if (section == "cell")
      fps = run_machine(fields, false, true);
    else if (section == "none")
      fps = run_machine(fields, false, false);
    else if (section == "alone")
      fps = run_lines(fields);
    else if (section == "shadow")
      fps = run_shadow(fields);
    else
      fps = run_frames(fields);
    std::printf("%s: %.0f fields/s\n", section.c_str(), fps);
    return 0;
  }

  const double line_fps = run_machine(fields, true, false);
  const int lines = headless.lines_rendered;
  if (picture && !headless_writeppm(picture))
    std::fprintf(stderr, "%s: cannot write the picture\n", picture);
  const double cell_fps = run_machine(fields, false, true);
  const double none_fps = run_machine(fields, false, false);
  const double renderline_fps = run_lines(fields);
  const double renderline_sh_fps = run_shadow(fields);
  const double renderframe_fps = run_frames(fields);

  const uint16_t frames_seen = (uint16_t)(cpu68k_ram[0x8022] << 8 | cpu68k_ram[0x8023]);
  std::printf("cartridge %s: %u fields counted by its vertical interrupt, %d lines drawn per field\n",
              cart.c_str(), frames_seen, lines);
  std::printf("sound off, best of %d rounds of processor time:\n", ROUNDS);
  std::printf("whole machine, line renderer:  %8.0f fields/s\n", line_fps);
  std::printf("whole machine, cell renderer:  %8.0f fields/s\n", cell_fps);
  std::printf("whole machine, nothing drawn:  %8.0f fields/s\n", none_fps);
  std::printf("line renderer alone:           %8.0f fields/s (%.2f us a line)\n", renderline_fps,
              1e6 / (renderline_fps * vdp_vislines));
  std::printf("line renderer, shadow/highlight: %6.0f fields/s\n", renderline_sh_fps);
  std::printf("cell renderer alone:           %8.0f fields/s\n", renderframe_fps);
  return 0;
}
