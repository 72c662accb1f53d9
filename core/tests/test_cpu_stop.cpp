// The stopped 68000 in the run loop: while a STOP holds the machine, a run
// charges the STOP's clocks pass after pass while the budget is above 0 -
// the overrun, cpu68k_clocks and the moment an interrupt is taken are those
// of that rule, whatever the budget, in cached and in work-RAM code.
#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>

#include "cpu68k.h"
#include "headless.h"
#include "kes.h"
#include "mem68k.h"
#include "reg68k.h"
#include "testutil.h"

namespace {

constexpr uint32_t SSTACK = TEST_SSTACK;
constexpr uint32_t STOP_AT = 0x302;   // the STOP after the MOVEQ at 0x300

// The clocks of the instruction at a ROM address, from the pattern table.
int32_t clocks_at(uint32_t addr)
{
  const iib *pattern = cpu68k_iibtable[be16(cpu68k_rom + addr)];
  return pattern ? (int32_t)pattern->clocks : -1;
}

// The run loop's rule: the blocks of `once` run in turn while the budget is
// above 0 (the first one always), then passes of `repeat` clocks while it
// still is. The overrun.
int32_t overrun_of(int32_t budget, std::initializer_list<int32_t> once, int32_t repeat)
{
  bool first = true;
  for (int32_t c : once) {
    if (!first && budget <= 0)
      return -budget;
    budget -= c;
    first = false;
  }
  while (budget > 0)
    budget -= repeat;
  return -budget;
}

// 0 is below what the scheduler hands over; the loop still makes one pass.
const int32_t budgets[] = {0, 1, 2, 3, 4, 5, 7, 8, 9, 12, 13, 38, 100, 101, 102, 103, 375, 487, 488, 5001};

class CpuStop : public ::testing::Test {
protected:
  static void SetUpTestSuite() { headless_init(); }
  void SetUp() override
  {
    const char *err = headless_load(cart_path("cpu_stop.bin").c_str());
    ASSERT_EQ(err, nullptr) << err;
    fresh();
  }
  void TearDown() override
  {
    regs.stop = 0;
    regs.pending = 0;
  }
  static void fresh(void)
  {
    test_fresh68k(1000);
  }
  // One run from pc; checks that cpu68k_clocks grew by the budget and the
  // overrun, and returns the overrun.
  static int32_t run(uint32_t pc, int32_t budget)
  {
    regs.pc = pc;
    const uint32_t before = cpu68k_clocks;
    const int32_t over = reg68k_external_execute(budget);
    EXPECT_GE(over, 0);
    EXPECT_EQ(cpu68k_clocks - before, (uint32_t)(budget + over)) << "budget " << budget;
    return over;
  }
};

TEST_F(CpuStop, RunsIntoAStopAndStaysThere)
{
  const int32_t moveq = clocks_at(0x300), stop = clocks_at(STOP_AT);
  ASSERT_GT(moveq, 0);
  ASSERT_GT(stop, 0);
  for (int32_t budget : budgets) {
    fresh();
    // the MOVEQ and the STOP are one block; then the STOP's passes
    EXPECT_EQ(run(0x300, budget), overrun_of(budget, {moveq + stop}, stop)) << budget;
    EXPECT_EQ(regs.stop, 1);
    EXPECT_EQ(regs.pc, STOP_AT);
    EXPECT_EQ(regs.sr, 0x2300u);
    EXPECT_EQ(regs.regs[0], 1u);
    // runs that start stopped: passes from the first clock on, pc held
    for (int32_t next : budgets) {
      EXPECT_EQ(run(regs.pc, next), overrun_of(next, {stop}, stop)) << budget << " then " << next;
      EXPECT_EQ(regs.pc, STOP_AT);
      EXPECT_EQ(regs.stop, 1);
    }
    EXPECT_EQ(regs.regs[1], 0u) << "nothing after the STOP ran";
  }
}

TEST_F(CpuStop, WorkRamStop)
{
  // the STOP copied to 0xFF0000, decoded afresh on every pass
  const uint32_t len = 8;   // stop #imm, addq.w, bra.s
  std::memcpy(cpu68k_ram, cpu68k_rom + 0x360, len);
  const int32_t stop = clocks_at(0x360);
  for (int32_t budget : budgets) {
    fresh();
    EXPECT_EQ(run(0xFF0000, budget), overrun_of(budget, {stop}, stop)) << budget;
    EXPECT_EQ(regs.stop, 1);
    EXPECT_EQ(regs.pc, 0xFF0000u);
    EXPECT_EQ(regs.sr, 0x2300u);
    EXPECT_EQ(run(0xFF0000, budget), overrun_of(budget, {stop}, stop));
    EXPECT_EQ(regs.regs[1], 0u);
  }
  // an interrupt resumes after it
  reg68k_external_autovector(6);
  EXPECT_EQ(regs.stop, 0);
  EXPECT_EQ(be32(cpu68k_ram + ((regs.regs[15] + 2) & 0xFFFF)), 0xFF0004u);
  run(regs.pc, 100);
  EXPECT_EQ(regs.regs[6], 1u);
  EXPECT_EQ(regs.regs[1], 1u);
  EXPECT_EQ(regs.pc, 0xFF0006u);
}

TEST_F(CpuStop, InterruptsBetweenRuns)
{
  const int32_t stop = clocks_at(0x320);
  const uint32_t lev6 = be32(cpu68k_rom + 0x78);
  const int32_t routine = clocks_at(lev6) + clocks_at(lev6 + 2);   // ADDQ, RTE
  const int32_t after = clocks_at(0x324) + clocks_at(0x326);       // ADDQ, BRA
  const int32_t loop = clocks_at(0x326);
  for (int32_t budget : budgets) {
    // stopped with mask 5: a level-4 request stays pending and the STOP
    // goes on, run after run
    fresh();
    EXPECT_EQ(run(0x320, budget), overrun_of(budget, {stop}, stop));
    EXPECT_EQ(regs.sr, 0x2500u);
    reg68k_external_autovector(4);
    EXPECT_EQ(regs.pending, 4);
    EXPECT_EQ(run(regs.pc, budget), overrun_of(budget, {stop}, stop));
    EXPECT_EQ(regs.stop, 1);
    EXPECT_EQ(regs.pc, 0x320u);
    EXPECT_EQ(regs.regs[4], 0u);

    // a level-6 request between runs is taken at once: the frame holds the
    // address after the STOP, and the next run starts in the routine, which
    // returns there
    reg68k_external_autovector(6);
    EXPECT_EQ(regs.stop, 0);
    EXPECT_EQ(regs.pc, lev6);
    EXPECT_EQ(be32(cpu68k_ram + ((regs.regs[15] + 2) & 0xFFFF)), 0x324u);
    EXPECT_EQ(run(regs.pc, budget), overrun_of(budget, {routine, after}, loop)) << budget;
    EXPECT_EQ(regs.regs[6], 1u);
    EXPECT_EQ(regs.regs[1], budget > routine ? 1u : 0u) << budget;

    // a level pending from before (raised during a DMA freeze) that the
    // STOP's new mask admits is taken when the next run starts, before any
    // STOP pass: the routine's clocks count in that run
    fresh();
    EXPECT_EQ(run(0x320, budget), overrun_of(budget, {stop}, stop));
    regs.pending = 6;
    EXPECT_EQ(run(regs.pc, budget), overrun_of(budget, {routine, after}, loop)) << budget;
    EXPECT_EQ(regs.pending, 0);
    EXPECT_EQ(regs.stop, 0);
    EXPECT_EQ(regs.regs[6], 1u);
  }
}

TEST_F(CpuStop, StopFlagAwayFromAStopRunsTheCode)
{
  // the flag set (as a restored state may have it) with pc elsewhere: the
  // code there runs as usual
  const int32_t first = clocks_at(0x340) + clocks_at(0x342), loop = clocks_at(0x342);
  for (int32_t budget : budgets) {
    fresh();
    regs.stop = 1;
    EXPECT_EQ(run(0x340, budget), overrun_of(budget, {first}, loop)) << budget;
    EXPECT_EQ(regs.regs[2], 7u);
    EXPECT_EQ(regs.pc, 0x342u);
  }
}

} // namespace
