// MOVE and MOVEA through the run loop: every source kind and every
// destination kind at each size in both variants, memory to memory with
// shared registers, the byte steps of A7, index registers, and where writes
// land in work RAM and the memory map.
#include "ops04_harness.h"

using namespace ops04;

namespace {

using Move = CartSuite<"ops04_move.bin">;

// Indexed by the operand size in bytes, so just entries 1, 2 and 4 are looked up; the empty ones
// at 0 and 3 pad the table. The suffix becomes part of a routine name, which has to match the
// cartridge's spelling exactly.
const char *const size_suffix[5] = {"", ".b", ".w", "", ".l"};
// Preloaded into registers that an instruction should change only in part. Bits above the operand
// size must still show this pattern afterwards, so a write that is too wide is caught.
constexpr uint32_t JUNK = 0x5A5A5A5A;

// The source kinds of the SRCS macro: registers A1 (address), D1 (value) and
// D2 (index, word 0x0012).
enum SrcKind { S_DN, S_IND, S_POSTINC, S_PREDEC, S_DISP, S_INDEX, S_ABSW, S_ABSL, S_COUNT };
// Same order as SrcKind, which indexes it. Each text ends in the D0 destination because it
// completes a routine name such as "move.w (a1)+,d0".
const char *const src_text[S_COUNT] = {"d1,d0", "(a1),d0", "(a1)+,d0", "-(a1),d0",
                                       "6(a1),d0", "-2(a1,d2.w),d0", "(0x9020).w,d0",
                                       "(0xff9020).l,d0"};

// Sets up st and memory so that the operand kind k reads v at the given size. Each memory kind is
// arranged to resolve to TARGET, which lets the callers check one fixed place. Call it after
// clear_scratch, which would otherwise wipe the operand.
void place_source(State &st, SrcKind k, int bytes, uint32_t v)
{
  const uint32_t m = size_mask_bytes(bytes);
  switch (k) {
  // A register source needs no memory, so this returns before putn. The bits above the operand are
  // junk and must not leak into the result or the flags.
  case S_DN: st.d[1] = (JUNK & ~m) | (v & m); return;
  case S_IND: case S_POSTINC: st.a[1] = TARGET; break;
  // The instruction subtracts the size first, so A1 starts one operand above TARGET.
  case S_PREDEC: st.a[1] = TARGET + (uint32_t)bytes; break;
  case S_DISP: st.a[1] = TARGET - 6; break;
  // The displacement and index add up to -2 + 0x12 = 0x10, hence the base of TARGET - 0x10. The
  // 0x7FFF in the upper half of D2 would throw the address far off if the word index were taken as
  // a long.
  case S_INDEX: st.a[1] = TARGET - 0x10; st.d[2] = 0x7FFF0012; break;
  // The absolute kinds carry their address in the instruction, so no register is set and only the
  // value is stored.
  default: break;
  }
  putn(TARGET, bytes, v);
}

// Expected A1 after the move. It takes the state as place_source left it, because for kinds
// without a register step the answer is simply the A1 that went in.
uint32_t source_a1_after(const State &st, SrcKind k, int bytes)
{
  if (k == S_POSTINC)
    return TARGET + (uint32_t)bytes;
  if (k == S_PREDEC)
    return TARGET;
  return st.a[1];
}

// Models the flags of MOVE: X is carried over from ccr_in, N and Z follow the value at its own
// size, and V and C come out clear because they are never set here.
uint16_t move_ccr(uint32_t v, int bytes, uint16_t ccr_in)
{
  const uint32_t m = size_mask_bytes(bytes);
  uint16_t ccr = (uint16_t)(ccr_in & X);
  if ((v & m) == 0)
    ccr |= Z;
  // The mask XORed with its own half leaves just the sign bit of the size: for a byte, 0xFF ^ 0x7F
  // = 0x80.
  if (v & (m ^ (m >> 1)))
    ccr |= N;
  return ccr;
}

// One row per size, in the order the loops count si. The columns are zero, the sign bit alone and
// a positive value, which give Z, N and neither flag.
const uint32_t values[3][3] = {
  {0x00, 0x80, 0x7F},                   // byte
  {0x0000, 0x8000, 0x1234},             // word
  {0x00000000, 0x80000000, 0x12345678}, // long
};

// Every source kind into D0: the low part of D0 replaced, N and Z from the
// value, V and C cleared, X kept.
TEST_F(Move, EverySourceKind)
{
  for (int si = 0; si < 3; si++) {
    const int bytes = si == 0 ? 1 : si == 1 ? 2 : 4;
    const uint32_t m = size_mask_bytes(bytes);
    for (int k = 0; k < S_COUNT; k++) {
      const std::string name = std::string("move") + size_suffix[bytes] + " " + src_text[k];
      const Routine rt = cart.find(name);
      for (uint32_t v : values[si]) {
        for (uint16_t ccr_in : {(uint16_t)0, (uint16_t)(X | N | Z | V | C)}) {
          for (int variant = 0; variant < 3; variant++) {
            SCOPED_TRACE(name + variant_text[variant] + " v=" + std::to_string(v));
            clear_scratch();
            State st;
            st.d[0] = JUNK;
            place_source(st, (SrcKind)k, bytes, v);
            st.sr = variant_sr(variant, ccr_in);
            const Result r = cart.run(st, rt.of(variant));
            ASSERT_TRUE(r.finished);
            // The values already fit their size, so v needs no mask. A byte 0x80 moved over the
            // junk gives 0x5A5A5A80.
            EXPECT_EQ(r.d[0], (JUNK & ~m) | v);
            EXPECT_EQ(r.a[1], source_a1_after(st, (SrcKind)k, bytes));
            expect_scratch_untouched(TARGET, (uint32_t)bytes, name);
            expect_flags(r, variant, ccr_in, move_ccr(v, bytes, ccr_in));
          }
        }
      }
    }
  }
}

// Sources whose value the cartridge fixes: the program-counter kinds read the
// long 0x80FF0000, and the immediates.
TEST_F(Move, FixedSources)
{
  // ccr_out holds only the N and Z expected from the value; the kept X is added at the check. a1
  // matters only to the rows that read A1.
  struct Fixed {
    const char *name;
    uint32_t a1;
    uint32_t d0_out;
    uint16_t ccr_out;
  };
  // The data is big-endian, so the long 0x80FF0000 reads as 0x80 for a byte and 0x80FF for a word.
  // In "move.w a1,d0" the register is not zero but its low word is, so Z is expected.
  const Fixed fixed[] = {
    {"move.b pcdata(pc),d0", 0, (JUNK & ~0xFFu) | 0x80, N},
    {"move.w pcdata(pc),d0", 0, (JUNK & ~0xFFFFu) | 0x80FF, N},
    {"move.l pcdata(pc),d0", 0, 0x80FF0000, N},
    {"move.b pcd1-4(pc,d2.w),d0", 0, (JUNK & ~0xFFu) | 0x80, N},
    {"move.w pcd2-4(pc,d2.w),d0", 0, (JUNK & ~0xFFFFu) | 0x80FF, N},
    {"move.l pcd3-4(pc,d2.w),d0", 0, 0x80FF0000, N},
    {"move.b #0x00,d0", 0, JUNK & ~0xFFu, Z},
    {"move.w #0x8001,d0", 0, (JUNK & ~0xFFFFu) | 0x8001, N},
    {"move.l #0x00010000,d0", 0, 0x00010000, 0},
    {"move.b a1,d0", 0x00FF1280, (JUNK & ~0xFFu) | 0x80, N},
    {"move.w a1,d0", 0x00FF0000, JUNK & ~0xFFFFu, Z},
    {"move.l a1,d0", 0x00FF1280, 0x00FF1280, 0},
  };
  for (const Fixed &f : fixed) {
    for (int variant = 0; variant < 3; variant++) {
      SCOPED_TRACE(std::string(f.name) + variant_text[variant]);
      State st;
      st.d[0] = JUNK;
      // The 4 cancels the -4 in the indexed names, so the read lands on the label itself. The
      // upper half of D2 must be ignored.
      st.d[2] = 0xFFFF0004; // index word 4
      st.a[1] = f.a1;
      // X, V and C all start set, so one run shows both that X is kept and that V and C are
      // cleared.
      st.sr = variant_sr(variant, X | V | C);
      const Result r = cart.run(st, cart.find(f.name).of(variant));
      ASSERT_TRUE(r.finished);
      EXPECT_EQ(r.d[0], f.d0_out);
      expect_flags(r, variant, X | V | C, (uint16_t)(X | f.ccr_out));
    }
  }
}

// D3 into every destination kind; the destination is not read.
TEST_F(Move, EveryDestinationKind)
{
  for (int si = 0; si < 3; si++) {
    const int bytes = si == 0 ? 1 : si == 1 ? 2 : 4;
    for (int k = 0; k < K_COUNT; k++) {
      const Kind kind = (Kind)k;
      const std::string name =
          std::string("move") + size_suffix[bytes] + " d3," + kind_text[k];
      const Routine rt = cart.find(name);
      for (uint32_t v : values[si]) {
        for (int variant = 0; variant < 3; variant++) {
          SCOPED_TRACE(name + variant_text[variant] + " v=" + std::to_string(v));
          clear_scratch();
          State st;
          // The destination starts as the complement of v, so a store that never happened cannot
          // pass as a correct one.
          place_operand(st, kind, bytes, ~v);
          // The top byte is set so that flags taken from the whole register would show: a byte
          // 0x00 sits in 0xA5000000, where Z is right and N is wrong. A long uses all 32 bits, so
          // it gets v unchanged.
          st.d[3] = 0xA5000000u | v;
          if (bytes == 4)
            st.d[3] = v;
          const uint16_t ccr_in = (uint16_t)(X | V | C);
          st.sr = variant_sr(variant, ccr_in);
          const Result r = cart.run(st, rt.of(variant));
          ASSERT_TRUE(r.finished);
          EXPECT_EQ(operand_after(r, kind, bytes), v);
          if (kind == K_DN) {
            const uint32_t m = size_mask_bytes(bytes);
            // Relies on place_operand having put the JUNK pattern in the upper bits of D0.
            EXPECT_EQ(r.d[0] & ~m, JUNK & ~m);
          } else {
            EXPECT_EQ(r.a[0], expected_a0(st, kind, bytes));
            expect_scratch_untouched(TARGET, (uint32_t)bytes, name);
          }
          expect_flags(r, variant, ccr_in, move_ccr(v, bytes, ccr_in));
        }
      }
    }
  }
}

// The source is read with its register step done before the destination's
// address is formed.
TEST_F(Move, MemoryToMemory)
{
  // from and to are the final addresses, after any predecrement, displacement or index has been
  // applied, not the register values that go in.
  struct M2m {
    const char *name;
    uint32_t a0, a1, d1, d2;
    uint32_t from;  // source address
    uint32_t to;    // destination address
    int bytes;
    uint32_t a0_after, a1_after;
  };
  // The rows that use one register twice prove the order. For "move.w (a0)+,(a0)+" A0 starts at
  // SCR + 0x40, the read steps it to 0x42, the write goes there, and it ends at 0x44. For "move.l
  // (a0)+,-(a0)" the step up to 0x44 is undone before the write, so the long lands on its own
  // source.
  const M2m cases[] = {
    {"move.w (a1)+,(a0)+", TARGET, SCR + 0x60, 0, 0, SCR + 0x60, TARGET, 2, TARGET + 2, SCR + 0x62},
    {"move.l -(a1),6(a0)", TARGET - 6, SCR + 0x64, 0, 0, SCR + 0x60, TARGET, 4, TARGET - 6, SCR + 0x60},
    {"move.b 6(a1),-2(a0,d1.w)", TARGET - 0x10, SCR + 0x5A, 0x7FFF0012, 0, SCR + 0x60, TARGET, 1,
     TARGET - 0x10, SCR + 0x5A},
    {"move.l (0xff9020).l,(0xff9030).l", 0, 0, 0, 0, SCR + 0x20, SCR + 0x30, 4, 0, 0},
    {"move.w -2(a1,d2.w),-(a0)", TARGET + 2, SCR + 0x50, 0, 0x7FFF0012, SCR + 0x60, TARGET, 2,
     TARGET, SCR + 0x50},
    {"move.w (a0)+,(a0)+", SCR + 0x40, 0, 0, 0, SCR + 0x40, SCR + 0x42, 2, SCR + 0x44, 0},
    {"move.b -(a1),-(a1)", 0, SCR + 0x62, 0, 0, SCR + 0x61, SCR + 0x60, 1, 0, SCR + 0x60},
    {"move.l (a0)+,-(a0)", SCR + 0x40, 0, 0, 0, SCR + 0x40, SCR + 0x40, 4, SCR + 0x40, 0},
  };
  for (const M2m &c : cases) {
    for (int variant = 0; variant < 3; variant++) {
      SCOPED_TRACE(std::string(c.name) + variant_text[variant]);
      clear_scratch();
      // Each value has its top bit set, so N is expected in every row, and its bytes all differ,
      // so a swapped or shifted write is noticed.
      const uint32_t v = c.bytes == 1 ? 0x9C : c.bytes == 2 ? 0x9C3D : 0x9C3D5E7Fu;
      putn(c.from, c.bytes, v);
      State st;
      st.a[0] = c.a0;
      st.a[1] = c.a1;
      st.d[1] = c.d1;
      st.d[2] = c.d2;
      st.sr = variant_sr(variant, Z);
      const Result r = cart.run(st, cart.find(c.name).of(variant));
      ASSERT_TRUE(r.finished);
      EXPECT_EQ(getn(c.to, c.bytes), v);
      EXPECT_EQ(r.a[0], c.a0_after);
      EXPECT_EQ(r.a[1], c.a1_after);
      // Nothing but the destination (and the source, which stays) changed.
      for (uint32_t a = SCR; a < SCR + SCR_LEN; a++) {
        const bool dst = a >= c.to && a < c.to + (uint32_t)c.bytes;
        const bool src = a >= c.from && a < c.from + (uint32_t)c.bytes;
        if (!dst && !src) {
          EXPECT_EQ(get8(a), FILL) << std::hex << "stray write at " << a;
        }
      }
      // Z goes in set and must come out clear, while X goes in clear and must stay so.
      expect_flags(r, variant, Z, N);
    }
  }
}

// MOVEA takes all 32 bits, sign-extending a word, and never changes a flag.
TEST_F(Move, Movea)
{
  struct Src {
    const char *text;
    SrcKind kind; // where the value is put (S_DN: D1, S_COUNT: A1 itself)
  };
  const Src srcs[] = {
    {"d1,a2", S_DN},          {"a1,a2", S_COUNT},         {"(a1),a2", S_IND},
    {"(a1)+,a2", S_POSTINC},  {"-(a1),a2", S_PREDEC},     {"6(a1),a2", S_DISP},
    {"-2(a1,d2.w),a2", S_INDEX}, {"(0x9020).w,a2", S_ABSW}, {"(0xff9020).l,a2", S_ABSL},
  };
  struct Val {
    int bytes;
    uint32_t v;
    uint32_t a2;
  };
  const Val vals[] = {
    {2, 0x8000, 0xFFFF8000}, {2, 0x7FFF, 0x00007FFF},
    {4, 0x80000000, 0x80000000}, {4, 0x00FF1234, 0x00FF1234},
  };
  for (const Val &val : vals) {
    for (const Src &s : srcs) {
      const std::string name = std::string("movea") + size_suffix[val.bytes] + " " + s.text;
      const Routine rt = cart.find(name);
      for (int variant = 0; variant < 3; variant++) {
        SCOPED_TRACE(name + variant_text[variant]);
        clear_scratch();
        State st;
        st.a[2] = 0x12345678;
        // S_COUNT serves here as a marker for A1 itself, which place_source cannot set up. For a
        // word the upper half is 0x1234 and must be replaced by the sign: 0x12348000 gives
        // 0xFFFF8000 in A2.
        if (s.kind == S_COUNT)
          st.a[1] = (val.bytes == 2 ? 0x12340000u : 0) | val.v;
        else
          place_source(st, s.kind, val.bytes, val.v);
        const uint16_t ccr = (uint16_t)(X | Z | C);
        st.sr = variant_sr(variant, ccr);
        const Result r = cart.run(st, rt.of(variant));
        ASSERT_TRUE(r.finished);
        EXPECT_EQ(r.a[2], val.a2);
        if (s.kind != S_COUNT) {
          EXPECT_EQ(r.a[1], source_a1_after(st, s.kind, val.bytes));
        }
        if (variant != 1)
          expect_flags(r, variant, ccr, ccr);
      }
    }
  }
  struct Fixed {
    const char *name;
    uint32_t a0;
    uint32_t a0_after;
    uint32_t a2_after;
  };
  clear_scratch();
  // Read by the two rows whose source is also the destination A0. It is stored once before the
  // loop, since those routines only read it.
  put32(SCR + 0x40, 0x8123ABCD);
  // In the last row A0 steps from SCR + 0x42 to SCR + 0x40, reads the word 0x8123 there and ends
  // as 0xFFFF8123. Both A0 rows expect A2 to keep its starting value.
  const Fixed fixed[] = {
    {"movea.w pca1(pc),a2", 0, 0, 0xFFFF80FF},
    {"movea.l pca1-4(pc,d2.w),a2", 0, 0, 0x80FF0000},
    {"movea.w #0x8000,a2", 0, 0, 0xFFFF8000},
    {"movea.l #0x00018000,a2", 0, 0, 0x00018000},
    {"movea.l (a0)+,a0", SCR + 0x40, 0x8123ABCD, 0x12345678}, // the load beats the step
    {"movea.w -(a0),a0", SCR + 0x42, 0xFFFF8123, 0x12345678},
  };
  for (const Fixed &f : fixed) {
    SCOPED_TRACE(f.name);
    State st;
    st.a[0] = f.a0;
    st.a[2] = 0x12345678;
    st.d[2] = 4;
    st.sr = 0x2700 | N;
    const Result r = cart.run(st, cart.find(f.name).flags);
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(r.a[0], f.a0_after);
    EXPECT_EQ(r.a[2], f.a2_after);
    EXPECT_EQ(r.sr, 0x2700 | N);
  }
}

// A byte through A7 steps by 2, words by 2 and longs by 4.
TEST_F(Move, StepsOfA7)
{
  struct StepCase {
    const char *name;
    uint32_t a7_after;
  };
  // Each expected value is relative to a start of SCR + 0x40. The last row makes two byte steps of
  // 2 each, which gives 0x44.
  const StepCase cases[] = {
    {"move.b (a7)+,d0 step", SCR + 0x42},
    {"move.b d1,-(a7) step", SCR + 0x3E},
    {"move.w (a7)+,d0 step", SCR + 0x42},
    {"move.l d1,-(a7) step", SCR + 0x3C},
    {"move.b (a7)+,(a7)+ step", SCR + 0x44},
  };
  for (const StepCase &c : cases) {
    SCOPED_TRACE(c.name);
    clear_scratch();
    put16(SCR + 0x40, 0x81C4);
    State st;
    st.d[0] = JUNK;
    st.d[1] = 0x0102037F;
    const Result r = cart.run(st, cart.find(c.name).flags);
    ASSERT_TRUE(r.finished);
    // The routine hands the stepped A7 back in D2.
    EXPECT_EQ(r.d[2], c.a7_after);
  }
  // Runs two of the routines again on fresh memory, this time to check which byte of the word is
  // used: the one at the even address, with its odd neighbour left alone.
  clear_scratch();
  put16(SCR + 0x40, 0x81C4);
  State st;
  st.d[1] = 0x0102037F;
  Result r = cart.run(st, cart.find("move.b (a7)+,(a7)+ step").flags);
  EXPECT_EQ(get8(SCR + 0x42), 0x81) << "read at A7, written at A7 + 2";
  EXPECT_EQ(get8(SCR + 0x43), FILL);
  r = cart.run(st, cart.find("move.b d1,-(a7) step").flags);
  EXPECT_EQ(get8(SCR + 0x3E), 0x7F);
  EXPECT_EQ(get8(SCR + 0x3F), FILL);
  EXPECT_EQ(r.d[3] & 0x1F, 0);
}

// Word indexes use the low half sign-extended, long indexes all 32 bits;
// 8-bit displacements are signed.
TEST_F(Move, IndexRegisters)
{
  struct IndexCase {
    const char *name;
    uint32_t a0, a1, d1;
    uint32_t from;
  };
  // The index 0x0001FFFF counts as -1 as a word, so SCR + 0x40 becomes 0x3F, but as a long it adds
  // 0x1FFFF, which the second row takes off A0 beforehand. The last two rows reach the
  // displacement limits: 0x90 - 128 = 0x10 and 0x10 + 127 + 1 = 0x90.
  const IndexCase cases[] = {
    {"move.b 0(a0,d1.w),d0", SCR + 0x40, 0, 0x0001FFFF, SCR + 0x3F},
    {"move.b 0(a0,d1.l),d0", SCR + 0x42 - 0x1FFFF, 0, 0x0001FFFF, SCR + 0x42},
    {"move.b 0(a0,a1.w),d0", SCR + 0x40, 0x1234FFFE, 0, SCR + 0x3E},
    {"move.b 0(a0,a1.l),d0", SCR + 0x40, 0x00000010, 0, SCR + 0x50},
    {"move.b -128(a0,d1.w),d0", SCR + 0x90, 0, 0xFFFF0000, SCR + 0x10},
    {"move.b 127(a0,d1.w),d0", SCR + 0x10, 0, 0x00000001, SCR + 0x90},
  };
  for (const IndexCase &c : cases) {
    SCOPED_TRACE(c.name);
    clear_scratch();
    // The marker is the only byte that differs from the fill, so a wrong address within the
    // scratch area does not find it.
    put8(c.from, 0x6B);
    State st;
    st.d[0] = JUNK;
    st.a[0] = c.a0;
    st.a[1] = c.a1;
    st.d[1] = c.d1;
    const Result r = cart.run(st, cart.find(c.name).flags);
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(r.d[0] & 0xFF, 0x6Bu);
  }
  // (xxx).W is sign-extended: 0x8100 is 0xFF8100.
  put16(0xFF8100, 0xBEEF);
  State st;
  st.d[0] = JUNK;
  const Result r = cart.run(st, cart.find("move.w (0x8100).w,d0").flags);
  EXPECT_EQ(r.d[0] & 0xFFFF, 0xBEEFu);
}

// Writes at the edges of the work RAM: the top address byte is ignored, odd
// addresses write there, and a long at the last word reaches the spare bytes.
TEST_F(Move, WorkRamCorners)
{
  struct Corner {
    const char *name;
    uint32_t a0;
    uint32_t offset; // work-RAM offset of the first byte written
    int bytes;
  };
  // 0x00E00000 lands at offset 0 just like 0x00FF0000, because the work RAM repeats through that
  // range. The long at 0xFFFE covers offsets 0xFFFE to 0x10001, two bytes beyond the 64 KB.
  const Corner corners[] = {
    {"move.w d3,(a0)", 0xFFFF0000, 0x0000, 2},
    {"move.w d3,(a0)", 0x00FF0000, 0x0000, 2},
    {"move.w d3,(a0)", 0x00E00000, 0x0000, 2},
    {"move.w d3,(a0)", 0x00FF0001, 0x0001, 2},
    {"move.l d3,(a0)", 0x00FF0003, 0x0003, 4},
    {"move.l d3,(a0)", 0x00FFFFFE, 0xFFFE, 4},
  };
  for (const Corner &c : corners) {
    SCOPED_TRACE(std::string(c.name) + " a0=" + std::to_string(c.a0));
    // Both ends are refilled for every row, since the rows before have written there.
    for (uint32_t i = 0; i < 8; i++) {
      cpu68k_ram[i] = FILL;
      cpu68k_ram[0xFFF8 + i] = FILL;
    }
    cpu68k_ram[0x10000] = cpu68k_ram[0x10001] = FILL;
    State st;
    st.a[0] = c.a0;
    st.d[3] = 0x11223344;
    const Result r = cart.run(st, cart.find(c.name).noflags);
    ASSERT_TRUE(r.finished);
    const uint8_t bytes[4] = {0x11, 0x22, 0x33, 0x44};
    // A word store takes the low half of D3, so its expected bytes are 0x33 and 0x44.
    const uint8_t *w = c.bytes == 4 ? bytes : bytes + 2;
    for (int i = 0; i < c.bytes; i++)
      EXPECT_EQ(cpu68k_ram[c.offset + i], w[i]) << "byte " << i;
    // A store elsewhere must leave offset 0 alone, above all the long that runs past the end. The
    // rows at offset 0 are all words, so there the byte just after the operand is checked instead.
    if (c.offset != 0)
      EXPECT_EQ(cpu68k_ram[0], FILL) << "no wrap to offset 0";
    else
      EXPECT_EQ(cpu68k_ram[2], FILL);
  }
}

uint16_t ram_word0_at_write;
// Called through spy_hook while the mapped write is being made. It samples the first work-RAM word
// at that moment, which shows whether the other half had already been stored.
void note_ram_word0() { ram_word0_at_write = be16(cpu68k_ram); }

// MOVE.L to -(A0) is two word writes, low word first, each routed by its own
// address; to (A0) one long write. The console program writes one long.
TEST_F(Move, LongWritesThroughTheMap)
{
  {
    // The long is placed across a boundary: 0xE00002 - 4 = 0xDFFFFE, so the high word falls in the
    // spied page 0xDFF and the low word at 0xE00000, which is work RAM offset 0.
    Spy spy(0xDFF);
    spy_hook = note_ram_word0;
    // A known value, so that an untouched word can be told from one that received 0x3344.
    put16(0xFF0000, 0xAAAA);
    State st;
    st.a[0] = 0xE00002;
    st.d[3] = 0x11223344;
    const Result r = cart.run(st, cart.find("move.l d3,-(a0)").flags);
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(r.a[0], 0xDFFFFEu);
    if (console) {
      // A single long write is routed by its start address alone, so both halves go to the spied
      // page and the work RAM keeps 0xAAAA.
      const std::vector<Access> expect = {{'w', 4, 0xDFFFFE, 0x11223344}};
      EXPECT_EQ(spy_log, expect);
      EXPECT_EQ(get16(0xFF0000), 0xAAAA);
    } else {
      // The log holds only the high word, because the low one went to work RAM without passing the
      // spy. That is why the order has to be checked through the hook.
      const std::vector<Access> expect = {{'w', 2, 0xDFFFFE, 0x1122}};
      EXPECT_EQ(spy_log, expect);
      EXPECT_EQ(get16(0xFF0000), 0x3344);
      EXPECT_EQ(ram_word0_at_write, 0x3344) << "the low word was written first";
    }
  }
  {
    // Here both halves fall in the spied page, so the log alone shows the number, size and order
    // of the writes.
    Spy spy(0xC00);
    State st;
    st.a[0] = 0xC00000;
    st.d[3] = 0x11223344;
    Result r = cart.run(st, cart.find("move.l d3,(a0)").flags);
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(spy_log, (std::vector<Access>{{'w', 4, 0xC00000, 0x11223344}}));

    // The same spy covers both runs, so the first write has to be dropped before the next
    // comparison.
    spy_log.clear();
    st.a[0] = 0xC00008;
    r = cart.run(st, cart.find("move.l d3,-(a0)").flags);
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(r.a[0], 0xC00004u);
    if (console)
      EXPECT_EQ(spy_log, (std::vector<Access>{{'w', 4, 0xC00004, 0x11223344}}));
    else
      EXPECT_EQ(spy_log,
                (std::vector<Access>{{'w', 2, 0xC00006, 0x3344}, {'w', 2, 0xC00004, 0x1122}}));
  }
}

} // namespace
