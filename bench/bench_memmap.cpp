// Memory-map benchmark: 68000 accesses through the page tables (cartridge
// and work-RAM reads and writes), and the Z80 running through its kit, once
// on RAM alone and once reading the cartridge through the bank window.
// Reports accesses per second, and Z80 speed as a multiple of the real
// Z80's 3.58 MHz.
//
//   bench_memmap [millions of 68000 accesses]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "cpu68k.h"
#include "cpuz80.h"
#include "kes.h"
#include "log.h"
#include "mem68k.h"
#include "memz80.h"
#include "z80kit.h"

namespace {

using clk = std::chrono::steady_clock;

double seconds_since(clk::time_point t0)
{
  return std::chrono::duration<double>(clk::now() - t0).count();
}

// Runs the Z80 for `cycles` in line-sized slices; returns the seconds taken.
double run_z80(long cycles)
{
  const clk::time_point t0 = clk::now();
  for (long done = 0; done < cycles;)
    done += z80_emulate(228);
  return seconds_since(t0);
}

} // namespace

int main(int argc, char **argv)
{
  const long millions = argc > 1 ? std::atol(argv[1]) : 50;
  const long n = millions * 1000000L;
  kes_loglevel = 0;

  std::vector<uint8_t> rom(0x40000 + KES_ROM_PAD);
  for (size_t i = 0; i < rom.size(); i++)
    rom[i] = (uint8_t)(i * 7);
  std::vector<uint8_t> ram(CPU68K_RAMSIZE);
  cpu68k_rom = rom.data();
  cpu68k_romlen = 0x40000;
  cpu68k_ram = ram.data();
  mem68k_init();

  // 68000 side: a mix of word and long reads and word writes.
  {
    uint32_t sum = 0;
    const clk::time_point t0 = clk::now();
    for (long i = 0; i < n; i++) {
      const uint32_t r = (uint32_t)(i * 2) & 0x3FFFE;
      const uint32_t w = 0xFF0000 | ((uint32_t)(i * 6) & 0xFFFE);
      sum += mem68k_fetch_word[r >> 12](r);
      sum += mem68k_fetch_long[w >> 12](w);
      mem68k_store_word[w >> 12](w, (uint16_t)sum);
    }
    const double s = seconds_since(t0);
    std::printf("68000 map: %.1f million accesses/s (checksum %08X)\n", 3.0 * n / s / 1e6, sum);
  }

  // Z80 side: a loop over RAM (ld a,(hl); inc a; ld (hl),a; inc l; jr).
  memz80_init();
  cpuz80_reset();
  const uint8_t ramloop[] = {0x21, 0x00, 0x10, 0x7E, 0x3C, 0x77, 0x2C, 0x18, 0xFA};
  for (size_t i = 0; i < sizeof ramloop; i++)
    cpuz80_ram[i] = ramloop[i];
  const long z80cycles = 3579545L * 20; // 20 seconds of Z80 time
  double s = run_z80(z80cycles);
  std::printf("Z80 on RAM: %.0f x real speed\n", z80cycles / s / 3579545.0);

  // The same loop reading and writing at 0x8000+ (bank window onto the
  // cartridge: reads through the 68000 map, writes logged as invalid).
  cpuz80_reset();
  const uint8_t winloop[] = {0x21, 0x00, 0x80, 0x7E, 0x3C, 0x32, 0x00, 0x10, 0x2C, 0x18, 0xF8};
  for (size_t i = 0; i < sizeof winloop; i++)
    cpuz80_ram[i] = winloop[i];
  s = run_z80(z80cycles);
  std::printf("Z80 reading the bank window: %.0f x real speed\n", z80cycles / s / 3579545.0);
  return 0;
}
