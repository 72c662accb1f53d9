// Console program benchmark: the whole program in process (its start-up,
// main loop, picture copies, page flips and presents through the display
// layer) with every field drawn (-k 1), sound off and the retrace wait off.
// Prints fields per second of wall-clock time, the best of five rounds, for
// the windowed picture (the information screen around it) and, for
// comparison, the doubled full-screen picture and the cell plotter.
//
//   bench_svga [fields, default 3000] [cartridge]
//
// The cartridge defaults to carts/vdp_bench.bin of the build tree (a busy
// picture: both planes, the window and 80 large sprites, scrolled by DMA
// every field). SDL_VIDEODRIVER defaults to dummy.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <unistd.h>

#include "kes.h"
#include "sound.h"
#include "svga.h"
#include "ui.h"
#include "vga.h"

namespace {

double now(void)
{
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (double)t.tv_sec + 1e-9 * (double)t.tv_nsec;
}

double run(int fields)
{
  double best = 0;
  for (int r = 0; r < 5; r++) {
    const int n = fields / 5;
    ui_svga_fieldlimit = 0;
    const double t0 = now();
    for (int i = 0; i < n; i++)
      ui_svga_pass();
    const double t = now() - t0;
    best = std::max(best, t > 0 ? n / t : 0.0);
  }
  return best;
}

} // namespace

int main(int argc, char **argv)
{
  int fields = argc > 1 ? std::atoi(argv[1]) : 3000;
  std::string cart = argc > 2 ? argv[2] : KES_CARTS_DIR "/vdp_bench.bin";
  setenv("SDL_VIDEODRIVER", "dummy", 0);
  setenv("KES_AUDIO_DEVICE", "null", 0);
  char dir[] = "/tmp/bench_svga.XXXXXX";
  if (!mkdtemp(dir)) {
    std::perror("mkdtemp");
    return 1;
  }
  ui_svga_initdelay = 0;
  std::string romarg = cart;
  char *args[] = {(char *)"kestrovia-svga", (char *)"-k", (char *)"1", (char *)"-w", dir,
                  romarg.data(), nullptr};
  if (ui_init(6, args) != 0)
    return 1;
  kes_initmodules();
  sound_on = 0;
  sound_fm = 0;
  sound_psg = 0;
  int status = 0;
  if (ui_svga_startplay(&status) != 0) {
    std::fprintf(stderr, "start of play failed (%d)\n", status);
    return 1;
  }
  ui_svga_vsyncon = 0;
  for (int i = 0; i < 60; i++)
    ui_svga_pass();

  long p0 = vga_presents, f0 = vga_flips;
  ui_svga_fullscreen = 0;
  ui_svga_plotter = 0;
  double windowed = run(fields);
  long presents = vga_presents - p0, flips = vga_flips - f0;
  ui_svga_fullscreen = 1;
  double full = run(fields);
  ui_svga_fullscreen = 0;
  ui_svga_plotter = 1;
  double cell = run(fields);

  std::printf("cartridge %s, every field drawn, sound off, retrace wait off\n", cart.c_str());
  std::printf("windowed picture, line plotter:    %6.0f fields/s (%ld flips, %ld presents)\n",
              windowed, flips, presents);
  std::printf("full-screen picture, line plotter: %6.0f fields/s\n", full);
  std::printf("windowed picture, cell plotter:    %6.0f fields/s\n", cell);
  rmdir(dir);
  return 0;
}
