// Driver for the ops04_* instruction test cartridges (see carts/ops04.inc):
// loads a cartridge, looks routines up by name in its directory, runs one
// routine through the real run loop with given registers, sr and scratch
// memory, and returns what the machine looks like afterwards; the fixture of
// a suite over one cartridge and the check of one instruction on all eight
// operand kinds. Also a spy for memory-map pages, to see the accesses that
// go through the tables.
#pragma once
#include <cctype>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "kes.h"
#include "mem68k.h"
#include "ops_harness.h"

namespace ops04 {

using namespace opstest;

// Work-RAM layout of the frame.
constexpr uint32_t SROUT = 0xFF8000;
constexpr uint32_t EXCVEC = 0xFF8002;
constexpr uint32_t EXCSR = 0xFF8004;
constexpr uint32_t EXCPC = 0xFF8006;
constexpr uint32_t EXCCNT = 0xFF8010;
constexpr uint32_t SCR = 0xFF9000;
constexpr uint32_t SCR_LEN = 0x100;
constexpr uint32_t SSP = 0xFFF000; // supervisor stack top given to every run
constexpr uint32_t USP = 0xFFE000; // user stack top
constexpr uint8_t FILL = 0xC3;     // scratch filler

// A value of 1, 2 or 4 bytes at a work-RAM address.
inline uint32_t getn(uint32_t a, int bytes)
{
  return bytes == 1 ? get8(a) : bytes == 2 ? get16(a) : get32(a);
}
inline void putn(uint32_t a, int bytes, uint32_t v)
{
  if (bytes == 1)
    put8(a, (uint8_t)v);
  else if (bytes == 2)
    put16(a, (uint16_t)v);
  else
    put32(a, v);
}
inline uint32_t size_mask_bytes(int bytes)
{
  return bytes == 1 ? 0xFFu : bytes == 2 ? 0xFFFFu : 0xFFFFFFFFu;
}

// Machine state around one routine run.
struct State {
  uint32_t d[8] = {0x11111111, 0x22222222, 0x33333333, 0x44444444,
                   0x55555555, 0x66666666, 0x77777777, 0x88888888};
  uint32_t a[7] = {SCR, SCR, SCR, SCR, 0, 0, 0}; // A0-A6 (A4 carries the routine)
  uint16_t sr = 0x2700;                           // sr the routine starts with
};

struct Result {
  uint32_t d[8];
  uint32_t a[8];       // A7: the supervisor stack pointer after the run
  uint32_t usp;        // the user stack pointer after the run
  uint16_t sr;         // sr as the routine left it
  uint16_t final_sr;   // sr at the final STOP
  int exc_count;       // exceptions taken (TRAP #15 of the frame not counted)
  uint16_t exc_vec;    // last exception: vector, stacked sr and pc
  uint16_t exc_sr;
  uint32_t exc_pc;
  bool finished;       // reached the frame's final STOP
  uint32_t stop_pc;    // where the machine stopped otherwise
};

struct Routine {
  uint32_t flags = 0;   // routine whose instruction computes its flags
  uint32_t noflags = 0; // the same with every flag dead after the instruction
  uint32_t probe = 0;   // flags dead, then a MOVE D7,SR: run in user mode it
                        // traps, and the stacked sr shows what the
                        // instruction left
  uint32_t of(int variant) const { return variant == 0 ? flags : variant == 1 ? noflags : probe; }
};

inline const char *const variant_text[3] = {" (flag variant)", " (no-flag variant)",
                                             " (no-flag variant, probed in user mode)"};

inline std::string normalise(const std::string &s)
{
  std::string out;
  for (char c : s)
    if (c != '%')
      out += (char)std::tolower((unsigned char)c);
  while (!out.empty() && out.back() == ' ')
    out.pop_back();
  return out;
}

class Cart {
public:
  std::vector<uint8_t> image;
  std::map<std::string, Routine> dir;
  uint32_t tramp = 0, tramp_stop = 0;

  // Loads the cartridge into the machine; false with a test failure when it
  // cannot be used.
  bool load(const std::string &name) { return load_file(cart_path(name)); }

  bool load_file(const std::string &path)
  {
    if (!load_cart(path, image))
      return false;
    if (image.size() < 0x210 || std::memcmp(&image[0x200], "OPS4", 4) != 0) {
      ADD_FAILURE() << "not an ops04 cartridge: " << path;
      return false;
    }
    uint32_t p = be32(&image[0x204]);
    tramp = be32(&image[0x208]);
    tramp_stop = be32(&image[0x20C]);
    dir.clear();
    while (p + 12 <= image.size()) {
      std::string nm;
      while (p < image.size() && image[p])
        nm += (char)image[p++];
      p = (p + 4) & ~3u; // past the NUL, aligned
      if (nm.empty())
        break;
      if (p + 12 > image.size())
        break;
      if (dir.count(normalise(nm)))
        ADD_FAILURE() << "two routines named \"" << nm << "\" in " << path;
      dir[normalise(nm)] = {be32(&image[p]), be32(&image[p + 4]), be32(&image[p + 8])};
      p += 12;
    }
    return true;
  }

