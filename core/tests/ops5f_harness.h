// Runs the named test routines of an instruction test cartridge (see
// carts/ops5f.inc) through the real run loop, from the cartridge and from a
// copy in work RAM, and checks registers, sr and the whole work RAM against
// a table of cases. Single-instruction routines are also run through both
// handler variants directly, to check that the variant without flags does
// the same work and leaves sr alone.
#pragma once
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "ops_harness.h"

namespace ops5f {

using namespace opstest;

enum : int { D0, D1, D2, D3, D4, D5, D6, D7, A0, A1, A2, A3, A4, A5, A6, A7 };

constexpr uint32_t SR_BASE = 0x2700;       // supervisor, interrupts masked
constexpr uint32_t RAM_CODE = 0xFFC000;    // where routines are copied to run in work RAM
constexpr uint32_t RAM_CODE_OFS = 0xC000;
constexpr uint32_t USP = 0x00FFF000;       // regs.sp while in supervisor mode

// Register values at the start of every case unless the case gives others.
inline uint32_t reg_default(int r)
{
  if (r == A7)
    return 0x00FFFE00;
  return (r < 8 ? 0xD0D00000u : 0xA0A00000u) + 0x1111u * (uint32_t)(r & 7);
}

struct bytes_at {
  uint32_t addr;  // 68000 address in 0xFF0000-0xFFFFFF (offset addr & 0xFFFF)
  std::vector<uint8_t> bytes;
};

// rel: value is an offset from the routine's start address (where it runs).
struct regval {
  int reg;
  uint32_t value;
  bool rel = false;
};

// A long in work RAM holding the routine's start address plus offset.
struct rel_long {
  uint32_t addr;
  uint32_t offset;
};

struct test_case {
  const char *routine;
  std::vector<regval> in;       // registers set before the run
  uint32_t ccr_in;              // X N Z V C bits of sr before
  std::vector<regval> out;      // registers expected to change (others keep their values)
  uint32_t ccr_out;             // X N Z V C bits of sr after
  std::vector<bytes_at> mem_in = {};   // work RAM before (the rest is zero)
  std::vector<bytes_at> mem_out = {};  // work RAM expected to change
  int vector = 0;               // exception expected (its routine's pc), 0 none
  std::vector<rel_long> mem_rel = {};  // longs expected in work RAM, by place
  bool direct = true;           // also run the handler variants directly
  uint32_t sr_in_base = SR_BASE;   // sr bits above the flags, before and after
  uint32_t sr_out_base = SR_BASE;
  uint32_t sp_out = USP;        // regs.sp (the inactive stack pointer) after
};

// The same case without the direct variant runs (for routines whose single
// instruction branches away).
inline test_case loop_only(test_case c)
{
  c.direct = false;
  return c;
}

inline std::string describe(const test_case &c, const char *where)
{
  return std::string(c.routine) + " (" + where + ")";
}

struct routine {
  uint32_t start, end;
};

class machine {
public:
  std::vector<uint8_t> rom;
  std::map<std::string, routine> routines;

  // Loads the cartridge and its routine table; false with a failure added
  // on a problem.
  bool load(const char *cart)
  {
    const std::string path = cart_path(cart);
    if (!load_cart(path, rom))
      return false;
    if (rom.size() < 0x208) {
      ADD_FAILURE() << "short cartridge " << path;
      return false;
    }
    uint32_t p = be32(&rom[0x200]);
    while (p + 8 <= rom.size()) {
      const uint32_t start = be32(&rom[p]), end = be32(&rom[p + 4]);
      if (start == 0)
        break;
      p += 8;
      std::string name;
      while (p < rom.size() && rom[p])
        name += (char)rom[p++];
      p = (p + 2) & ~1u;
      routines[name] = {start, end};
    }
    if (routines.empty()) {
      ADD_FAILURE() << "no routines in " << path;
      return false;
    }
    return true;
  }

  uint32_t vector_target(int v) const { return be32(&rom[4 * v]); }

  // Sets up registers, sr and work RAM for a case.
  void prepare(const test_case &c, uint32_t pc)
  {
    std::memset(cpu68k_ram, 0, CPU68K_RAMSIZE);
    for (const bytes_at &m : c.mem_in)
      std::memcpy(cpu68k_ram + (m.addr & 0xFFFF), m.bytes.data(), m.bytes.size());
    for (int r = 0; r < 16; r++)
      regs.regs[r] = reg_default(r);
    for (const regval &v : c.in)
      regs.regs[v.reg] = v.value;
    regs.sp = USP;
    regs.sr = c.sr_in_base | c.ccr_in;
    regs.pc = pc;
    regs.pending = 0;
    regs.stop = 0;
  }

