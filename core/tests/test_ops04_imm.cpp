// ORI, ANDI, SUBI, ADDI, EORI and CMPI through the run loop on every size and
// destination kind in both variants, the CCR and SR forms with their
// privilege test and stack-pointer exchange, and the accesses that reach the
// memory map.
#include "ops04_harness.h"

using namespace ops04;

namespace {

using Imm = CartSuite<"ops04_imm.bin">;

const KindCase logic_cases[] = {
  {"ori.b #0x80,", 1, 0x00, X | V | C, 0x80, X | N},
  {"ori.w #0x0000,", 2, 0x0000, N, 0x0000, Z},
  {"ori.l #0x00ff00ff,", 4, 0x12345678, Z, 0x12FF56FF, 0},
  {"andi.w #0x0000,", 2, 0xFFFF, N | V | C, 0x0000, Z},
  {"andi.b #0xf0,", 1, 0x9F, X, 0x90, X | N},
  {"andi.l #0x7fffffff,", 4, 0xFFFFFFFF, Z, 0x7FFFFFFF, 0},
  {"eori.b #0xff,", 1, 0x0F, 0, 0xF0, N},
  {"eori.l #0x80000001,", 4, 0x80000001, X, 0x00000000, X | Z},
  {"eori.w #0x5555,", 2, 0xAAAA, C, 0xFFFF, N},
};

const KindCase arith_cases[] = {
  {"subi.b #0x01,", 1, 0x00, 0, 0xFF, X | N | C},
  {"subi.b #0x01,", 1, 0x80, X, 0x7F, V},
  {"subi.w #0x8000,", 2, 0x0000, 0, 0x8000, X | N | V | C},
  {"subi.l #0x12345678,", 4, 0x12345678, X, 0x00000000, Z},
  {"addi.w #0x0001,", 2, 0x7FFF, X | C, 0x8000, N | V},
  {"addi.l #0x00000001,", 4, 0xFFFFFFFF, 0, 0x00000000, X | Z | C},
  {"addi.b #0x80,", 1, 0x80, N, 0x00, X | Z | V | C},
};

// CMPI writes nothing and leaves X.
const KindCase cmpi_cases[] = {
  {"cmpi.w #0x8000,", 2, 0x0000, X, 0x0000, X | N | V | C},
  {"cmpi.b #0x05,", 1, 0x05, C, 0x05, Z},
  {"cmpi.l #0x00000001,", 4, 0x00000000, 0, 0x00000000, N | C},
  {"cmpi.b #0x01,", 1, 0x80, X | Z, 0x80, X | V},
};

TEST_F(Imm, LogicalOnEveryKind) { check_on_every_kind(logic_cases); }

TEST_F(Imm, AddAndSubtractOnEveryKind) { check_on_every_kind(arith_cases); }

TEST_F(Imm, CompareOnEveryKind) { check_on_every_kind(cmpi_cases); }

// The CCR forms change all eight bits of the low byte and nothing above it,
// in user mode as well.
TEST_F(Imm, ConditionCodeForms)
{
  struct CcrCase {
    const char *name;
    uint16_t sr_in;
    uint16_t sr_out;
  };
  const CcrCase cases[] = {
    {"ori #0xff,ccr", 0x2700, 0x27FF},
    {"ori #0xff,ccr", 0x0000, 0x00FF},
    {"andi #0x00,ccr", 0x271F, 0x2700},
    {"andi #0x00,ccr", 0xA5FF, 0xA500},
    {"andi #0xe4,ccr", 0x27FF, 0x27E4},
    {"eori #0x04,ccr", 0x2700, 0x2704},
    {"eori #0x04,ccr", 0x2715, 0x2711},
    {"eori #0xf1,ccr", 0x0003, 0x00F2},
  };
  for (const CcrCase &c : cases) {
    SCOPED_TRACE(c.name);
    State st;
    st.sr = c.sr_in;
    const Result r = cart.run(st, cart.find(c.name).flags);
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(r.sr, c.sr_out) << std::hex << r.sr;
    EXPECT_EQ(r.exc_count, 0);
  }
}

// In supervisor mode the SR forms change every bit; clearing S exchanges A7
// with the user stack pointer.
TEST_F(Imm, StatusRegisterFormsInSupervisorMode)
{
  struct SrCase {
    const char *name;
    uint16_t sr_in;
    uint16_t sr_out;
    bool to_user;
  };
  const SrCase cases[] = {
    {"andi #0xdfff,sr", 0x2700, 0x0700, true},
    {"eori #0x2000,sr", 0x2715, 0x0715, true},
    {"ori #0x2000,sr", 0x2000, 0x2000, false},
    {"ori #0x8715,sr", 0x2000, 0xA715, false},
    {"andi #0xf8ff,sr", 0x271F, 0x201F, false},
    {"eori #0x0700,sr", 0x2504, 0x2204, false},
  };
  for (const SrCase &c : cases) {
    SCOPED_TRACE(c.name);
    State st;
    st.sr = c.sr_in;
    const Result r = cart.run(st, cart.find(c.name).flags);
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(r.exc_count, 0);
    EXPECT_EQ(r.d[3] & 0xFFFF, c.sr_out) << std::hex << r.d[3];
    EXPECT_EQ(r.a[2], SSP - 4) << "A7 before: the supervisor stack after the call";
    if (c.to_user) {
      EXPECT_EQ(r.a[5], USP) << "A7 is the user stack pointer after S is cleared";
      EXPECT_EQ(r.a[7], SSP - 4) << "the supervisor stack pointer was kept aside";
    } else {
      EXPECT_EQ(r.a[5], SSP - 4) << "nothing exchanged";
    }
    EXPECT_EQ(r.usp, USP);
  }
}

// In user mode the SR forms raise a privilege violation with the next
// instruction's address pushed, and change nothing else.
TEST_F(Imm, StatusRegisterFormsInUserModeTrap)
{
  const char *names[] = {"ori #0x2000,sr", "andi #0xf8ff,sr", "eori #0x0700,sr"};
  for (const char *name : names) {
    SCOPED_TRACE(name);
    const uint32_t start = cart.find(name).flags;
    State st;
    st.sr = 0x0013;
    const Result r = cart.run(st, start);
    ASSERT_TRUE(r.finished);
    // The address after the 4-byte SR form is pushed.
    expect_exception(r, 8, start + 4 + 4, 0x0013);
    EXPECT_EQ(r.sr, 0x0013) << "the violation returned to user mode, sr untouched";
    EXPECT_EQ(r.d[3] & 0xFFFF, 0x0013u);
    EXPECT_EQ(r.a[5], USP - 4) << "still on the user stack";
  }
}

// (A7)+ of a byte read-modify-write steps A7 by 2, once; (A6)+ by 1.
TEST_F(Imm, ReadModifyWriteStepsOnce)
{
  struct StepCase {
    const char *name;
    uint32_t step;
  };
  const StepCase cases[] = {{"ori.b #1,(a7)+ step", 2}, {"ori.b #1,(a6)+ step", 1}};
  for (const StepCase &c : cases) {
    SCOPED_TRACE(c.name);
    clear_scratch();
    put8(TARGET, 0x40);
    State st;
    const Result r = cart.run(st, cart.find(c.name).flags);
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(r.d[2], TARGET + c.step);
    EXPECT_EQ(get8(TARGET), 0x41);
    EXPECT_EQ(get8(TARGET + 1), FILL);
  }
}

// Through the memory map: one read and one write at the same address; CMPI
// only reads; a long result to -(A0) is two word writes, low word first (one
// long write in the console program).
TEST_F(Imm, MemoryMapAccesses)
{
  const uint32_t io = 0x500100;
  struct MapCase {
    const char *name;
    uint32_t a0;
    uint32_t a0_after;
    std::vector<Access> expect;
  };
  const std::vector<MapCase> cases = {
    {"ori.w #0x0000,(a0)+", io, io + 2, {{'r', 2, io, 0x1234}, {'w', 2, io, 0x1234}}},
    {"andi.b #0xf0,6(a0)", io - 6, io - 6, {{'r', 1, io, 0x12}, {'w', 1, io, 0x10}}},
    {"cmpi.l #0x00000001,(a0)", io, io, {{'r', 4, io, 0x12345678}}},
    {"cmpi.b #0x05,-(a0)", io + 1, io, {{'r', 1, io, 0x12}}},
    {"addi.l #0x00000001,-(a0)", io + 4, io,
     console ? std::vector<Access>{{'r', 4, io, 0x12345678}, {'w', 4, io, 0x12345679}}
             : std::vector<Access>{{'r', 4, io, 0x12345678},
                                   {'w', 2, io + 2, 0x5679},
                                   {'w', 2, io, 0x1234}}},
    {"subi.l #0x12345678,(0xff9020).l", 0, 0, {}}, // work RAM: nothing through the map
  };
  for (const MapCase &c : cases) {
    SCOPED_TRACE(c.name);
    Spy spy(io >> 12);
    Spy ram_spy(0xFF9); // the page of TARGET: reads come through here
    const uint8_t bytes[4] = {0x12, 0x34, 0x56, 0x78};
    for (int i = 0; i < 4; i++)
      spy_mem[io + i] = bytes[i];
    State st;
    st.a[0] = c.a0;
    const Result r = cart.run(st, cart.find(c.name).flags);
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(r.a[0], c.a0_after);
    if (c.a0 == 0) {
      // The read of the work-RAM operand went through the map, the write not.
      ASSERT_EQ(spy_log.size(), 1u);
      EXPECT_EQ(spy_log[0].op, 'r');
      EXPECT_EQ(spy_log[0].addr, TARGET);
    } else {
      EXPECT_EQ(spy_log, c.expect);
    }
  }
}

} // namespace
