// The Z80 glue: reset state, the bus-request and reset lines, the clock
// sync, the bank register and window, the interrupt with its pending flag,
// the Z80 memory handlers, and the Z80 moving its own lines.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "cpu68k.h"
#include "cpuz80.h"
#include "kes.h"
#include "log.h"
#include "mem68k.h"
#include "memz80.h"
#include "reg68k.h"
#include "sound.h"
#include "testutil.h"
#include "z80kit.h"

namespace {

void sb(uint32_t a, uint8_t v) { mem68k_store_byte[a >> 12](a, v); }
void sw(uint32_t a, uint16_t v) { mem68k_store_word[a >> 12](a, v); }
uint8_t fb(uint32_t a) { return mem68k_fetch_byte[a >> 12](a); }
uint16_t fw(uint32_t a) { return mem68k_fetch_word[a >> 12](a); }

constexpr int LINE = 487; // 68000 clocks per line

class CpuZ80Test : public ::testing::Test {
protected:
  std::vector<uint8_t> rom;
  std::vector<uint8_t> ram;
  uint8_t *saved_rom = nullptr;
  uint32_t saved_romlen = 0;
  uint8_t *saved_ram = nullptr;
  int saved_level = 0;

  void SetUp() override
  {
    saved_rom = cpu68k_rom;
    saved_romlen = cpu68k_romlen;
    saved_ram = cpu68k_ram;
    saved_level = kes_loglevel;
    rom.resize(0x20000);
    for (size_t i = 0; i < rom.size(); i++)
      rom[i] = (uint8_t)(i * 13 + (i >> 8));
    ram.assign(0x10004, 0);
    cpu68k_rom = rom.data();
    cpu68k_romlen = (uint32_t)rom.size();
    cpu68k_ram = ram.data();
    kes_loglevel = 0;
    regs.pc = 0x00001234;
    cpuz80_on = 1;
    ASSERT_EQ(mem68k_init(), 0);
    ASSERT_EQ(memz80_init(), 0);
    cpuz80_reset();
    cpu68k_clocks = 0;
    cpuz80_endfield();
  }

  void TearDown() override
  {
    cpuz80_on = 1;
    kes_musiclog = 0;
    sound_loglen = 0;
    cpu68k_rom = saved_rom;
    cpu68k_romlen = saved_romlen;
    cpu68k_ram = saved_ram;
    kes_loglevel = saved_level;
    cpu68k_clocks = 0;
    mem68k_init();
  }

  static void load(const char *name)
  {
    const std::vector<uint8_t> prog = read_file(cart_path(name));
    ASSERT_FALSE(prog.empty()) << name;
    ASSERT_LE(prog.size(), 0x1000u);
    std::memcpy(cpuz80_ram, prog.data(), prog.size());
  }

  // The 68000 releases the bus and the reset line.
  static void release()
  {
    sw(0xA11100, 0x0000);
    sw(0xA11200, 0x0100);
  }

  // Line ends as the scheduler makes them.
  static void run_lines(int n)
  {
    for (int i = 0; i < n; i++) {
      cpu68k_clocks += LINE;
      cpuz80_sync();
    }
  }

