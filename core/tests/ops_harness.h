// What the instruction tests share: the condition-code bits, the sixteen
// conditions written out from their definitions, loading a test cartridge
// into the headless machine, the work RAM in the 68000's byte order, and one
// handler variant run directly on the machine state in regs.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "cpu68k.h"
#include "headless.h"
#include "reg68k.h"
#include "testutil.h"

namespace opstest {

#if KES_SVGA
inline constexpr bool console = true;
#else
inline constexpr bool console = false;
#endif

// Condition-code bits of sr.
constexpr uint32_t C = 1, V = 2, Z = 4, N = 8, X = 16;

// Whether condition cc (0 T, 1 F, 2 HI ... 15 LE) holds for the condition
// codes ccr (sr bit layout).
inline bool cond_holds(int cc, uint32_t ccr)
{
  const bool c = ccr & C, v = ccr & V, z = ccr & Z, n = ccr & N;
  switch (cc) {
  case 0: return true;
  case 1: return false;
  case 2: return !c && !z;
  case 3: return c || z;
  case 4: return !c;
  case 5: return c;
  case 6: return !z;
  case 7: return z;
  case 8: return !v;
  case 9: return v;
  case 10: return !n;
  case 11: return n;
  case 12: return n == v;
  case 13: return n != v;
  case 14: return !z && n == v;
  default: return z || n != v;
  }
}

// Starts the headless machine and loads the cartridge file at `path`; its
// bytes go into `image`. False, with a test failure, when it cannot be used.
inline bool load_cart(const std::string &path, std::vector<uint8_t> &image)
{
  headless_init();
  image = read_file(path);
  const char *err = headless_load(path.c_str());
  if (err) {
    ADD_FAILURE() << "cannot load " << path << ": " << err;
    return false;
  }
  return true;
}

// Work RAM at a 68000 address (its low 16 bits), in the 68000's byte order.
inline uint8_t *ram(uint32_t a) { return cpu68k_ram + (a & 0xFFFF); }
inline uint8_t get8(uint32_t a) { return *ram(a); }
inline uint16_t get16(uint32_t a) { return be16(ram(a)); }
inline uint32_t get32(uint32_t a) { return be32(ram(a)); }
inline void put8(uint32_t a, uint8_t v) { *ram(a) = v; }
inline void put16(uint32_t a, uint16_t v)
{
  ram(a)[0] = (uint8_t)(v >> 8);
  ram(a)[1] = (uint8_t)v;
}
inline void put32(uint32_t a, uint32_t v)
{
  put16(a, (uint16_t)(v >> 16));
  put16(a + 2, (uint16_t)v);
}

// Decodes the instruction whose bytes are at `code` as if at 68000 address
// `addr` and runs its handler variant (0 a, 1 b) once, outside the run loop,
// with the program counter and sr of regs, which it updates.
inline void run_handler(uint32_t addr, const uint8_t *code, int variant)
{
  const uint16_t opcode = be16(code);
  const iib *pattern = cpu68k_iibtable[opcode];
  ASSERT_NE(pattern, nullptr) << std::hex << "opcode 0x" << opcode;
  ipc rec{};
  cpu68k_ipc(addr, code, pattern, &rec);
  reg68k_pc = regs.pc;
  reg68k_sr = regs.sr;
  reg68k_running = 1;
  cpu68k_functable[opcode * 2 + variant](&rec);
  reg68k_running = 0;
  regs.pc = reg68k_pc;
  regs.sr = reg68k_sr;
}

} // namespace opstest
