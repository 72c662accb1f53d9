// The Z80 kit on its own: memory-map description, runs through direct and
// handler pages, the interrupt line, registers, and the calls a memory
// handler may make while the Z80 runs.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "testutil.h"
#include "z80kit.h"

namespace {

uint8_t ram[0x2000];

struct access {
  char kind; // 'r' or 'w'
  uint16_t addr;
  uint8_t data;
  bool operator==(const access &o) const
  {
    return kind == o.kind && addr == o.addr && data == o.data;
  }
};
std::ostream &operator<<(std::ostream &os, const access &a)
{
  return os << a.kind << std::hex << a.addr << "=" << int(a.data);
}

std::vector<access> accesses;
void (*write_hook)(uint16_t addr, uint8_t data) = nullptr;

uint8_t test_read(uint16_t addr)
{
  accesses.push_back({'r', addr, 0});
  return (uint8_t)(0x40 + (addr & 0xFF));
}

void test_write(uint16_t addr, uint8_t data)
{
  accesses.push_back({'w', addr, data});
  if (write_hook)
    write_hook(addr, data);
}

// The glue's layout: RAM fetched everywhere, read and written directly at
// 0x0000-0x3FFF, handlers above.
void build_map()
{
  z80_init_memmap();
  for (unsigned s = 0; s < 0x10000; s += 0x2000)
    ASSERT_EQ(z80_map_fetch((uint16_t)s, (uint16_t)(s + 0x1FFF), ram), 0);
  ASSERT_EQ(z80_add_read(0x0000, 0x1FFF, Z80_MAP_DIRECT, ram), 0);
  ASSERT_EQ(z80_add_read(0x2000, 0x3FFF, Z80_MAP_DIRECT, ram), 0);
  ASSERT_EQ(z80_add_write(0x0000, 0x1FFF, Z80_MAP_DIRECT, ram), 0);
  ASSERT_EQ(z80_add_write(0x2000, 0x3FFF, Z80_MAP_DIRECT, ram), 0);
  ASSERT_EQ(z80_add_read(0x4000, 0xFFFF, Z80_MAP_HANDLED, reinterpret_cast<void *>(test_read)), 0);
  ASSERT_EQ(z80_add_write(0x4000, 0xFFFF, Z80_MAP_HANDLED, reinterpret_cast<void *>(test_write)), 0);
  z80_end_memmap();
}

class Z80KitTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    std::memset(ram, 0, sizeof ram);
    accesses.clear();
    write_hook = nullptr;
    build_map();
    z80_reset();
  }
  void TearDown() override { write_hook = nullptr; }

  void load(const char *name)
  {
    const std::vector<uint8_t> prog = read_file(cart_path(name));
    ASSERT_FALSE(prog.empty()) << name;
    ASSERT_LE(prog.size(), 0x1000u);
    std::memcpy(ram, prog.data(), prog.size());
  }

  // Runs in small slices until pc reaches target; false if it never does.
  static bool run_to(uint16_t target, int limit = 10000)
  {
    for (int spent = 0; spent < limit;) {
      if (z80_get_reg(Z80_REG_PC) == target)
        return true;
      spent += z80_emulate(1);
    }
    return z80_get_reg(Z80_REG_PC) == target;
  }

  static uint16_t stack_top()
  {
    const uint16_t sp = z80_get_reg(Z80_REG_SP);
    return (uint16_t)(ram[sp & 0x1FFF] | ram[(sp + 1) & 0x1FFF] << 8);
  }
};

// ---- memory map -------------------------------------------------------------

