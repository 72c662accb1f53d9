// The 68000 disassembler: instruction texts for a table of opcodes, operand
// texts per kind, and whole dump lines with their columns. The console
// program has no disassembler.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "cpu68k.h"
#include "diss68k.h"
#include "headless.h"

namespace {

#if !KES_SVGA

std::vector<uint8_t> bytes_of(const std::vector<uint16_t> &words)
{
  std::vector<uint8_t> b;
  for (uint16_t w : words) {
    b.push_back((uint8_t)(w >> 8));
    b.push_back((uint8_t)w);
  }
  while (b.size() < 16)
    b.push_back(0);
  return b;
}

std::string text_at(uint32_t addr, const std::vector<uint16_t> &words, int *covered = nullptr)
{
  const std::vector<uint8_t> b = bytes_of(words);
  char line[DISS68K_LINEMAX];
  const int n = diss68k_getdumpline(addr, b.data(), line);
  if (covered)
    *covered = n;
  return line;
}

// The text part of a dump line (after the second " : ").
std::string instruction_text(uint32_t addr, const std::vector<uint16_t> &words)
{
  const std::vector<uint8_t> b = bytes_of(words);
  t_ipc rec;
  std::memset(&rec, 0, sizeof rec);
  cpu68k_ipc(addr, b.data(), cpu68k_iibtable[words[0]], &rec);
  char out[DISS68K_LINEMAX];
  if (!diss68k_gettext(&rec, out))
    return "<none>";
  return out;
}

class Diss : public ::testing::Test {
protected:
  static void SetUpTestSuite() { headless_init(); }
};

TEST_F(Diss, InstructionTexts)
{
  struct Case {
    uint32_t addr;
    std::vector<uint16_t> words;
    const char *text;
  };
  const Case cases[] = {
    {0x1000, {0x4E71}, "NOP        "},
    {0x1000, {0x6010}, "BRA.B      $00001012"},
    {0x1000, {0x6200, 0x0010}, "BHI.W      $00001012"},
    {0x1000, {0x6000, 0xFFFE}, "BRA.W      $00001000"},
    {0x1000, {0x61FE}, "BSR.B      $00001000"},
    {0x1000, {0x57C8, 0xFFFE}, "DBEQ.W     $00001000,D0"},
    {0x1000, {0x50CB, 0x0004}, "DBT.W      $00001006,D3"},
    {0x1000, {0x51C9, 0xFFFC}, "DBRA.W     $00000ffe,D1"},
    {0x1000, {0x52C0}, "SHI.B      D0"},
    {0x1000, {0x51D1}, "SF.B       (A1)"},
    {0x1000, {0x3340, 0x0004}, "MOVE.W     D0,$0004(A1)"},
    {0x1000, {0x7E80}, "MOVE.L     #-128,D7"},
    {0x1000, {0x70FF}, "MOVE.L     #-1,D0"},
    {0x1000, {0x5080}, "ADD.L      #8,D0"},
    {0x1000, {0x5248}, "ADDA.W     #1,A0"},
    {0x1000, {0xE000}, "ASR.B      #8,D0"},
    {0x1000, {0xE242}, "ASR.W      #1,D2"},
    {0x1000, {0x3038, 0x8000}, "MOVE.W     $ffff8000,D0"},
    {0x1000, {0x23F9, 0x00FF, 0x0000, 0x00FF, 0x0010}, "MOVE.L     $00ff0000,$00ff0010"},
    {0x1000, {0x203C, 0x1234, 0x5678}, "MOVE.L     #$12345678,D0"},
    {0x1000, {0x3030, 0x10FE}, "MOVE.W     $fe(A0,Rx.X),D0"},
    {0x2000, {0x303B, 0x1004}, "MOVE.W     $10002006(pc, Rx.X),D0"},
    {0x3000, {0x303A, 0x0010}, "MOVE.W     $00003012(pc),D0"},
    {0x1000, {0x2F08}, "MOVE.L     A0,-(A7)"},
    {0x1000, {0x2458}, "MOVE.L     (A0)+,A2"},
    {0x1000, {0x3458}, "MOVEA.W    (A0)+,A2"},
    {0x1000, {0x48E7, 0xC080}, "MOVEMRM.L  #$c080,-(A7)"},
    {0x1000, {0x4CDF, 0x0103}, "MOVEMMR.L  #$0103,(A7)+"},
    {0x1000, {0x4E43}, "TRAP       #3"},
    {0x1000, {0xA123}, "LINE10     "},
    {0x1000, {0xF000}, "LINE15     "},
    {0x1000, {0x003C, 0x00FF}, "ORSR.B     #$ff"},
    {0x1000, {0x46FC, 0x2700}, "MOVETSR.W  #$2700"},
    {0x1000, {0x44C0}, "MOVETSR.B  D0"},
    {0x1000, {0x40E7}, "MOVEFSR.W  -(A7)"},
    {0x1000, {0x0810, 0x0009}, "BTST.B     #$09,(A0)"},
    {0x1000, {0x0340}, "BCHG.L     D1,D0"},
    {0x1000, {0x0188, 0x0002}, "MOVEPRM.W  D0,$0002(A0)"},
    {0x1000, {0x4E60}, "MOVETUSP.L A0"},
    {0x1000, {0x4E6B}, "MOVEFUSP.L ,A3"}, // a destination alone still gets its comma
    {0x1000, {0x4E56, 0xFFF8}, "LINK.W     #$fff8,A6"},
    {0x1000, {0x4E72, 0x2300}, "STOP       #$2300"},
    {0x1000, {0x41FA, 0x0002}, "LEA.L      $00001004(pc),A0"},
    {0x1000, {0x4AFC}, "ILLEGAL    "},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(instruction_text(c.addr, c.words), c.text);
  }
  EXPECT_EQ(instruction_text(0x1000, {0x4E7A}), "<none>") << "no pattern: empty text, result 0";
}

TEST_F(Diss, OperandTexts)
{
  // MOVE.W with a (d16,An) destination and a Dn source, operand by operand.
  const std::vector<uint8_t> b = bytes_of({0x3340, 0x0004});
  t_ipc rec;
  std::memset(&rec, 0, sizeof rec);
  const t_iib *p = cpu68k_iibtable[0x3340];
  ASSERT_NE(p, nullptr);
  cpu68k_ipc(0x1000, b.data(), p, &rec);
  char out[DISS68K_LINEMAX];
  diss68k_getoperand(out, &rec, p, 0);
  EXPECT_STREQ(out, "D0");
  diss68k_getoperand(out, &rec, p, 1);
  EXPECT_STREQ(out, "$0004(A1)");
  // NOP has no operands.
  rec.opcode = 0x4E71;
  diss68k_getoperand(out, &rec, cpu68k_iibtable[0x4E71], 0);
  EXPECT_STREQ(out, "");
}

// A dump line: address in six columns, the words, padding to column 29, the
// bytes as characters, padding to column 39, pattern number and text.
TEST_F(Diss, DumpLines)
{
  int n = 0;
  EXPECT_EQ(text_at(0x200, {0x4E71}, &n),
            "   200 : 4e71                : Nq       :  746 : NOP        \n");
  EXPECT_EQ(n, 1);

  EXPECT_EQ(text_at(0x000004, {0x0000, 0x0200}, &n),
            "     4 : 0000 0200           : ....     :    0 : dc.l $00000200\n");
  EXPECT_EQ(n, 2) << "the vector table is shown as longs";
  EXPECT_EQ(text_at(0x0000FC, {0x4E71, 0x4E71}, &n),
            "    fc : 4e71 4e71           : NqNq     :  746 : dc.l $4e714e71\n");
  EXPECT_EQ(n, 2);

  EXPECT_EQ(text_at(0x1000, {0x4E7A}, &n),
            "  1000 : 4e7a                : Nz       :      : Illegal Instruction\n");
  EXPECT_EQ(n, 1);

  // A five-word instruction: the columns are already past both pads.
  EXPECT_EQ(text_at(0xFF1000, {0x23F9, 0x4142, 0x4344, 0x00FF, 0x0010}, &n),
            "ff1000 : 23f9 4142 4344 00ff 0010 : ..ABCD.... :  390 : "
            "MOVE.L     $41424344,$00ff0010\n");
  EXPECT_EQ(n, 5);

  EXPECT_EQ(text_at(0x1000, {0x6010}, &n),
            "  1000 : 6010                : ..       : 1048 : BRA.B      $00001012\n");
  EXPECT_EQ(n, 1);
}

#else

// The console program has no disassembler; its pattern table still maps
// every opcode the disassembler of the windowed program would show.
TEST(Diss, ConsoleTableNumbersOneLowerFrom198)
{
  headless_init();
  ASSERT_NE(cpu68k_iibtable[0x4E71], nullptr);
  EXPECT_EQ(cpu68k_iibtable[0x4E71]->handler_index, 745u);
  EXPECT_EQ(cpu68k_iibtable[0x0800]->handler_index, 130u) << "below 198 the numbers agree";
}

#endif

} // namespace
