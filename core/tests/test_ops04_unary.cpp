// NEGX, CLR, NEG, NOT, NBCD, TST, TAS, EXT and SWAP through the run loop: every
// size and operand kind in both handler variants, the exact flags, the byte
// steps of A7, flag chains between instructions and the accesses that reach
// the memory map.
#include "ops04_harness.h"

using namespace ops04;

namespace {

using Unary = CartSuite<"ops04_unary.bin">;

const KindCase neg_cases[] = {
  {"neg.b ", 1, 0x80, 0, 0x80, X | N | V | C},
  {"neg.b ", 1, 0x01, Z, 0xFF, X | N | C},
  {"neg.w ", 2, 0x0000, X | N | Z | V | C, 0x0000, Z},
  {"neg.w ", 2, 0x7FFF, 0, 0x8001, X | N | C},
  {"neg.l ", 4, 0x80000000, 0, 0x80000000, X | N | V | C},
  {"neg.l ", 4, 0x00000001, 0, 0xFFFFFFFF, X | N | C},
  {"neg.l ", 4, 0xFFFFFFFF, Z, 0x00000001, X | C},
};

const KindCase negx_cases[] = {
  {"negx.l ", 4, 0x00000000, X | Z, 0xFFFFFFFF, X | N | C},
  {"negx.b ", 1, 0x00, Z, 0x00, Z},                // zero result keeps Z
  {"negx.b ", 1, 0x00, 0, 0x00, 0},                // ... also when it was clear
  {"negx.b ", 1, 0x80, 0, 0x80, X | N | V | C},
  {"negx.b ", 1, 0x80, X, 0x7F, X | C},
  {"negx.w ", 2, 0x0001, X | Z, 0xFFFE, X | N | C},
  {"negx.w ", 2, 0x0000, X | N | V | C, 0xFFFF, X | N | C},
  {"negx.l ", 4, 0xFFFFFFFF, X | Z, 0x00000000, X | Z | C},
};

const KindCase not_cases[] = {
  {"not.b ", 1, 0x0F, X | V | C, 0xF0, X | N},
  {"not.b ", 1, 0xFF, N, 0x00, Z},
  {"not.w ", 2, 0xFFFF, 0, 0x0000, Z},
  {"not.l ", 4, 0x12345678, X | Z, 0xEDCBA987, X | N},
};

const KindCase clr_cases[] = {
  {"clr.b ", 1, 0xAB, X | N | V | C, 0x00, X | Z},
  {"clr.w ", 2, 0x1234, N, 0x0000, Z},
  {"clr.l ", 4, 0x87654321, X | N, 0x00000000, X | Z},
};

const KindCase tst_cases[] = {
  {"tst.b ", 1, 0x80, X | V | C, 0x80, X | N},
  {"tst.b ", 1, 0x7F, Z, 0x7F, 0},
  {"tst.w ", 2, 0x0000, N, 0x0000, Z},
  {"tst.w ", 2, 0x8000, X, 0x8000, X | N},
  {"tst.l ", 4, 0x7FFFFFFF, X | N | Z | V | C, 0x7FFFFFFF, X},
  {"tst.l ", 4, 0x80000000, 0, 0x80000000, N},
  {"tst.l ", 4, 0x00000000, 0, 0x00000000, Z},
};

// The windowed program leaves the byte alone; the console program sets bit 7.
const KindCase tas_cases[] = {
  {"tas ", 1, 0x00, X | N | V | C, console ? 0x80u : 0x00u, X | Z},
  {"tas ", 1, 0x80, Z, 0x80, N},
  {"tas ", 1, 0x7F, 0, console ? 0xFFu : 0x7Fu, 0},
};

#if KES_SVGA
// Digit by digit; only X, Z and C are set.
const KindCase nbcd_cases[] = {
  {"nbcd ", 1, 0x01, Z, 0x99, X | C},
  {"nbcd ", 1, 0x10, Z | N, 0x90, X | N | C},
  {"nbcd ", 1, 0x00, X | Z, 0x99, X | C},
  {"nbcd ", 1, 0x99, X | Z, 0x00, X | Z | C},
  {"nbcd ", 1, 0x99, X, 0x00, X | C},
  {"nbcd ", 1, 0x00, Z | N | V | C, 0x00, Z | N | V},
  {"nbcd ", 1, 0x50, V, 0x50, X | V | C},
  {"nbcd ", 1, 0x0A, 0, 0x90, X | C},
  {"nbcd ", 1, 0xFF, 0, 0xFB, X | C},
};
#else
const KindCase nbcd_cases[] = {
  {"nbcd ", 1, 0x01, Z, 0x99, X | N | C},
  {"nbcd ", 1, 0x10, Z, 0x90, X | N | C},
  {"nbcd ", 1, 0x00, X | Z, 0x99, X | N | C},
  {"nbcd ", 1, 0x99, X | Z, 0x00, X | Z | C},
  {"nbcd ", 1, 0x99, X, 0x00, X | C},
  {"nbcd ", 1, 0x00, Z | N | V | C, 0x00, Z},
  {"nbcd ", 1, 0x50, 0, 0x50, X | V | C},
  {"nbcd ", 1, 0x0A, 0, 0x90, X | N | C},
  {"nbcd ", 1, 0xFF, 0, 0x9B, X | N | C},
};
#endif

TEST_F(Unary, NegOnEveryKind) { check_on_every_kind(neg_cases); }

TEST_F(Unary, NegxUsesXAndOnlyClearsZ) { check_on_every_kind(negx_cases); }

TEST_F(Unary, NotOnEveryKind) { check_on_every_kind(not_cases); }

TEST_F(Unary, ClrKeepsX) { check_on_every_kind(clr_cases); }

TEST_F(Unary, TstEverySize) { check_on_every_kind(tst_cases); }

TEST_F(Unary, Tas) { check_on_every_kind(tas_cases); }

TEST_F(Unary, NbcdWithAndWithoutX) { check_on_every_kind(nbcd_cases); }

TEST_F(Unary, ExtAndSwap)
{
  struct RegCase {
    const char *name;
    uint32_t in;
    uint16_t ccr_in;
    uint32_t out;
    uint16_t ccr_out;
  };
  const RegCase cases[] = {
    {"ext.w d0", 0x12340080, 0, 0x1234FF80, N},
    {"ext.w d0", 0xABCD0000, X | N, 0xABCD0000, X | Z},
    {"ext.w d0", 0x0000017F, Z | V | C, 0x0000007F, 0},
    {"ext.l d0", 0x12348000, 0, 0xFFFF8000, N},
    {"ext.l d0", 0xFFFF7FFF, N, 0x00007FFF, 0},
    {"ext.l d0", 0x55550000, X, 0x00000000, X | Z},
    {"swap d0", 0x12345678, N | Z | V | C, 0x56781234, 0},
    {"swap d0", 0x00008000, Z, 0x80000000, N},
    {"swap d0", 0x00000000, X, 0x00000000, X | Z},
  };
  for (const RegCase &c : cases) {
    const Routine rt = cart.find(c.name);
    for (int variant = 0; variant < 3; variant++) {
      SCOPED_TRACE(std::string(c.name) + variant_text[variant]);
      State st;
      st.d[0] = c.in;
      st.sr = variant_sr(variant, c.ccr_in);
      const Result r = cart.run(st, rt.of(variant));
      ASSERT_TRUE(r.finished);
      EXPECT_EQ(r.d[0], c.out);
      expect_flags(r, variant, c.ccr_in, c.ccr_out);
    }
  }
}

// Byte accesses through A7 step by 2, through other registers by 1.
TEST_F(Unary, ByteStepsOfA7)
{
  // TST.B on the stack as it is: the byte above the return address (its
  // high byte, 0) and the one below it.
  struct TstCase {
    const char *name;
    int32_t step;
    int ccr; // -1: the byte read is not known
  };
  const TstCase tst_cases[] = {{"tst.b (a7)+ step", 2, Z}, {"tst.b -(a7) step", -2, -1}};
  for (const TstCase &c : tst_cases) {
    SCOPED_TRACE(c.name);
    State st;
    const Result r = cart.run(st, cart.find(c.name).flags);
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(r.d[2], r.a[1] + (uint32_t)c.step);
    if (c.ccr >= 0) {
      EXPECT_EQ(r.d[3] & 0x1F, (uint32_t)c.ccr);
    }
  }
  {
    State st;
    put8(SSP - 4 - 2, 0x05); // below the return address the JSR pushed
    const Result r = cart.run(st, cart.find("neg.b -(a7) step").flags);
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(r.a[1], SSP - 4);
    EXPECT_EQ(r.d[2], SSP - 6);
    EXPECT_EQ(r.d[0] & 0xFF, 0xFBu) << "the byte read back after NEG";
    EXPECT_EQ(r.d[3] & 0x1F, X | N | C);
  }
  {
    State st;
    clear_scratch();
    put8(SCR + 0x20, 0x01);
    st.sr = 0x2700;
    const Result r = cart.run(st, cart.find("nbcd (a7)+ step").flags);
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(r.d[2], SCR + 0x22);
    EXPECT_EQ(get8(SCR + 0x20), 0x99);
    EXPECT_EQ(get8(SCR + 0x21), FILL);
  }
}

// NEG computes X for the NEGX after it even though nothing reads the flags
// after the NEGX; X survives a MOVE and a CLR on its way.
TEST_F(Unary, XChainsAcrossInstructions)
{
  // D0:D1 negated as one 64-bit number.
  struct NegCase {
    uint32_t d0, d1, d0_out, d1_out;
  };
  const NegCase neg_cases[] = {
    {0, 1, 0xFFFFFFFF, 0xFFFFFFFF}, // 64-bit negation of 1
    {5, 0, 0xFFFFFFFB, 0},          // no borrow from a zero low half
  };
  for (const NegCase &c : neg_cases) {
    SCOPED_TRACE(std::to_string(c.d0) + ":" + std::to_string(c.d1));
    State st;
    st.d[0] = c.d0;
    st.d[1] = c.d1;
    const Result r = cart.run(st, cart.find("neg.l d1; negx.l d0").flags);
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(r.d[1], c.d1_out);
    EXPECT_EQ(r.d[0], c.d0_out);
  }
  {
    clear_scratch();
    State st;
    st.d[1] = 1;
    st.d[2] = 0x12345678;
    st.d[3] = 0;
    st.a[0] = SCR + 0x40;
    const Result r = cart.run(st, cart.find("neg; move; clr; negx").flags);
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(get32(SCR + 0x40), 0xFFFFFFFFu);
    EXPECT_EQ(r.d[2], 0u);
    EXPECT_EQ(r.d[3], 0xFFFFFFFFu) << "X of the NEG reached the NEGX";
  }
}

// NBCD -(A0) over a three-byte number: Z stays set only when every byte is 0.
TEST_F(Unary, NbcdChainKeepsZ)
{
  struct ChainCase {
    uint8_t b[3];
    uint8_t out[3];
    uint16_t ccr_out;
  };
  const ChainCase cases[] = {
    {{0x00, 0x00, 0x00}, {0x00, 0x00, 0x00}, Z},
    {{0x00, 0x01, 0x00}, {0x99, 0x99, 0x00}, console ? (X | C) : (X | N | C)},
    {{0x00, 0x00, 0x01}, {0x99, 0x99, 0x99}, console ? (X | C) : (X | N | C)},
  };
  for (const ChainCase &c : cases) {
    clear_scratch();
    for (int i = 0; i < 3; i++)
      put8(SCR + 0x30 + i, c.b[i]);
    State st;
    st.a[0] = SCR + 0x33;
    st.sr = 0x2700 | Z;
    const Result r = cart.run(st, cart.find("nbcd chain").flags);
    ASSERT_TRUE(r.finished);
    for (int i = 0; i < 3; i++)
      EXPECT_EQ(get8(SCR + 0x30 + i), c.out[i]) << "byte " << i;
    EXPECT_EQ(r.a[0], SCR + 0x30);
    EXPECT_EQ(r.sr & 0x1F, c.ccr_out);
  }
}

// What reaches the memory map: CLR reads before it writes, TST reads in both
// variants, NEG.L is one long read and one long write at the same address.
TEST_F(Unary, MemoryMapAccesses)
{
  const uint32_t io = 0x500100;
  struct MapCase {
    const char *name;
    int variant;
    std::vector<Access> expect;
  };
  const std::vector<MapCase> cases = {
    {"clr.b (a0)", 0, {{'r', 1, io, 0x12}, {'w', 1, io, 0}}},
    {"clr.w (a0)", 1, {{'r', 2, io, 0x1234}, {'w', 2, io, 0}}},
    {"tst.b (a0)", 0, {{'r', 1, io, 0x12}}},
    {"tst.l (a0)", 1, {{'r', 4, io, 0x12345678}}},
    {"neg.l (a0)", 1, {{'r', 4, io, 0x12345678}, {'w', 4, io, 0xEDCBA988}}},
    {"not.w (a0)", 0, {{'r', 2, io, 0x1234}, {'w', 2, io, 0xEDCB}}},
    {"tas (a0)", 0,
     console ? std::vector<Access>{{'r', 1, io, 0x12}, {'w', 1, io, 0x92}}
             : std::vector<Access>{{'r', 1, io, 0x12}}},
  };
  for (const MapCase &c : cases) {
    SCOPED_TRACE(c.name);
    Spy spy(io >> 12);
    const uint8_t bytes[4] = {0x12, 0x34, 0x56, 0x78};
    for (int i = 0; i < 4; i++)
      spy_mem[io + i] = bytes[i];
    State st;
    st.a[0] = io;
    const Routine rt = cart.find(c.name);
    const Result r = cart.run(st, c.variant ? rt.noflags : rt.flags);
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(spy_log, c.expect);
  }
}

// CLR.L -(A0) from 0xE00002: the long is read at 0xDFFFFE through the map, the
// low word goes into work RAM offset 0 first, then the high word through the
// map (one long write in the console program).
TEST_F(Unary, ClrLongPredecrementAcrossWorkRamStart)
{
  Spy spy(0xDFF);
  for (int i = 0; i < 2; i++)
    spy_mem[0xDFFFFE + i] = 0xEE;
  put16(0xFF0000, 0xAAAA);
  put16(0xFFFFFE, 0xBBBB);
  State st;
  st.a[0] = 0xE00002;
  const Result r = cart.run(st, cart.find("clr.l -(a0)").noflags);
  ASSERT_TRUE(r.finished);
  EXPECT_EQ(r.a[0], 0xDFFFFEu);
  EXPECT_EQ(get16(0xFFFFFE), 0xBBBB) << "work RAM offset 0xFFFE is not the target";
  if (console) {
    const std::vector<Access> expect = {{'r', 4, 0xDFFFFE, 0xEEEE0000}, {'w', 4, 0xDFFFFE, 0}};
    EXPECT_EQ(spy_log, expect);
    EXPECT_EQ(get16(0xFF0000), 0xAAAA) << "the long went through the map";
  } else {
    const std::vector<Access> expect = {{'r', 4, 0xDFFFFE, 0xEEEE0000}, {'w', 2, 0xDFFFFE, 0}};
    EXPECT_EQ(spy_log, expect);
    EXPECT_EQ(get16(0xFF0000), 0x0000) << "low word straight into work RAM";
  }
}

} // namespace
