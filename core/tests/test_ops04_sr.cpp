// MOVE from SR, MOVE to CCR, MOVE to SR and the USP moves through the run
// loop: every operand kind, the bits each moves, the privilege tests (with
// the source read and stepped before the test) and the stack-pointer
// exchange, and the pending interrupt that a lowered mask leaves for later.
#include "ops04_harness.h"

using namespace ops04;

namespace {

using SrMoves = CartSuite<"ops04_sr.bin">;

// MOVE SR,<ea>: one word write of the whole sr, in either mode; the other
// bits of a data register stay.
TEST_F(SrMoves, MoveFromSrOnEveryKind)
{
  for (int k = 0; k < K_COUNT; k++) {
    const Kind kind = (Kind)k;
    const std::string name = std::string("move.w sr,") + kind_text[k];
    const Routine rt = cart.find(name);
    for (uint16_t sr : {(uint16_t)0x2704, (uint16_t)0xA71F, (uint16_t)0x0015}) {
      for (int variant = 0; variant < 3; variant++) {
        if (variant == 2 && (sr & 0x2000))
          continue; // the probe runs in user mode
        SCOPED_TRACE(name + variant_text[variant] + " sr=" + std::to_string(sr));
        clear_scratch();
        State st;
        place_operand(st, kind, 2, 0x5AA5);
        st.sr = sr;
        const Result r = cart.run(st, rt.of(variant));
        ASSERT_TRUE(r.finished);
        EXPECT_EQ(operand_after(r, kind, 2), sr);
        if (kind == K_DN) {
          EXPECT_EQ(r.d[0] & 0xFFFF0000u, 0x5A5A0000u);
        } else {
          EXPECT_EQ(r.a[0], expected_a0(st, kind, 2));
          expect_scratch_untouched(TARGET, 2, name);
        }
        if (variant == 0) {
          EXPECT_EQ(r.sr, sr) << "no flag changes";
          EXPECT_EQ(r.exc_count, 0);
        } else if (variant == 2) {
          EXPECT_EQ(r.exc_sr, sr);
        }
      }
    }
  }
  // -(A7) steps by 2, in user mode as well.
  for (uint16_t sr : {(uint16_t)0x2704, (uint16_t)0x0704}) {
    SCOPED_TRACE(sr);
    clear_scratch();
    State st;
    st.sr = sr;
    const Result r = cart.run(st, cart.find("move sr,-(a7) step").flags);
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(r.d[2], TARGET - 2);
    EXPECT_EQ(get16(TARGET - 2), sr);
    expect_scratch_untouched(TARGET - 2, 2, "move sr,-(a7)");
  }
  // Memory is written without being read first.
  Spy spy(0x500);
  State st;
  st.a[0] = 0x500010;
  st.sr = 0x2715;
  const Result r = cart.run(st, cart.find("move.w sr,-(a0)").flags);
  ASSERT_TRUE(r.finished);
  EXPECT_EQ(spy_log, (std::vector<Access>{{'w', 2, 0x50000E, 0x2715}}));
}

// The source kinds of MOVE to CCR and MOVE to SR: where the value comes from
// and what A1 is afterwards, for a byte (CCR) or a word (SR) operand.
struct SrcKind {
  const char *text;
  uint32_t words;
  uint32_t a1;
  uint32_t a1_after_byte, a1_after_word;
  uint32_t d2;
};
const SrcKind src_kinds[] = {
  {"d1", 1, 0, 0, 0, 0},
  {"(a1)", 1, TARGET, TARGET, TARGET, 0},
  {"(a1)+", 1, TARGET, TARGET + 1, TARGET + 2, 0},
  {"-(a1)", 1, TARGET + 1, TARGET, TARGET - 1, 0}, // word: A1 = TARGET + 2 below
  {"6(a1)", 2, TARGET - 6, TARGET - 6, TARGET - 6, 0},
  {"-2(a1,d2.w)", 2, TARGET - 0x10, TARGET - 0x10, TARGET - 0x10, 0x7FFF0012},
  {"(0x9020).w", 2, 0, 0, 0, 0},
  {"(0xff9020).l", 3, 0, 0, 0, 0},
};

// MOVE <ea>,CCR takes one byte (from memory the byte at the address itself,
// stepping by 1) and replaces the whole low byte of sr, in both variants and
// in user mode.
TEST_F(SrMoves, MoveToCcrOnEveryKind)
{
  for (const SrcKind &k : src_kinds) {
    const std::string name = std::string("move.w ") + k.text + ",ccr";
    const Routine rt = cart.find(name);
    for (int variant = 0; variant < 3; variant++) {
      for (uint16_t sr : {(uint16_t)0x2700, (uint16_t)0x0000}) {
        if (variant != 2 && !(sr & 0x2000))
          continue;
        if (variant == 2 && (sr & 0x2000))
          continue;
        SCOPED_TRACE(name + variant_text[variant]);
        clear_scratch();
        put16(TARGET, 0xE5AA);
        State st;
        st.d[1] = 0x123456E5;
        st.d[2] = k.d2;
        st.a[1] = k.a1;
        st.sr = sr;
        const Result r = cart.run(st, rt.of(variant));
        ASSERT_TRUE(r.finished);
        const uint16_t want = (uint16_t)((sr & 0xFF00) | 0xE5);
        if (variant == 0) {
          EXPECT_EQ(r.sr, want) << std::hex << r.sr;
        } else if (variant == 2) {
          EXPECT_EQ(r.exc_vec, 8);
          EXPECT_EQ(r.exc_sr, want) << "written by the no-flag variant too";
        }
        if (k.a1) {
          EXPECT_EQ(r.a[1], k.a1_after_byte);
        }
      }
    }
  }
  // (A7)+ steps by 2 for the byte.
  clear_scratch();
  put16(TARGET, 0x1234);
  State st;
  const Result r = cart.run(st, cart.find("move (a7)+,ccr step").flags);
  ASSERT_TRUE(r.finished);
  EXPECT_EQ(r.d[2], TARGET + 2);
  EXPECT_EQ(r.d[3] & 0xFFFF, 0x2712u);
}

TEST_F(SrMoves, MoveToCcrFixedSources)
{
  for (const char *name : {"move.w pcw1(pc),ccr", "move.w pcw1-4(pc,d2.w),ccr",
                           "move.w #0xa71f,ccr"}) {
    SCOPED_TRACE(name);
    State st;
    st.d[2] = 4;
    st.sr = 0x2300;
    const Result r = cart.run(st, cart.find(name).flags);
    ASSERT_TRUE(r.finished);
    // (d16,PC) kinds read the byte 0xA7 at the address; the immediate is
    // the low byte 0x1F of its word.
    EXPECT_EQ(r.sr, std::string(name).find('#') != std::string::npos ? 0x231F : 0x23A7);
  }
}

// MOVE <ea>,SR in supervisor mode loads all 16 bits.
TEST_F(SrMoves, MoveToSrOnEveryKind)
{
  for (const SrcKind &k : src_kinds) {
    const std::string name = std::string("move.w ") + k.text + ",sr";
    const Routine rt = cart.find(name);
    for (uint16_t word : {(uint16_t)0xA71F, (uint16_t)0x2300}) {
      for (int variant = 0; variant < 2; variant++) {
        SCOPED_TRACE(name + variant_text[variant] + " word=" + std::to_string(word));
        clear_scratch();
        put16(TARGET, word);
        State st;
        st.d[1] = 0x55550000u | word;
        st.d[2] = k.d2;
        st.a[1] = std::string(k.text) == "-(a1)" ? TARGET + 2 : k.a1;
        st.sr = 0x2000;
        const Result r = cart.run(st, rt.of(variant));
        ASSERT_TRUE(r.finished);
        EXPECT_EQ(r.exc_count, 0);
        if (variant == 0) {
          EXPECT_EQ(r.sr, word) << std::hex << r.sr;
        } else {
          EXPECT_EQ(r.sr, word & 0xFF00) << "MOVE #0,CCR cleared only the low byte";
        }
        if (k.a1) {
          EXPECT_EQ(r.a[1], std::string(k.text) == "-(a1)" ? TARGET : k.a1_after_word);
        }
      }
    }
  }
  for (const char *name : {"move.w pcw2(pc),sr", "move.w pcw2-4(pc,d2.w),sr", "move.w #0xa71f,sr"}) {
    SCOPED_TRACE(name);
    State st;
    st.d[2] = 4;
    const Result r = cart.run(st, cart.find(name).flags);
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(r.sr, 0xA71F);
  }
}

// In user mode MOVE to SR reads (and steps) its source, then raises vector 8
// with the next instruction's address pushed; sr is not written.
TEST_F(SrMoves, MoveToSrInUserModeTraps)
{
  for (const SrcKind &k : src_kinds) {
    const std::string name = std::string("move.w ") + k.text + ",sr";
    SCOPED_TRACE(name);
    const uint32_t start = cart.find(name).flags;
    clear_scratch();
    put16(TARGET, 0x2700);
    State st;
    st.d[1] = 0x2700;
    st.d[2] = k.d2;
    st.a[1] = std::string(k.text) == "-(a1)" ? TARGET + 2 : k.a1;
    st.sr = 0x0013;
    const Result r = cart.run(st, start);
    ASSERT_TRUE(r.finished);
    expect_exception(r, 8, start + 2 * k.words, 0x0013);
    EXPECT_EQ(r.sr, 0x0013);
    if (k.a1) {
      EXPECT_EQ(r.a[1], std::string(k.text) == "-(a1)" ? TARGET : k.a1_after_word);
    }
  }
  // The read went through the memory map before the violation.
  Spy spy(0x500);
  spy_mem[0x500000] = 0x27;
  State st;
  st.a[1] = 0x500000;
  st.sr = 0x0000;
  const Result r = cart.run(st, cart.find("move.w (a1)+,sr").flags);
  ASSERT_TRUE(r.finished);
  EXPECT_EQ(spy_log, (std::vector<Access>{{'r', 2, 0x500000, 0x2700}}));
  EXPECT_EQ(r.a[1], 0x500002u);
}

// MOVE to SR that clears S exchanges A7 and the inactive stack pointer; one
// that keeps S exchanges nothing.
TEST_F(SrMoves, MoveToSrStackExchange)
{
  State st;
  st.d[1] = 0x0700;
  Result r = cart.run(st, cart.find("move d1,sr to user").flags);
  ASSERT_TRUE(r.finished);
  EXPECT_EQ(r.d[3] & 0xFFFF, 0x0700u);
  EXPECT_EQ(r.a[2], SSP - 4);
  EXPECT_EQ(r.a[5], USP) << "A7 became the user stack pointer";
  EXPECT_EQ(r.a[7], SSP - 4) << "the supervisor stack pointer was kept aside";

  st.d[1] = 0x2000;
  r = cart.run(st, cart.find("move d1,sr to user").flags);
  ASSERT_TRUE(r.finished);
  EXPECT_EQ(r.a[5], SSP - 4) << "S stays set: nothing exchanged";
  EXPECT_EQ(r.usp, USP);
}

// A lowered mask does not take a pending interrupt within the run; the
// pending level waits for the run loop's next entry.
TEST_F(SrMoves, LoweredMaskLeavesInterruptPending)
{
  State st;
  cart.prepare(st, cart.find("move #0x2000,sr pending").flags);
  regs.pending = 4;
  reg68k_external_execute(2000);
  EXPECT_TRUE(regs.stop && regs.pc == cart.tramp_stop);
  EXPECT_EQ(regs.regs[3] & 0xFFFF, 0u) << "not taken right after the MOVE";
  EXPECT_EQ(get16(EXCCNT), 0);
  EXPECT_EQ(regs.pending, 4);

  // Run block by block: the interrupt is taken when a run starts with the
  // lower mask.
  cart.prepare(st, cart.find("move #0x2000,sr pending").flags);
  regs.pending = 4;
  reg68k_external_execute(1); // the trampoline's call
  reg68k_external_execute(1); // the MOVE to SR
  EXPECT_EQ(regs.sr & 0x0700, 0u);
  EXPECT_EQ(get16(EXCCNT), 0);
  const Result r = cart.resume();
  ASSERT_TRUE(r.finished);
  EXPECT_EQ(r.exc_count, 1);
  EXPECT_EQ(r.exc_vec, 28) << "level 4 autovector";
  EXPECT_EQ(r.d[3] & 0xFFFF, 1u) << "taken before the instruction after the MOVE";
}

TEST_F(SrMoves, UserStackPointerMoves)
{
  State st;
  st.a[3] = 0x89ABCDEF;
  Result r = cart.run(st, cart.find("move.l a3,usp").flags);
  ASSERT_TRUE(r.finished);
  EXPECT_EQ(r.usp, 0x89ABCDEFu) << "all 32 bits";
  EXPECT_EQ(r.a[7], SSP);

  r = cart.run(st, cart.find("usp round trip").flags);
  ASSERT_TRUE(r.finished);
  EXPECT_EQ(r.a[2], 0x89ABCDEFu);

  st.a[3] = 0;
  r = cart.run(st, cart.find("move.l usp,a3").flags);
  ASSERT_TRUE(r.finished);
  EXPECT_EQ(r.a[3], USP);

  r = cart.run(st, cart.find("move usp,a7").flags);
  ASSERT_TRUE(r.finished);
  EXPECT_EQ(r.a[2], USP) << "MOVE USP,A7 replaces the supervisor stack pointer";

  for (const char *name : {"move.l a3,usp", "move.l usp,a3"}) {
    SCOPED_TRACE(name);
    const uint32_t start = cart.find(name).flags;
    State u;
    u.a[3] = 0x00123456;
    u.sr = 0x0008;
    r = cart.run(u, start);
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(r.exc_count, 1);
    EXPECT_EQ(r.exc_vec, 8);
    EXPECT_EQ(r.exc_pc, start + 2);
    EXPECT_EQ(r.a[3], 0x00123456u) << "nothing moved";
    EXPECT_EQ(r.usp, USP);
  }
}

} // namespace
