// MOVEM through the run loop: both sizes on every memory kind in both
// directions, the order registers meet memory (also through the memory map),
// sign extension of words, and the address register in the list.
#include "ops04_harness.h"

using namespace ops04;

namespace {

using Movem = CartSuite<"ops04_movem.bin">;

// The stores have the predecrement form where the loads have postincrement. Both absolute
// spellings reach one cell: 0x9020 sign-extends to 0xFFFF9020, whose low 24 bits are 0xFF9020, so
// every kind can be checked at TARGET.
const char *const store_kinds[] = {"(a0)", "-(a0)", "6(a0)", "-2(a0,d1.w)", "(0x9020).w",
                                   "(0xff9020).l"};
const char *const load_kinds[] = {"(a0)", "(a0)+", "6(a0)", "-2(a0,d1.w)", "(0x9020).w",
                                  "(0xff9020).l"};

// Registers with values that show up distinctly in memory.
State distinct_state()
{
  // A0 stays at its default here because each test sets its own base address afterwards.
  State st;
  // D3 becomes 0xD0038003: both halves carry the register number, so a wrong register or a wrong
  // half shows up, and bit 15 makes the low word negative.
  for (int i = 0; i < 8; i++)
    st.d[i] = 0xD0000000u | (uint32_t)i << 16 | 0x8000u | (uint32_t)i;
  // A3 becomes 0xA0030103. Not every value survives to the instruction under test: A3 and A4 are
  // overwritten on the way in, as MemoryMapOrder spells out.
  for (int i = 1; i < 7; i++)
    st.a[i] = 0xA0000000u | (uint32_t)i << 16 | 0x0100u | (uint32_t)i;
  return st;
}

// Where the memory operand of each kind starts when the list covers `len`
// bytes, and A0 before.
uint32_t kind_a0(const std::string &k, uint32_t len)
{
  if (k == "(a0)" || k == "(a0)+")
    return TARGET;
  // The first write goes just below A0, so A0 starts past the block: five words need TARGET + 10
  // to end at TARGET.
  if (k == "-(a0)")
    return TARGET + len;
  if (k == "6(a0)")
    return TARGET - 6;
  // D1 is 0x7FFF0012 in the callers and only its low word counts: -2 + 0x12 = 0x10, which this
  // subtracts. An index taken as a long would miss TARGET by far.
  if (k == "-2(a0,d1.w)")
    return TARGET - 0x10;
  return 0x00C0FFEE; // absolute kinds: A0 is not used
}

// D0, D2, D5, A1, A6 land at rising addresses; A0 ends at the lowest one for
// -(A0) and is unchanged otherwise.
TEST_F(Movem, StoreOnEveryKind)
{
  for (int bytes : {2, 4}) {
    for (const char *k : store_kinds) {
      // The text must match the routine's name in the cartridge exactly, since it is the lookup
      // key.
      const std::string name = std::string(bytes == 2 ? "movem.w" : "movem.l") +
                               " d0/d2/d5/a1/a6," + k;
      const Routine rt = cart.find(name);
      for (int variant = 0; variant < 3; variant++) {
        SCOPED_TRACE(name + variant_text[variant]);
        // Each variant stores the same values at the same place, so without clearing, a run that
        // wrote nothing could pass on what the previous one left.
        clear_scratch();
        State st = distinct_state();
        st.a[0] = kind_a0(k, 5 * (uint32_t)bytes);
        st.d[1] = 0x7FFF0012;
        const uint16_t ccr = X | N | C;
        st.sr = variant_sr(variant, ccr);
        const Result r = cart.run(st, rt.of(variant));
        ASSERT_TRUE(r.finished);
        // Expected values come from the state before the run, in list order: data registers first,
        // then address registers, lowest number at the lowest address.
        const uint32_t want[5] = {st.d[0], st.d[2], st.d[5], st.a[1], st.a[6]};
        for (int i = 0; i < 5; i++) {
          // A word store keeps only the low half: D2 = 0xD0028002 must appear as 0x8002 at TARGET
          // + 2.
          EXPECT_EQ(getn(TARGET + (uint32_t)(i * bytes), bytes), want[i] & size_mask_bytes(bytes))
              << "element " << i;
        }
        expect_scratch_untouched(TARGET, 5 * (uint32_t)bytes, name);
        EXPECT_EQ(r.a[0], std::string(k) == "-(a0)" ? TARGET : st.a[0]);
        for (int i = 0; i < 8; i++) {
          EXPECT_EQ(r.d[i], st.d[i]);
        }
        // Variant 1 goes on to a MOVE #0,CCR, which wipes the condition codes, so there is nothing
        // left to compare.
        if (variant != 1)
          expect_flags(r, variant, ccr, ccr);
      }
    }
  }
}

// Words are sign-extended into whole registers, data registers included;
// (A0)+ leaves A0 past the last element.
TEST_F(Movem, LoadOnEveryKind)
{
  // These five words are also the first ten bytes of the longs below, in big-endian order, so one
  // table in the cartridge can serve both sizes in the program-counter cases.
  const uint16_t words[5] = {0x8001, 0x7FFF, 0xFFFF, 0x0000, 0x1234};
  const uint32_t longs[5] = {0x80017FFF, 0xFFFF0000, 0x12345678, 0x9ABCDEF0, 0x0F0FF0F0};
  for (int bytes : {2, 4}) {
    for (const char *k : load_kinds) {
      const std::string name = std::string(bytes == 2 ? "movem.w " : "movem.l ") + k +
                               ",d0/d2/d5/a1/a6";
      const Routine rt = cart.find(name);
      for (int variant = 0; variant < 3; variant++) {
        SCOPED_TRACE(name + variant_text[variant]);
        clear_scratch();
        for (int i = 0; i < 5; i++)
          putn(TARGET + (uint32_t)(i * bytes), bytes, bytes == 2 ? words[i] : longs[i]);
        State st = distinct_state();
        st.a[0] = kind_a0(k, 5 * (uint32_t)bytes);
        st.d[1] = 0x7FFF0012;
        // The complement of the flags set in the store test, so between the two tests every
        // condition code is seen to survive both as 1 and as 0.
        const uint16_t ccr = Z | V;
        st.sr = variant_sr(variant, ccr);
        const Result r = cart.run(st, rt.of(variant));
        ASSERT_TRUE(r.finished);
        uint32_t want[5];
        // The casts do the sign extension: 0x8001 becomes 0xFFFF8001, while 0x7FFF stays
        // 0x00007FFF.
        for (int i = 0; i < 5; i++)
          want[i] = bytes == 2 ? (uint32_t)(int32_t)(int16_t)words[i] : longs[i];
        EXPECT_EQ(r.d[0], want[0]);
        EXPECT_EQ(r.d[2], want[1]);
        EXPECT_EQ(r.d[5], want[2]);
        EXPECT_EQ(r.a[1], want[3]);
        EXPECT_EQ(r.a[6], want[4]);
        // D1 is among these, so the index register must also come through unchanged.
        for (int i : {1, 3, 4, 6, 7}) {
          EXPECT_EQ(r.d[i], st.d[i]) << "D" << i << " is not in the list";
        }
        EXPECT_EQ(r.a[2], st.a[2]);
        EXPECT_EQ(r.a[0], std::string(k) == "(a0)+" ? TARGET + 5 * (uint32_t)bytes : st.a[0]);
        if (variant != 1)
          expect_flags(r, variant, ccr, ccr);
      }
    }
  }
  // The program-counter kinds read the table in the cartridge.
  for (const char *name : {"movem.w pctab(pc),d0/d2/d5/a1/a6", "movem.w pctab2-4(pc,d1.w),d0/d2/d5/a1/a6",
                           "movem.l pctab(pc),d0/d2/d5/a1/a6", "movem.l pctab2-4(pc,d1.w),d0/d2/d5/a1/a6"}) {
    SCOPED_TRACE(name);
    State st = distinct_state();
    // The index cancels the -4 in the operand, so the access starts at pctab2 itself. The plain
    // (pc) forms ignore it.
    st.d[1] = 4;
    const Result r = cart.run(st, cart.find(name).flags);
    ASSERT_TRUE(r.finished);
    const bool w = std::string(name).compare(0, 7, "movem.w") == 0;
    for (int i = 0; i < 5; i++) {
      // Maps the element number to the register that receives it, in the order D0, D2, D5, A1, A6.
      const uint32_t got = i == 0 ? r.d[0] : i == 1 ? r.d[2] : i == 2 ? r.d[5] : i == 3 ? r.a[1] : r.a[6];
      const uint32_t want = w ? (uint32_t)(int32_t)(int16_t)words[i] : longs[i];
      EXPECT_EQ(got, want) << "element " << i;
    }
  }
}

// The stack forms of the documentation: A7 = A5 during the instruction.
TEST_F(Movem, StackForms)
{
  // Each routine copies A5 into A7 before the instruction, and the checks find the resulting stack
  // pointer in A2.
  const uint32_t top = SCR + 0x80;
  {
    clear_scratch();
    State st = distinct_state();
    st.a[0] = 0x00ABCDEF;
    st.a[5] = top;
    const Result r = cart.run(st, cart.find("movem.l d0-d1/a0,-(a7)").flags);
    ASSERT_TRUE(r.finished);
    // Predecrement stores the list backwards: A0 goes first to top - 4 and D0 last to top - 12, so
    // memory still holds D0 lowest.
    EXPECT_EQ(get32(top - 4), 0x00ABCDEFu);
    EXPECT_EQ(get32(top - 8), st.d[1]);
    EXPECT_EQ(get32(top - 12), st.d[0]);
    EXPECT_EQ(r.a[2], top - 12);
  }
  {
    clear_scratch();
    // The same layout the push leaves, so a pop in rising order gives D0 the lowest long and A0
    // the highest.
    put32(top, 0x11111111);
    put32(top + 4, 0x22222222);
    put32(top + 8, 0x33333333);
    State st = distinct_state();
    st.a[5] = top;
    const Result r = cart.run(st, cart.find("movem.l (a7)+,d0-d1/a0").flags);
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(r.d[0], 0x11111111u);
    EXPECT_EQ(r.d[1], 0x22222222u);
    EXPECT_EQ(r.a[0], 0x33333333u);
    EXPECT_EQ(r.a[2], top + 12);
  }
  {
    clear_scratch();
    State st = distinct_state();
    st.a[5] = top;
    const Result r = cart.run(st, cart.find("movem.w d0/a7,-(a7)").flags);
    ASSERT_TRUE(r.finished);
    // A7 is the highest register, so it is stored first, and its value is top rather than the
    // already decremented top - 2.
    EXPECT_EQ(get16(top - 2), top & 0xFFFF) << "A7 as it was before the instruction";
    EXPECT_EQ(get16(top - 4), st.d[0] & 0xFFFF);
    EXPECT_EQ(r.a[2], top - 4);
  }
  {
    clear_scratch();
    put32(top, 0x12345678);
    State st = distinct_state();
    st.a[5] = top;
    const Result r = cart.run(st, cart.find("movem.l (a7)+,a7").flags);
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(r.a[2], top + 4) << "the write-back replaces the loaded value";
  }
}

// Pins the base register's own value when it is also in the list: a store writes it as it was
// before the instruction, a postincrement load ends with the final address, and a plain (An) load
// keeps what was read.
TEST_F(Movem, AddressRegisterInTheList)
{
  {
    clear_scratch();
    put16(SCR + 0x40, 0x8000);
    State st;
    st.d[0] = 0x12345678;
    st.a[0] = SCR + 0x40;
    const Result r = cart.run(st, cart.find("movem.w (a0)+,d0").flags);
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(r.d[0], 0xFFFF8000u);
    EXPECT_EQ(r.a[0], SCR + 0x42);
  }
  {
    clear_scratch();
    State st;
    st.a[0] = SCR + 0x80;
    const Result r = cart.run(st, cart.find("movem.l a0,-(a0)").flags);
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(get32(SCR + 0x7C), SCR + 0x80) << "the value before the instruction";
    EXPECT_EQ(r.a[0], SCR + 0x7C);
  }
  {
    clear_scratch();
    put32(SCR + 0x40, 0xDEADBEEF);
    State st;
    st.a[0] = SCR + 0x40;
    Result r = cart.run(st, cart.find("movem.l (a0)+,a0").flags);
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(r.a[0], SCR + 0x44) << "the final address replaces the loaded value";
    // Reuses the state and memory of the run above: that was a load, so the long is still there,
    // and A0 starts again from SCR + 0x40.
    r = cart.run(st, cart.find("movem.l (a0),a0").flags);
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(r.a[0], 0xDEADBEEFu) << "no write-back without (An)+";
  }
  {
    clear_scratch();
    State st = distinct_state();
    st.a[1] = SCR + 0x40;
    const Result r = cart.run(st, cart.find("movem.w d0/d7/a1,16(a1)").flags);
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(get16(SCR + 0x50), st.d[0] & 0xFFFF);
    EXPECT_EQ(get16(SCR + 0x52), st.d[7] & 0xFFFF);
    // 16(a1) starts at SCR + 0x50, and the third word is the low half of the unmodified base, not
    // of the effective address.
    EXPECT_EQ(get16(SCR + 0x54), (SCR + 0x40) & 0xFFFF);
    EXPECT_EQ(r.a[1], SCR + 0x40);
    expect_scratch_untouched(SCR + 0x50, 6, "movem.w d0/d7/a1,16(a1)");
  }
  {
    clear_scratch();
    State st = distinct_state();
    st.a[0] = SCR + 0x40;
    // The address is kept because A4 holds it when the routine runs, so it is the value expected
    // in A4's slot: 0x40 + 4 * 12 = 0x70.
    const uint32_t start = cart.find("movem.l d0-d7/a0-a6,(a0)").flags;
    const Result r = cart.run(st, start);
    ASSERT_TRUE(r.finished);
    for (int i = 0; i < 8; i++) {
      EXPECT_EQ(get32(SCR + 0x40 + 4 * (uint32_t)i), st.d[i]) << "D" << i;
    }
    EXPECT_EQ(get32(SCR + 0x60), SCR + 0x40) << "A0";
    EXPECT_EQ(get32(SCR + 0x70), start) << "A4 holds the routine's address";
    EXPECT_EQ(get32(SCR + 0x78), st.a[6]);
  }
  {
    clear_scratch();
    // One long for each listed register: eight data registers plus A0-A3, A5 and A6.
    for (uint32_t i = 0; i < 14; i++)
      put32(SCR + 0x40 + 4 * i, 0x0F000000u + i);
    State st = distinct_state();
    st.a[0] = SCR + 0x40;
    const Result r = cart.run(st, cart.find("movem.l (a0)+,d0-d7/a0-a3/a5-a6").flags);
    ASSERT_TRUE(r.finished);
    for (int i = 0; i < 8; i++) {
      EXPECT_EQ(r.d[i], 0x0F000000u + (uint32_t)i);
    }
    EXPECT_EQ(r.a[0], SCR + 0x40 + 14 * 4) << "A0 loaded, then replaced by the final address";
    EXPECT_EQ(r.a[1], 0x0F000009u);
    EXPECT_EQ(r.a[3], 0x0F00000Bu);
    // A4 is not in the list and takes no slot, so A5 gets element 12, right after A3's element 11.
    EXPECT_EQ(r.a[5], 0x0F00000Cu);
    EXPECT_EQ(r.a[6], 0x0F00000Du);
  }
}

// Through the memory map: one access per register, in list order (from the
// top down for -(An)), longs as single long writes; an empty list makes no
// access and leaves A0 alone.
TEST_F(Movem, MemoryMapOrder)
{
  const uint32_t io = 0x500100;
  {
    // The spy takes a page number, address >> 12 = 0x500, and logs each access there as direction,
    // size, address and value. It is scoped to the block, so each case starts its own.
    Spy spy(io >> 12);
    State st = distinct_state();
    st.a[0] = 0x00ABCDEF;
    st.a[5] = io;
    const Result r = cart.run(st, cart.find("movem.l d0-d1/a0,-(a7)").flags);
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(spy_log, (std::vector<Access>{{'w', 4, io - 4, 0x00ABCDEF},
                                           {'w', 4, io - 8, st.d[1]},
                                           {'w', 4, io - 12, st.d[0]}}));
  }
  {
    Spy spy(io >> 12);
    State st = distinct_state();
    st.a[5] = io;
    const uint32_t start = cart.find("movem.l d0-d7/a0-a7,-(a7)").flags;
    const Result r = cart.run(st, start);
    ASSERT_TRUE(r.finished);
    // Address registers as the instruction sees them: A3 is SSP less the four-byte return address
    // of the call, A4 the routine's start, and A7 equals A5 because the routine copied it.
    const uint32_t a_before[8] = {st.a[0], st.a[1], st.a[2], SSP - 4, start, io, st.a[6], io};
    std::vector<Access> expect;
    uint32_t a = io;
    // Sixteen longs going down: A7 at io - 4 to A0 at io - 32, then D7 at io - 36 to D0 at io -
    // 64.
    for (int i = 7; i >= 0; i--) {
      a -= 4;
      expect.push_back({'w', 4, a, a_before[i]});
    }
    for (int i = 7; i >= 0; i--) {
      a -= 4;
      expect.push_back({'w', 4, a, st.d[i]});
    }
    EXPECT_EQ(spy_log, expect);
    EXPECT_EQ(r.a[2], io - 64);
  }
  {
    Spy spy(io >> 12);
    // Rising bytes make each long reveal its address and byte order: the one at io reads as
    // 0x10111213.
    for (int i = 0; i < 12; i++)
      spy_mem[io + i] = (uint8_t)(0x10 + i);
    State st = distinct_state();
    st.a[5] = io;
    const Result r = cart.run(st, cart.find("movem.l (a7)+,d0-d1/a0").flags);
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(spy_log, (std::vector<Access>{{'r', 4, io, 0x10111213},
                                           {'r', 4, io + 4, 0x14151617},
                                           {'r', 4, io + 8, 0x18191A1B}}));
  }
  for (const char *name : {"movem.l empty,-(a0)", "movem.l (a0)+,empty"}) {
    SCOPED_TRACE(name);
    Spy spy(io >> 12);
    State st = distinct_state();
    // A0 points into the spied page, and io - 4 is in it too, so a stray access in either
    // direction would be logged.
    st.a[0] = io;
    const Result r = cart.run(st, cart.find(name).flags);
    ASSERT_TRUE(r.finished);
    EXPECT_TRUE(spy_log.empty());
    EXPECT_EQ(r.a[0], io);
    for (int i = 0; i < 8; i++) {
      EXPECT_EQ(r.d[i], st.d[i]);
    }
  }
}

} // namespace