  Routine find(const std::string &name) const
  {
    auto it = dir.find(normalise(name));
    if (it == dir.end()) {
      ADD_FAILURE() << "no routine \"" << name << "\" in the cartridge";
      return {};
    }
    return it->second;
  }

  // Prepares the machine for a routine at `addr` without running it.
  void prepare(const State &st, uint32_t addr) const
  {
    for (int i = 0; i < 8; i++)
      regs.regs[i] = st.d[i];
    for (int i = 0; i < 7; i++)
      regs.regs[8 + i] = st.a[i];
    regs.regs[12] = addr;
    regs.sr = st.sr;
    if (st.sr & 0x2000) {
      regs.regs[15] = SSP;
      regs.sp = USP;
    } else {
      regs.regs[15] = USP;
      regs.sp = SSP;
    }
    regs.stop = 0;
    regs.pending = 0;
    regs.pc = tramp;
    put16(SROUT, 0xDEAD);
    put16(EXCVEC, 0xFFFF);
    put16(EXCSR, 0);
    put32(EXCPC, 0);
    put16(EXCCNT, 0);
  }

  // Runs until the frame's final STOP, or until the machine stops elsewhere
  // (a STOP inside the routine), or gives up after a generous budget.
  Result resume() const
  {
    for (int i = 0; i < 2000; i++) {
      reg68k_external_execute(1000);
      if (regs.stop)
        break;
    }
    Result r{};
    for (int i = 0; i < 8; i++)
      r.d[i] = regs.regs[i];
    for (int i = 0; i < 8; i++)
      r.a[i] = regs.regs[8 + i];
    r.usp = regs.sp;
    r.sr = get16(SROUT);
    r.final_sr = (uint16_t)regs.sr;
    r.exc_count = get16(EXCCNT);
    r.exc_vec = get16(EXCVEC);
    r.exc_sr = get16(EXCSR);
    r.exc_pc = get32(EXCPC);
    r.finished = regs.stop && regs.pc == tramp_stop;
    r.stop_pc = regs.pc;
    return r;
  }

