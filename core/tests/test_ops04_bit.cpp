// BTST, BCHG, BCLR and BSET through the run loop: bit numbers modulo 32 on a
// data register and modulo 8 on memory, static and dynamic forms, every
// destination kind, Z in both variants, the program-counter kinds and BTST
// Dn,#imm; MOVEP in both directions and sizes, with its byte order.
#include "ops04_harness.h"

using namespace ops04;

namespace {

using Bit = CartSuite<"ops04_bit.bin">;

struct Case {
  const char *op;    // btst, bchg, bclr, bset
  const char *bit;   // "#n" or "d2"
  uint32_t d2;       // bit-number register for the dynamic forms
  uint32_t reg_in;   // D0 for the register form
  uint32_t reg_out;
  bool reg_z;        // Z after the register form
  uint8_t mem_in;    // the byte for the memory forms
  uint8_t mem_out;
  bool mem_z;
};

const Case cases[] = {
  {"btst", "#9", 0, 0x00000200, 0x00000200, false, 0x02, 0x02, false},
  {"btst", "#9", 0, 0xFFFFFDFF, 0xFFFFFDFF, true, 0xFD, 0xFD, true},
  {"btst", "#33", 0, 0x00000002, 0x00000002, false, 0x00, 0x00, true},
  {"bchg", "#31", 0, 0x00000000, 0x80000000, true, 0x00, 0x80, true},
  {"bchg", "#31", 0, 0x80000000, 0x00000000, false, 0x80, 0x00, false},
  {"bclr", "#3", 0, 0x00000008, 0x00000000, false, 0x08, 0x00, false},
  {"bclr", "#3", 0, 0xFFFFFFF7, 0xFFFFFFF7, true, 0xF7, 0xF7, true},
  {"bset", "#0", 0, 0x12345678, 0x12345679, true, 0x78, 0x79, true},
  {"bset", "#15", 0, 0x00008000, 0x00008000, false, 0x80, 0x80, false},
  {"btst", "d2", 35, 0x00000008, 0x00000008, false, 0x08, 0x08, false},
  {"btst", "d2", 35, 0xFFFFFFF7, 0xFFFFFFF7, true, 0xF7, 0xF7, true},
  {"bset", "d2", 10, 0x00000000, 0x00000400, true, 0x00, 0x04, true},
  {"bclr", "d2", 0xFFFFFFE0, 0x00000001, 0x00000000, false, 0x01, 0x00, false},
  {"bchg", "d2", 6, 0x00000040, 0x00000000, false, 0x40, 0x00, false},
  {"bchg", "d2", 0x0000001F, 0x7FFFFFFF, 0xFFFFFFFF, true, 0x7F, 0xFF, true},
};

// Both variants compute Z and leave the other flags; the probe shows Z as the
// no-flag variant computed it.
TEST_F(Bit, RegisterAndMemoryOnEveryKind)
{
  for (const Case &c : cases) {
    for (int k = 0; k < K_COUNT; k++) {
      const Kind kind = (Kind)k;
      const std::string name = std::string(c.op) + " " + c.bit + "," + kind_text[k];
      const Routine rt = cart.find(name);
      const bool reg = kind == K_DN;
      for (uint16_t ccr_in : {(uint16_t)0, (uint16_t)(X | N | Z | V | C)}) {
        const uint16_t ccr_out =
            (uint16_t)((ccr_in & ~Z) | ((reg ? c.reg_z : c.mem_z) ? Z : 0));
        for (int variant = 0; variant < 3; variant++) {
          SCOPED_TRACE(name + variant_text[variant] + " d2=" + std::to_string(c.d2) +
                       " ccr=" + std::to_string(ccr_in));
          clear_scratch();
          State st;
          st.d[2] = c.d2;
          if (reg) {
            st.d[0] = c.reg_in;
          } else {
            place_operand(st, kind, 1, c.mem_in);
          }
          st.sr = variant_sr(variant, ccr_in);
          const Result r = cart.run(st, rt.of(variant));
          ASSERT_TRUE(r.finished);
          if (reg) {
            EXPECT_EQ(r.d[0], c.reg_out);
            expect_scratch_untouched(0, 0, name);
          } else {
            EXPECT_EQ(get8(TARGET), c.mem_out);
            EXPECT_EQ(r.a[0], expected_a0(st, kind, 1));
            expect_scratch_untouched(TARGET, 1, name);
          }
          EXPECT_EQ(r.d[2], c.d2);
          expect_flags(r, variant, ccr_in, ccr_out, ccr_out);
        }
      }
    }
  }
}

// BTST on (d16,PC) and (d8,PC,Xn) reads the byte 0x82 at the address fixed at
// decode time (plus the index register's value at run time).
TEST_F(Bit, BtstProgramCounterKinds)
{
  struct PcCase {
    const char *name;
    uint32_t d2;
    bool z;
  };
  const PcCase pc_cases[] = {
    {"btst #1,pcbyte(pc)", 0, false},
    {"btst #0,pcbyte(pc)", 0, true},
    {"btst d2,pcbyte(pc)", 7, false},
    {"btst d2,pcbyte(pc)", 14, true}, // bit 6
    {"btst #1,pcb1-4(pc,d1.w)", 0, false},
    {"btst d2,pcb2-4(pc,d1.w)", 9, false}, // bit 1
    {"btst d2,pcb2-4(pc,d1.w)", 2, true},
  };
  for (const PcCase &c : pc_cases) {
    for (int variant = 0; variant < 3; variant++) {
      SCOPED_TRACE(std::string(c.name) + variant_text[variant]);
      State st;
      st.d[1] = 0xFFFF0004; // index word 4, upper half ignored
      st.d[2] = c.d2;
      st.sr = variant_sr(variant, C);
      const Result r = cart.run(st, cart.find(c.name).of(variant));
      ASSERT_TRUE(r.finished);
      const uint16_t ccr_out = (uint16_t)(C | (c.z ? Z : 0));
      expect_flags(r, variant, C, ccr_out, ccr_out);
    }
  }
}

// BTST Dn,#imm tests bit (Dn mod 8) of the immediate byte 0x81; the console
// program has no such pattern.
TEST_F(Bit, BtstRegisterOnImmediate)
{
#if KES_SVGA
  for (int n = 0; n < 8; n++)
    EXPECT_EQ(cpu68k_iibtable[0x013C + 0x200 * n], nullptr) << "BTST D" << n << ",#imm";
  EXPECT_NE(cpu68k_iibtable[0x053A], nullptr) << "BTST D2,(d16,PC) exists";
#else
  const struct {
    uint32_t d2;
    bool z;
  } imm_cases[] = {{7, false}, {1, true}, {8, false}, {0x7FFFFFF9, true}};
  for (const auto &c : imm_cases) {
    for (int variant = 0; variant < 3; variant++) {
      SCOPED_TRACE("d2=" + std::to_string(c.d2) + variant_text[variant]);
      State st;
      st.d[2] = c.d2;
      st.sr = variant_sr(variant, Z);
      const Result r = cart.run(st, cart.find("btst d2,#0x81").of(variant));
      ASSERT_TRUE(r.finished);
      const uint16_t ccr_out = c.z ? Z : 0;
      expect_flags(r, variant, Z, ccr_out, ccr_out);
    }
  }
#endif
}

TEST_F(Bit, ByteStepOfA7)
{
  clear_scratch();
  put8(TARGET, 0x81);
  State st;
  const Result r = cart.run(st, cart.find("bclr #0,(a7)+ step").flags);
  ASSERT_TRUE(r.finished);
  EXPECT_EQ(r.d[2], TARGET + 2);
  EXPECT_EQ(get8(TARGET), 0x80);
  EXPECT_EQ(r.d[3] & Z, 0u) << "the bit was set";
}

// One byte read, and for the changing forms one byte write of the same byte
// even when the bit already had its value.
TEST_F(Bit, MemoryMapAccesses)
{
  const uint32_t io = 0x500100;
  struct MapCase {
    const char *name;
    uint32_t a0, a0_after, d2;
    std::vector<Access> expect;
  };
  const std::vector<MapCase> map_cases = {
    {"btst #9,(a0)", io, io, 0, {{'r', 1, io, 0x5A}}},
    {"bclr #3,(a0)", io, io, 0, {{'r', 1, io, 0x5A}, {'w', 1, io, 0x52}}},
    {"bclr #3,(a0)+", io, io + 1, 0, {{'r', 1, io, 0x5A}, {'w', 1, io, 0x52}}},
    {"bset #15,-(a0)", io + 1, io, 0, {{'r', 1, io, 0x5A}, {'w', 1, io, 0xDA}}},
    {"bset d2,(a0)", io, io, 1, {{'r', 1, io, 0x5A}, {'w', 1, io, 0x5A}}}, // already set
    {"bchg d2,6(a0)", io - 6, io - 6, 2, {{'r', 1, io, 0x5A}, {'w', 1, io, 0x5E}}},
  };
  for (const MapCase &c : map_cases) {
    SCOPED_TRACE(c.name);
    Spy spy(io >> 12);
    spy_mem[io] = 0x5A;
    State st;
    st.a[0] = c.a0;
    st.d[2] = c.d2;
    const Result r = cart.run(st, cart.find(c.name).noflags);
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(r.a[0], c.a0_after);
    EXPECT_EQ(spy_log, c.expect);
  }
}

// MOVEP moves every second byte, most significant first, and touches nothing
// in between; no flag changes.
TEST_F(Bit, MovepToMemory)
{
  struct Out {
    const char *name;
    uint32_t a0, a1;
    uint32_t first; // address of the first byte written
    int bytes;
  };
  const Out outs[] = {
    {"movep.l d0,0(a0)", SCR + 0x40, 0, SCR + 0x40, 4},
    {"movep.w d0,0(a0)", SCR + 0x40, 0, SCR + 0x40, 2},
    {"movep.w d0,-2(a1)", 0, SCR + 0x42, SCR + 0x40, 2},
    {"movep.l d0,-4(a1)", 0, SCR + 0x45, SCR + 0x41, 4},
  };
  for (const Out &o : outs) {
    for (int variant = 0; variant < 3; variant++) {
      SCOPED_TRACE(std::string(o.name) + variant_text[variant]);
      clear_scratch();
      State st;
      st.d[0] = 0x12345678;
      st.a[0] = o.a0;
      st.a[1] = o.a1;
      st.sr = variant_sr(variant, X | V);
      const Result r = cart.run(st, cart.find(o.name).of(variant));
      ASSERT_TRUE(r.finished);
      const uint8_t want[4] = {0x12, 0x34, 0x56, 0x78};
      const uint8_t *w = o.bytes == 4 ? want : want + 2;
      for (int i = 0; i < o.bytes; i++) {
        EXPECT_EQ(get8(o.first + 2 * i), w[i]) << "byte " << i;
        if (i + 1 < o.bytes) {
          EXPECT_EQ(get8(o.first + 2 * i + 1), FILL) << "gap after byte " << i;
        }
      }
      EXPECT_EQ(get8(o.first - 1), FILL);
      EXPECT_EQ(get8(o.first + 2 * o.bytes - 1), FILL);
      EXPECT_EQ(r.a[0], o.a0);
      EXPECT_EQ(r.a[1], o.a1);
      expect_flags(r, variant, X | V, X | V);
    }
  }
}

TEST_F(Bit, MovepFromMemory)
{
  for (int variant = 0; variant < 3; variant++) {
    SCOPED_TRACE(variant_text[variant]);
    clear_scratch();
    const uint8_t src[8] = {0xAA, 0x81, 0xBB, 0x92, 0xCC, 0xA3, 0xDD, 0xB4};
    for (int i = 0; i < 8; i++)
      put8(SCR + 0x40 + i, src[i]);
    State st;
    st.d[0] = 0xCAFEF00D;
    st.a[0] = SCR + 0x40;
    st.sr = variant_sr(variant, N);
    Result r = cart.run(st, cart.find("movep.w 1(a0),d0").of(variant));
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(r.d[0], 0xCAFE8192u) << "bits 16-31 kept";
    expect_flags(r, variant, N, N);

    r = cart.run(st, cart.find("movep.l 1(a0),d0").of(variant));
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(r.d[0], 0x8192A3B4u);

    st.a[1] = SCR + 0x46;
    r = cart.run(st, cart.find("movep.l -6(a1),d3").of(variant));
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(r.d[3], 0xAABBCCDDu);
    EXPECT_EQ(r.a[1], SCR + 0x46u);
  }
}

// Through the memory map MOVEP makes one byte access per byte, in order.
TEST_F(Bit, MovepMemoryMapAccesses)
{
  const uint32_t io = 0x500200;
  {
    Spy spy(io >> 12);
    State st;
    st.d[0] = 0x12345678;
    st.a[0] = io;
    const Result r = cart.run(st, cart.find("movep.l d0,0(a0)").flags);
    ASSERT_TRUE(r.finished);
    const std::vector<Access> expect = {
      {'w', 1, io, 0x12}, {'w', 1, io + 2, 0x34}, {'w', 1, io + 4, 0x56}, {'w', 1, io + 6, 0x78}};
    EXPECT_EQ(spy_log, expect);
  }
  {
    Spy spy(io >> 12);
    spy_mem[io + 1] = 0x9A;
    spy_mem[io + 3] = 0xBC;
    State st;
    st.a[0] = io;
    const Result r = cart.run(st, cart.find("movep.w 1(a0),d0").flags);
    ASSERT_TRUE(r.finished);
    const std::vector<Access> expect = {{'r', 1, io + 1, 0x9A}, {'r', 1, io + 3, 0xBC}};
    EXPECT_EQ(spy_log, expect);
    EXPECT_EQ(r.d[0] & 0xFFFF, 0x9ABCu);
  }
}

} // namespace