TEST_F(Z80KitTest, ProgramRunsThroughTheMap)
{
  load("kit_memmap.z80");
  z80_emulate(2000);
  EXPECT_EQ(z80_get_reg(Z80_REG_HALTED), 1);
  EXPECT_EQ(ram[0x1000], 0x5A);  // written at 0x3000
  EXPECT_EQ(ram[0x1001], 0x5B);  // read back at 0x1000
  EXPECT_EQ(ram[0x1002], 0x41);  // handler read of 0x4001
  EXPECT_EQ(ram[0x1003], 0x77);  // the code at 0xA200 ran from RAM 0x0200
  EXPECT_EQ(ram[0x1004], 0x77);
  // Only the handler accesses reach the handlers: no opcode or operand of
  // the code at 0xA200 was read through them.
  const std::vector<access> expect = {{'w', 0x4000, 0xC3}, {'r', 0x4001, 0}, {'w', 0x8123, 0x99}};
  EXPECT_EQ(accesses, expect);
}

TEST_F(Z80KitTest, RangesMustCoverWholePages)
{
  const std::pair<uint16_t, uint16_t> bad[] = {
      {0x0001, 0x00FF}, {0x0000, 0x00FE}, {0x0100, 0x00FF}, {0x4080, 0x40FF}};
  uint8_t other[0x100];
  z80_init_memmap();
  for (auto [s, e] : bad) {
    SCOPED_TRACE(s);
    EXPECT_EQ(z80_map_fetch(s, e, other), -1);
    EXPECT_EQ(z80_add_read(s, e, Z80_MAP_DIRECT, other), -1);
    EXPECT_EQ(z80_add_write(s, e, Z80_MAP_DIRECT, other), -1);
  }
  EXPECT_EQ(z80_add_read(0x0000, 0x00FF, 2, other), -1);
  EXPECT_EQ(z80_add_write(0x0000, 0x00FF, Z80_MAP_HANDLED, nullptr), -1);
  EXPECT_EQ(z80_map_fetch(0x0000, 0x00FF, nullptr), -1);
}

TEST_F(Z80KitTest, MapChangesOnlyAtEndAndUncoveredPagesAreOpen)
{
  // A description in progress leaves the map in use alone.
  ram[0] = 0x3A; // ld a,(0x5000)
  ram[1] = 0x00;
  ram[2] = 0x50;
  ram[3] = 0x32; // ld (0x1000),a
  ram[4] = 0x00;
  ram[5] = 0x10;
  ram[6] = 0x76; // halt
  z80_init_memmap();
  z80_emulate(30);
  EXPECT_EQ(ram[0x1000], 0x40);  // handler read of 0x5000
  // A new map without the handler pages: 0x4000 and up read 0xFF.
  z80_init_memmap();
  z80_map_fetch(0x0000, 0x1FFF, ram);
  z80_add_read(0x0000, 0x1FFF, Z80_MAP_DIRECT, ram);
  z80_add_write(0x0000, 0x1FFF, Z80_MAP_DIRECT, ram);
  z80_end_memmap();
  z80_reset();
  accesses.clear();
  z80_emulate(30);
  EXPECT_EQ(ram[0x1000], 0xFF);
  EXPECT_TRUE(accesses.empty());
}

// ---- running ----------------------------------------------------------------

TEST_F(Z80KitTest, EmulateRunsWholeInstructionsForAtLeastTheCycles)
{
  load("kit_irq.z80");
  ram[0x1010] = 1;
  EXPECT_EQ(z80_emulate(0), 0);
  EXPECT_EQ(z80_get_reg(Z80_REG_PC), 0);
  for (int want : {1, 4, 10, 11, 100, 227, 1000}) {
    const int got = z80_emulate(want);
    EXPECT_GE(got, want);
    EXPECT_LT(got, want + 24) << want;
  }
  // jp main (10), ld sp (10), im 1 (8), di (4): exactly 32 cycles to 0x0106.
  z80_reset();
  EXPECT_EQ(z80_emulate(32), 32);
  EXPECT_EQ(z80_get_reg(Z80_REG_PC), 0x0106);
}

// ---- interrupt line ---------------------------------------------------------

