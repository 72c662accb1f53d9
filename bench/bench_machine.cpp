// Whole-machine benchmark as a user runs a game: sound on (FM and PSG
// rendered, the Z80 running its sound driver, ALSA's null device taking the
// samples), the line renderer drawing every visible line, on the benchmark
// cartridges:
//   bench_music   the Z80 driver streams DAC samples and steps its tune, a
//                 plain scrolled plane, the 68000 idle between fields
//   bench_scroll  the same driver, a busy picture scrolled line by line with
//                 80 sprites moving, the 68000 idle once its updates are done
//   bench_busy    the same driver and picture, the 68000 working all field
//   bench_silent  the bench_music picture with no sound at all: the Z80 held
//                 in reset, the tone chip's channels off, its periods as they
//                 come up (0)
//   bench_silent3ff  the same with the tone chip's periods at 0x3FF
// The machine runs on one thread, so the figures are those of one
// processor: fields per second of wall time, the median of the rounds, per
// cartridge and the worst of them. The two silent cartridges differ only in
// what a muted tone chip would step: their ratio shows what the muted
// channels cost.
//
//   bench_machine [-r rounds] [fields per round, default 1000] [cartridge...]
//
// Cartridges default to the five above in carts/ of the build tree.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

#include "headless.h"
#include "sound.h"

namespace {

std::string carts_dir(void)
{
  char exe[4096];
  const ssize_t n = readlink("/proc/self/exe", exe, sizeof(exe) - 1);
  if (n <= 0)
    return "carts";
  exe[n] = 0;
  std::string dir(exe);
  dir = dir.substr(0, dir.rfind('/'));   // .../bench
  dir = dir.substr(0, dir.rfind('/'));   // the build tree
  return dir + "/carts";
}

double wall_seconds(void)
{
  using clock = std::chrono::steady_clock;
  return std::chrono::duration<double>(clock::now().time_since_epoch()).count();
}

int usage(void)
{
  std::fprintf(stderr, "usage: bench_machine [-r rounds] [fields per round] [cartridge...]\n");
  return 1;
}

} // namespace

int main(int argc, char **argv)
{
  int rounds = 7;
  int opt;
  while ((opt = getopt(argc, argv, "r:")) != -1) {
    if (opt != 'r')
      return usage();
    rounds = std::atoi(optarg);
  }
  int fields = 1000;
  if (optind < argc)
    fields = std::atoi(argv[optind++]);
  if (fields <= 0 || rounds <= 0)
    return usage();
  std::vector<std::string> carts(argv + optind, argv + argc);
  if (carts.empty())
    for (const char *name :
         {"bench_music", "bench_scroll", "bench_busy", "bench_silent", "bench_silent3ff"})
      carts.push_back(carts_dir() + "/" + name + ".bin");

  headless_init();
  std::printf("whole machine, sound on (FM, PSG, Z80), line renderer, null sound device,\n"
              "one thread (the figures of one processor):\n"
              "fields/s of wall time, median of %d rounds of %d fields\n", rounds, fields);
  double worst = 0, silent = 0, silent3ff = 0;
  std::string worst_name;
  for (const std::string &cart : carts) {
    if (const char *err = headless_load(cart.c_str())) {
      std::fprintf(stderr, "%s: %s\n", cart.c_str(), err);
      return 1;
    }
    sound_on = 1;
    sound_fm = 1;
    sound_psg = 1;
    headless.render = true;
    headless.cellrender = false;
    headless.capture_sound = false;
    headless_run(30);   // the cartridge sets up its picture and its driver
    std::vector<double> fps;
    for (int r = 0; r < rounds; r++) {
      const double t0 = wall_seconds();
      headless_run(fields);
      const double t = wall_seconds() - t0;
      fps.push_back(t > 0 ? fields / t : 0.0);
    }
    std::sort(fps.begin(), fps.end());
    const double median = fps[fps.size() / 2];
    const std::string name = cart.substr(cart.rfind('/') + 1);
    std::printf("  %-20s %8.0f fields/s (rounds %.0f-%.0f)\n", name.c_str(), median, fps.front(),
                fps.back());
    if (name == "bench_silent.bin")
      silent = median;
    else if (name == "bench_silent3ff.bin")
      silent3ff = median;
    if (worst_name.empty() || median < worst) {
      worst = median;
      worst_name = name;
    }
  }
  std::printf("  worst case           %8.0f fields/s (%s)\n", worst, worst_name.c_str());
  if (silent > 0 && silent3ff > 0)
    std::printf("  muted tone chip      %8.3f of its speed with the periods at 0x3FF\n",
                silent / silent3ff);
  return 0;
}
