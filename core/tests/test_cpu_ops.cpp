// The handler framework of ops.h on its own: operand addressing and steps,
// the packed index words, the memory write routing (work-RAM shortcut,
// -(An) long split), the flag helpers and the sixteen conditions. The rows
// here are made up for the test; the handlers that use them are in the
// semantics headers.
#include <cstring>
#include <string>

#include "log.h"
#include "ops.h"
#include "ops_harness.h"

namespace {

template <int SIZE, int ST, int DT, int SB = 0, int DB = 9, int SET = IIB_FLAGS_ALL>
struct TRow {
  static constexpr int num = 0;
  static constexpr int size = SIZE;
  static constexpr int stype = ST, dtype = DT;
  static constexpr int sbitpos = SB, dbitpos = DB;
  static constexpr uint32_t immvalue = 8;
  static constexpr int cc = 0;
  static constexpr int used = 0, set = SET;
  static constexpr int words = 1, clocks = 4;
};

ipc make_ipc(uint16_t opcode, uint32_t src = 0, uint32_t dst = 0)
{
  ipc r{};
  r.opcode = opcode;
  r.src = src;
  r.dst = dst;
  return r;
}

uint8_t *ram() { return cpu68k_ram; }

class CpuOps : public ::testing::Test {
protected:
  static void SetUpTestSuite() { headless_init(); }
  void SetUp() override
  {
    std::memset(regs.regs, 0, sizeof regs.regs);
    regs.sp = 0;
    reg68k_pc = 0x1000;
    reg68k_sr = 0x2700;
    std::memset(cpu68k_ram, 0, CPU68K_RAMSIZE);
  }
};

// The address an (An)+ operand of SIZE gives and An after it, then the same
// for -(An).
template <int SIZE> void check_steps(int reg, uint32_t step)
{
  const ipc rec = make_ipc((uint16_t)reg);
  regs.regs[8 + reg] = 0xFF1000;
  Src<TRow<SIZE, opkind_postinc, opkind_none>> s(&rec);
  EXPECT_EQ(s.ea(), 0xFF1000u);
  EXPECT_EQ(regs.regs[8 + reg], 0xFF1000u + step);

  regs.regs[8 + reg] = 0xFF1000;
  Dst<TRow<SIZE, opkind_none, opkind_predec, 0, 0>> d(&rec);
  EXPECT_EQ(d.ea(), 0xFF1000u - step);
  EXPECT_EQ(regs.regs[8 + reg], 0xFF1000u - step);
}

TEST_F(CpuOps, PostincrementAndPredecrementSteps)
{
  struct Case {
    int size, reg;
    uint32_t step;
  };
  const Case cases[] = {{sz_byte, 7, 2}, {sz_byte, 6, 1}, {sz_byte, 0, 1},
                        {sz_word, 7, 2}, {sz_word, 3, 2}, {sz_long, 7, 4}, {sz_long, 1, 4}};
  for (const Case &c : cases) {
    SCOPED_TRACE("size " + std::to_string(c.size) + " A" + std::to_string(c.reg));
    if (c.size == sz_byte)
      check_steps<sz_byte>(c.reg, c.step);
    else if (c.size == sz_word)
      check_steps<sz_word>(c.reg, c.step);
    else
      check_steps<sz_long>(c.reg, c.step);
  }
}

TEST_F(CpuOps, SourceStepIsSeenByTheDestination)
{
  // MOVE.W (A0)+,(A0)+ style: source then destination on the same register
  using R = TRow<sz_word, opkind_postinc, opkind_postinc, 0, 9>;
  regs.regs[8] = 0xFF0000;
  ram()[0] = 0x12;
  ram()[1] = 0x34;
  const ipc rec = make_ipc(0x30D8); // register 0 in both fields
  Src<R> s(&rec);
  const uint32_t v = s.read();
  Dst<R> d(&rec);
  d.write(v);
  EXPECT_EQ(v, 0x1234u);
  EXPECT_EQ(d.ea(), 0xFF0002u);
  EXPECT_EQ(regs.regs[8], 0xFF0004u);
  EXPECT_EQ(ram()[2], 0x12);
  EXPECT_EQ(ram()[3], 0x34);
}

TEST_F(CpuOps, IndexedAddresses)
{
  // packed word: bit 31 type, 28-30 register, 27 long, 0-23 displacement
  regs.regs[1] = 0x0001FFFF;   // D1
  regs.regs[8 + 2] = 0x9000;   // A2 as base
  regs.regs[8 + 3] = 0x10;     // A3 as index
  struct Case {
    uint32_t packed, base, expect;
  };
  const Case cases[] = {
    {0x10000000u | 0x000004, 0x9000, 0x9000 + 4 - 1},          // (4,A2,D1.W): index -1
    {0x18000000u | 0x000004, 0x9000, 0x9000 + 4 + 0x1FFFF},    // (4,A2,D1.L)
    {0xB0000000u | 0xFFFFFE, 0x9000, 0x9000 - 2 + 0x10},       // (-2,A2,A3.W)
    {0x10000000u | 0xFF1002, 0, 0xFFFF1002u - 1},              // PC form: base sign-extended
  };
  for (const Case &c : cases)
    EXPECT_EQ(ea_index(c.packed, c.base), c.expect) << std::hex << c.packed;

  using Ri = TRow<sz_byte, opkind_index, opkind_none>;
  const ipc rec = make_ipc(0x0002, 0x18000000u | 0x000010); // (16,A2,D1.L)
  Src<Ri> s(&rec);
  EXPECT_EQ(s.ea(), 0x9000u + 16 + 0x1FFFF);
  using Rp = TRow<sz_byte, opkind_pcindex, opkind_none>;
  const ipc recp = make_ipc(0x0000, 0x10000000u | 0x001012); // (PC,D1.W), base 0x1012
  Src<Rp> sp(&recp);
  EXPECT_EQ(sp.ea(), 0x1012u - 1);
  using Rd = TRow<sz_byte, opkind_pcdisp, opkind_none>;
  const ipc recd = make_ipc(0x0000, 0x1234);
  Src<Rd> sd(&recd);
  EXPECT_EQ(sd.ea(), 0x1234u);
}

TEST_F(CpuOps, RegisterResultsAndValues)
{
  regs.regs[3] = 0x11223344;
  const ipc rec = make_ipc(0x0003);
  Dst<TRow<sz_byte, opkind_none, opkind_dn, 0, 0>>(&rec).write(0xAB);
  EXPECT_EQ(regs.regs[3], 0x112233ABu);
  Dst<TRow<sz_word, opkind_none, opkind_dn, 0, 0>>(&rec).write(0xCDEF);
  EXPECT_EQ(regs.regs[3], 0x1122CDEFu);
  Dst<TRow<sz_long, opkind_none, opkind_dn, 0, 0>>(&rec).write(0x01020304);
  EXPECT_EQ(regs.regs[3], 0x01020304u);
  // An: read at the size, written whole
  regs.regs[8 + 3] = 0x00FF1280;
  EXPECT_EQ((Src<TRow<sz_byte, opkind_an, opkind_none>>(&rec).read()), 0x80u);
  Dst<TRow<sz_word, opkind_none, opkind_an, 0, 0>>(&rec).write(0xFFFF8000u);
  EXPECT_EQ(regs.regs[8 + 3], 0xFFFF8000u);
  // immediates and quick fields
  const ipc imm = make_ipc(0x7080, 0xFFFFFF80u);
  EXPECT_EQ((Src<TRow<sz_long, opkind_quick8s, opkind_none>>(&imm).read()), 0xFFFFFF80u);
  EXPECT_EQ((Src<TRow<sz_byte, opkind_quick8s, opkind_none>>(&imm).read()), 0x80u);
  const ipc immw = make_ipc(0, 0x12345678u);
  EXPECT_EQ((Src<TRow<sz_word, opkind_immw, opkind_none>>(&immw).read()), 0x5678u);
  EXPECT_EQ((Src<TRow<sz_word, opkind_fixed, opkind_none>>(&immw).read()), 8u);
}

TEST_F(CpuOps, WorkRamWrites)
{
  mem_write32(0x00FFFFFE, 0xA1B2C3D4);  // last word: low word in the spare bytes
  EXPECT_EQ(ram()[0xFFFE], 0xA1);
  EXPECT_EQ(ram()[0xFFFF], 0xB2);
  EXPECT_EQ(ram()[0x10000], 0xC3);
  EXPECT_EQ(ram()[0x10001], 0xD4);
  EXPECT_EQ(ram()[0x0000], 0x00);      // no wrap to offset 0
  mem_write16(0xFFFF0000, 0x1234);       // the top address byte is ignored
  EXPECT_EQ(ram()[0], 0x12);
  EXPECT_EQ(ram()[1], 0x34);
  mem_write16(0x00E00010, 0x5678);       // a mirror of the 64 KB
  EXPECT_EQ(ram()[0x10], 0x56);
  mem_write16(0xFF0001, 0xBEEF);         // odd address
  EXPECT_EQ(ram()[1], 0xBE);
  EXPECT_EQ(ram()[2], 0xEF);
  mem_write8(0xFF8000, 0x99);
  EXPECT_EQ(ram()[0x8000], 0x99);
  // reads go through the memory map and see the same bytes
  EXPECT_EQ(mem_read16(0xFF0001), 0xBEEFu);
  EXPECT_EQ(mem_read32(0x01FFFFFE), 0xA1B2C3D4u);
}

// Writes a long to the -(A0) operand with A0 = a0 and returns the log lines
// of the invalid accesses it made.
std::string logged_predecrement_write(uint32_t a0, uint32_t value)
{
  using R = TRow<sz_long, opkind_none, opkind_predec, 0, 0>;
  regs.regs[8] = a0;
  const int level = kes_loglevel;
  kes_loglevel = 1;
  stdout_capture cap;
  const ipc rec = make_ipc(0x0000);
  Dst<R>(&rec).write(value);
  const std::string out = cap.end();
  kes_loglevel = level;
  return out;
}

TEST_F(CpuOps, LongToPredecrementIsTwoWordWritesLowFirst)
{
  // A0 = 0xE00002: the low word goes straight into work RAM offset 0, the
  // high word to 0xDFFFFE through the memory map (an invalid area, logged).
  const std::string out = logged_predecrement_write(0xE00002, 0x12345678);
  EXPECT_EQ(regs.regs[8], 0xDFFFFEu);
  if (ops_console) {
    // one long write under the work-RAM test of 0xDFFFFE: through the map
    EXPECT_EQ(ram()[0], 0x00);
    EXPECT_NE(out.find("Invalid memory store (long) 0xDFFFFE = 12345678"), std::string::npos) << out;
  } else {
    EXPECT_EQ(ram()[0], 0x56);
    EXPECT_EQ(ram()[1], 0x78);
    EXPECT_NE(out.find("Invalid memory store (word) 0xDFFFFE = 1234"), std::string::npos) << out;
  }

  // Both halves through the map: the order shows in the log lines.
  const std::string out2 = logged_predecrement_write(0x000104, 0xCAFEF00D);
  if (ops_console) {
    EXPECT_NE(out2.find("(long) 0x100 = CAFEF00D"), std::string::npos) << out2;
  } else {
    const size_t lo = out2.find("(word) 0x102 = F00D");
    const size_t hi = out2.find("(word) 0x100 = CAFE");
    ASSERT_NE(lo, std::string::npos) << out2;
    ASSERT_NE(hi, std::string::npos) << out2;
    EXPECT_LT(lo, hi);
  }

  // Other long destinations are one long write.
  regs.regs[8] = 0xFF0010;
  const ipc rec3 = make_ipc(0x0000);
  Dst<TRow<sz_long, opkind_none, opkind_ind, 0, 0>>(&rec3).write(0x01020304);
  EXPECT_EQ(ram()[0x10], 1);
  EXPECT_EQ(ram()[0x13], 4);
}

TEST_F(CpuOps, FlagHelpers)
{
  using R = TRow<sz_byte, opkind_none, opkind_none, 0, 0, IIB_FLAGS_ALL>;
  using RW = TRow<sz_word, opkind_none, opkind_none, 0, 0, IIB_FLAGS_ALL>;
  using RL = TRow<sz_long, opkind_none, opkind_none, 0, 0, IIB_FLAGS_ALL>;
  struct Case {
    const char *what;
    void (*fn)(uint32_t, uint32_t, uint32_t);
    uint32_t s, d, r, sr_in, sr_out;
  };
  const Case cases[] = {
    // add: 0x7F + 1 = 0x80: N V
    {"add.b 7f+1", flags_add<R>, 1, 0x7F, 0x80, 0x2700, 0x2700 | SR_N | SR_V},
    {"add.w ffff+1", flags_add<RW>, 1, 0xFFFF, 0x0000, 0x2700, 0x2700 | SR_Z | SR_C | SR_X},
    {"add.l", flags_add<RL>, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFE, 0, SR_N | SR_C | SR_X},
    // sub: 0 - 1
    {"sub.b 0-1", flags_sub<R>, 1, 0x00, 0xFF, 0, SR_N | SR_C | SR_X},
    {"sub.b 80-1", flags_sub<R>, 1, 0x80, 0x7F, SR_X, SR_V},
    // cmp keeps X
    {"cmp.w 0-8000", flags_cmp<RW>, 0x8000, 0x0000, 0x8000, SR_X, SR_X | SR_N | SR_V | SR_C},
    {"cmp.b 1-80", flags_cmp<R>, 0x80, 0x01, 0x81, 0, SR_N | SR_V | SR_C},
    // addx: Z only cleared
    {"addx zero keeps Z", flags_addx<R>, 0x01, 0xFF, 0x00, SR_Z | SR_X, SR_Z | SR_C | SR_X},
    {"addx zero keeps no-Z", flags_addx<R>, 0x01, 0xFF, 0x00, SR_X, SR_C | SR_X},
    {"addx nonzero clears Z", flags_addx<R>, 0x00, 0x01, 0x02, SR_Z, 0},
    {"subx", flags_subx<R>, 0x00, 0x00, 0xFF, SR_Z | SR_X, SR_N | SR_C | SR_X},
  };
  for (const Case &c : cases) {
    reg68k_sr = c.sr_in;
    c.fn(c.s, c.d, c.r);
    EXPECT_EQ(reg68k_sr, c.sr_out) << c.what;
  }
  // logic: N Z, V and C cleared, X kept
  reg68k_sr = SR_X | SR_V | SR_C;
  flags_logic<RL>(0x80000000);
  EXPECT_EQ(reg68k_sr, SR_X | SR_N);
  flags_logic<RW>(0x10000);
  EXPECT_EQ(reg68k_sr, SR_X | SR_Z);
  // only the row's set is written
  using RZ = TRow<sz_byte, opkind_none, opkind_none, 0, 0, IIB_FLAG_Z>;
  reg68k_sr = SR_N | SR_C;
  flags_logic<RZ>(0);
  EXPECT_EQ(reg68k_sr, SR_N | SR_C | SR_Z);
  using RNone = TRow<sz_byte, opkind_none, opkind_none, 0, 0, 0>;
  reg68k_sr = 0x2700;
  flags_add<RNone>(0xFF, 0xFF, 0xFE);
  EXPECT_EQ(reg68k_sr, 0x2700u);
}

template <int CC> void check_cond()
{
  for (uint32_t f = 0; f < 32; f++) {
    reg68k_sr = 0x2700 | f;
    EXPECT_EQ(cond_test<CC>(), opstest::cond_holds(CC, f))
        << "condition " << condition_table[CC] << " flags " << f;
  }
}

TEST_F(CpuOps, SixteenConditions)
{
  check_cond<0>();  check_cond<1>();  check_cond<2>();  check_cond<3>();
  check_cond<4>();  check_cond<5>();  check_cond<6>();  check_cond<7>();
  check_cond<8>();  check_cond<9>();  check_cond<10>(); check_cond<11>();
  check_cond<12>(); check_cond<13>(); check_cond<14>(); check_cond<15>();
}

TEST_F(CpuOps, StatusRegisterAndStack)
{
  regs.regs[15] = 0xFF8000;  // supervisor stack
  regs.sp = 0xFF0100;        // user stack
  reg68k_sr = 0x2700;
  sr_set(0x0700);            // S cleared: stacks exchanged
  EXPECT_EQ(regs.regs[15], 0xFF0100u);
  EXPECT_EQ(regs.sp, 0xFF8000u);
  sr_set(0x0704);            // S unchanged: nothing exchanged
  EXPECT_EQ(regs.regs[15], 0xFF0100u);
  sr_set_ccr(0xFF);
  EXPECT_EQ(reg68k_sr, 0x07FFu);
  push32(0x00123456);
  EXPECT_EQ(regs.regs[15], 0xFF00FCu);
  EXPECT_EQ(mem_read32(0xFF00FC), 0x00123456u);
  push16(0xABCD);
  EXPECT_EQ(pop16(), 0xABCDu);
  EXPECT_EQ(pop32(), 0x00123456u);
  EXPECT_EQ(regs.regs[15], 0xFF0100u);
}

} // namespace