TEST_F(Z80KitTest, InterruptTakenAtOnceWhenEnabled)
{
  load("kit_irq.z80");
  ram[0x1010] = 1;
  z80_emulate(500);
  ASSERT_EQ(z80_get_reg(Z80_REG_IFF1), 1);
  const uint16_t pc = z80_get_reg(Z80_REG_PC);
  const uint16_t sp = z80_get_reg(Z80_REG_SP);
  z80_raise_IRQ(0xFF);
  z80_lower_IRQ();
  EXPECT_EQ(z80_get_reg(Z80_REG_PC), 0x38);
  EXPECT_EQ(z80_get_reg(Z80_REG_SP), (uint16_t)(sp - 2));
  EXPECT_EQ(stack_top(), pc);
  EXPECT_EQ(z80_get_reg(Z80_REG_IFF1), 0);
  // The acceptance cycles count towards the next run.
  EXPECT_EQ(z80_emulate(1), 13);
  EXPECT_EQ(z80_get_reg(Z80_REG_PC), 0x38);
  z80_emulate(300);
  EXPECT_EQ(ram[0x1000], 1);
  EXPECT_EQ(z80_get_reg(Z80_REG_IFF1), 1);
}

TEST_F(Z80KitTest, PulseLostWhileDisabled)
{
  load("kit_irq.z80");
  z80_emulate(200);
  ASSERT_EQ(z80_get_reg(Z80_REG_IFF1), 0);
  const uint16_t pc = z80_get_reg(Z80_REG_PC);
  z80_raise_IRQ(0xFF);
  z80_lower_IRQ();
  EXPECT_EQ(z80_get_reg(Z80_REG_PC), pc);
  ram[0x1010] = 1;
  z80_emulate(1000);
  EXPECT_EQ(ram[0x1000], 0);
  EXPECT_GT(ram[0x1001], 0);
}

TEST_F(Z80KitTest, RaisedLineTakenAfterTheInstructionFollowingEi)
{
  load("kit_irq.z80");
  z80_emulate(200);
  z80_raise_IRQ(0xFF);
  ram[0x1010] = 1;
  ASSERT_TRUE(run_to(0x38));
  EXPECT_EQ(stack_top(), 0x0122); // ei at 0x120, the nop after it ran
  z80_lower_IRQ();
  z80_emulate(500);
  EXPECT_EQ(ram[0x1000], 1);
}

TEST_F(Z80KitTest, PulseRightAfterEiTakenAfterTheNextInstruction)
{
  load("kit_irq.z80");
  z80_emulate(200);
  z80_set_reg(Z80_REG_PC, 0x120);
  EXPECT_EQ(z80_emulate(1), 4); // the ei
  ASSERT_EQ(z80_get_reg(Z80_REG_IFF1), 1);
  z80_raise_IRQ(0xFF);
  z80_lower_IRQ();
  EXPECT_EQ(z80_get_reg(Z80_REG_PC), 0x121);
  ASSERT_TRUE(run_to(0x38, 40));
  EXPECT_EQ(stack_top(), 0x0122);
}

TEST_F(Z80KitTest, ResetDropsTheInterruptState)
{
  load("kit_irq.z80");
  z80_emulate(200);
  z80_raise_IRQ(0xFF); // held while interrupts are disabled
  EXPECT_EQ(z80_get_reg(Z80_REG_IRQLINE), 1);
  z80_reset();
  EXPECT_EQ(z80_get_reg(Z80_REG_IRQLINE), 0);
  EXPECT_EQ(z80_get_reg(Z80_REG_PC), 0);
  ram[0x1010] = 1;
  z80_emulate(2000);
  EXPECT_EQ(ram[0x1000], 0);
}

// ---- calls from memory handlers while the Z80 runs ----------------------------

TEST_F(Z80KitTest, InterruptFromAHandlerTakenAfterItsInstruction)
{
  load("kit_hooks.z80");
  write_hook = [](uint16_t addr, uint8_t) {
    if (addr == 0x4000) {
      z80_raise_IRQ(0xFF);
      z80_lower_IRQ();
    }
  };
  z80_emulate(500);
  const std::vector<access> expect = {{'w', 0x4000, 1}, {'w', 0x4002, 0xEE}};
  EXPECT_EQ(accesses, expect);
  EXPECT_EQ(stack_top(), 0x010B);
}

