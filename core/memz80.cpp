// The Z80's memory: its RAM, the YM2612 ports, the bank register, the PSG
// port and the 32 KB window into the 68000's address space.
#include "memz80.h"

#include "cpu68k.h"
#include "cpuz80.h"
#include "log.h"
#include "mem68k.h"
#include "sound.h"

// Maps the Z80's 64 KB onto handlers by 256-byte page, with rows that cover the whole range
// without overlap. Device handlers pass valid accesses to the sound and Z80 modules; refused reads
// are logged and give 0, and refused writes are logged and dropped. The upper half goes through
// cpuz80_bank into the 68000 tables, so mem68k_init must have run before the window is used.
const memz80_region memz80_def[] = {
    {0x00, 0x40, memz80_fetch_sram_byte, memz80_store_sram_byte},
    {0x40, 0x41, memz80_fetch_yam_byte, memz80_store_yam_byte},
    {0x41, 0x60, memz80_fetch_bad_byte, memz80_store_bad_byte},
    {0x60, 0x70, memz80_fetch_bank_byte, memz80_store_bank_byte},
    {0x70, 0x7F, memz80_fetch_bad_byte, memz80_store_bad_byte},
    {0x7F, 0x80, memz80_fetch_psg_byte, memz80_store_psg_byte},
    {0x80, 0x100, memz80_fetch_mem_byte, memz80_store_mem_byte},
    {0, 0, nullptr, nullptr},
};

int memz80_init(void) { return 0; }

uint8_t memz80_fetch_sram_byte(uint16_t addr)
{
  // The mask makes 0x2000-0x3FFF repeat the 8 KB at 0x0000.
  return cpuz80_ram ? cpuz80_ram[addr & 0x1FFF] : 0;
}

void memz80_store_sram_byte(uint16_t addr, uint8_t data)
{
  if (cpuz80_ram)
    cpuz80_ram[addr & 0x1FFF] = data;
}

uint8_t memz80_fetch_yam_byte(uint16_t addr)
{
  const unsigned off = (uint16_t)(addr - 0x4000);
  if (off < 4)
    return sound_ym2612fetch((uint8_t)off) & 0xFF;
  ui_log_critical("[Z80] invalid YAM fetch (byte) 0x%X", off);
  return 0;
}

void memz80_store_yam_byte(uint16_t addr, uint8_t data)
{
  const unsigned off = (uint16_t)(addr - 0x4000);
  if (off < 4)
    sound_ym2612store((uint8_t)off, data);
  else
    ui_log_critical("[Z80] invalid YAM store (byte) 0x%X", off);
}

uint8_t memz80_fetch_bank_byte(uint16_t addr)
{
  ui_log_critical("[Z80] Bank fetch (Byte) 0x%X", (unsigned)addr);
  return 0;
}

// The address is ignored, so a write anywhere in 0x6000-0x6FFF reaches the bank register.
void memz80_store_bank_byte(uint16_t, uint8_t data) { cpuz80_bankwrite(data); }

uint8_t memz80_fetch_psg_byte(uint16_t addr)
{
  ui_log_critical("[Z80] Invalid memory read (byte) 0x%X", (unsigned)addr);
  return 0;
}

void memz80_store_psg_byte(uint16_t addr, uint8_t data)
{
  if (addr == 0x7F11)
    sound_sn76496store(data);
  else
    ui_log_critical("[Z80] Invalid memory store (byte) 0x%X", (unsigned)addr);
}

uint8_t memz80_fetch_bad_byte(uint16_t addr)
{
  ui_log_critical("[Z80] Invalid memory fetch (byte) 0x%X", (unsigned)addr);
  return 0;
}

void memz80_store_bad_byte(uint16_t addr, uint8_t data)
{
  ui_log_critical("[Z80] Invalid memory store (byte) 0x%X = %X", (unsigned)addr,
                  (unsigned)data);
}

// The window: Z80 0x8000-0xFFFF onto 68000 cpuz80_bank + 0x0000-0x7FFF.
uint8_t memz80_fetch_mem_byte(uint16_t addr)
{
  // The OR acts as an addition as long as the low 15 bits of cpuz80_bank are 0: bank 0xFF8000 and
  // Z80 address 0x8123 give 0xFF8123, page 0xFF8.
  const uint32_t a = (((uint32_t)addr - 0x8000) | cpuz80_bank) & 0xFFFFFF;
  return mem68k_fetch_byte[a >> 12](a) & 0xFF;
}

void memz80_store_mem_byte(uint16_t addr, uint8_t data)
{
  const uint32_t a = (((uint32_t)addr - 0x8000) | cpuz80_bank) & 0xFFFFFF;
  // Work RAM is written directly, with the same mirroring and null check as the 68000 handler;
  // other targets, device ports included, go through the table.
  if ((a & 0xE00000) == 0xE00000) {
    if (cpu68k_ram)
      cpu68k_ram[a & 0xFFFF] = data;
    return;
  }
  mem68k_store_byte[a >> 12](a, data);
}
