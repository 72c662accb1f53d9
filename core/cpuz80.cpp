// The Z80 glue: RAM, power-on reset and memory map, the 68000's bus-request
// and reset lines, the bank register, the clock sync and the interrupt.
#include "cpuz80.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "cpu68k.h"
#include "memz80.h"
#include "z80kit.h"

uint8_t *cpuz80_ram = nullptr;
uint32_t cpuz80_bank = 0;
uint8_t cpuz80_active = 0;
uint8_t cpuz80_resetting = 0;
int32_t cpuz80_pending = 0;
int32_t cpuz80_on = 1;

namespace {

int32_t cpuz80_lastsync = 0;

// 1 while cpuz80_sync runs the Z80: a line change, sync or interrupt that
// comes from the Z80's own memory accesses (its window reaches the 68000's
// bus-request and reset lines and the VDP, whose DMA runs the line events)
// must not run the Z80 again from inside its instruction.
bool cpuz80_insync = false;

} // namespace

int cpuz80_init(void)
{
  cpuz80_reset();
  return 0;
}

void cpuz80_reset(void)
{
  if (cpuz80_ram == nullptr) {
    cpuz80_ram = static_cast<uint8_t *>(std::malloc(CPUZ80_RAMSIZE));
    if (cpuz80_ram == nullptr) {
      std::fprintf(stderr, "Out of memory\n");
      std::exit(1);
    }
  }
  std::memset(cpuz80_ram, 0, CPUZ80_RAMSIZE);
  cpuz80_bank = 0;
  cpuz80_active = 0;
  cpuz80_lastsync = 0;
  cpuz80_resetting = 1;
  cpuz80_pending = 0;

  z80_init_memmap();
  for (unsigned start = 0; start < 0x10000; start += 0x2000)
    z80_map_fetch((uint16_t)start, (uint16_t)(start + 0x1FFF), cpuz80_ram);
  z80_add_read(0x0000, 0x1FFF, Z80_MAP_DIRECT, cpuz80_ram);
  z80_add_read(0x2000, 0x3FFF, Z80_MAP_DIRECT, cpuz80_ram);
  z80_add_write(0x0000, 0x1FFF, Z80_MAP_DIRECT, cpuz80_ram);
  z80_add_write(0x2000, 0x3FFF, Z80_MAP_DIRECT, cpuz80_ram);
  for (const memz80_region *r = &memz80_def[1]; r->start != 0 || r->end != 0; r++) {
    const uint16_t first = (uint16_t)(r->start << 8);
    const uint16_t last = (uint16_t)((r->end << 8) - 1);
    z80_add_read(first, last, Z80_MAP_HANDLED, reinterpret_cast<void *>(r->fetch));
    z80_add_write(first, last, Z80_MAP_HANDLED, reinterpret_cast<void *>(r->store));
  }
  z80_end_memmap();
  z80_reset();
}

void cpuz80_sync(void)
{
  if (cpuz80_insync)
    return; // the outer sync accounts for the time
  int32_t d = (int32_t)cpu68k_clocks - cpuz80_lastsync;
  if (d < 0)
    d = 0;
  const int z = (int)(((int64_t)d * 7) / 15);
  if (cpuz80_pending && z80_get_reg(Z80_REG_IFF1)) {
    z80_raise_IRQ(0xFF);
    z80_lower_IRQ();
    cpuz80_pending = 0;
  }
  if (cpuz80_on && cpuz80_active == 1 && cpuz80_resetting == 0) {
    cpuz80_insync = true;
    const int r = z80_emulate(z);
    cpuz80_insync = false;
    cpuz80_lastsync += (int32_t)(((int64_t)r * 15) / 7);
  } else {
    cpuz80_lastsync = (int32_t)cpu68k_clocks;
  }
}

void cpuz80_resetcpu(void)
{
  cpuz80_sync();
  z80_reset(); // from the Z80's own window write: after its instruction
  cpuz80_resetting = 1;
  // An interrupt from before the reset is not delivered to the reset Z80.
  cpuz80_pending = 0;
  if (cpuz80_insync)
    z80_stop_emulating();
}

void cpuz80_unresetcpu(void)
{
  if (cpuz80_resetting)
    cpuz80_sync();
  cpuz80_resetting = 0;
}

void cpuz80_stop(void)
{
  cpuz80_sync();
  cpuz80_active = 0;
  if (cpuz80_insync)
    z80_stop_emulating(); // the Z80 took its own bus away
}

void cpuz80_start(void)
{
  if (!cpuz80_active)
    cpuz80_sync();
  cpuz80_active = 1;
}

void cpuz80_bankwrite(uint8_t data)
{
  cpuz80_bank = ((cpuz80_bank >> 1) | ((uint32_t)(data & 1) << 23)) & 0xFF8000;
}

void cpuz80_interrupt(void)
{
  if (cpuz80_resetting)
    return;
  if (!z80_get_reg(Z80_REG_IFF1))
    cpuz80_pending = 1;
  z80_raise_IRQ(0xFF);
  z80_lower_IRQ();
}

void cpuz80_uninterrupt(void) { z80_lower_IRQ(); }

void cpuz80_endfield(void) { cpuz80_lastsync = 0; }

void cpuz80_updatecontext(void) {}