TEST_F(Z80KitTest, ResetFromAHandlerWaitsForItsInstruction)
{
  load("kit_hooks.z80");
  write_hook = [](uint16_t addr, uint8_t) {
    if (addr == 0x4000)
      z80_reset();
  };
  const int ran = z80_emulate(5000);
  EXPECT_LT(ran, 100); // the run ended with the reset
  EXPECT_EQ(z80_get_reg(Z80_REG_PC), 0);
  EXPECT_EQ(z80_get_reg(Z80_REG_IFF1), 0);
  const std::vector<access> expect = {{'w', 0x4000, 1}};
  EXPECT_EQ(accesses, expect);
}

TEST_F(Z80KitTest, HandlerCannotReenterTheRun)
{
  load("kit_hooks.z80");
  static int inner;
  inner = -1;
  write_hook = [](uint16_t addr, uint8_t) {
    if (addr == 0x4000)
      inner = z80_emulate(1000);
  };
  z80_emulate(500);
  EXPECT_EQ(inner, 0);
  const std::vector<access> expect = {{'w', 0x4000, 1}, {'w', 0x4001, 2}};
  EXPECT_EQ(accesses, expect);
  EXPECT_EQ(z80_get_reg(Z80_REG_HALTED), 1);
}

TEST_F(Z80KitTest, StopEmulatingEndsTheRunAfterTheInstruction)
{
  load("kit_hooks.z80");
  write_hook = [](uint16_t addr, uint8_t) {
    if (addr == 0x4000)
      z80_stop_emulating();
  };
  z80_emulate(5000);
  EXPECT_EQ(z80_get_reg(Z80_REG_PC), 0x010B);
  EXPECT_EQ(accesses.size(), 1u);
  z80_stop_emulating(); // outside a run: no effect on the next one
  z80_emulate(100);
  EXPECT_EQ(accesses.size(), 2u);
}

// ---- registers --------------------------------------------------------------

TEST_F(Z80KitTest, RegistersRoundTrip)
{
  const std::pair<int, uint16_t> values[] = {
      {Z80_REG_AF, 0x1234}, {Z80_REG_BC, 0x2345}, {Z80_REG_DE, 0x3456}, {Z80_REG_HL, 0x4567},
      {Z80_REG_IX, 0x5678}, {Z80_REG_IY, 0x6789}, {Z80_REG_PC, 0x789A}, {Z80_REG_SP, 0x89AB},
      {Z80_REG_AF2, 0x9ABC}, {Z80_REG_BC2, 0xABCD}, {Z80_REG_DE2, 0xBCDE}, {Z80_REG_HL2, 0xCDEF},
      {Z80_REG_IFF1, 1}, {Z80_REG_IFF2, 1}, {Z80_REG_IR, 0x3FA5}, {Z80_REG_IM, 2},
  };
  for (auto [r, v] : values)
    z80_set_reg(r, v);
  for (auto [r, v] : values)
    EXPECT_EQ(z80_get_reg(r), v) << r;
  z80_set_reg(Z80_REG_IR, 0x0011);
  EXPECT_EQ(z80_get_reg(Z80_REG_IR), 0x0011);
  z80_set_reg(Z80_REG_IFF1, 0);
  EXPECT_EQ(z80_get_reg(Z80_REG_IFF1), 0);
  EXPECT_EQ(z80_get_reg(Z80_REG_IFF2), 1);
  z80_set_reg(Z80_REG_IM, 1);
  EXPECT_EQ(z80_get_reg(Z80_REG_IM), 1);
  z80_set_reg(Z80_REG_IM, 7); // no such mode: unchanged
  EXPECT_EQ(z80_get_reg(Z80_REG_IM), 1);
}