  Result run(const State &st, uint32_t addr) const
  {
    prepare(st, addr);
    return resume();
  }
};

// The cartridge of the test program.
inline Cart cart;

// A cartridge file name as a template argument.
template <size_t LEN> struct CartName {
  char text[LEN];
  constexpr CartName(const char (&s)[LEN])
  {
    for (size_t i = 0; i < LEN; i++)
      text[i] = s[i];
  }
};

// Fixture of a test suite over the routines of one cartridge, which it loads
// into `cart` once: using Imm = CartSuite<"ops04_imm.bin">.
template <CartName FILE> class CartSuite : public ::testing::Test {
protected:
  static void SetUpTestSuite() { ASSERT_TRUE(cart.load(FILE.text)); }
};

// The sr a run of Routine::of(variant) starts with, for condition codes ccr:
// the probe (variant 2) runs in user mode, the others in supervisor mode with
// interrupts masked.
inline uint16_t variant_sr(int variant, uint16_t ccr)
{
  return (uint16_t)(variant == 2 ? ccr : 0x2700 | ccr);
}

// The flags after a run of Routine::of(variant), started with condition codes
// ccr_in (variant 2 in user mode, the others with sr 0x2700): the flag
// variant must leave ccr_out; the no-flag variant must not have changed any
// flag, which the probe shows in the stacked sr of its privilege violation.
// `nonflag_ccr` is what the no-flag variant leaves where it still writes
// flags by purpose (BTST and company set Z in both variants).
inline void expect_flags(const Result &r, int variant, uint16_t ccr_in, uint16_t ccr_out,
                         int nonflag_ccr = -1)
{
  if (variant == 0) {
    EXPECT_EQ(r.sr, 0x2700 | ccr_out) << std::hex << "sr " << r.sr;
  } else if (variant == 1) {
    EXPECT_EQ(r.sr, 0x2700) << "the no-flag run ends with MOVE #0,CCR";
  } else {
    const uint16_t want = (uint16_t)(nonflag_ccr >= 0 ? nonflag_ccr : ccr_in);
    EXPECT_EQ(r.exc_count, 1);
    EXPECT_EQ(r.exc_vec, 8) << "MOVE to SR in user mode traps";
    EXPECT_EQ(r.exc_sr, want) << std::hex << "stacked sr " << r.exc_sr;
    EXPECT_EQ(r.sr, want) << "the return to user mode restored that sr";
  }
}

// Exactly one exception was taken (besides the frame's TRAP #15): vector
// `vec`, with `pc` and `sr` stacked.
inline void expect_exception(const Result &r, int vec, uint32_t pc, uint32_t sr)
{
  EXPECT_EQ(r.exc_count, 1);
  EXPECT_EQ(r.exc_vec, vec);
  EXPECT_EQ(r.exc_pc, pc) << std::hex << "stacked pc " << r.exc_pc;
  EXPECT_EQ(r.exc_sr, sr) << std::hex << "stacked sr " << r.exc_sr;
}

// Fills the scratch area with the filler byte.
inline void clear_scratch()
{
  for (uint32_t i = 0; i < SCR_LEN; i++)
    put8(SCR + i, FILL);
}

// ---- operand kinds used by the cartridges' KINDS macros ----------------------

// Every kind's operand lands on TARGET when the registers are set as below.
constexpr uint32_t TARGET = SCR + 0x20;

enum Kind { K_DN, K_IND, K_POSTINC, K_PREDEC, K_DISP, K_INDEX, K_ABSW, K_ABSL, K_COUNT };
inline const char *const kind_text[K_COUNT] = {
  "d0", "(a0)", "(a0)+", "-(a0)", "6(a0)", "-2(a0,d1.w)", "(0x9020).w", "(0xff9020).l"};

// Puts `value` (of `bytes` bytes) where the operand of `kind` is, setting D0
// or A0/D1 as needed. D0's other bits get a pattern that must survive.
inline void place_operand(State &st, Kind kind, int bytes, uint32_t value)
{
  const uint32_t m = size_mask_bytes(bytes);
  switch (kind) {
  case K_DN:
    st.d[0] = (0x5A5A5A5Au & ~m) | (value & m);
    return;
  case K_IND: st.a[0] = TARGET; break;
  case K_POSTINC: st.a[0] = TARGET; break;
  case K_PREDEC: st.a[0] = TARGET + (uint32_t)bytes; break;
  case K_DISP: st.a[0] = TARGET - 6; break;
  case K_INDEX:
    st.a[0] = TARGET - 0x10;
    st.d[1] = 0x7FFF0012; // index word 0x0012, upper half ignored
    break;
  default: break;
  }
  putn(TARGET, bytes, value);
}

// A0 after the instruction for each kind.
inline uint32_t expected_a0(const State &st, Kind kind, int bytes)
{
  if (kind == K_POSTINC)
    return TARGET + (uint32_t)bytes;
  if (kind == K_PREDEC)
    return TARGET;
  return st.a[0];
}

// The operand's value after the run.
inline uint32_t operand_after(const Result &r, Kind kind, int bytes)
{
  if (kind == K_DN)
    return r.d[0] & size_mask_bytes(bytes);
  return getn(TARGET, bytes);
}

// Checks that the scratch area holds the filler except at [keep, keep + n).
inline void expect_scratch_untouched(uint32_t keep, uint32_t n, const std::string &what)
{
  for (uint32_t i = 0; i < SCR_LEN; i++) {
    const uint32_t a = SCR + i;
    if (a >= keep && a < keep + n)
      continue;
    if (get8(a) != FILL) {
      ADD_FAILURE() << what << ": stray write at " << std::hex << a;
      return;
    }
  }
}

// One read-modify-write case: the operand before and after and the
// condition codes before and after (flag variant).
struct KindCase {
  const char *op; // the routine names' start, e.g. "neg.b" or "ori.b #0x80,"
  int bytes;
  uint32_t in;
  uint16_t ccr_in;
  uint32_t out;
  uint16_t ccr_out;
};

// Runs the routines `<op> <kind>` of the eight operand kinds in all three
// variants: the operand changes as the case says, nothing around it does
// (the other bits of D0, the scratch area, D1), an (An)+ or -(An) register
// steps once, and the flags are the case's (unchanged by the no-flag
// variant).
inline void check_on_every_kind(const KindCase &c)
{
  for (int k = 0; k < K_COUNT; k++) {
    const Kind kind = (Kind)k;
    const std::string name = std::string(c.op) + kind_text[k];
    const Routine rt = cart.find(name);
    for (int variant = 0; variant < 3; variant++) {
      SCOPED_TRACE(name + variant_text[variant] + " in=" + std::to_string(c.in));
      clear_scratch();
      State st;
      place_operand(st, kind, c.bytes, c.in);
      st.sr = variant_sr(variant, c.ccr_in);
      const Result r = cart.run(st, rt.of(variant));
      ASSERT_TRUE(r.finished);
      EXPECT_EQ(operand_after(r, kind, c.bytes), c.out);
      const uint32_t m = size_mask_bytes(c.bytes);
      if (kind == K_DN) {
        EXPECT_EQ(r.d[0] & ~m, 0x5A5A5A5Au & ~m) << "bits above the size changed";
        expect_scratch_untouched(0, 0, name);
      } else {
        EXPECT_EQ(r.a[0], expected_a0(st, kind, c.bytes)) << "stepped once";
        expect_scratch_untouched(TARGET, (uint32_t)c.bytes, name);
      }
      EXPECT_EQ(r.d[1], st.d[1]);
      expect_flags(r, variant, c.ccr_in, c.ccr_out);
    }
  }
}

template <size_t COUNT> void check_on_every_kind(const KindCase (&cases)[COUNT])
{
  for (const KindCase &c : cases)
    check_on_every_kind(c);
}

// ---- memory-map spy ------------------------------------------------------------

struct Access {
  char op;        // 'r' or 'w'
  int bytes;      // 1, 2 or 4
  uint32_t addr;  // as passed to the table function
  uint32_t value; // value written, or value returned
  bool operator==(const Access &o) const
  {
    return op == o.op && bytes == o.bytes && addr == o.addr && value == o.value;
  }
};

inline std::ostream &operator<<(std::ostream &os, const Access &a)
{
  return os << a.op << a.bytes * 8 << " " << std::hex << a.addr << "=" << a.value << std::dec;
}

inline std::vector<Access> spy_log;
inline std::map<uint32_t, uint8_t> spy_mem; // 24-bit address -> byte (default 0)
// Called at every spied access (after it is logged), e.g. to look at the
// work RAM at that moment.
inline void (*spy_hook)(void) = nullptr;

inline void spy_note(const Access &a)
{
  spy_log.push_back(a);
  if (spy_hook)
    spy_hook();
}
inline uint8_t spy_byte(uint32_t a) { return spy_mem.count(a) ? spy_mem[a] : 0; }
inline uint8_t spy_fb(uint32_t a)
{
  uint8_t v = spy_byte(a);
  spy_note({'r', 1, a, v});
  return v;
}
inline uint16_t spy_fw(uint32_t a)
{
  uint16_t v = (uint16_t)((spy_byte(a) << 8) | spy_byte(a + 1));
  spy_note({'r', 2, a, v});
  return v;
}
inline uint32_t spy_fl(uint32_t a)
{
  uint32_t v = ((uint32_t)spy_byte(a) << 24) | ((uint32_t)spy_byte(a + 1) << 16) |
               ((uint32_t)spy_byte(a + 2) << 8) | spy_byte(a + 3);
  spy_note({'r', 4, a, v});
  return v;
}
inline void spy_sb(uint32_t a, uint8_t v)
{
  spy_mem[a] = v;
  spy_note({'w', 1, a, v});
}
inline void spy_sw(uint32_t a, uint16_t v)
{
  spy_mem[a] = (uint8_t)(v >> 8);
  spy_mem[a + 1] = (uint8_t)v;
  spy_note({'w', 2, a, v});
}
inline void spy_sl(uint32_t a, uint32_t v)
{
  for (int i = 0; i < 4; i++)
    spy_mem[a + i] = (uint8_t)(v >> (24 - 8 * i));
  spy_note({'w', 4, a, v});
}

// The six memory-map functions of one 4 KB page.
struct PageFns {
  mem68k_fetch_byte_fn fb;
  mem68k_fetch_word_fn fw;
  mem68k_fetch_long_fn fl;
  mem68k_store_byte_fn sb;
  mem68k_store_word_fn sw;
  mem68k_store_long_fn sl;

  static PageFns of(uint32_t page)
  {
    return {mem68k_fetch_byte[page], mem68k_fetch_word[page], mem68k_fetch_long[page],
            mem68k_store_byte[page], mem68k_store_word[page], mem68k_store_long[page]};
  }
  void install(uint32_t page) const
  {
    mem68k_fetch_byte[page] = fb;
    mem68k_fetch_word[page] = fw;
    mem68k_fetch_long[page] = fl;
    mem68k_store_byte[page] = sb;
    mem68k_store_word[page] = sw;
    mem68k_store_long[page] = sl;
  }
};

// Routes one 4 KB page of the memory map to the spy while it lives.
class Spy {
public:
  explicit Spy(uint32_t page) : page_(page), saved_(PageFns::of(page))
  {
    PageFns{spy_fb, spy_fw, spy_fl, spy_sb, spy_sw, spy_sl}.install(page);
    spy_log.clear();
    spy_mem.clear();
    spy_hook = nullptr;
  }
  ~Spy()
  {
    spy_hook = nullptr;
    saved_.install(page_);
  }
  Spy(const Spy &) = delete;
  Spy &operator=(const Spy &) = delete;

private:
  uint32_t page_;
  PageFns saved_;
};

} // namespace ops04