  // The work RAM a case should leave (the code copy excluded); base is the
  // routine's start address where it ran.
  std::vector<uint8_t> expected_ram(const test_case &c, uint32_t base) const
  {
    std::vector<uint8_t> ram(CPU68K_RAMSIZE, 0);
    for (const bytes_at &m : c.mem_in)
      std::memcpy(ram.data() + (m.addr & 0xFFFF), m.bytes.data(), m.bytes.size());
    for (const bytes_at &m : c.mem_out)
      std::memcpy(ram.data() + (m.addr & 0xFFFF), m.bytes.data(), m.bytes.size());
    for (const rel_long &m : c.mem_rel) {
      const uint32_t v = base + m.offset;
      uint8_t *p = ram.data() + (m.addr & 0xFFFF);
      p[0] = (uint8_t)(v >> 24);
      p[1] = (uint8_t)(v >> 16);
      p[2] = (uint8_t)(v >> 8);
      p[3] = (uint8_t)v;
    }
    return ram;
  }

  void check_state(const test_case &c, const char *where, uint32_t sr_expect, uint32_t base,
                   uint32_t code_ofs, uint32_t code_len)
  {
    const std::string what = describe(c, where);
    for (int r = 0; r < 16; r++) {
      uint32_t want = reg_default(r);
      for (const regval &v : c.in)
        if (v.reg == r)
          want = v.value + (v.rel ? base : 0);
      for (const regval &v : c.out)
        if (v.reg == r)
          want = v.value + (v.rel ? base : 0);
      EXPECT_EQ(regs.regs[r], want) << what << ": " << (r < 8 ? "D" : "A") << (r & 7) << std::hex
                                    << " is 0x" << regs.regs[r] << ", expected 0x" << want;
    }
    EXPECT_EQ(regs.sr, sr_expect) << what << std::hex << ": sr 0x" << regs.sr << ", expected 0x"
                                  << sr_expect;
    EXPECT_EQ(regs.sp, c.sp_out) << what << std::hex << ": inactive stack pointer 0x" << regs.sp;
    std::vector<uint8_t> want = expected_ram(c, base);
    if (code_len)
      std::memcpy(want.data() + code_ofs, cpu68k_ram + code_ofs, code_len);
    for (uint32_t i = 0; i < CPU68K_RAMSIZE; i++)
      if (cpu68k_ram[i] != want[i]) {
        ADD_FAILURE() << what << std::hex << ": work RAM offset 0x" << i << " is 0x"
                      << (int)cpu68k_ram[i] << ", expected 0x" << (int)want[i];
        break;
      }
  }

  // Runs a case through the run loop, from the cartridge or from work RAM.
  void run_loop(const test_case &c, bool in_ram)
  {
    const char *where = in_ram ? "work RAM" : "cartridge";
    auto it = routines.find(c.routine);
    if (it == routines.end()) {
      ADD_FAILURE() << "no routine " << c.routine;
      return;
    }
    const routine rt = it->second;
    const uint32_t len = rt.end + 2 - rt.start;
    prepare(c, in_ram ? RAM_CODE : rt.start);
    if (in_ram)
      std::memcpy(cpu68k_ram + RAM_CODE_OFS, &rom[rt.start], len);
    const uint32_t end = in_ram ? RAM_CODE + (rt.end - rt.start) : rt.end;
    const uint32_t stop = c.vector ? vector_target(c.vector) : end;
    int runs = 0;
    while (regs.pc != stop && runs < 200000) {
      reg68k_external_execute(1);
      runs++;
      if (regs.pc == vector_target(5) || regs.pc == vector_target(10) ||
          regs.pc == vector_target(11) || regs.pc == vector_target(2))
        break;
    }
    EXPECT_EQ(regs.pc, stop) << describe(c, where) << std::hex << ": stopped at 0x" << regs.pc;
    check_state(c, where, c.sr_out_base | c.ccr_out, in_ram ? RAM_CODE : rt.start, in_ram ? RAM_CODE_OFS : 0,
                in_ram ? len : 0);
  }

  // Runs the instruction at a cartridge address through one handler
  // variant (0 a, 1 b) directly, on the state in regs.
  void step_direct(uint32_t addr, int variant) { run_handler(addr, &rom[addr], variant); }

  // Runs a single-instruction routine's handler variants directly: both do
  // the same work; variant a leaves sr alone.
  void run_variants(const test_case &c)
  {
    const routine rt = routines.at(c.routine);
    const iib *pattern = cpu68k_iibtable[be16(&rom[rt.start])];
    ASSERT_NE(pattern, nullptr) << c.routine;
    if (rt.start + 2 * pattern->words != rt.end)
      return;  // not a single instruction
    for (int variant = 0; variant < 2; variant++) {
      prepare(c, rt.start);
      step_direct(rt.start, variant);
      const char *where = variant ? "variant b" : "variant a";
      const uint32_t stop = c.vector ? vector_target(c.vector) : rt.end;
      EXPECT_EQ(regs.pc, stop) << describe(c, where) << std::hex << ": pc 0x" << regs.pc;
      const uint32_t sr = variant ? c.sr_out_base | c.ccr_out : c.vector ? c.sr_out_base | c.ccr_in
                                                                         : c.sr_in_base | c.ccr_in;
      check_state(c, where, sr, rt.start, 0, 0);
    }
  }

  void run_all(const std::vector<test_case> &cases)
  {
    for (const test_case &c : cases) {
      run_loop(c, false);
      run_loop(c, true);
      if (c.direct)
        run_variants(c);
    }
  }
};

} // namespace ops5f
