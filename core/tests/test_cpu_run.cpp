// The run loop, interrupts and exceptions, through the real block cache and
// instruction handlers, on the snippets of cpu_run.s.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstring>
#include <string>
#include <vector>

#include "cpu68k.h"
#include "headless.h"
#include "kes.h"
#include "log.h"
#include "mem68k.h"
#include "ops.h"
#include "reg68k.h"
#include "testutil.h"

namespace {

constexpr uint32_t SSTACK = TEST_SSTACK;  // supervisor stack used by the tests

uint32_t ram_long(uint32_t off) { return be32(cpu68k_ram + (off & 0xFFFF)); }
uint16_t ram_word(uint32_t off) { return be16(cpu68k_ram + (off & 0xFFFF)); }
void ram_put16(uint32_t off, uint16_t v)
{
  cpu68k_ram[off & 0xFFFF] = (uint8_t)(v >> 8);
  cpu68k_ram[(off + 1) & 0xFFFF] = (uint8_t)v;
}
uint32_t vector(int n) { return be32(cpu68k_rom + 4 * n); }

class CpuRun : public ::testing::Test {
protected:
  static void SetUpTestSuite() { headless_init(); }
  void SetUp() override
  {
    const char *err = headless_load(cart_path("cpu_run.bin").c_str());
    ASSERT_EQ(err, nullptr) << err;
    test_fresh68k(0);
    cpu68k_placeholder_hits = 0;
  }
  void TearDown() override { EXPECT_EQ(cpu68k_placeholder_hits, 0u); }
  static int32_t run(uint32_t pc, int32_t budget)
  {
    regs.pc = pc;
    return reg68k_external_execute(budget);
  }
};

TEST_F(CpuRun, BudgetOfOneRunsAWholeBlock)
{
  EXPECT_EQ(run(0x300, 1), 25);
  EXPECT_EQ(regs.regs[0], 1u);
  EXPECT_EQ(regs.regs[1], 2u);
  EXPECT_EQ(regs.pc, 0x308u);
  EXPECT_EQ(cpu68k_clocks, 26u);
  // a budget that ends exactly with the block
  cpu68k_clocks = 0;
  EXPECT_EQ(run(0x300, 26), 0);
  EXPECT_EQ(regs.pc, 0x308u);
  // the run goes on block after block until the budget is spent
  EXPECT_EQ(run(0x308, 100), 0);  // BRA self: 10 clocks a pass
  EXPECT_EQ(cpu68k_clocks, 126u);
}

TEST_F(CpuRun, WaitLoopSpendsTheBudget)
{
  // branch taken: the loop's 14 clocks are charged until the budget is gone
  regs.regs[0] = 1;
  EXPECT_EQ(run(0x320, 100), 12);
  EXPECT_EQ(cpu68k_clocks, 112u);
  EXPECT_EQ(regs.pc, 0x320u);

  // branch not taken: the windowed program still waits the budget out, the
  // console program goes on after the loop
  regs.regs[0] = 0;
  regs.regs[7] = 0;
  cpu68k_clocks = 0;
  const int32_t over = run(0x320, 100);
  if (ops_console) {
    EXPECT_EQ(regs.regs[7], 5u);
    EXPECT_EQ(regs.pc, 0x326u);
    EXPECT_EQ(over, (int32_t)(cpu68k_clocks - 100));
  } else {
    EXPECT_EQ(over, 12);
    EXPECT_EQ(regs.regs[7], 0u);
    EXPECT_EQ(regs.pc, 0x324u);
    EXPECT_EQ(cpu68k_clocks, 112u);
  }
}

TEST_F(CpuRun, WorkRamCodeRunsToItsBlockEndAndIsNeverCached)
{
  // 50 NOPs and an RTS at 0xFF0000, returning to 0x340
  for (int i = 0; i < 50; i++)
    ram_put16(2 * i, 0x4E71);
  ram_put16(100, 0x4E75);
  regs.regs[15] = SSTACK - 4;
  cpu68k_ram[(SSTACK - 4) & 0xFFFF] = 0;
  cpu68k_ram[(SSTACK - 3) & 0xFFFF] = 0;
  ram_put16(SSTACK - 2, 0x0340);
  EXPECT_EQ(run(0xFF0000, 4), 50 * 4 + 20 - 4);
  EXPECT_EQ(regs.pc, 0x340u);
  EXPECT_EQ(regs.regs[15], SSTACK);
  EXPECT_EQ(ipclist[(0xFF0000 >> 1) & 0x3FFF], nullptr);

  // changed code is seen at once: MOVEQ #1,D0; RTS, then MOVEQ #2,D0
  ram_put16(0x10, 0x7001);
  ram_put16(0x12, 0x4E75);
  for (uint16_t q : {0x7001, 0x7002}) {
    ram_put16(0x10, q);
    regs.regs[15] = SSTACK - 4;
    cpu68k_ram[(SSTACK - 4) & 0xFFFF] = 0;
    cpu68k_ram[(SSTACK - 3) & 0xFFFF] = 0;
    ram_put16(SSTACK - 2, 0x0340);
    run(0xFF0010, 1);
    EXPECT_EQ(regs.regs[0], (uint32_t)(q & 0xFF));
  }
  // work-RAM code always runs the flag variant: MOVEQ #0 sets Z
  ram_put16(0x20, 0x7000);          // MOVEQ #0,D0
  ram_put16(0x22, 0x4EF8);          // JMP $0340.W
  ram_put16(0x24, 0x0340);
  regs.sr = 0x2700;
  run(0xFF0020, 1);
  EXPECT_EQ(regs.sr & SR_Z, SR_Z);
  EXPECT_EQ(regs.pc, 0x340u);
}

TEST_F(CpuRun, LongStraightWorkRamCodeIsSplitIntoPasses)
{
  // 12000 NOPs and a BRA: a pass stops after 10016 instructions so that the
  // run loop gets to look at its budget
  for (int i = 0; i < 12000; i++)
    ram_put16(2 * i, 0x4E71);
  ram_put16(24000, 0x60FE);
  EXPECT_EQ(run(0xFF0000, 4), 10016 * 4 - 4);
  EXPECT_EQ(regs.pc, 0xFF0000u + 2 * 10016);
  run(regs.pc, 4);
  EXPECT_EQ(regs.pc, 0xFF0000u + 24000);
}

TEST_F(CpuRun, AutovectorFrameAndMask)
{
  regs.pc = 0x360;
  regs.sr = 0x2304;  // S, mask 3, Z
  reg68k_external_autovector(6);
  EXPECT_EQ(regs.regs[15], SSTACK - 6);
  EXPECT_EQ(ram_word(SSTACK - 6), 0x2304);
  EXPECT_EQ(ram_long(SSTACK - 4), 0x360u);
  EXPECT_EQ(regs.sr, 0x2604u);
  EXPECT_EQ(regs.pc, vector(30));
  EXPECT_EQ(regs.pending, 0);

  // masked: only pending, replaced by a later request
  regs.sr = 0x2600;
  const uint32_t pc = regs.pc, sp = regs.regs[15];
  const int level = kes_loglevel;
  kes_loglevel = 4;
  stdout_capture cap;
  reg68k_external_autovector(6);
  const std::string out = cap.end();
  kes_loglevel = level;
  EXPECT_NE(out.find("autovector 6 pending"), std::string::npos) << out;
  EXPECT_EQ(regs.pending, 6);
  reg68k_external_autovector(4);
  EXPECT_EQ(regs.pending, 4);
  EXPECT_EQ(regs.pc, pc);
  EXPECT_EQ(regs.regs[15], sp);
  EXPECT_EQ(regs.sr, 0x2600u);

  // level 7 is taken whatever the mask
  regs.sr = 0x2700;
  reg68k_external_autovector(7);
  EXPECT_EQ(regs.sr, 0x2700u);
  EXPECT_EQ(regs.pc, vector(31));
  EXPECT_EQ(regs.regs[15], sp - 6);

  // T is cleared in the new sr; the pushed sr keeps it
  regs.sr = 0xA000;
  reg68k_external_autovector(4);
  EXPECT_EQ(regs.sr, 0x2400u);
  EXPECT_EQ(ram_word(regs.regs[15]), 0xA000);
}

TEST_F(CpuRun, AutovectorFromUserModeAndBack)
{
  regs.pc = 0x360;
  regs.sr = 0x0000;           // user mode, mask 0
  regs.regs[15] = 0xFF0100;   // user stack
  regs.sp = SSTACK;           // supervisor stack
  reg68k_external_autovector(4);
  EXPECT_EQ(regs.regs[15], SSTACK - 6);
  EXPECT_EQ(regs.sp, 0xFF0100u);
  EXPECT_EQ(ram_word(SSTACK - 6), 0x0000);
  EXPECT_EQ(regs.sr, 0x2400u);
  EXPECT_EQ(regs.pc, 0x500u);
  // the routine (ADDQ; RTE) returns to user mode and exchanges the stacks back
  reg68k_external_execute(1);
  EXPECT_EQ(regs.regs[6], 1u);
  EXPECT_EQ(regs.pc, 0x360u);
  EXPECT_EQ(regs.sr, 0x0000u);
  EXPECT_EQ(regs.regs[15], 0xFF0100u);
  EXPECT_EQ(regs.sp, SSTACK);
}

TEST_F(CpuRun, FramesAtTheBottomOfTheAddressSpaceAndWhileFrozen)
{
  // A7 = 0: the frame goes to work-RAM offsets 0xFFFA-0xFFFF
  regs.regs[15] = 0;
  regs.pc = 0x360;
  regs.sr = 0x2000;
  reg68k_external_autovector(6);
  EXPECT_EQ(regs.regs[15], 0xFFFFFFFAu);
  EXPECT_EQ(ram_word(0xFFFA), 0x2000);
  EXPECT_EQ(ram_long(0xFFFC), 0x360u);

  // a DMA holds the 68000: every level only becomes pending
  regs.regs[15] = SSTACK;
  regs.sr = 0x2000;
  regs.pc = 0x360;
  cpu68k_frozen = 1;
  for (int level : {4, 6, 7}) {
    reg68k_external_autovector(level);
    EXPECT_EQ(regs.pending, level);
    EXPECT_EQ(regs.pc, 0x360u);
    EXPECT_EQ(regs.regs[15], SSTACK);
  }
  cpu68k_frozen = 0;
}

TEST_F(CpuRun, PendingInterruptIsTakenWhenARunStarts)
{
  regs.pending = 4;
  regs.sr = 0x2700;
  run(0x360, 1);  // masked: the loop at 0x360 runs
  EXPECT_EQ(regs.pending, 4);
  EXPECT_EQ(regs.regs[6], 0u);
  regs.sr = 0x2300;
  run(0x360, 1);  // taken first, then the routine (ADDQ; RTE) runs
  EXPECT_EQ(regs.pending, 0);
  EXPECT_EQ(regs.regs[6], 1u);
  EXPECT_EQ(regs.pc, 0x360u);
  EXPECT_EQ(regs.sr, 0x2300u);
}

TEST_F(CpuRun, StopWaitsForAnInterrupt)
{
  regs.sr = 0x2700;
  EXPECT_EQ(run(0x380, 100), 0);  // 25 passes of the 4-clock STOP
  EXPECT_EQ(regs.stop, 1);
  EXPECT_EQ(regs.pc, 0x380u);
  EXPECT_EQ(regs.sr, 0x2300u);
  EXPECT_EQ(cpu68k_clocks, 100u);
  reg68k_external_autovector(6);  // resumes after the STOP
  EXPECT_EQ(regs.stop, 0);
  EXPECT_EQ(ram_long(regs.regs[15] + 2), 0x384u);
  run(regs.pc, 40);
  EXPECT_EQ(regs.regs[6], 0x100u);
  EXPECT_EQ(regs.regs[5], 9u);

  // a level the STOP's mask holds back stays pending; the STOP goes on
  regs.stop = 0;
  regs.sr = 0x2700;
  regs.regs[5] = 0;
  run(0x3A0, 8);
  reg68k_external_autovector(4);
  EXPECT_EQ(regs.pending, 4);
  run(regs.pc, 8);
  EXPECT_EQ(regs.stop, 1);
  EXPECT_EQ(regs.pc, 0x3A0u);
  EXPECT_EQ(regs.regs[5], 0u);
  regs.stop = 0;
  regs.pending = 0;
}

TEST_F(CpuRun, ExceptionFrames)
{
  struct Case {
    const char *what;
    uint32_t pc, pushed;
    int vector;
  };
  const Case cases[] = {
    {"TRAP #3", 0x3C0, 0x3C2, 35},
    {"line A", 0x3D0, 0x3D0, 10},
    {"DIVU by zero", 0x3E0, 0x3E4, 5},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    regs.regs[15] = SSTACK;
    regs.regs[2] = 0;
    regs.sr = 0x2704;
    run(c.pc, 1);
    // the block ended at the exception: nothing after it ran
    EXPECT_EQ(regs.pc, vector(c.vector));
    EXPECT_EQ(regs.regs[15], SSTACK - 6);
    EXPECT_EQ(ram_word(SSTACK - 6), 0x2704);
    EXPECT_EQ(ram_long(SSTACK - 4), c.pushed);
    EXPECT_EQ(regs.regs[2], 0u);
  }
  // user mode: the frame goes on the supervisor stack
  regs.regs[15] = 0xFF0100;
  regs.sp = SSTACK;
  regs.sr = 0x0000;
  run(0x3C0, 1);
  EXPECT_EQ(regs.regs[15], SSTACK - 6);
  EXPECT_EQ(regs.sp, 0xFF0100u);
  EXPECT_EQ(regs.sr & SR_S, SR_S);
  EXPECT_EQ(ram_word(SSTACK - 6), 0x0000);

  // the same DIVU in work RAM: the decode-afresh loop stops there too
  ram_put16(0x40, 0x7200);  // MOVEQ #0,D1
  ram_put16(0x42, 0x80C1);  // DIVU D1,D0
  ram_put16(0x44, 0x7407);  // MOVEQ #7,D2
  regs.regs[15] = SSTACK;
  regs.regs[2] = 0;
  regs.sr = 0x2700;
  run(0xFF0040, 1);
  EXPECT_EQ(regs.pc, vector(5));
  EXPECT_EQ(ram_long(SSTACK - 4), 0xFF0044u);
  EXPECT_EQ(regs.regs[2], 0u);
}

TEST_F(CpuRun, IndexedPcRelativeAndByteSteps)
{
  for (int i = 0; i < 0x20; i++)
    cpu68k_ram[i] = (uint8_t)(0xA0 + i);
  regs.regs[8] = 0xFE0010;      // A0, in a mirror of the work RAM
  regs.regs[1] = 0x0001FFFF;    // D1: -1 as a word index
  regs.regs[0] = 2;             // D0
  run(0x400, 1);
  EXPECT_EQ(regs.regs[2] & 0xFF, 0xAFu);                     // 0xFE000F
  EXPECT_EQ(regs.regs[3] & 0xFF, (uint32_t)cpu68k_rom[0xF]);  // 0x100000F -> 0x00000F
  EXPECT_NE(cpu68k_rom[0xF], 0xAF);
  EXPECT_EQ(regs.regs[4] & 0xFFFF, 0x1111u);
  EXPECT_EQ(regs.regs[5] & 0xFFFF, 0x2222u);
  EXPECT_EQ(regs.regs[9], 0x440u);

  regs.regs[15] = 0xFF0010;     // A7
  regs.regs[14] = 0xFF0018;     // A6
  run(0x460, 1);
  EXPECT_EQ(regs.regs[15], 0xFF0010u);  // +2, then -2
  EXPECT_EQ(regs.regs[14], 0xFF0018u);  // -1, then +1
  EXPECT_EQ(regs.regs[0] & 0xFF, 0xB0u);
  EXPECT_EQ(cpu68k_ram[0x17], 0xB0);
  EXPECT_EQ(regs.regs[1] & 0xFF, 0xB0u);  // -(A7) reads 0xFF0010 again
  EXPECT_EQ(regs.regs[2] & 0xFF, 0xB0u);
}

// A store function for one page, standing in for a VDP write that starts a
// DMA: the scheduler then raises interrupts from inside the run.
uint32_t spy_pc_seen;
void spy_store_word(uint32_t, uint16_t)
{
  cpu68k_frozen = 1;
  reg68k_external_autovector(6);
  cpu68k_frozen = 0;
  spy_pc_seen = reg68k_pc;
}

TEST_F(CpuRun, InterruptRequestsFromInsideARunOnlyBecomePending)
{
  const mem68k_store_word_fn saved = mem68k_store_word[0x400];
  mem68k_store_word[0x400] = spy_store_word;
  regs.pc = 0;  // stale regs.pc: must not reach the live state
  regs.sr = 0x2000;
  run(0x480, 1);
  mem68k_store_word[0x400] = saved;
  EXPECT_EQ(spy_pc_seen, 0x480u);
  EXPECT_EQ(regs.pending, 6);
  EXPECT_EQ(regs.regs[3], 3u);
  EXPECT_EQ(regs.pc, 0x488u);
  EXPECT_EQ(regs.regs[15], SSTACK);
  // the next run takes it
  run(0x488, 1);
  EXPECT_EQ(regs.pending, 0);
}

TEST_F(CpuRun, SingleStep)
{
  regs.pc = 0x300;
  regs.sr = 0x2700;
  EXPECT_EQ(reg68k_external_step(), 8u);  // MOVEQ
  EXPECT_EQ(regs.pc, 0x302u);
  EXPECT_EQ(regs.regs[0], 1u);
  EXPECT_EQ(cpu68k_clocks, 8u);
  // the flag variant runs: MOVEQ #0 sets Z
  regs.pc = 0x3E0;
  EXPECT_EQ(reg68k_external_step(), 8u);
  EXPECT_EQ(regs.sr & SR_Z, SR_Z);
  EXPECT_EQ(cpu68k_clocks, 16u);
}

using CpuRunDeath = CpuRun;

TEST_F(CpuRunDeath, InvalidOpcodes)
{
  const auto failed = [](int st) { return WIFEXITED(st) && WEXITSTATUS(st) != 0; };
  ram_put16(0x80, 0x4E7A);
  EXPECT_EXIT(run(0xFF0080, 1), failed, "Invalid instruction \\(iib assert\\) @ 00FF0080");
  regs.pc = 0xFF0080;
  if (ops_console)
    EXPECT_EXIT(reg68k_external_step(), failed, "Invalid instruction @ 00FF0080\n");
  else
    EXPECT_EXIT(reg68k_external_step(), failed, "Invalid instruction @ 00FF0080 \\[4E7A\\]");
}

} // namespace