  static uint16_t pc() { return z80_get_reg(Z80_REG_PC); }
};

// ---- reset ------------------------------------------------------------------

TEST_F(CpuZ80Test, ResetClearsRamAndState)
{
  uint8_t *const block = cpuz80_ram;
  std::memset(cpuz80_ram, 0xAA, CPUZ80_RAMSIZE);
  cpuz80_bank = 0x128000;
  cpuz80_active = 1;
  cpuz80_resetting = 0;
  cpuz80_pending = 1;
  cpuz80_reset();
  EXPECT_EQ(cpuz80_ram, block); // the block is kept
  for (uint32_t i = 0; i < CPUZ80_RAMSIZE; i++)
    ASSERT_EQ(cpuz80_ram[i], 0) << i;
  EXPECT_EQ(cpuz80_bank, 0u);
  EXPECT_EQ(cpuz80_active, 0);
  EXPECT_EQ(cpuz80_resetting, 1);
  EXPECT_EQ(cpuz80_pending, 0);
  EXPECT_EQ(pc(), 0);
  EXPECT_EQ(cpuz80_init(), 0);
}

TEST_F(CpuZ80Test, MemoryTableRows)
{
  struct { uint16_t start, end; } rows[] = {
      {0x00, 0x40}, {0x40, 0x41}, {0x41, 0x60}, {0x60, 0x70},
      {0x70, 0x7F}, {0x7F, 0x80}, {0x80, 0x100}, {0, 0}};
  for (size_t i = 0; i < std::size(rows); i++) {
    EXPECT_EQ(memz80_def[i].start, rows[i].start) << i;
    EXPECT_EQ(memz80_def[i].end, rows[i].end) << i;
  }
  EXPECT_EQ(memz80_def[2].fetch, memz80_def[4].fetch);
  EXPECT_EQ(memz80_def[2].store, memz80_def[4].store);
}

// ---- lines and sync ---------------------------------------------------------

TEST_F(CpuZ80Test, RunsOnlyOnceBothLinesAreReleased)
{
  // RAM is all NOPs after a reset: the pc counts the Z80's cycles / 4.
  struct order { const char *name; bool bus_first; };
  for (order o : {order{"bus then reset", true}, order{"reset then bus", false}}) {
    SCOPED_TRACE(o.name);
    cpuz80_reset();
    cpu68k_clocks = 0;
    cpuz80_endfield();
    run_lines(2);
    EXPECT_EQ(pc(), 0);
    EXPECT_EQ(fb(0xA11100), 0);
    if (o.bus_first)
      sw(0xA11100, 0x0000);
    else
      sw(0xA11200, 0x0100);
    run_lines(3);
    EXPECT_EQ(pc(), 0);
    if (o.bus_first)
      sw(0xA11200, 0x0100);
    else
      sw(0xA11100, 0x0000);
    EXPECT_EQ(fb(0xA11100), 1);
    EXPECT_EQ(fw(0xA11100), 0x0100);
    run_lines(1);
    EXPECT_EQ(pc(), 57); // 227 cycles asked, 57 NOPs run
  }
}

TEST_F(CpuZ80Test, SyncRunsSevenFifteenthsOfThe68000Clock)
{
  release();
  run_lines(1);
  EXPECT_EQ(pc(), 57);  // 228 cycles: 488 68000 clocks accounted
  run_lines(1);
  EXPECT_EQ(pc(), 114); // 486 clocks left: 226 asked, 228 run
  // The Z80 is ahead of the 68000: a sync now asks for 0 cycles.
  cpuz80_sync();
  EXPECT_EQ(pc(), 114);
  run_lines(260);
  // Over a field the Z80 keeps to 7/15 of the clock. Cycles run are turned
  // back into 68000 clocks rounding down, so it may gain up to one 68000
  // clock (7/15 cycle) per line, plus the last NOP's overrun.
  const long cycles = 4L * pc();
  const long expect = (long)cpu68k_clocks * 7 / 15;
  EXPECT_GE(cycles, expect);
  EXPECT_LE(cycles, expect + 262 * 7 / 15 + 4);
}

TEST_F(CpuZ80Test, EndOfFieldRestartsTheClock)
{
  release();
  run_lines(10);
  const uint16_t before = pc();
  cpuz80_endfield();
  cpu68k_clocks = 0;
  run_lines(1);
  EXPECT_EQ(pc(), before + 57);
}

TEST_F(CpuZ80Test, TimeStoppedOrHeldIsNotCaughtUp)
{
  release();
  run_lines(1);
  ASSERT_EQ(pc(), 57);
  cpu68k_clocks += LINE;
  sb(0xA11100, 0x01); // bus request: the Z80 first catches up to this clock
  EXPECT_EQ(cpuz80_active, 0);
  EXPECT_EQ(pc(), 114);
  run_lines(10);
  EXPECT_EQ(pc(), 114);
  sb(0xA11100, 0x00);
  EXPECT_EQ(pc(), 114);
  run_lines(1);
  EXPECT_EQ(pc(), 171);
  // The same with the reset line: a held Z80 restarts at 0 on release.
  sb(0xA11200, 0x00);
  EXPECT_EQ(cpuz80_resetting, 1);
  EXPECT_EQ(pc(), 0);
  run_lines(10);
  EXPECT_EQ(pc(), 0);
  sb(0xA11200, 0x01);
  run_lines(1);
  EXPECT_EQ(pc(), 57);
}

TEST_F(CpuZ80Test, SwitchedOffNeverRunsButLinesWork)
{
  cpuz80_on = 0;
  release();
  run_lines(20);
  EXPECT_EQ(pc(), 0);
  EXPECT_EQ(cpuz80_active, 1);
  EXPECT_EQ(cpuz80_resetting, 0);
  EXPECT_EQ(fb(0xA11100), 1);
  sb(0xA06000, 1);
  EXPECT_EQ(cpuz80_bank, 0x800000u);
  sw(0xA11100, 0x0100);
  EXPECT_EQ(cpuz80_active, 0);
  sw(0xA11200, 0x0000);
  EXPECT_EQ(cpuz80_resetting, 1);
  // Switched on again, it runs from the time of the switch only.
  cpuz80_on = 1;
  release();
  run_lines(1);
  EXPECT_EQ(pc(), 57);
}

// ---- bank register and window -------------------------------------------------

TEST_F(CpuZ80Test, BankRegisterShiftsInNineBits)
{
  enum writer { M68K_BYTE, M68K_WORD, Z80_LOW, Z80_HIGH };
  struct bank_case {
    std::vector<int> bits;
    uint32_t expect;
  };
  const bank_case cases[] = {
      {{1, 1, 0, 0, 0, 0, 0, 0, 0}, 0x018000},
      {{1, 1, 1, 1, 1, 1, 1, 1, 1}, 0xFF8000},
      {{0, 0, 0, 0, 0, 0, 0, 0, 1}, 0x800000},
      {{0, 1, 0, 0, 0, 0, 1, 0, 1}, 0xA10000},
      {{1, 0, 1, 0, 1, 0, 1, 0, 1, 0}, 0x550000}, // ten writes: the first is gone
  };
  for (writer w : {M68K_BYTE, M68K_WORD, Z80_LOW, Z80_HIGH}) {
    for (const bank_case &c : cases) {
      SCOPED_TRACE(testing::Message() << "writer " << w << " expect " << std::hex << c.expect);
      cpuz80_bank = 0;
      for (int bit : c.bits) {
        switch (w) {
        case M68K_BYTE: sb(0xA06000, (uint8_t)(bit | 0xFE)); break;
        case M68K_WORD: sw(0xA06000, (uint16_t)(bit << 8 | 0xFF)); break;
        case Z80_LOW: memz80_store_bank_byte(0x6000, (uint8_t)(bit | 0x80)); break;
        case Z80_HIGH: memz80_store_bank_byte(0x6FFF, (uint8_t)bit); break;
        }
      }
      EXPECT_EQ(cpuz80_bank, c.expect);
    }
  }
}

TEST_F(CpuZ80Test, WindowReadsCartridgeAndWritesWorkRamDirectly)
{
  load("glue_window.z80");
  for (int bit : {1, 1, 0, 0, 0, 0, 0, 0, 0})
    sb(0xA06000, (uint8_t)bit);
  ASSERT_EQ(cpuz80_bank, 0x018000u);
  EXPECT_EQ(memz80_fetch_mem_byte(0x8000), rom[0x18000]);
  EXPECT_EQ(memz80_fetch_mem_byte(0xFFFF), rom[0x1FFFF]);
  // Work-RAM writes through the window must not use the map.
  static int map_calls;
  map_calls = 0;
  const mem68k_store_byte_fn trap = [](uint32_t, uint8_t) { map_calls++; };
  for (unsigned p = 0xE00; p < 0x1000; p++)
    mem68k_store_byte[p] = trap;
  kes_musiclog = 1; // GYM records show the sound-chip writes
  sound_loglen = 0;
  release();
  run_lines(3);
  ASSERT_EQ(cpuz80_ram[0x0F04], 1);
  EXPECT_EQ(cpuz80_ram[0x0F02], rom[0x18000]);
  EXPECT_EQ(cpuz80_ram[0x0F03], rom[0x18001]);
  EXPECT_EQ(cpuz80_bank, 0xFF8000u);
  EXPECT_EQ(ram[0x8000], 0x3C);
  EXPECT_EQ(ram[0xFFFF], 0x5A);
  EXPECT_EQ(map_calls, 0);
  const std::vector<uint8_t> log(sound_logbuf, sound_logbuf + sound_loglen);
  const std::vector<uint8_t> expect = {0x01, 0x22, 0x0F, 0x03, 0x9F};
  EXPECT_EQ(log, expect);
}

TEST_F(CpuZ80Test, WindowReachesEvery68000Region)
{
  kes_loglevel = 1;
  // The 68000's own view of the Z80 RAM.
  cpuz80_bank = 0xA00000;
  cpuz80_ram[5] = 0x66;
  EXPECT_EQ(memz80_fetch_mem_byte(0x8005), 0x66);
  memz80_store_mem_byte(0x8006, 0x67);
  EXPECT_EQ(cpuz80_ram[6], 0x67);
  // An invalid 68000 area, with the 68000-side message.
  cpuz80_bank = 0x400000;
  stdout_capture cap;
  EXPECT_EQ(memz80_fetch_mem_byte(0x8010), 0);
  memz80_store_mem_byte(0x8011, 0x12);
  EXPECT_EQ(cap.end(), "[CRIT ] 00001234 [MEM] Invalid memory fetch (byte) 0x400010\n"
                       "[CRIT ] 00001234 [MEM] Invalid memory store (byte) 0x400011 = 12\n");
  // The cartridge cannot be written.
  cpuz80_bank = 0;
  const uint8_t before = rom[0x10];
  kes_loglevel = 0;
  memz80_store_mem_byte(0x8010, (uint8_t)~before);
  EXPECT_EQ(rom[0x10], before);
}

TEST_F(CpuZ80Test, RamMirror)
{
  load("glue_mirror.z80");
  sb(0xA02F05, 0x42); // 68000 write through the mirror of 0xF05
  EXPECT_EQ(cpuz80_ram[0x0F05], 0x42);
  release();
  run_lines(2);
  EXPECT_EQ(cpuz80_ram[0x0F00], 0x42);
  EXPECT_EQ(cpuz80_ram[0x0F01], 0x43);
  memz80_store_sram_byte(0x2005, 0x99);
  EXPECT_EQ(memz80_fetch_sram_byte(0x0005), 0x99);
  EXPECT_EQ(memz80_fetch_sram_byte(0x3FFF), cpuz80_ram[0x1FFF]);
}

// ---- Z80 memory handlers ------------------------------------------------------

TEST_F(CpuZ80Test, HandlerMessages)
{
  kes_loglevel = 1;
  struct msg_case {
    std::function<void()> access;
    const char *line;
  };
  const msg_case cases[] = {
      {[] { EXPECT_EQ(memz80_fetch_yam_byte(0x4004), 0); }, "[Z80] invalid YAM fetch (byte) 0x4"},
      {[] { memz80_store_yam_byte(0x40FF, 1); }, "[Z80] invalid YAM store (byte) 0xFF"},
      {[] { EXPECT_EQ(memz80_fetch_bank_byte(0x6123), 0); }, "[Z80] Bank fetch (Byte) 0x6123"},
      {[] { EXPECT_EQ(memz80_fetch_psg_byte(0x7F11), 0); }, "[Z80] Invalid memory read (byte) 0x7F11"},
      {[] { memz80_store_psg_byte(0x7F10, 0x9F); }, "[Z80] Invalid memory store (byte) 0x7F10"},
      {[] { EXPECT_EQ(memz80_fetch_bad_byte(0x5000), 0); }, "[Z80] Invalid memory fetch (byte) 0x5000"},
      {[] { memz80_store_bad_byte(0x7EFF, 0xAB); }, "[Z80] Invalid memory store (byte) 0x7EFF = AB"},
  };
  for (const msg_case &c : cases) {
    stdout_capture cap;
    c.access();
    EXPECT_EQ(cap.end(), std::string("[CRIT ] ") + c.line + "\n");
  }
  // The same handlers reached by a running Z80: ld a,(0x5000); ld (0x7000),a;
  // ld a,(0x6000); ld (0x4010),a; halt.
  const uint8_t prog[] = {0x3A, 0x00, 0x50, 0x32, 0x00, 0x70, 0x3A, 0x00, 0x60,
                          0x32, 0x10, 0x40, 0x76};
  std::memcpy(cpuz80_ram, prog, sizeof prog);
  release();
  stdout_capture cap;
  run_lines(1);
  EXPECT_EQ(cap.end(), "[CRIT ] [Z80] Invalid memory fetch (byte) 0x5000\n"
                       "[CRIT ] [Z80] Invalid memory store (byte) 0x7000 = 0\n"
                       "[CRIT ] [Z80] Bank fetch (Byte) 0x6000\n"
                       "[CRIT ] [Z80] invalid YAM store (byte) 0x10\n");
}

TEST_F(CpuZ80Test, SoundChipPortsFromBothSides)
{
  kes_musiclog = 1;
  sound_loglen = 0;
  memz80_store_yam_byte(0x4002, 0x30);  // part II address
  memz80_store_yam_byte(0x4003, 0x71);
  memz80_store_psg_byte(0x7F11, 0x90);
  sb(0xA04000, 0x28);                   // part I address from the 68000
  sb(0xA04001, 0xF0);
  sb(0xC00011, 0x85);                   // PSG from the 68000
  const std::vector<uint8_t> log(sound_logbuf, sound_logbuf + sound_loglen);
  const std::vector<uint8_t> expect = {0x02, 0x30, 0x71, 0x03, 0x90, 0x01, 0x28, 0xF0, 0x03, 0x85};
  EXPECT_EQ(log, expect);
  EXPECT_EQ(sound_address1, 0x28);
  EXPECT_EQ(sound_address2, 0x30);
}

// ---- interrupt ----------------------------------------------------------------

TEST_F(CpuZ80Test, InterruptTakenAtOnceWhenEnabled)
{
  load("kit_irq.z80");
  cpuz80_ram[0x1010] = 1;
  release();
  run_lines(3);
  ASSERT_EQ(z80_get_reg(Z80_REG_IFF1), 1);
  cpuz80_interrupt();
  EXPECT_EQ(pc(), 0x38);
  EXPECT_EQ(cpuz80_pending, 0);
  run_lines(1);
  EXPECT_EQ(cpuz80_ram[0x1000], 1);
}

TEST_F(CpuZ80Test, InterruptHeldOverUntilEnabled)
{
  load("kit_irq.z80");
  release();
  run_lines(1); // waiting with interrupts disabled
  ASSERT_EQ(z80_get_reg(Z80_REG_IFF1), 0);
  cpuz80_interrupt();
  EXPECT_EQ(cpuz80_pending, 1);
  run_lines(2);
  EXPECT_EQ(cpuz80_pending, 1);
  EXPECT_EQ(cpuz80_ram[0x1000], 0);
  cpuz80_ram[0x1010] = 1;
  run_lines(1); // interrupts enabled during this line
  ASSERT_EQ(z80_get_reg(Z80_REG_IFF1), 1);
  EXPECT_EQ(cpuz80_pending, 1);
  EXPECT_EQ(cpuz80_ram[0x1000], 0);
  const uint16_t at = pc();
  run_lines(1); // taken before any further cycle
  EXPECT_EQ(cpuz80_pending, 0);
  EXPECT_EQ(cpuz80_ram[0x1000], 1);
  EXPECT_EQ(cpuz80_ram[0x1EFE] | cpuz80_ram[0x1EFF] << 8, at);
  run_lines(5);
  EXPECT_EQ(cpuz80_ram[0x1000], 1); // taken once
}

TEST_F(CpuZ80Test, InterruptIgnoredWhileResetHeld)
{
  load("kit_irq.z80");
  cpuz80_interrupt();
  EXPECT_EQ(cpuz80_pending, 0);
  cpuz80_ram[0x1010] = 1;
  release();
  run_lines(4);
  EXPECT_EQ(cpuz80_ram[0x1000], 0);
}

TEST_F(CpuZ80Test, ResetLineDropsPendingInterrupt)
{
  load("kit_irq.z80");
  release();
  run_lines(1);
  cpuz80_interrupt();
  ASSERT_EQ(cpuz80_pending, 1);
  sw(0xA11200, 0x0000); // reset held
  EXPECT_EQ(cpuz80_pending, 0);
  cpuz80_ram[0x1010] = 1;
  sw(0xA11200, 0x0100);
  run_lines(4); // restarts, enables interrupts and counts
  EXPECT_GT(cpuz80_ram[0x1001], 0);
  EXPECT_EQ(cpuz80_ram[0x1000], 0);
}

TEST_F(CpuZ80Test, UninterruptLowersTheLine)
{
  z80_raise_IRQ(0xFF);
  EXPECT_EQ(z80_get_reg(Z80_REG_IRQLINE), 1);
  cpuz80_uninterrupt();
  EXPECT_EQ(z80_get_reg(Z80_REG_IRQLINE), 0);
  cpuz80_updatecontext();
  EXPECT_EQ(z80_get_reg(Z80_REG_IRQLINE), 0);
}

// ---- the Z80 moving its own lines ---------------------------------------------

TEST_F(CpuZ80Test, Z80RequestingItsOwnBusStopsAtOnce)
{
  load("glue_selfline.z80");
  release();
  run_lines(1);
  EXPECT_EQ(cpuz80_bank, 0xA10000u);
  EXPECT_EQ(cpuz80_active, 0);
  EXPECT_EQ(cpuz80_ram[0x0F00], 0); // nothing ran after the bus request
  run_lines(3);
  EXPECT_EQ(cpuz80_ram[0x0F00], 0);
  sw(0xA11100, 0x0000);
  run_lines(1);
  EXPECT_EQ(cpuz80_ram[0x0F00], 0x11);
}

TEST_F(CpuZ80Test, Z80HoldingItsOwnResetStopsAtOnce)
{
  load("glue_selfline.z80");
  z80_set_reg(Z80_REG_PC, 0x100);
  release();
  run_lines(1);
  EXPECT_EQ(cpuz80_resetting, 1);
  EXPECT_EQ(pc(), 0);
  EXPECT_EQ(cpuz80_ram[0x0F00], 0);
  run_lines(3);
  EXPECT_EQ(pc(), 0);
  // Released, it starts over at 0, where it requests its own bus.
  sw(0xA11200, 0x0100);
  run_lines(1);
  EXPECT_EQ(cpuz80_active, 0);
  EXPECT_EQ(cpuz80_ram[0x0F00], 0);
}

} // namespace
