// The 68000 pattern table and the per-opcode tables built from it.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>

#include "cpu68k.h"
#include "headless.h"
#include "log.h"
#include "ops.h"
#include "testutil.h"

namespace {

// Nothing resets the tables between tests, because the suite initialises them once. The tests read
// those globals directly, so a test that rebuilds them must put the real ones back before it ends,
// as MalformedTablesAreRefused does.
class CpuTable : public ::testing::Test {
protected:
  static void SetUpTestSuite() { headless_init(); }
};

// Windowed pattern number -> this build's number.
unsigned int num(unsigned int windowed) { return ops_console && windowed >= 198 ? windowed - 1 : windowed; }

TEST_F(CpuTable, Counts)
{
  // The console table lacks one row, BTST with a data register source and an immediate
  // destination. Its 3-bit register field stands for 8 opcodes, hence 54600 - 54592 = 8.
  if (ops_console) {
    EXPECT_EQ(iibs_num, 1614u);
    EXPECT_EQ(cpu68k_totalinstr, 54592u);
  } else {
    EXPECT_EQ(iibs_num, 1615u);
    EXPECT_EQ(cpu68k_totalinstr, 54600u);
  }
  EXPECT_EQ(cpu68k_totalfuncs, iibs_num);
  // The array holds one row more than iibs_num: a zeroed end row, which is not counted and has no
  // handlers of its own.
  const iib &end = iibs[iibs_num];
  EXPECT_EQ(end.mask, 0);
  EXPECT_EQ(end.match, 0);
  EXPECT_EQ(end.words, 0u);
  EXPECT_EQ(end.clocks, 0u);

  unsigned int empty = 0, ends = 0, nonzero = 0, priv = 0;
  // Comparing the whole map catches a missing or an unexpected mnemonic as well as a wrong count.
  std::map<std::string, int> by_mnemonic;
  for (unsigned int n = 0; n < iibs_num; n++) {
    const iib &p = iibs[n];
    EXPECT_EQ(p.handler_index, n);
    empty += p.flags_set == 0;
    ends += p.ends_block;
    nonzero += p.nonzero_src;
    priv += p.privileged;
    by_mnemonic[mnemonic_table[p.mnemonic].name]++;
  }
  EXPECT_EQ(empty, 345u);
  // The 121 are 48 branches and DBcc forms, 14 JSR and JMP, 3 returns, 33 CHK and divisions, 14
  // writes of the whole SR, 2 USP moves, and STOP, RESET, ILLEGAL, TRAP, TRAPV and the two line
  // traps.
  EXPECT_EQ(ends, 121u);
  EXPECT_EQ(nonzero, 92u);
  EXPECT_EQ(priv, 17u);
  // MOVE has 12 source kinds by 8 destinations by 3 sizes, which is 288, plus 12 long moves to an
  // address register and one MOVEQ: 301. MOVEA therefore counts just the 12 word forms.
  const std::map<std::string, int> expect = {
    {"ILLEGAL", 1}, {"OR", 78}, {"ORSR", 2}, {"AND", 78}, {"ANDSR", 2}, {"EOR", 48},
    {"EORSR", 2}, {"SUB", 129}, {"SUBA", 28}, {"SUBX", 6}, {"ADD", 129}, {"ADDA", 28},
    {"ADDX", 6}, {"MULU", 11}, {"MULS", 11}, {"CMP", 75}, {"CMPA", 12},
    {"BTST", ops_console ? 20 : 21}, {"BCHG", 16}, {"BCLR", 16}, {"BSET", 16},
    {"MOVE", 301}, {"MOVEA", 12}, {"MOVEPMR", 2}, {"MOVEPRM", 2}, {"MOVEFSR", 8},
    {"MOVETSR", 22}, {"MOVEMRM", 12}, {"MOVEMMR", 16}, {"MOVETUSP", 1}, {"MOVEFUSP", 1},
    {"NEG", 24}, {"NEGX", 24}, {"CLR", 24}, {"NOT", 24}, {"ABCD", 2}, {"SBCD", 2},
    {"NBCD", 8}, {"SWAP", 1}, {"PEA", 7}, {"LEA", 7}, {"EXT", 2}, {"EXG", 3}, {"TST", 24},
    {"TAS", 8}, {"CHK", 11}, {"TRAPV", 1}, {"TRAP", 1}, {"RESET", 1}, {"NOP", 1},
    {"STOP", 1}, {"LINK", 1}, {"UNLK", 1}, {"RTE", 1}, {"RTS", 1}, {"RTR", 1}, {"JSR", 7},
    {"JMP", 7}, {"Scc", 120}, {"SF", 8}, {"DBcc", 15}, {"DBRA", 1}, {"Bcc", 30}, {"BSR", 2},
    {"DIVU", 11}, {"DIVS", 11}, {"ASR", 16}, {"LSR", 16}, {"ROXR", 16}, {"ROR", 16},
    {"ASL", 16}, {"LSL", 16}, {"ROXL", 16}, {"ROL", 16}, {"LINE10", 1}, {"LINE15", 1}};
  EXPECT_EQ(by_mnemonic, expect);
}

// Walks all 65536 opcodes and gets from the table entry back to its row number by pointer
// difference, so cpu68k_iibtable has to point into iibs itself and not at copies. Handlers come in
// pairs: slots 2n and 2n+1 for row n, and the same layout per opcode. An opcode without a row
// needs both of its slots null.
TEST_F(CpuTable, EveryOpcodeMapsToItsPatternAndHandlers)
{
  unsigned int covered = 0;
  for (unsigned int op = 0; op < 65536; op++) {
    const iib *p = cpu68k_iibtable[op];
    if (!p) {
      EXPECT_EQ(cpu68k_functable[op * 2], nullptr);
      EXPECT_EQ(cpu68k_functable[op * 2 + 1], nullptr);
      continue;
    }
    covered++;
    const unsigned int n = (unsigned int)(p - iibs);
    ASSERT_LT(n, iibs_num);
    ASSERT_EQ(op & p->mask, p->match) << std::hex << op;
    ASSERT_EQ(cpu68k_functable[op * 2], cpu68k_funcindex[n * 2]) << std::hex << op;
    ASSERT_EQ(cpu68k_functable[op * 2 + 1], cpu68k_funcindex[n * 2 + 1]) << std::hex << op;
    // A zero in such a field belongs to another row. 0x5248 has count 1 and lands on a quick3 row,
    // while 0x5048 has count 0, which means 8, and lands on an opkind_fixed row. In the same way
    // 0x6002 is a short branch and 0x6000 takes its displacement from the next word.
    if (p->nonzero_src) {
      const unsigned int bits = p->src_kind == opkind_quick8 ? 0xFF : 7;
      EXPECT_NE((op >> p->src_shift) & bits, 0u) << std::hex << op;
    }
  }
  // The loop's own count must agree with the total the table builder kept.
  EXPECT_EQ(covered, cpu68k_totalinstr);
  // single-function patterns are exactly those that set no flag
  for (unsigned int n = 0; n < iibs_num; n++) {
    // Without this check a row with two null handlers would pass the equality test below.
    ASSERT_NE(cpu68k_funcindex[n * 2], nullptr);
    if (iibs[n].flags_set == 0)
      EXPECT_EQ(cpu68k_funcindex[n * 2], cpu68k_funcindex[n * 2 + 1]) << n;
    else
      EXPECT_NE(cpu68k_funcindex[n * 2], cpu68k_funcindex[n * 2 + 1]) << n;
  }
}

// Opcodes and the rows they must land on (windowed numbers).
struct Expect {
  uint16_t opcode;
  // Goes through num() before it is compared, so the numbers here stay those of the windowed table
  // for both builds.
  unsigned int pattern;
  iib_mnemonic mnemonic;
  // Size is 1 for byte, 2 for word, 3 for long and 0 where the row has none. The word count
  // includes the opcode: ADDI.L to an absolute long address is 1 + 2 + 2 = 5.
  uint32_t size, src_kind, dst_kind, words, clocks;
  // Both are masks of IIB_FLAG bits. A flag that the handler may leave as it was counts as used,
  // even if the handler does not read it.
  uint8_t used, set;
  bool ends, priv;
};

TEST_F(CpuTable, SampleOpcodes)
{
  // The value 30 is binary 11110, so N, Z, V and C take bits 1 to 4 here. In the 68000 status
  // register they are bits 0 to 3, so these masks cannot be compared with regs.sr directly.
  constexpr uint8_t A = IIB_FLAGS_ALL, NZVC = 30, X = IIB_FLAG_X, N = IIB_FLAG_N, Z = IIB_FLAG_Z;
  // Many cases are neighbours that must fall on different rows, such as 0x5048 and 0x5248, or the
  // two ends of one row's range, such as 0x4E40 and 0x4E4F or 0xA000 and 0xAFFF.
  const Expect cases[] = {
    {0x4E71, 746, i_NOP, 0, opkind_none, opkind_none, 1, 4, 0, 0, false, false},
    {0x4AFC, 723, i_ILLEGAL, 0, opkind_none, opkind_none, 1, 0, 0, 0, true, false},
    {0x5048, 860, i_ADDA, 2, opkind_fixed, opkind_an, 1, 8, 0, 0, false, false},
    {0x5248, 808, i_ADDA, 2, opkind_quick3, opkind_an, 1, 8, 0, 0, false, false},
    {0x5188, 887, i_SUBA, 3, opkind_fixed, opkind_an, 1, 8, 0, 0, false, false},
    {0x6000, 1032, i_Bcc, 2, opkind_immw, opkind_none, 2, 10, A, 0, true, false},
    {0x6002, 1048, i_Bcc, 1, opkind_quick8, opkind_none, 1, 10, A, 0, true, false},
    {0x61FE, 1063, i_BSR, 1, opkind_quick8, opkind_none, 1, 18, A, 0, true, false},
    {0xE000, 1497, i_ASR, 1, opkind_fixed, opkind_dn, 1, 8, 0, A, false, false},
    {0xE200, 1485, i_ASR, 1, opkind_quick3, opkind_dn, 1, 8, 0, A, false, false},
    {0x4E40, 740, i_TRAP, 0, opkind_quick4, opkind_none, 1, 4, A, 0, true, false},
    {0x4E4F, 740, i_TRAP, 0, opkind_quick4, opkind_none, 1, 4, A, 0, true, false},
    {0xA000, 1613, i_LINE10, 0, opkind_ignore12, opkind_none, 1, 4, A, 0, true, false},
    {0xAFFF, 1613, i_LINE10, 0, opkind_ignore12, opkind_none, 1, 4, A, 0, true, false},
    {0xF123, 1614, i_LINE15, 0, opkind_ignore12, opkind_none, 1, 4, A, 0, true, false},
    {0x44C0, 639, i_MOVETSR, 1, opkind_dn, opkind_none, 1, 12, 0, A, false, false},
    {0x46C0, 650, i_MOVETSR, 2, opkind_dn, opkind_none, 1, 12, 0, A, true, true},
    {0x46FC, 660, i_MOVETSR, 2, opkind_immw, opkind_none, 2, 16, 0, A, true, true},
    // telling clock counts
    {0x0010, 1, i_OR, 1, opkind_immb, opkind_ind, 2, 24, 0, NZVC, false, false},
    {0x0090, 17, i_OR, 3, opkind_imml, opkind_ind, 3, 20, 0, NZVC, false, false},
    {0x0039, 7, i_OR, 1, opkind_immb, opkind_absl, 4, 32, 0, NZVC, false, false},
    {0x06B9, 99, i_ADD, 3, opkind_imml, opkind_absl, 5, 28, 0, A, false, false},
    {0x0C90, 177, i_CMP, 3, opkind_imml, opkind_ind, 3, 28, 0, NZVC, false, false},
    {0x007C, 25, i_ORSR, 2, opkind_immw, opkind_none, 2, 20, A, 0, true, true},
    {0x0A3C, 134, i_EORSR, 1, opkind_immb, opkind_none, 2, 20, A, 0, false, false},
    {0xD058, 1401 + 12, i_ADD, 2, opkind_postinc, opkind_dn, 1, 10, 0, A, false, false},
    {0x3018, 427 + 8 * 3, i_MOVE, 2, opkind_postinc, opkind_dn, 1, 8, 0, NZVC, false, false},
    {0x23E8, 319 + 8 * 5 + 7, i_MOVE, 3, opkind_disp, opkind_absl, 4, 24, 0, NZVC, false, false},
    {0x2040, 415, i_MOVE, 3, opkind_dn, opkind_an, 1, 4, 0, 0, false, false},
    {0x3070, 529, i_MOVEA, 2, opkind_index, opkind_an, 2, 14, 0, 0, false, false},
    {0x1008, 231, i_MOVE, 1, opkind_an, opkind_dn, 1, 4, 0, NZVC, false, false},
    {0xB188, 1304, i_CMP, 3, opkind_postinc, opkind_postinc, 1, 32, 0, NZVC, false, false},
    {0xB1C8, 1306, i_CMP, 3, opkind_an, opkind_an, 1, 6, 0, NZVC, false, false},
    {0xB0C8, 1267, i_CMPA, 2, opkind_an, opkind_an, 1, 6, 0, NZVC, false, false},
    {0xD188, 1484, i_ADDX, 3, opkind_predec, opkind_predec, 1, 30, X | Z, A, false, false},
    {0x81F9, 1137, i_DIVS, 2, opkind_absl, opkind_dn, 3, 162, A, NZVC, true, false},
    {0x0870, 113, i_BCHG, 1, opkind_immb, opkind_index, 3, 16, 0, Z, false, false},
    {0x0108, 184, i_MOVEPMR, 2, opkind_disp, opkind_dn, 2, 16, 0, 0, false, false},
    {0x01C8, 187, i_MOVEPRM, 3, opkind_dn, opkind_disp, 2, 24, 0, 0, false, false},
    {0x42A0, 578, i_CLR, 3, opkind_predec, opkind_none, 1, 22, NZVC, NZVC, false, false},
    {0x4A39, 698, i_TST, 1, opkind_absl, opkind_none, 3, 16, 0, NZVC, false, false},
    {0x4AF0, 720, i_TAS, 1, opkind_index, opkind_none, 2, 20, 0, NZVC, false, false},
    {0x4800, 661, i_NBCD, 1, opkind_dn, opkind_none, 1, 6, X | Z, (uint8_t)(ops_console ? X | Z | IIB_FLAG_C : A), false, false},
    {0x40B8, 557, i_NEGX, 3, opkind_absw, opkind_none, 2, 24, X | Z, A, false, false},
    {0x48E7, 686, i_MOVEMRM, 3, opkind_immw, opkind_predec, 2, 16, 0, 0, false, false},
    {0x4CDF, 733, i_MOVEMMR, 3, opkind_immw, opkind_postinc, 2, 20, 0, 0, false, false},
    {0x4E56, 741, i_LINK, 2, opkind_immw, opkind_an, 2, 16, 0, 0, false, false},
    {0x4EB9, 756, i_JSR, 0, opkind_absl, opkind_none, 3, 20, 0, 0, true, false},
    {0x41FA, 782, i_LEA, 3, opkind_pcdisp, opkind_an, 2, 8, 0, 0, false, false},
    {0x4E72, 747, i_STOP, 0, opkind_immw, opkind_none, 2, 4, 0, A, true, true},
    {0x7080, 1064, i_MOVE, 3, opkind_quick8s, opkind_dn, 1, 8, 0, NZVC, false, false},
    {0x51C8, 1031, i_DBRA, 2, opkind_immw, opkind_dn, 2, 10, A, 0, true, false},
    {0x57C8, 1022, i_DBcc, 2, opkind_immw, opkind_dn, 2, 10, A, 0, true, false},
    {0x56F8, 978 + 5, i_Scc, 1, opkind_absw, opkind_none, 2, 16, A, 0, false, false},
    {0x51F9, 1015, i_SF, 1, opkind_absl, opkind_none, 3, 20, A, 0, false, false},
    {0xC148, 1396, i_EXG, 3, opkind_an, opkind_an, 1, 6, 0, 0, false, false},
    {0xC388, 1397, i_EXG, 3, opkind_dn, opkind_an, 1, 6, 0, 0, false, false},
    // flags a handler may leave unchanged are listed as used
    {0xE360, 1546, i_ASL, 2, opkind_dn, opkind_dn, 1, 8, X, A, false, false},
    {0xE2A8, 1514, i_LSR, 3, opkind_dn, opkind_dn, 1, 10, X, A, false, false},
    {0xE340, 1522, i_ASL, 2, opkind_quick3, opkind_dn, 1, 8, 0, A, false, false},
    {0xE378, 1555, i_ROL, 2, opkind_dn, opkind_dn, 1, 8, 0, NZVC, false, false},
    {0xE370, 1552, i_ROXL, 2, opkind_dn, opkind_dn, 1, 8, X, A, false, false},
    {0x80C1, 1119, i_DIVU, 2, opkind_dn, opkind_dn, 1, 132, A, NZVC, true, false},
    {0x4181, 766, i_CHK, 2, opkind_dn, opkind_dn, 1, 10, N, N, true, false},
    {0xE0F9, 1563, i_ASR, 2, opkind_fixed, opkind_absl, 3, 8, 0, A, false, false},
  };
  for (const Expect &c : cases) {
    SCOPED_TRACE(testing::Message() << "opcode " << std::hex << c.opcode);
    const iib *p = cpu68k_iibtable[c.opcode];
    ASSERT_NE(p, nullptr);
    // On the console NOP's 746 becomes 745, since it lies after the row that build leaves out.
    EXPECT_EQ(p->handler_index, num(c.pattern));
    EXPECT_EQ(p->mnemonic, c.mnemonic);
    EXPECT_EQ(p->size, c.size);
    EXPECT_EQ(p->src_kind, c.src_kind);
    EXPECT_EQ(p->dst_kind, c.dst_kind);
    EXPECT_EQ(p->words, c.words);
    EXPECT_EQ(p->clocks, c.clocks);
    EXPECT_EQ(p->flags_used, c.used);
    EXPECT_EQ(p->flags_set, c.set);
    EXPECT_EQ(p->ends_block, c.ends);
    EXPECT_EQ(p->privileged, c.priv);
  }
  // These encodings sit close to assigned ones and must stay without a row: 0x7100 is MOVEQ with
  // bit 8 set, 0x4AFD follows ILLEGAL, and 0x15FA would be a byte MOVE to a PC-relative
  // destination.
  for (uint16_t op : {0x4E7A, 0x4E7B, 0x7100, 0x4AFD, 0x00FC, 0x15FA})
    EXPECT_EQ(cpu68k_iibtable[op], nullptr) << std::hex << op;
}

// ---- every row against the table's rules ----------------------------------
// Length, clock count, flag sets and marks of each pattern, worked out from
// its mnemonic, size and operand kinds by the rules the table is built to.

bool is_imm(uint32_t k) { return k == opkind_immb || k == opkind_immw || k == opkind_imml; }
bool is_reg(uint32_t k) { return k == opkind_dn || k == opkind_an; }
// Relies on the enum keeping the memory kinds consecutive from opkind_ind to opkind_pcindex.
bool is_mem(uint32_t k) { return k >= opkind_ind && k <= opkind_pcindex; }

// Operand time of a memory kind: byte/word, long.
uint32_t ea_time(uint32_t k, uint32_t size)
{
  // Indexed by the operand kind's enum value, so the order matters: data register, address
  // register, indirect, post-increment, pre-decrement, displacement, index, absolute word,
  // absolute long, PC displacement, PC index.
  static const uint32_t t[11][2] = {{0, 0},   {0, 0},   {4, 8},   {6, 10},  {6, 10}, {8, 12},
                                    {10, 14}, {8, 12},  {12, 16}, {8, 12},  {10, 14}};
  // Immediate and quick kinds lie beyond the array and give 0. The rules that use this function
  // put the cost of an immediate in their own constants.
  return k <= opkind_pcindex ? t[k][size == sz_long] : 0;
}

// Extension words of one operand. A byte immediate still takes a full word, so ORI.B to an
// absolute long address is 1 + 1 + 2 = 4 words.
uint32_t ext_words(uint32_t k)
{
  if (k == opkind_absl || k == opkind_imml)
    return 2;
  return (k >= opkind_disp && k <= opkind_immw && k != opkind_absl) ? 1 : 0;
}

uint32_t rule_words(const iib &p)
{
  switch (p.mnemonic) {
  case i_Bcc:
  case i_BSR:
    return p.src_kind == opkind_immw ? 2 : 1;
  case i_DBcc:
  case i_DBRA:
    return 2;
  default:
    // For 0x23E8, a long MOVE from a displacement to an absolute long address, this gives 1 + 1 +
    // 2 = 4.
    return 1 + ext_words(p.src_kind) + ext_words(p.dst_kind);
  }
}

// Works out a row's clocks as a base for the instruction plus the operand time of its memory kind.
// The count belongs to the pattern, so it cannot depend on run-time values such as a shift count,
// a divisor or a MOVEM register list.
uint32_t rule_clocks(const iib &p)
{
  const uint32_t s = p.size, sk = p.src_kind, dk = p.dst_kind;
  const bool l = s == sz_long;
  const auto bl = [l](uint32_t bw, uint32_t lg) { return l ? lg : bw; };
  // The immediate forms share a mnemonic with the register forms but have their own base times.
  // Their opcodes have 0 in the top four bits, which tells them apart.
  const bool line0 = (p.match >> 12) == 0;
  // ADDQ and SUBQ have two rows each per form: quick3 for counts 1 to 7 and fixed for a count of
  // 8.
  const bool quick = sk == opkind_quick3 || sk == opkind_fixed;
  switch (p.mnemonic) {
  case i_OR: case i_AND: case i_SUB: case i_ADD: case i_EOR: case i_CMP:
    // The order of these tests matters, as each one relies on the forms above it having returned.
    // CMPI comes before the general immediate rule because CMP has its own base times: 0x0C90 is
    // 20 + 8 = 28.
    if (line0 && p.mnemonic == i_CMP)
      return dk == opkind_dn ? bl(8, 14) : bl(16, 20) + ea_time(dk, s);
    if (line0)
      return dk == opkind_dn ? bl(8, 16) : bl(20, 12) + ea_time(dk, s);
    if (quick)
      return dk == opkind_dn ? bl(4, 8) : bl(20, 12) + ea_time(dk, s);
    // CMPM reads two memory operands, so the operand time counts twice: 12 + 2 * 10 = 32 for the
    // long form 0xB188. It must come before the plain CMP rule, which counts a single operand.
    if (p.mnemonic == i_CMP && sk == opkind_postinc && dk == opkind_postinc)
      return 12 + 2 * ea_time(sk, s);
    if (p.mnemonic == i_CMP)
      return is_reg(sk) ? bl(4, 6) : is_imm(sk) ? bl(8, 14) : bl(4, 6) + ea_time(sk, s);
    if (p.mnemonic == i_EOR)
      return dk == opkind_dn ? bl(4, 8) : bl(8, 12) + ea_time(dk, s);
    if (dk == opkind_dn)
      return is_reg(sk) ? bl(4, 8) : is_imm(sk) ? bl(8, 16) : bl(4, 6) + ea_time(sk, s);
    return bl(8, 12) + ea_time(dk, s);
  case i_ORSR: case i_ANDSR: case i_EORSR: return 20;
  case i_ADDA: case i_SUBA:
    if (quick)
      return 8;
    return is_reg(sk) ? 8 : is_imm(sk) ? bl(12, 16) : bl(8, 6) + ea_time(sk, s);
  case i_CMPA: return is_reg(sk) ? 6 : is_imm(sk) ? 10 : 6 + ea_time(sk, s);
  // The memory form pre-decrements both operands, so its operand time doubles: ADDX.L 0xD188 is 10
  // + 2 * 10 = 30.
  case i_ADDX: case i_SUBX: return sk == opkind_dn ? bl(4, 8) : bl(6, 10) + 2 * ea_time(sk, s);
  case i_ABCD: case i_SBCD: return sk == opkind_dn ? 6 : 6 + 2 * ea_time(sk, s);
  case i_NEGX: case i_CLR: case i_NEG: case i_NOT:
    return sk == opkind_dn ? bl(4, 6) : bl(8, 12) + ea_time(sk, s);
  case i_TST: return 4 + ea_time(sk, s);
  case i_TAS: return sk == opkind_dn ? 4 : 10 + ea_time(sk, s);
  case i_NBCD: return sk == opkind_dn ? 6 : 8 + ea_time(sk, s);
  case i_Scc: case i_SF: return sk == opkind_dn ? 4 : 8 + ea_time(sk, s);
  case i_MOVEFSR: return sk == opkind_dn ? 6 : 8 + ea_time(sk, s);
  case i_MOVETSR: return is_imm(sk) ? 16 : 12 + ea_time(sk, s);
  case i_CHK: return is_imm(sk) ? 14 : 10 + ea_time(sk, s);
  case i_MULU: case i_MULS: return is_imm(sk) ? 42 : 38 + ea_time(sk, s);
  case i_DIVU: return is_imm(sk) ? 136 : 132 + ea_time(sk, s);
  // DIVS from an absolute long address, 0x81F9, is 150 + 12 = 162.
  case i_DIVS: return is_imm(sk) ? 154 : 150 + ea_time(sk, s);
  case i_MOVEPMR: case i_MOVEPRM: return l ? 24 : 16;
  // The bit instructions add no operand time. Only register or memory destination, and register or
  // immediate bit number, make a difference: BCHG with an immediate on an indexed address is a
  // flat 16.
  case i_BTST:
    if (sk == opkind_dn)
      return dk == opkind_dn ? 6 : 4;
    return dk == opkind_dn ? 10 : 12;
  case i_BCHG: case i_BCLR: case i_BSET:
    if (sk == opkind_dn)
      return dk == opkind_dn ? 10 : 8;
    return dk == opkind_dn ? 14 : 16;
  case i_ASR: case i_LSR: case i_ROXR: case i_ROR:
  case i_ASL: case i_LSL: case i_ROXL: case i_ROL:
    // Just the long shift with its count in a register costs 10. Immediate counts and memory
    // shifts are 8 at any size.
    return dk == opkind_dn && sk == opkind_dn ? bl(8, 10) : 8;
  case i_MOVEMRM: return 16;
  case i_MOVEMMR: return 20;
  case i_Bcc: case i_DBcc: case i_DBRA: return 10;
  case i_BSR: return 18;
  case i_LEA: case i_PEA: case i_JMP: case i_JSR: {
    // The column is the instruction and the row is the addressing class: indirect, one extension
    // word, indexed, and the rest, which is absolute long. LEA with a PC displacement reads
    // t[1][0] = 8 and JSR to an absolute long address t[3][3] = 20.
    const int col = p.mnemonic == i_LEA ? 0 : p.mnemonic == i_PEA ? 1 : p.mnemonic == i_JMP ? 2 : 3;
    static const uint32_t t[4][4] = {{4, 12, 8, 16}, {8, 16, 10, 18}, {12, 20, 14, 22}, {12, 20, 12, 20}};
    const int row = sk == opkind_ind ? 0
                    : (sk == opkind_disp || sk == opkind_absw || sk == opkind_pcdisp) ? 1
                    : (sk == opkind_index || sk == opkind_pcindex) ? 2
                                                                     : 3;
    return t[row][col];
  }
  case i_SWAP: case i_EXT: case i_MOVETUSP: case i_MOVEFUSP: case i_TRAP: case i_TRAPV:
  case i_NOP: case i_STOP: case i_LINE10: case i_LINE15:
    return 4;
  case i_EXG: return 6;
  case i_UNLK: return 12;
  case i_LINK: return 16;
  case i_RTE: case i_RTS: case i_RTR: return 20;
  case i_RESET: return 132;
  case i_ILLEGAL: return 0;
  case i_MOVE: case i_MOVEA: {
    // MOVEQ has to leave first, because its source kind has no entry in the array below.
    if (sk == opkind_quick8s)
      return 8;  // MOVEQ
    // MOVE has times of its own instead of ea_time, and they ignore the size. A word MOVE from
    // post-increment to a data register is 8, while ADD with the same operands is 4 + 6 = 10. The
    // source entries already include the base of 4: 0x23E8 is 12 + 12 = 24.
    static const uint32_t src[14] = {4, 4, 8, 8, 10, 12, 14, 12, 16, 12, 14, 8, 8, 8};
    static const uint32_t dst[9] = {0, 0, 4, 4, 4, 8, 10, 8, 12};
    return src[sk] + dst[dk];
  }
  }
  // A mnemonic without a rule gets a count that no row is meant to hold, so the comparison fails
  // instead of passing by chance.
  return ~0u;
}

constexpr uint8_t RX = IIB_FLAG_X, RN = IIB_FLAG_N, RZ = IIB_FLAG_Z, RV = IIB_FLAG_V;
constexpr uint8_t RNZVC = 30, RALL = IIB_FLAGS_ALL;

// A result of 0 also means that the row has a single handler, which
// EveryOpcodeMapsToItsPatternAndHandlers checks. Of the flag rules, only those of the decimal
// instructions differ between the two builds.
uint8_t rule_set(const iib &p)
{
  switch (p.mnemonic) {
  case i_ABCD: case i_SBCD: case i_NBCD:
    return ops_console ? (uint8_t)(RX | RZ | IIB_FLAG_C) : RALL;
  case i_ADD: case i_SUB: case i_ADDX: case i_SUBX: case i_NEG: case i_NEGX:
  case i_ASL: case i_ASR: case i_LSL: case i_LSR: case i_ROXL: case i_ROXR:
  case i_MOVETSR: case i_RTE: case i_RTR: case i_STOP:
    return RALL;
  case i_MOVE:
    return p.dst_kind == opkind_an ? 0 : RNZVC;  // MOVEA.L sets nothing
  case i_OR: case i_AND: case i_EOR: case i_CMP: case i_CMPA: case i_CLR: case i_NOT:
  case i_TST: case i_TAS: case i_EXT: case i_SWAP: case i_MULU: case i_MULS:
  case i_DIVU: case i_DIVS: case i_ROL: case i_ROR:
    return RNZVC;
  case i_BTST: case i_BCHG: case i_BCLR: case i_BSET: return RZ;
  case i_CHK: return RN;
  default: return 0;
  }
}

// Flags that must hold the right value before the instruction runs, because its handler reads them
// or may leave them in place. ASL by a register count lists X, since a count of 0 keeps it; ASL by
// an immediate lists nothing, since that count is 1 to 8.
uint8_t rule_used(const iib &p)
{
  switch (p.mnemonic) {
  case i_Bcc: case i_BSR: case i_DBcc: case i_DBRA: case i_Scc: case i_SF: case i_TRAP:
  case i_LINE10: case i_LINE15: case i_MOVEFSR: case i_ORSR: case i_ANDSR: case i_EORSR:
    return RALL;
  case i_ADDX: case i_SUBX: case i_ABCD: case i_SBCD: case i_NEGX: case i_NBCD: return RX | RZ;
  case i_ROXL: case i_ROXR: return RX;
  case i_TRAPV: return RV;
  case i_CLR: return RNZVC;
  // flags the handler may leave as they were: a register count of 0 keeps X,
  // a division by zero keeps every flag and an overflow keeps Z, a passing
  // CHK keeps N
  case i_ASL: case i_ASR: case i_LSL: case i_LSR: return p.src_kind == opkind_dn ? RX : 0;
  case i_DIVU: case i_DIVS: return RALL;
  case i_CHK: return RN;
  default: return 0;
  }
}

// The word forms write the whole status register, including the supervisor bit and interrupt mask,
// while the byte forms reach just the condition codes. That is why 0x46C0 ends a block and is
// privileged and 0x44C0 is neither.
bool rule_whole_sr(const iib &p)
{
  return (p.mnemonic == i_ORSR || p.mnemonic == i_ANDSR || p.mnemonic == i_EORSR ||
          p.mnemonic == i_MOVETSR) && p.size == sz_word;
}

// CHK, TRAPV and the divisions usually go on to the next instruction, but they can raise an
// exception, and then nothing after them in the block may run. So they end a block just as a
// branch does.
bool rule_ends(const iib &p)
{
  switch (p.mnemonic) {
  case i_Bcc: case i_BSR: case i_DBcc: case i_DBRA: case i_JSR: case i_JMP: case i_RTS:
  case i_RTR: case i_RTE: case i_STOP: case i_RESET: case i_ILLEGAL: case i_TRAP:
  case i_TRAPV: case i_LINE10: case i_LINE15: case i_CHK: case i_DIVU: case i_DIVS:
  case i_MOVETUSP: case i_MOVEFUSP:
    return true;
  default:
    return rule_whole_sr(p);
  }
}

// This gives the 17 rows of the Counts test: 11 word moves to SR, the word forms of ORSR, ANDSR
// and EORSR, and RESET, STOP and RTE.
bool rule_priv(const iib &p)
{
  return rule_whole_sr(p) || p.mnemonic == i_RESET || p.mnemonic == i_STOP || p.mnemonic == i_RTE;
}

// SampleOpcodes pins chosen rows to literal numbers; this test holds each row to the rule
// functions above. A deliberate change to a row needs its rule changed too, and its sample if it
// has one.
TEST_F(CpuTable, EveryRowFollowsTheRules)
{
  for (unsigned int n = 0; n < iibs_num; n++) {
    const iib &p = iibs[n];
    SCOPED_TRACE(testing::Message() << "pattern " << n << " " << mnemonic_table[p.mnemonic].name
                                    << " size " << p.size << " kinds " << p.src_kind << ","
                                    << p.dst_kind);
    EXPECT_EQ(p.words, rule_words(p));
    EXPECT_EQ(p.clocks, rule_clocks(p));
    EXPECT_EQ(p.flags_set, rule_set(p));
    EXPECT_EQ(p.flags_used, rule_used(p));
    EXPECT_EQ((bool)p.ends_block, rule_ends(p));
    EXPECT_EQ((bool)p.privileged, rule_priv(p));
    // TRAP's vector and MOVEQ's value are encoded in the opcode as well, but there 0 is an
    // ordinary value, so their kinds are left out.
    const bool quick_field = p.src_kind == opkind_quick3 || p.src_kind == opkind_quick8;
    EXPECT_EQ((bool)p.nonzero_src, quick_field);
    // 1 for the memory shifts and rotates, 8 for the other fixed operands
    const bool shift = p.mnemonic >= i_ASR && p.mnemonic <= i_ROL;
    // ASR.B with a count of 8, 0xE000, holds 8, and the one-bit memory shift 0xE0F9 holds 1. The
    // shift test relies on the eight shift mnemonics being consecutive in the enum from i_ASR to
    // i_ROL.
    EXPECT_EQ(p.fixed_value,
              p.src_kind == opkind_fixed ? (shift && is_mem(p.dst_kind) ? 1u : 8u) : 0u);
  }
}

// Checks the offset that num() applies. Windowed row 197 is BTST with an immediate destination;
// the console leaves it out, so BCHG moves from 198 to 197 and the last row from 1614 to 1613.
TEST_F(CpuTable, ConsoleNumberingAndDecimalFlags)
{
  const iib *btst_imm = cpu68k_iibtable[0x013C];
  const iib *bchg = cpu68k_iibtable[0x0150];  // BCHG D0,(A0)
  const iib *abcd = cpu68k_iibtable[0xC100];
  const iib *sbcd = cpu68k_iibtable[0x8108];
  const iib *nbcd = cpu68k_iibtable[0x4810];
  ASSERT_NE(bchg, nullptr);
  ASSERT_NE(abcd, nullptr);
  if (ops_console) {
    EXPECT_EQ(btst_imm, nullptr);
    EXPECT_EQ(bchg->handler_index, 197u);
    EXPECT_EQ(cpu68k_iibtable[0x4E71]->handler_index, 745u);
    EXPECT_EQ(cpu68k_iibtable[0xF000]->handler_index, 1613u);
    EXPECT_EQ(cpu68k_iibtable[0x5000 | 0x0200]->handler_index, 783u);  // ADDQ.B #1,D0
    for (const iib *p : {abcd, sbcd, nbcd})
      EXPECT_EQ(p->flags_set, IIB_FLAG_X | IIB_FLAG_Z | IIB_FLAG_C);
  } else {
    ASSERT_NE(btst_imm, nullptr);
    EXPECT_EQ(btst_imm->handler_index, 197u);
    EXPECT_EQ(btst_imm->dst_kind, opkind_immb);
    EXPECT_EQ(btst_imm->words, 2u);
    EXPECT_EQ(btst_imm->clocks, 4u);
    EXPECT_EQ(btst_imm->flags_set, IIB_FLAG_Z);
    EXPECT_EQ(bchg->handler_index, 198u);
    EXPECT_EQ(cpu68k_iibtable[0x4E71]->handler_index, 746u);
    for (const iib *p : {abcd, sbcd, nbcd})
      EXPECT_EQ(p->flags_set, IIB_FLAGS_ALL);
  }
}

TEST_F(CpuTable, MalformedTablesAreRefused)
{
  // Two handlers for each of the two rows, borrowed from the real table.
  cpu68k_handler funcs[4] = {cpu68k_funcindex[0], cpu68k_funcindex[1], cpu68k_funcindex[2],
                             cpu68k_funcindex[3]};
  iib rows[2];
  std::memcpy(rows, iibs, sizeof rows);  // ORI.B #,Dn and ORI.B #,(An)
  struct Case {
    const char *what;
    void (*spoil)(iib *);
    const char *message;
  };
  // Each case spoils one row. Both rows have a 3-bit register field. With mask 0xFFF0 bit 3 is in
  // neither mask nor field, and 0xFFF0 with 7 gives the 0xfff7 in the message. With mask 0xFFFF
  // the field's bits are claimed twice, and taking out 7 gives 0xfff8. A match of 0 makes row 1
  // claim opcode 0, which row 0 already has.
  const Case cases[] = {
    {"kind above 20", [](iib *r) { r[1].dst_kind = iib_opkind(21); }, "CPU definition #1 incorrect\n"},
    {"fields not covered", [](iib *r) { r[0].mask = 0xFFF0; }, "CPU definition #0 incorrect (0xfff7)"},
    {"fields twice", [](iib *r) { r[1].mask = 0xFFFF; }, "CPU definition #1 incorrect (0xfff8)"},
    {"conflict", [](iib *r) { r[1].match = 0x0000; }, "CPU definition #1 conflicts (0x0)"},
  };
  const int level = kes_loglevel;
  for (const Case &c : cases) {
    iib t[2];
    // Each case starts from unspoiled rows, so one defect cannot hide or cause the next.
    std::memcpy(t, rows, sizeof t);
    c.spoil(t);
    kes_loglevel = 1;
    stdout_capture cap;
    EXPECT_EQ(cpu68k_buildtables(t, 2, funcs), 1) << c.what;
    const std::string out = cap.end();
    // The level goes back before the check, so later tests log as before even when this one fails.
    kes_loglevel = level;
    EXPECT_NE(out.find(c.message), std::string::npos) << c.what << ": " << out;
  }
  std::memcpy(rows, iibs, sizeof rows);
  EXPECT_EQ(cpu68k_buildtables(rows, 2, funcs), 0);
  // Two rows with 8 registers each make 16 opcodes.
  EXPECT_EQ(cpu68k_totalinstr, 16u);
  // The builds above replaced the global tables that the other tests read. The checks before this
  // line are EXPECTs, which carry on after a failure; an ASSERT there could leave the test with
  // the two-row table in place.
  EXPECT_EQ(cpu68k_init(), 0);  // the real tables again
  EXPECT_EQ(cpu68k_totalfuncs, iibs_num);
}

TEST_F(CpuTable, NameTablesAndMovemBit)
{
  // The entry for a byte is the number of its lowest set bit, and 8 if no bit is set: 0x50 has
  // bits 4 and 6 set and gives 4. Odd bytes therefore give 0.
  EXPECT_EQ(movem_bit[0], 8);
  EXPECT_EQ(movem_bit[128], 7);
  EXPECT_EQ(movem_bit[0x50], 4);
  for (int i = 1; i < 256; i += 2)
    EXPECT_EQ(movem_bit[i], 0) << i;
  // The table is indexed directly by mnemonic, as the Counts test does, so entry i has to describe
  // mnemonic i.
  for (uint32_t i = 0; i < 76; i++)
    EXPECT_EQ(mnemonic_table[i].mnemonic, i);
  EXPECT_STREQ(mnemonic_table[i_MOVETUSP].name, "MOVETUSP");
  EXPECT_STREQ(mnemonic_table[i_DBcc].name, "DBcc");
  EXPECT_STREQ(mnemonic_table[75].name, "LINE15");
  // The entry after the last one repeats mnemonic 0, which entry 0 also holds, so that number
  // alone does not mark the end.
  EXPECT_EQ(mnemonic_table[76].mnemonic, 0u);
  EXPECT_STREQ(mnemonic_table[76].name, "");
  // The index is the 68000's 4-bit condition code, as found in bits 8 to 11 of a Bcc, DBcc or Scc
  // opcode.
  EXPECT_STREQ(condition_table[1], "F");
  EXPECT_STREQ(condition_table[14], "GT");
}

TEST_F(CpuTable, DecodedLengthEqualsPatternLength)
{
  // The zeros serve as extension words. The longest pattern is 5 words, or 10 bytes, so the
  // decoder stays inside the array.
  uint8_t bytes[16] = {};
  for (unsigned int n = 0; n < iibs_num; n++) {
    const iib &p = iibs[n];
    // The match value leaves the register fields at 0, which is valid for them. A nonzero_src
    // field needs at least 1, or the opcode would belong to a different row than the one passed
    // in.
    uint16_t op = p.match;
    if (p.nonzero_src)
      op |= (uint16_t)(1u << p.src_shift);  // a field value other than 0
    bytes[0] = (uint8_t)(op >> 8);
    bytes[1] = (uint8_t)op;
    ipc rec{};
    cpu68k_ipc(0x1000, bytes, &p, &rec);
    EXPECT_EQ(rec.words, p.words) << "pattern " << n;
    EXPECT_EQ(rec.opcode, op) << "pattern " << n;
    EXPECT_EQ(rec.flags_used, p.flags_used);
    EXPECT_EQ(rec.flags_set, p.flags_set);
  }
}

TEST_F(CpuTable, PredecodedOperandValues)
{
  struct Case {
    const char *what;
    uint32_t pc;
    uint8_t bytes[10];
    // A register operand leaves its value at 0 and its number is not stored here: addq.w #3,d1
    // expects dst 0. For a displacement off an address register only the sign-extended
    // displacement is kept.
    uint32_t src, dst;
    uint16_t words;
  };
  // PC-relative values and branch targets are stored as absolute addresses, counted from the word
  // after the opcode: 0x1000 + 2 + 0x10 = 0x1012. Indexed kinds keep the high byte of the
  // extension word in bits 24 to 31 and the address or displacement in the low 24 bits, so 0x1810
  // at 0x1000 becomes 0x18001012 and 0x20FE off A1 becomes 0x20FFFFFE.
  const Case cases[] = {
    {"lea (16,pc),a0", 0x1000, {0x41, 0xFA, 0x00, 0x10}, 0x1012, 0, 2},
    {"lea (-2,pc),a0", 0x1000, {0x41, 0xFA, 0xFF, 0xFE}, 0x1000, 0, 2},
    {"lea (16,pc,d1.l),a0", 0x1000, {0x41, 0xFB, 0x18, 0x10}, 0x18001012, 0, 2},
    {"lea (-2,pc,a3.w),a0 at ff1000", 0xFF1000, {0x41, 0xFB, 0xB0, 0xFE}, 0xB0FF1000, 0, 2},
    {"move.b (-2,a1,d2.w),d0", 0x200, {0x10, 0x31, 0x20, 0xFE}, 0x20FFFFFE, 0, 2},
    {"move.w $8000.w,d0", 0x200, {0x30, 0x38, 0x80, 0x00}, 0xFFFF8000, 0, 2},
    {"move.w (-4,a0),(8,a1)", 0x200, {0x33, 0x68, 0xFF, 0xFC, 0x00, 0x08}, 0xFFFFFFFC, 8, 3},
    {"move.l #$12345678,$ff0000", 0x200, {0x23, 0xFC, 0x12, 0x34, 0x56, 0x78, 0x00, 0xFF, 0x00, 0x00},
     0x12345678, 0x00FF0000, 5},
    {"ori.b #$80,d0", 0x200, {0x00, 0x00, 0x12, 0x80}, 0x80, 0, 2},
    {"moveq #-1,d0", 0x200, {0x70, 0xFF}, 0xFFFFFFFF, 0, 1},
    {"addq.w #3,d1", 0x200, {0x56, 0x41}, 3, 0, 1},
    {"trap #5", 0x200, {0x4E, 0x45}, 5, 0, 1},
    {"bcc.s -1 at 1000", 0x1000, {0x66, 0xFF}, 0x1001, 0, 1},
    {"bra.w -2 at 1000", 0x1000, {0x60, 0x00, 0xFF, 0xFE}, 0x1000, 0, 2},
    {"bsr.w +0x100", 0x1000, {0x61, 0x00, 0x01, 0x00}, 0x1102, 0, 2},
    {"dbra d0,-2", 0x1000, {0x51, 0xC8, 0xFF, 0xFE}, 0x1000, 0, 2},
    {"btst d0,(16,pc)", 0x1000, {0x01, 0x3A, 0x00, 0x10}, 0, 0x1012, 2},
  };
  for (const Case &c : cases) {
    const uint16_t op = (uint16_t)(c.bytes[0] << 8 | c.bytes[1]);
    const iib *p = cpu68k_iibtable[op];
    ASSERT_NE(p, nullptr) << c.what;
    ipc rec{};
    cpu68k_ipc(c.pc, c.bytes, p, &rec);
    EXPECT_EQ(rec.src, c.src) << c.what;
    EXPECT_EQ(rec.dst, c.dst) << c.what;
    EXPECT_EQ(rec.words, c.words) << c.what;
  }
  // no pattern: one word, nothing else
  const uint8_t bad[10] = {0x4E, 0x7A, 0x12, 0x34};
  ipc rec{};
  // A marker value: it must survive the call, which shows that src is not written when there is no
  // pattern.
  rec.src = 0x55;
  cpu68k_ipc(0x200, bad, nullptr, &rec);
  EXPECT_EQ(rec.opcode, 0x4E7A);
  EXPECT_EQ(rec.words, 1);
  EXPECT_EQ(rec.src, 0x55u);
}

} // namespace
