// Every pattern of opcode lines 0-4 runs once in each variant through the run
// loop, from code built here for that pattern: the handler must leave the
// program counter exactly at the next instruction, the flag variant may
// change only the flags of its pattern's set, and the no-flag variant none
// (seen through the sr a following user-mode MOVE to SR stacks). No
// instruction of these lines may reach a semantics placeholder.
#include "ops04_harness.h"

#include <unistd.h>

using namespace ops04;

namespace {

constexpr uint32_t CODE = 0x10000; // snippets start here in the image
constexpr uint32_t DATA_WORD = 0x2700;
constexpr uint32_t REGBASE = SCR + 0x80;

uint32_t sr_bits(unsigned set)
{
  return ((set & IIB_FLAG_X) ? X : 0) | ((set & IIB_FLAG_N) ? N : 0) |
         ((set & IIB_FLAG_Z) ? Z : 0) | ((set & IIB_FLAG_V) ? V : 0) |
         ((set & IIB_FLAG_C) ? C : 0);
}

bool is_line04(const iib &p) { return (p.match >> 12) <= 4; }

// Instructions that transfer control or end the program: tested on their own.
bool is_flow(const iib &p)
{
  switch (p.mnemonic) {
  case i_JSR: case i_JMP: case i_RTS: case i_RTE: case i_RTR: case i_TRAP:
  case i_STOP: case i_RESET: case i_ILLEGAL:
    return true;
  default:
    return false;
  }
}

// Instructions that write sr or the condition codes by purpose.
bool writes_sr(const iib &p)
{
  return p.mnemonic == i_ORSR || p.mnemonic == i_ANDSR || p.mnemonic == i_EORSR ||
         p.mnemonic == i_MOVETSR;
}

bool is_bitop(const iib &p)
{
  return p.mnemonic == i_BTST || p.mnemonic == i_BCHG || p.mnemonic == i_BCLR ||
         p.mnemonic == i_BSET;
}

// An immediate that leaves the machine in a state the snippet can go on in.
uint32_t immediate_for(const iib &p, int kind)
{
  switch (p.mnemonic) {
  case i_ORSR: case i_EORSR: return 0;
  case i_ANDSR: return kind == opkind_immb ? 0xFF : 0xFFFF;
  case i_MOVETSR: return kind == opkind_immb ? 0x1F : 0x2700;
  case i_CHK: return 0x7FFF;
  case i_LINK: return 0;
  case i_MOVEMRM: case i_MOVEMMR: return 0x0003;
  default: return 1;
  }
}

struct Snippet {
  unsigned n;
  uint32_t start;  // instruction under test
  uint32_t next;   // the instruction after it
  uint32_t words;  // as built here
};

// Appends the instruction of pattern n (register fields 0) with its extension
// words, then `tail`, then a data long that the PC-relative kinds point at.
Snippet build(std::vector<uint8_t> &img, uint32_t at, unsigned n, const std::vector<uint16_t> &tail)
{
  const iib &p = iibs[n];
  std::vector<uint16_t> w = {p.match};
  // Operand extension words; the PC-relative ones are patched below.
  std::vector<std::pair<size_t, int>> pcrel;
  for (int which = 0; which < 2; which++) {
    const int kind = which == 0 ? p.src_kind : p.dst_kind;
    switch (kind) {
    case opkind_disp: w.push_back(0x0004); break;
    case opkind_index: w.push_back(0x7000); break; // D7.W + 0
    case opkind_absw: w.push_back(0x9100); break;
    case opkind_absl: w.push_back(0x00FF); w.push_back(0x9100); break;
    case opkind_pcdisp: pcrel.push_back({w.size(), kind}); w.push_back(0); break;
    case opkind_pcindex: pcrel.push_back({w.size(), kind}); w.push_back(0x7000); break;
    case opkind_immb: w.push_back((uint16_t)(immediate_for(p, kind) & 0xFF)); break;
    case opkind_immw: w.push_back((uint16_t)immediate_for(p, kind)); break;
    case opkind_imml: w.push_back(0); w.push_back((uint16_t)immediate_for(p, kind)); break;
    default: break;
    }
  }
  Snippet s{n, at, at + 2 * (uint32_t)w.size(), (uint32_t)w.size()};
  std::vector<uint16_t> all = w;
  all.insert(all.end(), tail.begin(), tail.end());
  const uint32_t data = at + 2 * (uint32_t)all.size();
  all.push_back((uint16_t)DATA_WORD);
  all.push_back(0x7F7F);
  for (const auto &pr : pcrel) {
    const uint32_t ext = at + 2 * (uint32_t)pr.first;
    const int32_t disp = (int32_t)data - (int32_t)ext;
    if (pr.second == opkind_pcdisp)
      all[pr.first] = (uint16_t)disp;
    else
      all[pr.first] = (uint16_t)(0x7000 | (disp & 0xFF));
  }
  for (size_t i = 0; i < all.size(); i++) {
    img[at + 2 * i] = (uint8_t)(all[i] >> 8);
    img[at + 2 * i + 1] = (uint8_t)all[i];
  }
  return s;
}

void set_registers(uint16_t sr)
{
  for (int i = 0; i < 7; i++)
    regs.regs[i] = 0x2700;
  regs.regs[7] = 0; // the index register of every (d8,An,Xn) here
  for (int i = 8; i < 15; i++)
    regs.regs[i] = REGBASE;
  regs.sr = sr;
  regs.regs[15] = (sr & 0x2000) ? SSP : USP;
  regs.sp = (sr & 0x2000) ? USP : SSP;
  regs.stop = 0;
  regs.pending = 0;
  for (uint32_t i = 0; i < 0x400; i++)
    put8(SCR + i, 0x7F);
  put16(SROUT, 0xDEAD);
  put16(EXCVEC, 0xFFFF);
  put16(EXCCNT, 0);
}

bool run_until_stopped()
{
  for (int i = 0; i < 100; i++) {
    reg68k_external_execute(500);
    if (regs.stop)
      return true;
  }
  return false;
}

TEST(Patterns, EveryPatternOfLines0To4)
{
  Cart frame;
  const std::vector<uint8_t> base = read_file(cart_path("ops04_unary.bin"));
  ASSERT_GT(base.size(), 0x210u);
  ASSERT_LT(base.size(), (size_t)CODE);
  std::vector<uint8_t> img(0x40000, 0xFF);
  std::copy(base.begin(), base.end(), img.begin());

  // b: the instruction, MOVE SR,(SROUT).W, STOP #0x2700 (supervisor).
  // a: the instruction, MOVE D7,SR, TRAP #15, STOP #0x2700 (user mode).
  const std::vector<uint16_t> tail_b = {0x40F8, 0x8000, 0x4E72, 0x2700};
  const std::vector<uint16_t> tail_a = {0x46C7, 0x4E4F, 0x4E72, 0x2700};
  std::vector<Snippet> sb, sa;
  uint32_t at = CODE;
  unsigned tested = 0;
  for (unsigned n = 0; n < iibs_num; n++) {
    if (!is_line04(iibs[n]) || is_flow(iibs[n]))
      continue;
    sb.push_back(build(img, at, n, tail_b));
    at += 40;
    sa.push_back(build(img, at, n, tail_a));
    at += 40;
    tested++;
  }
  ASSERT_LT(at, (uint32_t)img.size());
  const std::string dir = temp_dir();
  const std::string path = dir + "/patterns.bin";
  ASSERT_TRUE(write_file(path, img));
  ASSERT_TRUE(frame.load_file(path));
  unlink(path.c_str());
  rmdir(dir.c_str());

  const unsigned long placeholders = cpu68k_placeholder_hits;
  unsigned runs = 0;
  for (size_t i = 0; i < sb.size(); i++) {
    const iib &p = iibs[sb[i].n];
    SCOPED_TRACE("pattern " + std::to_string(p.handler_index) + " " +
                 mnemonic_table[p.mnemonic].name + " opcode " + std::to_string(p.match));
    EXPECT_EQ(sb[i].words, p.words) << "length of the pattern";

    // Flag variant, supervisor mode.
    for (uint16_t ccr : {(uint16_t)0, (uint16_t)(X | N | Z | C)}) {
      set_registers((uint16_t)(0x2700 | ccr));
      regs.pc = sb[i].start;
      ASSERT_TRUE(run_until_stopped());
      runs++;
      EXPECT_EQ(regs.pc, sb[i].next + 4) << "stopped at the STOP after the instruction";
      EXPECT_EQ(get16(EXCCNT), 0) << "no exception";
      const uint16_t after = get16(SROUT);
      if (!writes_sr(p)) {
        EXPECT_EQ((after ^ (0x2700 | ccr)) & ~sr_bits(p.flags_set), 0)
            << std::hex << "sr " << after << " from " << (0x2700 | ccr)
            << ": a flag outside the pattern's set changed";
      }
    }

    // No-flag variant, user mode, probed by the trapping MOVE to SR.
    if (p.privileged || p.mnemonic == i_MOVETUSP || p.mnemonic == i_MOVEFUSP)
      continue;
    for (uint16_t ccr : {(uint16_t)0, (uint16_t)(X | N | Z | C)}) { // V clear for TRAPV
      set_registers(ccr);
      regs.pc = sa[i].start;
      ASSERT_TRUE(run_until_stopped());
      runs++;
      EXPECT_EQ(regs.pc, sa[i].next + 4) << "stopped at the STOP after the probe";
      EXPECT_EQ(get16(EXCCNT), 1);
      EXPECT_EQ(get16(EXCVEC), 8);
      EXPECT_EQ(get32(EXCPC), sa[i].next + 2) << "the MOVE to SR came right after";
      const uint16_t stacked = get16(EXCSR);
      if (is_bitop(p)) {
        EXPECT_EQ((stacked ^ ccr) & ~Z, 0) << "bit operations change only Z";
      } else if (p.mnemonic != i_MOVETSR && !(p.mnemonic == i_CHK)) {
        EXPECT_EQ(stacked, ccr) << std::hex << "the no-flag variant changed sr to " << stacked;
      }
    }
  }
  EXPECT_EQ(cpu68k_placeholder_hits, placeholders) << "a semantics placeholder ran";
  // All of lines 0-4 but the 21 flow patterns (JSR and JMP with 7 kinds each,
  // RTS, RTE, RTR, TRAP, STOP, RESET, ILLEGAL).
#if KES_SVGA
  EXPECT_EQ(tested, 783u - 21u);
#else
  EXPECT_EQ(tested, 784u - 21u);
#endif
  EXPECT_GT(runs, 2 * tested);
}

} // namespace
