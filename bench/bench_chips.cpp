// Sound chip benchmark: the YM2612 and the PSG on their own, driven the way
// the mixer drives them (one or two output samples per scanline) and in
// whole-field blocks, with every channel playing. Reports the time per
// second of emulated sound and its share of real time on one core.
//
//   bench_chips [seconds of sound]
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "sn76496.h"
#include "ym2612.h"

namespace {

constexpr int kClock = 53693100 / 7;
constexpr int kPsgClock = 53693100 / 15;
constexpr int kRate = 22050;
constexpr int kLines = 262;
constexpr int kPerField = kRate / 60;

void ym(int part, int reg, int value)
{
  YM2612Write(0, part * 2, (uint8_t)reg);
  YM2612Write(0, part * 2 + 1, (uint8_t)value);
}

// Six voices with different algorithms, feedback, SSG-EG and LFO use.
void fm_voices(void)
{
  ym(0, 0x22, 0x0B);
  for (int part = 0; part < 2; part++)
    for (int ch = 0; ch < 3; ch++) {
      int n = part * 3 + ch;
      for (int op = 0; op < 16; op += 4) {
        ym(part, 0x30 + op + ch, 0x01 + op + ch);
        ym(part, 0x40 + op + ch, 0x08 + 2 * op);
        ym(part, 0x50 + op + ch, 0x1F);
        ym(part, 0x60 + op + ch, 0x85);
        ym(part, 0x70 + op + ch, 0x03);
        ym(part, 0x80 + op + ch, 0x24);
        ym(part, 0x90 + op + ch, n == 1 ? 0x0A : 0);
      }
      ym(part, 0xB0 + ch, (n << 3 & 0x38) | (n + 1) % 8);
      ym(part, 0xB4 + ch, 0xF7);
      ym(part, 0xA4 + ch, 0x20 + n * 4);
      ym(part, 0xA0 + ch, 0x40 + n * 23);
    }
  for (int ch : {0, 1, 2, 4, 5, 6})
    ym(0, 0x28, 0xF0 | ch);
}

void psg_voices(void)
{
  const int writes[] = {0x8E, 0x0F, 0x90, 0xA5, 0x0B, 0xB2, 0xC9, 0x06, 0xD4, 0xE4, 0xF3};
  for (int v : writes)
    SN76496Write(0, v);
}

double now(void)
{
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

void report(const char *what, double secs, double sound, long checksum)
{
  std::printf("bench_chips: %-28s %8.1f us per second of sound, %6.3f%% of real time (checksum %ld)\n",
              what, secs / sound * 1e6, secs / sound * 100, checksum);
}

}  // namespace

int main(int argc, char **argv)
{
  int seconds = argc > 1 ? std::atoi(argv[1]) : 60;
  if (seconds <= 0) {
    std::fprintf(stderr, "usage: bench_chips [seconds of sound]\n");
    return 1;
  }
  const int fields = seconds * 60;
  static int16_t left[882], right[882], mono[882];
  int16_t *bufs[2] = {left, right};

  if (YM2612Init(1, kClock, kRate, nullptr, nullptr) || SN76496Init(0, kPsgClock, 0, kRate)) {
    std::fprintf(stderr, "bench_chips: chip set-up failed\n");
    return 1;
  }
  fm_voices();
  psg_voices();

  // per line, as the mixer renders
  long sum = 0;
  double t0 = now();
  for (int f = 0; f < fields; f++)
    for (int l = 0; l < kLines; l++) {
      int first = kPerField * l / kLines, end = kPerField * (l + 1) / kLines;
      int16_t *p[2] = {left + first, right + first};
      YM2612UpdateOne(0, p, end - first);
      sum += left[first];
    }
  report("YM2612, per line", now() - t0, seconds, sum);

  sum = 0;
  t0 = now();
  for (int f = 0; f < fields; f++) {
    YM2612UpdateOne(0, bufs, kPerField);
    sum += left[100];
  }
  report("YM2612, per field", now() - t0, seconds, sum);

  sum = 0;
  t0 = now();
  for (int f = 0; f < fields; f++)
    for (int l = 0; l < kLines; l++) {
      int first = kPerField * l / kLines, end = kPerField * (l + 1) / kLines;
      SN76496Update(0, mono + first, end - first);
      sum += mono[first];
    }
  report("SN76496, per line", now() - t0, seconds, sum);

  YM2612Shutdown();
  return 0;
}
