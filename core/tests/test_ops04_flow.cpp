// Program flow and system control through the run loop: JSR and JMP on every
// kind, PEA and LEA, RTS, RTR and RTE (with the stack-pointer exchange and
// the privilege test), TRAP, TRAPV, CHK, LINK and UNLK, NOP, STOP with the
// interrupt that ends it, and the end of the program at ILLEGAL and RESET.
#include "ops04_harness.h"

#include <cstdio>
#include <unistd.h>

using namespace ops04;

namespace {

using Flow = CartSuite<"ops04_flow.bin">;

// JSR pushes the next instruction's address (its length depends on the kind)
// and the target's RTS comes back with A7 where it was.
TEST_F(Flow, JsrOnEveryKind)
{
  const uint32_t target = cart.find("jtarget").flags;
  struct JsrCase {
    const char *name;
    uint32_t a0, d1;
    uint32_t words;
  };
  const JsrCase cases[] = {
    {"jsr (a0)", target, 0, 1},
    {"jsr 0x10(a0)", target - 0x10, 0, 2},
    {"jsr 2(a0,d1.w)", target - 0x12, 0xFFFF0010, 2},
    {"jsr (jtarget).w", 0, 0, 2},
    {"jsr (jtarget).l", 0, 0, 3},
    {"jsr jtarget(pc)", 0, 0, 2},
    {"jsr pc index", 0, 0, 2},
  };
  for (const JsrCase &c : cases) {
    SCOPED_TRACE(c.name);
    const uint32_t start = cart.find(c.name).flags;
    State st;
    st.a[0] = c.a0;
    st.d[1] = c.d1;
    const Result r = cart.run(st, start);
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(r.d[5], start + 2 * c.words) << "return address pushed";
    EXPECT_EQ(r.d[6], SSP - 8) << "one long pushed below the routine's return";
    EXPECT_EQ(r.a[7], SSP) << "the RTSes balanced the stack";
    EXPECT_EQ(r.exc_count, 0);
  }
}

TEST_F(Flow, JmpOnEveryKind)
{
  const uint32_t target = cart.find("jtarget").flags;
  struct JmpCase {
    const char *name;
    uint32_t a0, d1;
  };
  const JmpCase cases[] = {
    {"jmp (a0)", target, 0},
    {"jmp 0x10(a0)", target - 0x10, 0},
    {"jmp 2(a0,d1.w)", target - 2 + 0x20, 0xABCDFFE0},
    {"jmp (jtarget).l", 0, 0},
    {"jmp jtarget(pc)", 0, 0},
    {"jmp pc index", 0, 0},
  };
  for (const JmpCase &c : cases) {
    SCOPED_TRACE(c.name);
    State st;
    st.a[0] = c.a0;
    st.d[1] = c.d1;
    const Result r = cart.run(st, cart.find(c.name).flags);
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(r.d[6], SSP - 4) << "nothing pushed";
    EXPECT_EQ(r.a[7], SSP);
  }
}

// JMP (0x8000).W continues at 0xFFFF8000, run from work RAM at 0xFF8000.
TEST_F(Flow, JmpToSignExtendedShortAddress)
{
  State st;
  st.a[3] = cart.find("jtarget").flags;
  cart.prepare(st, cart.find("jmp (0x8000).w").flags);
  put16(0xFF8000, 0x4E93); // jsr (a3)
  put16(0xFF8002, 0x4E75); // rts
  const Result r = cart.resume();
  ASSERT_TRUE(r.finished);
  EXPECT_EQ(r.d[5] & 0xFFFFFF, 0xFF8002u) << "the JSR there pushed its next address";
  EXPECT_EQ(r.a[7], SSP);
}

// JSR 4(A7) uses A7 before the push; the code at A0 + 4 runs from work RAM.
TEST_F(Flow, JsrAndPeaOnA7)
{
  clear_scratch();
  const uint32_t base = SCR + 0x80;
  put16(base + 4, 0x2C0F); // move.l a7,d6
  put16(base + 6, 0x2A17); // move.l (a7),d5
  put16(base + 8, 0x4E75); // rts
  State st;
  st.a[0] = base;
  const uint32_t start = cart.find("jsr 4(a7)").flags;
  Result r = cart.run(st, start);
  ASSERT_TRUE(r.finished);
  EXPECT_EQ(r.d[6], base - 4);
  EXPECT_EQ(r.d[5], start + 4 + 4) << "after the two MOVEAs and the 4-byte JSR";

  r = cart.run(st, cart.find("pea (a7)").flags);
  ASSERT_TRUE(r.finished);
  EXPECT_EQ(r.a[2], base - 4);
  EXPECT_EQ(get32(base - 4), base) << "A7 before the push";
}

TEST_F(Flow, PeaAndLeaOnEveryKind)
{
  struct AddrCase {
    const char *name;
    uint32_t a0, d1;
    uint32_t expect; // ~0: the routine's own start + d1
  };
  const AddrCase cases[] = {
    {"pea (a0)", 0x00FF1234, 0, 0x00FF1234},
    {"pea -2(a0)", 0x00000000, 0, 0xFFFFFFFE},
    {"pea -2(a0,d1.w)", 0x00001000, 0x1234FFF0, 0x00000FEE},
    {"pea (0x8000).w", 0, 0, 0xFFFF8000},
    {"pea (0x123456).l", 0, 0, 0x00123456},
    {"pea pc", 0, 0, ~0u},
    {"pea pc index", 0, 0x20, ~0u},
    {"lea (a0),a2", 0x80000001, 0, 0x80000001},
    {"lea -2(a0),a2", 0x00000000, 0, 0xFFFFFFFE},
    {"lea -2(a0,d1.w),a2", 0x00001000, 0x1234FFF0, 0x00000FEE},
    {"lea -2(a0,d1.l),a2", 0x00001000, 0x00010000, 0x00010FFE},
    {"lea (0x8000).w,a2", 0, 0, 0xFFFF8000},
    {"lea (0x123456).l,a2", 0, 0, 0x00123456},
    {"lea pc", 0, 0, ~0u},
    {"lea pc index", 0, 0xFFFFFFF0, ~0u},
  };
  for (const AddrCase &c : cases) {
    SCOPED_TRACE(c.name);
    const uint32_t start = cart.find(c.name).flags;
    State st;
    st.a[0] = c.a0;
    st.d[1] = c.d1;
    st.sr = 0x2700 | X | Z;
    const Result r = cart.run(st, start);
    ASSERT_TRUE(r.finished);
    const uint32_t expect =
        c.expect == ~0u ? start + (c.d1 & 0x80000000 ? c.d1 : (uint32_t)(int16_t)c.d1) : c.expect;
    EXPECT_EQ(r.a[2], expect);
    EXPECT_EQ(r.a[7], SSP);
    if (c.name[0] == 'l') {
      EXPECT_EQ(r.sr, 0x2700 | X | Z) << "no flag changes";
    }
  }
}

// LEA (0,PC,D0.W),A0 at 0xFF1000 gives 0xFFFF1002: the base is sign-extended.
TEST_F(Flow, LeaPcIndexInWorkRam)
{
  put16(0xFF1000, 0x41FB); // lea (0,pc,d0.w),a0
  put16(0xFF1002, 0x0000);
  put16(0xFF1004, 0x4E75); // rts
  State st;
  st.d[0] = 0;
  st.a[1] = 0xFF1000;
  const Result r = cart.run(st, cart.find("call a1").flags);
  ASSERT_TRUE(r.finished);
  EXPECT_EQ(r.a[0], 0xFFFF1002u);
}

// RTR loads all eight bits of the low byte of sr and never the high byte;
// user mode may use it.
TEST_F(Flow, Rtr)
{
  struct RtrCase {
    uint16_t sr_in, popped, sr_out;
  };
  const RtrCase cases[] = {
    {0x2700, 0xFFFF, 0x27FF},
    {0x271F, 0x0000, 0x2700},
    {0x0000, 0xA715, 0x0015},
  };
  for (const RtrCase &c : cases) {
    SCOPED_TRACE(c.popped);
    State st;
    st.d[1] = c.popped;
    st.sr = c.sr_in;
    const Result r = cart.run(st, cart.find("rtr frame").flags);
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(r.d[3] & 0xFFFF, c.sr_out);
    EXPECT_EQ(r.exc_count, 0);
    EXPECT_EQ(r.a[2], (c.sr_in & 0x2000 ? SSP : USP) - 4) << "the frame was popped";
  }
}

// RTE loads the whole sr; a popped sr with S clear switches to the user
// stack pointer, leaving the supervisor one past the frame.
TEST_F(Flow, RteInSupervisorMode)
{
  struct RteCase {
    uint16_t popped;
    bool to_user;
  };
  const RteCase cases[] = {
    {0x2700, false},
    {0x0015, true},
    {0xA71F, false}, // T and the reserved bits are loaded too
  };
  for (const RteCase &c : cases) {
    SCOPED_TRACE(c.popped);
    State st;
    st.d[1] = c.popped;
    const Result r = cart.run(st, cart.find("rte frame").flags);
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(r.d[3] & 0xFFFF, c.popped);
    EXPECT_EQ(r.exc_count, 0);
    if (c.to_user) {
      EXPECT_EQ(r.a[2], USP) << "A7 holds the former inactive stack pointer";
      EXPECT_EQ(r.a[7], SSP - 4) << "the supervisor stack pointer was kept past the frame";
      EXPECT_EQ(r.usp, USP);
    } else {
      EXPECT_EQ(r.a[2], SSP - 4) << "frame popped, nothing exchanged";
    }
  }
}

TEST_F(Flow, RteInUserModeTraps)
{
  const uint32_t start = cart.find("rte").flags;
  State st;
  st.sr = 0x0004;
  const Result r = cart.run(st, start);
  ASSERT_TRUE(r.finished);
  expect_exception(r, 8, start + 2, 0x0004);
  EXPECT_EQ(r.sr, 0x0004);
}

// TRAP #n raises vector 32 + n with the next address pushed, from either mode.
TEST_F(Flow, Trap)
{
  const struct {
    const char *name;
    int vec;
  } traps[] = {{"trap #0", 32}, {"trap #3", 35}, {"trap #14", 46}};
  for (const auto &t : traps) {
    for (uint16_t sr : {(uint16_t)0x2700, (uint16_t)0x0000, (uint16_t)0x2013}) {
      SCOPED_TRACE(std::string(t.name) + " sr=" + std::to_string(sr));
      const uint32_t start = cart.find(t.name).flags;
      State st;
      st.sr = sr;
      const Result r = cart.run(st, start);
      ASSERT_TRUE(r.finished);
      expect_exception(r, t.vec, start + 2, sr);
      EXPECT_EQ(r.sr, sr) << "RTE came back to the mode of the TRAP";
    }
  }
}

TEST_F(Flow, TrapvAndNop)
{
  const uint32_t start = cart.find("trapv").flags;
  State st;
  st.sr = 0x2700 | V | N;
  Result r = cart.run(st, start);
  ASSERT_TRUE(r.finished);
  expect_exception(r, 7, start + 2, 0x2700 | V | N);

  st.sr = 0x2700 | X | N | Z | C;
  r = cart.run(st, start);
  ASSERT_TRUE(r.finished);
  EXPECT_EQ(r.exc_count, 0);
  EXPECT_EQ(r.sr, 0x2700 | X | N | Z | C);

  for (int variant = 0; variant < 3; variant++) {
    State s2;
    const uint16_t ccr = X | Z | V;
    s2.sr = variant_sr(variant, ccr);
    r = cart.run(s2, cart.find("nop").of(variant));
    ASSERT_TRUE(r.finished);
    expect_flags(r, variant, ccr, ccr);
    for (int i = 0; i < 4; i++) {
      EXPECT_EQ(r.d[i], s2.d[i]);
    }
  }
}

// CHK.W: the bound comes from every source kind; failing raises vector 6
// with the next address pushed and N set (negative bound) or cleared (value
// above the bound), carried by the stacked sr; X, Z, V, C and Dn never change.
TEST_F(Flow, ChkOnEveryKind)
{
  struct ChkKind {
    const char *text;
    uint32_t words;
    uint32_t a1;      // A1 before (the bound word is at TARGET)
    uint32_t a1_after;
    uint32_t d2;
  };
  const ChkKind kinds[] = {
    {"d1,d0", 1, 0, 0, 0},
    {"(a1),d0", 1, TARGET, TARGET, 0},
    {"(a1)+,d0", 1, TARGET, TARGET + 2, 0},
    {"-(a1),d0", 1, TARGET + 2, TARGET, 0},
    {"6(a1),d0", 2, TARGET - 6, TARGET - 6, 0},
    {"-2(a1,d2.w),d0", 2, TARGET - 0x10, TARGET - 0x10, 0x7FFF0012},
    {"(0x9020).w,d0", 2, 0, 0, 0},
    {"(0xff9020).l,d0", 3, 0, 0, 0},
    {"pcb10(pc),d0", 2, 0, 0, 0},
    {"pcb11-4(pc,d2.w),d0", 2, 0, 0, 4},
    {"#10,d0", 2, 0, 0, 0},
  };
  struct Value {
    uint32_t d0;
    bool fails;
  };
  const Value values[] = {{10, false}, {0, false}, {0x12340005, false},
                          {11, true},  {0xFFFF, true}, {0x00008000, true}};
  for (const ChkKind &k : kinds) {
    const std::string name = std::string("chk.w ") + k.text;
    const uint32_t start = cart.find(name).flags;
    for (const Value &v : values) {
      for (uint16_t ccr : {(uint16_t)(X | N | Z | V | C), (uint16_t)0}) {
        SCOPED_TRACE(name + " d0=" + std::to_string(v.d0) + " ccr=" + std::to_string(ccr));
        clear_scratch();
        put16(TARGET, 10);
        State st;
        st.d[0] = v.d0;
        st.d[1] = 0xFFFF000A; // bound 10 in the low word
        st.d[2] = k.d2;
        st.a[1] = k.a1;
        st.sr = 0x2700 | ccr;
        const Result r = cart.run(st, start);
        ASSERT_TRUE(r.finished);
        EXPECT_EQ(r.d[0], v.d0);
        if (k.a1) {
          EXPECT_EQ(r.a[1], k.a1_after) << "the source step is done either way";
        }
        if (v.fails) {
          // N is cleared for a value above the bound.
          expect_exception(r, 6, start + 2 * k.words, 0x2700 | (ccr & ~N));
          EXPECT_EQ(r.sr, 0x2700 | (ccr & ~N));
        } else {
          EXPECT_EQ(r.exc_count, 0);
          EXPECT_EQ(r.sr, 0x2700 | ccr) << "a passing check changes no flag";
        }
      }
    }
  }
  // A negative bound fails for every value, with N set.
  const uint32_t start = cart.find("chk.w #-16,d0").flags;
  for (uint32_t d0 : {0u, 5u, 0xFFF0u, 0xFFFFu, 0x7FFFu}) {
    SCOPED_TRACE(d0);
    State st;
    st.d[0] = d0;
    st.sr = 0x2700 | Z;
    const Result r = cart.run(st, start);
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(r.exc_vec, 6);
    EXPECT_EQ(r.exc_pc, start + 4);
    EXPECT_EQ(r.exc_sr, 0x2700 | N | Z);
  }
}

TEST_F(Flow, LinkAndUnlk)
{
  clear_scratch();
  const uint32_t top = SCR + 0x80;
  {
    State st;
    st.a[0] = top;
    st.a[6] = 0x00001234;
    const Result r = cart.run(st, cart.find("link a6,#-8").flags);
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(get32(top - 4), 0x00001234u) << "A6 pushed";
    EXPECT_EQ(r.a[1], top - 4) << "A6 = the frame";
    EXPECT_EQ(r.a[2], top - 12) << "A7 moved by the displacement";
    EXPECT_EQ(r.d[5], 0x00001234u) << "UNLK restored A6";
    EXPECT_EQ(r.d[4], top) << "and A7";
    EXPECT_EQ(r.a[6], 0x00001234u);
  }
  {
    State st;
    st.a[0] = top;
    st.a[6] = 0x00FF0000;
    const Result r = cart.run(st, cart.find("link a6,#0x10").flags);
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(r.a[2], top - 4 + 0x10);
    EXPECT_EQ(r.d[4], top);
  }
  {
    State st;
    st.a[0] = top;
    const Result r = cart.run(st, cart.find("link a7,#0").flags);
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(get32(top - 4), top) << "LINK A7 pushes A7 as it was before the push";
    EXPECT_EQ(r.a[2], top - 4);
    EXPECT_EQ(r.d[4], top) << "UNLK A7: old A7 + 4, the long read overwritten";
  }
  {
    put32(top, 0x12345678);
    State st;
    st.a[0] = top;
    const Result r = cart.run(st, cart.find("unlk a7").flags);
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(r.d[4], top + 4);
  }
}

// STOP in supervisor mode loads sr and stops with the program counter on the
// STOP; an interrupt the new mask admits resumes after it.
TEST_F(Flow, StopUntilAnInterrupt)
{
  const uint32_t start = cart.find("stop #0x2300").flags;
  State st;
  st.sr = 0x2700 | C;
  cart.prepare(st, start);
  Result r = cart.resume();
  EXPECT_FALSE(r.finished);
  EXPECT_EQ(r.stop_pc, start);
  EXPECT_EQ(regs.sr, 0x2300u);
  EXPECT_EQ(regs.stop, 1);
  // Stopped, it stays there.
  reg68k_external_execute(500);
  EXPECT_EQ(regs.pc, start);
  EXPECT_EQ(regs.stop, 1);
  EXPECT_EQ(get16(EXCCNT), 0);
  reg68k_external_autovector(6);
  EXPECT_EQ(regs.stop, 0);
  r = cart.resume();
  ASSERT_TRUE(r.finished);
  // The level-6 autovector, with the address past the STOP pushed.
  expect_exception(r, 30, start + 4, 0x2300);
}

TEST_F(Flow, StopKeepsALowerInterruptPending)
{
  const uint32_t start = cart.find("stop #0x2500").flags;
  State st;
  cart.prepare(st, start);
  Result r = cart.resume();
  EXPECT_EQ(r.stop_pc, start);
  reg68k_external_autovector(4);
  EXPECT_EQ(regs.pending, 4);
  EXPECT_EQ(regs.stop, 1);
  reg68k_external_execute(500);
  EXPECT_EQ(regs.pc, start) << "the STOP keeps repeating";
  EXPECT_EQ(get16(EXCCNT), 0);
  reg68k_external_autovector(6);
  r = cart.resume();
  ASSERT_TRUE(r.finished);
  EXPECT_EQ(r.exc_vec, 30);
  EXPECT_EQ(r.exc_pc, start + 4);
}

// STOP that would clear S, and any STOP in user mode, is a privilege violation
// with the STOP's address + 4 pushed; the machine does not stop.
TEST_F(Flow, StopPrivilegeViolation)
{
  const struct {
    const char *name;
    uint16_t sr;
  } cases[] = {{"stop #0x0300", 0x2700}, {"stop #0x2300", 0x0000}, {"stop #0x0300", 0x0011}};
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string(c.name) + " sr=" + std::to_string(c.sr));
    const uint32_t start = cart.find(c.name).flags;
    State st;
    st.sr = c.sr;
    const Result r = cart.run(st, start);
    ASSERT_TRUE(r.finished);
    expect_exception(r, 8, start + 4, c.sr);
    EXPECT_EQ(r.sr, c.sr);
  }
}

// ILLEGAL and RESET print their line with the instruction's address and end
// the program with status 1, in user mode as well.
void run_code_in_ram(const std::vector<uint16_t> &code, uint16_t sr)
{
  dup2(2, 1); // the death test matches what reaches standard error
  for (size_t i = 0; i < code.size(); i++)
    put16(0xFF1200 + 2 * (uint32_t)i, code[i]);
  State st;
  st.sr = sr;
  st.a[1] = 0xFF1200;
  cart.run(st, cart.find("call a1").flags);
  std::exit(0);
}

TEST_F(Flow, IllegalEndsTheProgram)
{
  EXPECT_EXIT(run_code_in_ram({0x4E71, 0x4AFC}, 0x2700), ::testing::ExitedWithCode(1),
              "Illegal instruction @ ff1202\n");
}

TEST_F(Flow, ResetEndsTheProgram)
{
  EXPECT_EXIT(run_code_in_ram({0x4E70}, 0x0000), ::testing::ExitedWithCode(1),
              "RESET @ ff1200\n");
}

} // namespace
