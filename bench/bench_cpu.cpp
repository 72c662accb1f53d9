// 68000 run-loop benchmark: a CPU-bound program (work-RAM fills and sums,
// shifts, compares and branches, subroutine calls with MOVEM, MULU and
// byte/word memory operands) run through reg68k_external_execute with the
// budgets of a video line's events, as the scheduler hands them out.
// Prints emulated 68000 clocks per host second and the ratio to a real
// 7.67 MHz 68000.
//
//   bench_cpu [seconds of emulated time, default 20]
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "cpu68k.h"
#include "headless.h"
#include "kes.h"
#include "reg68k.h"

namespace {

// The program at 0x200:
//   start: lea $ff0000,a0 / move.w #$3ff,d7 / move.l #$01234567,d0
//          move.l #$00010203,d1
//   L1:    move.l d0,(a0)+ / add.l d1,d0 / dbra d7,L1
//          lea $ff0000,a0 / move.w #$3ff,d7 / moveq #0,d2
//   L2:    move.l (a0)+,d3 / add.l d3,d2 / lsr.l #1,d3 / eor.l d3,d2
//          cmp.l #$12345678,d2 / beq.s L2s / addq.w #1,d4
//   L2s:   dbra d7,L2
//          moveq #63,d6 / lea $ff2000,a1
//   L3:    bsr.s sub / dbra d6,L3 / bra.w start
//   sub:   movem.l d0-d3/a0-a1,-(sp) / move.w 4(a1),d0 / mulu #3,d0
//          move.b d0,(a1) / addq.b #1,1(a1) / move.w d6,d1 / andi.w #7,d1
//          lsl.w d1,d0 / tst.w d0 / bpl.s subp / neg.w d0
//   subp:  move.w d0,6(a1) / movem.l (sp)+,d0-d3/a0-a1 / rts
const uint16_t program[] = {
  0x41F9, 0x00FF, 0x0000, 0x3E3C, 0x03FF, 0x203C, 0x0123, 0x4567, 0x223C, 0x0001,
  0x0203, 0x20C0, 0xD081, 0x51CF, 0xFFFA, 0x41F9, 0x00FF, 0x0000, 0x3E3C, 0x03FF,
  0x7400, 0x2618, 0xD483, 0xE28B, 0xB782, 0x0C82, 0x1234, 0x5678, 0x6702, 0x5244,
  0x51CF, 0xFFEC, 0x7C3F, 0x43F9, 0x00FF, 0x2000, 0x6108, 0x51CE, 0xFFFC, 0x6000,
  0xFFB0, 0x48E7, 0xF0C0, 0x3029, 0x0004, 0xC0FC, 0x0003, 0x1280, 0x5229, 0x0001,
  0x3206, 0x0241, 0x0007, 0xE368, 0x4A40, 0x6A02, 0x4440, 0x3340, 0x0006, 0x4CDF,
  0x030F, 0x4E75,
};

constexpr double REAL_HZ = 7670000.0;
// Clocks between the events of one 487-clock line.
constexpr int32_t LINE_BUDGETS[] = {38, 375, 36, 38};

} // namespace

int main(int argc, char **argv)
{
  const double seconds = argc > 1 ? std::atof(argv[1]) : 20.0;
  if (seconds <= 0) {
    std::fprintf(stderr, "usage: bench_cpu [emulated seconds]\n");
    return 1;
  }
  headless_init();

  static std::vector<uint8_t> image(0x400 + KES_ROM_PAD, 0);
  const uint32_t vectors[2] = {0x00FFFE00, 0x200};
  for (int i = 0; i < 2; i++)
    for (int b = 0; b < 4; b++)
      image[4 * i + b] = (uint8_t)(vectors[i] >> (24 - 8 * b));
  for (size_t i = 0; i < sizeof program / sizeof program[0]; i++) {
    image[0x200 + 2 * i] = (uint8_t)(program[i] >> 8);
    image[0x201 + 2 * i] = (uint8_t)program[i];
  }
  kes_loadmemrom(image.data(), 0x400);

  const uint64_t target = (uint64_t)(seconds * REAL_HZ);
  uint64_t clocks = 0;
  int32_t owed = 0;  // overrun carried into the next event, as the scheduler does
  const auto t0 = std::chrono::steady_clock::now();
  while (clocks < target) {
    for (int32_t budget : LINE_BUDGETS) {
      const int32_t give = budget - owed;
      if (give <= 0) {
        owed = -give;
        continue;
      }
      owed = reg68k_external_execute(give);
      clocks += (uint64_t)(give + owed);
    }
    if (cpu68k_clocks > 487 * 262)
      cpu68k_endfield();
  }
  const double host = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  const double rate = (double)clocks / host;
  std::printf("68000: %.0f emulated clocks in %.3f s: %.1f M clocks per second, %.1fx real time (7.67 MHz)\n",
              (double)clocks, host, rate / 1e6, rate / REAL_HZ);
  std::printf("check: D2=%08X D4=%08X\n", regs.regs[2], regs.regs[4]);
  return 0;
}
