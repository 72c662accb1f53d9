// Every opcode that a pattern covers runs a real handler: all 65,536
// opcodes are walked, and both handler entries of every covered one are
// called on a harmless machine state; no placeholder may run. Also checks
// the handler pairing of opcode lines 5-F.
#include <cstring>
#include <set>

#include "ops_harness.h"

namespace {

// Registers that keep every operand in the work RAM: address registers in
// its middle, small data registers, supervisor mode.
void safe_state(void)
{
  for (int r = 0; r < 8; r++)
    regs.regs[r] = 1 + r;
  for (int r = 8; r < 15; r++)
    regs.regs[r] = 0x00FF8000;
  regs.regs[15] = 0x00FFFE00;
  regs.sp = 0x00FFF000;
  regs.stop = 0;
  regs.pc = 0x400;
  regs.sr = 0x2700;
}

// ILLEGAL and RESET end the program by design.
bool ends_program(const iib *p) { return p->mnemonic == i_ILLEGAL || p->mnemonic == i_RESET; }

TEST(Cover, EveryCoveredOpcodeRunsARealHandler)
{
  headless_init();
  ASSERT_EQ(headless_load(cart_path("ops5f_flow.bin").c_str()), nullptr);
  // Extension words of all ones: (xxx).W/.L and (d8,An,Xn) stay in the work
  // RAM, PC-relative operands read the cartridge (decoded at 0x400).
  uint8_t bytes[16];
  std::memset(bytes, 0xFF, sizeof bytes);
  const unsigned long before = cpu68k_placeholder_hits;
  unsigned covered = 0;
  std::vector<unsigned> bad;
  for (unsigned op = 0; op < 65536; op++) {
    const iib *p = cpu68k_iibtable[op];
    if (!p)
      continue;
    covered++;
    if (ends_program(p))
      continue;
    bytes[0] = (uint8_t)(op >> 8);
    bytes[1] = (uint8_t)op;
    for (int variant = 0; variant < 2; variant++) {
      const unsigned long hits = cpu68k_placeholder_hits;
      safe_state();
      opstest::run_handler(0x400, bytes, variant);
      if (cpu68k_placeholder_hits != hits && (bad.empty() || bad.back() != op))
        bad.push_back(op);
    }
  }
  EXPECT_EQ(cpu68k_placeholder_hits, before);
  for (size_t i = 0; i < bad.size() && i < 20; i++)
    ADD_FAILURE() << std::hex << "opcode 0x" << bad[i] << " (pattern " << std::dec
                  << cpu68k_iibtable[bad[i]]->handler_index << ") ran a placeholder";
#if defined(KES_SVGA) && KES_SVGA
  EXPECT_EQ(covered, 54592u);
#else
  EXPECT_EQ(covered, 54600u);
#endif
}

// The patterns of opcode lines 5-F have one handler where they set no flag
// and two distinct ones where they do: 831 patterns, 1425 functions.
TEST(Cover, HandlerPairsOfLines5ToF)
{
  unsigned patterns = 0;
  std::set<cpu68k_handler> funcs;
  for (unsigned n = 0; n < iibs_num; n++) {
    const iib &p = iibs[n];
    if ((p.match >> 12) < 5)
      continue;
    patterns++;
    const cpu68k_handler a = cpu68k_funcindex[2 * n], b = cpu68k_funcindex[2 * n + 1];
    ASSERT_NE(a, nullptr) << n;
    if (p.flags_set)
      EXPECT_NE(a, b) << "pattern " << n << " sets flags but has one handler";
    else
      EXPECT_EQ(a, b) << "pattern " << n << " sets no flag but has two handlers";
    funcs.insert(a);
    funcs.insert(b);
  }
  EXPECT_EQ(patterns, 831u);
  EXPECT_EQ(funcs.size(), 1425u);
}

} // namespace