TEST_F(Z80KitTest, RegistersSteerExecution)
{
  // ld (hl),a at 0x0300 with registers set from outside.
  ram[0x300] = 0x77;
  ram[0x301] = 0x76;
  z80_set_reg(Z80_REG_PC, 0x300);
  z80_set_reg(Z80_REG_HL, 0x1234);
  z80_set_reg(Z80_REG_AF, 0xA500);
  z80_emulate(7);
  EXPECT_EQ(ram[0x1234], 0xA5);
  EXPECT_EQ(z80_get_reg(Z80_REG_PC), 0x301);
}

TEST_F(Z80KitTest, HaltStateLeavesAndReturns)
{
  ram[0x200] = 0x76; // halt
  z80_set_reg(Z80_REG_PC, 0x200);
  z80_emulate(20);
  ASSERT_EQ(z80_get_reg(Z80_REG_HALTED), 1);
  z80_set_reg(Z80_REG_BC, 0xBEEF);
  z80_set_reg(Z80_REG_IR, 0x1281);
  z80_set_reg(Z80_REG_SP, 0x1F00);
  z80_set_reg(Z80_REG_HALTED, 0);
  EXPECT_EQ(z80_get_reg(Z80_REG_HALTED), 0);
  EXPECT_EQ(z80_get_reg(Z80_REG_BC), 0xBEEF);
  EXPECT_EQ(z80_get_reg(Z80_REG_IR), 0x1281);
  EXPECT_EQ(z80_get_reg(Z80_REG_SP), 0x1F00);
  EXPECT_EQ(z80_get_reg(Z80_REG_PC), 0x200);
  // Halted again: the pc is still on the halt.
  z80_set_reg(Z80_REG_HALTED, 1);
  z80_emulate(4);
  EXPECT_EQ(z80_get_reg(Z80_REG_HALTED), 1);
}

TEST_F(Z80KitTest, HaltStateEnteredFromOutside)
{
  // A restored state: registers put back after a reset, the pc on a HALT,
  // then the halt state; it reads back at once and, with no further run,
  // an interrupt returns past the HALT.
  ram[0x200] = 0x76; // halt
  ram[0x201] = 0x00;
  z80_set_reg(Z80_REG_PC, 0x200);
  z80_set_reg(Z80_REG_SP, 0x1F00);
  z80_set_reg(Z80_REG_IR, 0x1281);
  z80_set_reg(Z80_REG_AF, 0x5AC3);
  z80_set_reg(Z80_REG_IM, 1);
  z80_set_reg(Z80_REG_IFF1, 1);
  z80_set_reg(Z80_REG_IFF2, 1);
  z80_set_reg(Z80_REG_HALTED, 1);
  EXPECT_EQ(z80_get_reg(Z80_REG_HALTED), 1);
  EXPECT_EQ(z80_get_reg(Z80_REG_PC), 0x200);
  EXPECT_EQ(z80_get_reg(Z80_REG_IR), 0x1281);
  EXPECT_EQ(z80_get_reg(Z80_REG_AF), 0x5AC3);
  EXPECT_EQ(z80_get_reg(Z80_REG_SP), 0x1F00);
  EXPECT_EQ(z80_get_reg(Z80_REG_IFF1), 1);
  EXPECT_EQ(z80_get_reg(Z80_REG_IM), 1);
  EXPECT_EQ(z80_emulate(0), 0); // the HALT executed here is no run's time
  z80_raise_IRQ(0xFF);
  z80_lower_IRQ();
  EXPECT_EQ(z80_get_reg(Z80_REG_PC), 0x38);
  EXPECT_EQ(stack_top(), 0x0201);
  // A pc elsewhere cannot halt: the request changes nothing.
  z80_reset();
  ram[0x300] = 0x00;
  z80_set_reg(Z80_REG_PC, 0x300);
  z80_set_reg(Z80_REG_HALTED, 1);
  EXPECT_EQ(z80_get_reg(Z80_REG_HALTED), 0);
  EXPECT_EQ(z80_get_reg(Z80_REG_PC), 0x300);
}

} // namespace
