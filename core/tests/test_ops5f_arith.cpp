// Arithmetic and logical instructions of opcode lines 5 and 7-D, run as
// assembled 68000 routines through the run loop (from the cartridge and from
// work RAM) and through both handler variants directly.
#include "ops5f_harness.h"

#include "mem68k.h"

using namespace ops5f;

namespace {

#if defined(KES_SVGA) && KES_SVGA
// Selects expected values only: the rows name the same routines in both builds. KES_SVGA has to be
// defined and nonzero to get here.
constexpr bool console = true;
#else
// Also taken when KES_SVGA is defined as 0. Because console is a constant and not a macro, both
// sides of each conditional expectation below are compiled in either build.
constexpr bool console = false;
#endif

// ABCD and SBCD write N and V only in the windowed build; the console
// build's rows set X, Z and C alone.
constexpr uint32_t bcd_ccr(uint32_t windowed, uint32_t ccr_in)
{
  // The console side takes X, Z and C from the windowed result and N and V from the flags before
  // the instruction. For windowed X | N | V | C with X going in, it gives X | C; for windowed 0
  // with N | V going in, it gives N | V. So ccr_in must equal the row's own input flags, or the
  // console expectation is wrong.
  return console ? ((windowed & (X | Z | C)) | (ccr_in & (N | V))) : windowed;
}

// Googletest builds a new fixture for each test, so no test sees registers or memory left by
// another. Rows inside one test do share the same machine.
class Arith : public ::testing::Test {
protected:
  // Must be loaded before use: rows refer to assembled routines by name, and the last test looks
  // them up in m.routines.
  machine m;
  // A fatal assertion in SetUp makes googletest skip the test body, so a missing or unreadable
  // program gives one clear failure instead of a failure for each row.
  void SetUp() override { ASSERT_TRUE(m.load("ops5f_arith.bin")); }
};

// ADDQ and SUBQ with a data register change only the operand size: 0x123456FF plus 1 as a byte
// gives 0x12345600 with X, Z and C. With an address register even the word form works on 32 bits:
// 0x00010000 minus 8 gives 0x0000FFF8, where a word-only subtraction would leave 0x0001FFF8.
TEST_F(Arith, QuickAddSubtract)
{
  // A row holds the routine, registers and flags before, registers and flags after, then
  // optionally the memory bytes before and after. Registers keep 32 bits while memory is listed by
  // its 24-bit address, so A7 = 0xFFFF0100 reaches 0xFF0100. The indexed rows show the same cut:
  // 0x00FF0000 + 0x01010222 - 2 is 0x02000220, which addresses 0x000220, whereas the word index
  // 0x0222 gives 0xFF0220.
  m.run_all({
      {"addqb1_d0", {{D0, 0x123456FF}}, 0, {{D0, 0x12345600}}, X | Z | C},
      {"addqb1_d0", {{D0, 0x123456FF}}, X | N | Z | V | C, {{D0, 0x12345600}}, X | Z | C},
      {"subqw1_d0", {{D0, 0xABCD8000}}, 0, {{D0, 0xABCD7FFF}}, V},
      {"subqb1_d0", {{D0, 0x00000000}}, 0, {{D0, 0x000000FF}}, X | N | C},
      {"addql8_d0", {{D0, 0xFFFFFFF8}}, 0, {{D0, 0}}, X | Z | C},
      {"addql8_d0", {{D0, 0x7FFFFFFC}}, X, {{D0, 0x80000004}}, N | V},
      // address registers: the whole register, no flag
      {"addqw1_a0", {{A0, 0x0000FFFF}}, X | N | Z | V | C, {{A0, 0x00010000}}, X | N | Z | V | C},
      {"addqw1_a0", {{A0, 0x0000FFFF}}, 0, {{A0, 0x00010000}}, 0},
      {"subql8_a0", {{A0, 4}}, Z, {{A0, 0xFFFFFFFC}}, Z},
      {"subqw8_a0", {{A0, 0x00010000}}, 0, {{A0, 0x0000FFF8}}, 0},
      // byte steps: 2 through A7, 1 through A0
      {"addqb3_a7p", {{A7, 0xFFFF0100}}, 0, {{A7, 0xFFFF0102}}, 0, {{0xFF0100, {0x10}}}, {{0xFF0100, {0x13}}}},
      {"addqb3_a7m", {{A7, 0x00FF0102}}, 0, {{A7, 0x00FF0100}}, X | C, {{0xFF0100, {0xFE}}}, {{0xFF0100, {0x01}}}},
      {"addqb3_a0p", {{A0, 0x00FF0200}}, 0, {{A0, 0x00FF0201}}, N | V, {{0xFF0200, {0x7F}}}, {{0xFF0200, {0x82}}}},
      {"addqb3_a0m", {{A0, 0x00FF0201}}, 0, {{A0, 0x00FF0200}}, 0, {{0xFF0200, {0x05}}}, {{0xFF0200, {0x08}}}},
      {"addql1_a0m", {{A0, 0x00FF0304}}, 0, {{A0, 0x00FF0300}}, 0, {{0xFF0300, {0x00, 0x00, 0xFF, 0xFF}}},
       {{0xFF0300, {0x00, 0x01, 0x00, 0x00}}}},
      // (xxx).W 0x8100 is sign-extended to 0xFFFF8100, work RAM
      {"subqw2_absw", {}, 0, {}, X | N | C, {{0xFF8100, {0x00, 0x01}}}, {{0xFF8100, {0xFF, 0xFF}}}},
      {"addqw5_disp", {{A1, 0x00FF0400}}, 0, {}, 0, {{0xFF0410, {0x12, 0x34}}}, {{0xFF0410, {0x12, 0x39}}}},
      // word index 0xFFFF counts as -1; an odd word address is used as it is
      {"addqw5_idxw", {{A1, 0x00FF0400}, {D1, 0x0001FFFF}}, 0, {}, X | C, {{0xFF03FD, {0xFF, 0xFE}}},
       {{0xFF03FD, {0x00, 0x03}}}},
      {"addqw5_idxw", {{A1, 0x00FF0000}, {D1, 0x01010222}}, 0, {}, 0, {{0xFF0220, {0x12, 0x34}}},
       {{0xFF0220, {0x12, 0x39}}}},
      // the same register as a long index leaves the work RAM: it reads the
      // cartridge word 0x7FFF at 0x220, and the write there is ignored
      {"addqw5_idxl", {{A1, 0x00FF0000}, {D1, 0x01010222}}, 0, {}, N | V, {{0xFF0220, {0x12, 0x34}}}},
      {"addql8_idxa", {{A1, 0x00FF0500}, {A2, 0x1234FFFC}}, 0, {}, 0, {{0xFF0500, {0, 0, 0, 0xF8}}},
       {{0xFF0500, {0, 0, 1, 0}}}},
      {"addqb7_absl", {}, 0, {}, X | Z | C, {{0xFF0040, {0xF9}}}, {{0xFF0040, {0x00}}}},
      {"subql1_ind", {{A0, 0x00FF0600}}, 0, {}, V, {{0xFF0600, {0x80, 0, 0, 0}}},
       {{0xFF0600, {0x7F, 0xFF, 0xFF, 0xFF}}}},
      // a long at the last word of the work RAM: low word into the spare bytes
      {"subql1_ind", {{A0, 0x00FFFFFE}}, 0, {}, 0, {{0xFFFFFE, {0x00, 0x01, 0x00, 0x00}}},
       {{0xFFFFFE, {0x00, 0x00, 0xFF, 0xFF}}}},
  });
}

// The 8-bit immediate is sign-extended and replaces the whole register: 0x80 becomes 0xFFFFFF80
// and 0x7F becomes 0x0000007F. N and Z follow the result, V and C are cleared and X is kept.
TEST_F(Arith, Moveq)
{
  // The two moveq_m1 rows differ in X on entry and expect that same X on exit, which tells keeping
  // X apart from setting or clearing it.
  m.run_all({
      {"moveq_m1", {{D0, 0x12345678}}, X, {{D0, 0xFFFFFFFF}}, X | N},
      {"moveq_m1", {{D0, 0}}, Z | V | C, {{D0, 0xFFFFFFFF}}, N},
      {"moveq_0", {{D0, 0x12345678}}, X | N | V | C, {{D0, 0}}, X | Z},
      {"moveq_m128", {}, 0, {{D5, 0xFFFFFF80}}, N},
      {"moveq_127", {}, N | C, {{D7, 0x0000007F}}, 0},
  });
}

// AND, OR and EOR set N and Z from the result at the operand size, clear V and C and leave X
// alone. A word EOR of 0x12345678 with 0x00FF gives 0x12345687: the upper half stays and N is
// taken from bit 15, not bit 31.
TEST_F(Arith, Logical)
{
  // Rows that read a register without listing it use the harness's default value. The eorb_d2d2
  // result 0xD0D02200 is the default D2 with its low byte cleared, so a change of the defaults
  // also changes such rows. In the same way orb_d0_a7m lists no memory and expects Z, which needs
  // the byte at 0xFF0100 to start as 0.
  m.run_all({
      {"eorl_d2d2", {}, X | N | Z | V | C, {{D2, 0}}, X | Z},
      {"eorb_d2d2", {}, X | N | V | C, {{D2, 0xD0D02200}}, X | Z},
      {"eorw_d1d0", {{D0, 0x12345678}, {D1, 0xFFFF00FF}}, 0, {{D0, 0x12345687}}, 0},
      {"andw_imm0", {{D0, 0x1234ABCD}}, 0, {{D0, 0x12340000}}, Z},
      {"orb_d1d1", {{D1, 0x000000F0}}, X | V | C, {}, X | N},
      {"orb_imm80", {{D0, 0xFFFFFF00}}, V | C, {{D0, 0xFFFFFF80}}, N},
      {"andl_d1d0", {{D0, 0xFFFFFFFF}, {D1, 0x7FFFFFFF}}, N, {{D0, 0x7FFFFFFF}}, 0},
      {"andl_imm", {{D0, 0xFFFFFFFF}}, 0, {{D0, 0x7FFF00FF}}, 0},
      {"orb_d0_a7p", {{A7, 0x00FF0100}, {D0, 0x01}}, 0, {{A7, 0x00FF0102}}, N, {{0xFF0100, {0x80}}},
       {{0xFF0100, {0x81}}}},
      {"orb_d0_a7m", {{A7, 0x00FF0102}, {D0, 0}}, 0, {{A7, 0x00FF0100}}, Z},
      {"orb_d0_a6m", {{A6, 0x00FF0102}, {D0, 0x01}}, 0, {{A6, 0x00FF0101}}, 0, {{0xFF0101, {0x02}}},
       {{0xFF0101, {0x03}}}},
      {"andl_d1_a0m", {{A0, 0x00FF0204}, {D1, 0x0F0F0F0F}}, 0, {{A0, 0x00FF0200}}, 0,
       {{0xFF0200, {0xFF, 0xFF, 0xFF, 0xFF}}}, {{0xFF0200, {0x0F, 0x0F, 0x0F, 0x0F}}}},
      {"andl_d1_a0p", {{A0, 0x00FF0200}, {D1, 0x80000000}}, 0, {{A0, 0x00FF0204}}, N,
       {{0xFF0200, {0x80, 0x00, 0x00, 0x01}}}, {{0xFF0200, {0x80, 0x00, 0x00, 0x00}}}},
      {"orl_d1_ind", {{A0, 0x00FFFFFE}, {D1, 0x80000000}}, 0, {}, N, {{0xFFFFFE, {0x00, 0x01, 0x00, 0x02}}},
       {{0xFFFFFE, {0x80, 0x01, 0x00, 0x02}}}},
      {"eorw_d1_disp", {{A2, 0x00FF0304}, {D1, 0x0000FFFF}}, 0, {}, N, {{0xFF0300, {0x0F, 0xF0}}},
       {{0xFF0300, {0xF0, 0x0F}}}},
      {"orw_absl_d0", {{D0, 0x12340F00}}, 0, {{D0, 0x12340F0F}}, 0, {{0xFF0010, {0x00, 0x0F}}}},
      {"andb_pcd", {{D0, 0xFFFFFFFF}}, 0, {{D0, 0xFFFFFF3C}}, 0},
      {"orw_pcidx", {{D0, 0}, {D2, 0x00000002}}, 0, {{D0, 0x00000220}}, 0},
      {"orw_pcidx", {{D0, 0}, {D2, 0x00010004}}, 0, {{D0, 0x00004004}}, 0},
  });
}

// A long result to -(An) whose address is two bytes below the work RAM: the
// windowed build writes the low word straight into work RAM offset 0 and
// the high word through the memory map; the console build makes one long
// write through the memory map, which leaves the work RAM alone.
TEST_F(Arith, LongPredecrementSplit)
{
  // The predecrement takes 0xE00002 to 0xDFFFFE, so the high word of the long lies at 0xDFFFFE and
  // the low word at 0xE00000, an address that mirrors work RAM offset 0. With D1 = 0x12345678 the
  // windowed build leaves 0x56, 0x78 there; the empty console list expects no change.
  const std::vector<bytes_at> or_low = console ? std::vector<bytes_at>{} : std::vector<bytes_at>{{0xFF0000, {0x56, 0x78}}};
  // 0 minus 1 is 0xFFFFFFFF with X, N and C, so the low word that reaches work RAM is 0xFFFF.
  const std::vector<bytes_at> sub_low = console ? std::vector<bytes_at>{} : std::vector<bytes_at>{{0xFF0000, {0xFF, 0xFF}}};
  // Only the memory column depends on the build. The final A0 and the flags are the same in both,
  // because splitting the write does not change the computed result.
  m.run_all({
      {"orl_d1_a0m", {{A0, 0x00E00002}, {D1, 0x12345678}}, 0, {{A0, 0x00DFFFFE}}, 0, {}, or_low},
      {"subl_d1_a0m", {{A0, 0x00E00002}, {D1, 1}}, 0, {{A0, 0x00DFFFFE}}, X | N | C, {}, sub_low},
  });
}

// ADD and SUB set all five flags, X as a copy of C. That is why subl_d3d3 starts with X and C set
// and ends with Z alone: a register minus itself never borrows, so X must be cleared and not kept.
TEST_F(Arith, AddSubtract)
{
  // Signed overflow and carry are covered separately: 0x7FFFFFFF + 1 gives N and V without a
  // carry, 0x80000000 + 0x80000000 gives 0 with X, Z, V and C. The subl_d1_a0p row lists no memory
  // before the run and relies on it being zero: 0 - 1 stores 0xFFFFFFFF. The addw_pcd row adds a
  // constant from the program, 0x1111 + 0x1234 = 0x2345.
  m.run_all({
      {"subb_d3d3", {}, X | N | V | C, {{D3, 0xD0D03300}}, Z},
      {"subl_d3d3", {}, X | C, {{D3, 0}}, Z},
      {"addb_imm1", {{D0, 0x0000007F}}, 0, {{D0, 0x00000080}}, N | V},
      {"addw_imm1", {{D0, 0xABCDFFFF}}, 0, {{D0, 0xABCD0000}}, X | Z | C},
      {"subl_imm1", {{D0, 0}}, 0, {{D0, 0xFFFFFFFF}}, X | N | C},
      {"subb_imm1", {{D0, 0x80}}, X | C, {{D0, 0x7F}}, V},
      {"addl_d1d0", {{D0, 0x80000000}, {D1, 0x80000000}}, 0, {{D0, 0}}, X | Z | V | C},
      {"addl_d1d0", {{D0, 0x7FFFFFFF}, {D1, 0x00000001}}, 0, {{D0, 0x80000000}}, N | V},
      {"subw_d1d0", {{D0, 0x00000001}, {D1, 0x00000002}}, 0, {{D0, 0x0000FFFF}}, X | N | C},
      {"subw_d1d0", {{D0, 0x55558000}, {D1, 0x00000001}}, 0, {{D0, 0x55557FFF}}, V},
      // byte and word sources from an address register
      {"subb_a2d1", {{A2, 0x12345601}, {D1, 0xAABBCC03}}, 0, {{D1, 0xAABBCC02}}, 0},
      {"addb_a3d0", {{A3, 0x000000FF}, {D0, 0x00000001}}, 0, {{D0, 0}}, X | Z | C},
      {"addw_a3d0", {{A3, 0xFFFF8000}, {D0, 0x00008000}}, 0, {{D0, 0}}, X | Z | V | C},
      {"subb_a7p", {{A7, 0x00FF0100}, {D0, 0x10}}, 0, {{A7, 0x00FF0102}, {D0, 0x0F}}, 0, {{0xFF0100, {0x01}}}},
      {"addb_a7m", {{A7, 0x00FF0102}, {D0, 0x01}}, 0, {{A7, 0x00FF0100}, {D0, 0x02}}, 0, {{0xFF0100, {0x01}}}},
      {"addb_a6m", {{A6, 0x00FF0102}, {D0, 0}}, 0, {{A6, 0x00FF0101}, {D0, 0x05}}, 0, {{0xFF0101, {0x05}}}},
      {"addl_d1_a0m", {{A0, 0x00FF0208}, {D1, 1}}, 0, {{A0, 0x00FF0204}}, 0, {{0xFF0204, {0, 0, 0xFF, 0xFF}}},
       {{0xFF0204, {0, 1, 0, 0}}}},
      {"subl_d1_a0p", {{A0, 0x00FF0200}, {D1, 1}}, 0, {{A0, 0x00FF0204}}, X | N | C, {},
       {{0xFF0200, {0xFF, 0xFF, 0xFF, 0xFF}}}},
      {"addw_d3_absl", {{D3, 0x0000EDCC}}, 0, {}, X | Z | C, {{0xFF0100, {0x12, 0x34}}}, {{0xFF0100, {0, 0}}}},
      {"subl_disp_d0", {{A1, 0x00FF0300}, {D0, 0x80000000}}, 0, {{D0, 0x7FFFFFFF}}, V,
       {{0xFF0304, {0, 0, 0, 1}}}},
      {"addw_pcd", {{D0, 0x00001111}}, 0, {{D0, 0x00002345}}, 0},
      {"addl_pcidx", {{D0, 0x11111111}, {D2, 4}}, 0, {{D0, 0x33333333}}, 0},
      {"subw_idx_d0", {{A0, 0x00FF0400}, {D1, 0x00000010}, {D0, 5}}, 0, {{D0, 0}}, Z, {{0xFF0412, {0, 5}}}},
      {"addb_absw_d0", {{D0, 0x40}}, 0, {{D0, 0x80}}, N | V, {{0xFF8001, {0x40}}}},
  });
}

// ADDA and SUBA sign-extend a word source, work on the whole register and touch no flag. Adding
// 0x8000 as a word to 0x00010000 therefore subtracts 0x8000 and gives 0x00008000, while
// subtracting it gives 0x00018000.
TEST_F(Arith, AddressAddSubtract)
{
  // When the source steps the destination register, the step comes before the arithmetic. In
  // addaw_a0pa0, A0 first becomes 0x00FF0002 and then 0xFFFF8000 is added, giving 0x00FE8002. In
  // subal_a0ma0, A0 drops to 0x00FF0100, where 0x100 is read and subtracted. Using the old A0
  // would be off by the step size.
  m.run_all({
      {"addaw_d0a0", {{D0, 0x00008000}, {A0, 0x00010000}}, X | N | Z | V | C, {{A0, 0x00008000}},
       X | N | Z | V | C},
      {"subaw_d0a0", {{D0, 0x00008000}, {A0, 0x00010000}}, 0, {{A0, 0x00018000}}, 0},
      {"addaw_a0a0", {{A0, 0x1234FFFF}}, 0, {{A0, 0x1234FFFE}}, 0},
      {"addaw_a0a0", {{A0, 0x00007000}}, Z, {{A0, 0x0000E000}}, Z},
      {"addaw_a0pa0", {{A0, 0x00FF0000}}, 0, {{A0, 0x00FE8002}}, 0, {{0xFF0000, {0x80, 0x00}}}},
      {"subal_a0ma0", {{A0, 0x00FF0104}}, 0, {{A0, 0x00FF0000}}, 0, {{0xFF0100, {0, 0, 1, 0}}}},
      {"addal_imm", {{A3, 0x11111111}}, 0, {{A3, 0x23456789}}, 0},
      {"addaw_imm", {{A3, 0x00000001}}, 0, {{A3, 0xFFFFFFFF}}, 0},
      {"subal_d1a1", {{A1, 0}, {D1, 1}}, V, {{A1, 0xFFFFFFFF}}, V},
  });
}

// ADDX and SUBX take X in as a carry or borrow and keep Z when the result is zero. That is why
// equal inputs appear with Z both set and clear: 0xFF + 0 + X gives 0x00 both times, but Z is
// expected only where it was set before.
TEST_F(Arith, ExtendedAddSubtract)
{
  // In subxl_a0a0 the source 3 is read at 0xFF000C, then the destination 5 at 0xFF0008, and 5 - 3
  // - X stores 1. The order matters, since swapping the operands would give a negative result.
  // addxb_a7a7 does the same in steps of 2: 0x20 from 0xFF0102 is added to 0x10 at 0xFF0100.
  m.run_all({
      {"addxb_d1d0", {{D0, 0x123456FF}, {D1, 0}}, X, {{D0, 0x12345600}}, X | C},
      {"addxb_d1d0", {{D0, 0x123456FF}, {D1, 0}}, X | Z, {{D0, 0x12345600}}, X | Z | C},
      {"addxb_d1d0", {{D0, 0x12345601}, {D1, 0}}, X | Z, {{D0, 0x12345602}}, 0},
      {"subxb_d0d0", {{D0, 0xD0D00042}}, X, {{D0, 0xD0D000FF}}, X | N | C},
      {"subxb_d0d0", {{D0, 0xD0D00042}}, Z, {{D0, 0xD0D00000}}, Z},
      {"subxb_d0d0", {{D0, 0xD0D00042}}, 0, {{D0, 0xD0D00000}}, 0},
      {"addxw_d1d0", {{D0, 0x00007FFF}, {D1, 0}}, X, {{D0, 0x00008000}}, N | V},
      {"addxl_d1d0", {{D0, 0xFFFFFFFF}, {D1, 0}}, X | Z, {{D0, 0}}, X | Z | C},
      {"subxl_d1d0", {{D0, 0}, {D1, 0}}, X, {{D0, 0xFFFFFFFF}}, X | N | C},
      // the same register twice: decremented twice, the destination below the source
      {"subxl_a0a0", {{A0, 0x00FF0010}}, X | Z, {{A0, 0x00FF0008}}, 0,
       {{0xFF0008, {0, 0, 0, 5}}, {0xFF000C, {0, 0, 0, 3}}}, {{0xFF0008, {0, 0, 0, 1}}}},
      {"addxb_a7a7", {{A7, 0x00FF0104}}, 0, {{A7, 0x00FF0100}}, 0, {{0xFF0100, {0x10}}, {0xFF0102, {0x20}}},
       {{0xFF0100, {0x30}}}},
      {"addxw_a1a2", {{A1, 0x00FF0204}, {A2, 0x00FF0304}}, Z, {{A1, 0x00FF0202}, {A2, 0x00FF0302}},
       X | Z | V | C, {{0xFF0202, {0x80, 0}}, {0xFF0302, {0x80, 0}}}, {{0xFF0302, {0, 0}}}},
  });
}

// Z is only cleared by the extended forms, so that a multi-precision result
// is zero exactly when every part is.
TEST_F(Arith, ExtendedZeroChains)
{
  // The register chains can start with Z clear and still end with it set, so their first
  // instruction sets Z by its own result. The addx_mem64 rows need Z set on entry. In subx_chain,
  // D0:D1 = 1:0 minus 0:1 gives 0:0xFFFFFFFF: the last part is zero, yet Z stays clear because the
  // low part was not. With D3 = 2 the addx_chain row leaves 1 in D1 and loses Z in the same way.
  m.run_all({
      {"addx_chain",
       {{D0, 0xFFFFFFFF}, {D1, 0xFFFFFFFF}, {D2, 0}, {D3, 1}, {D4, 0xFFFFFFFF}, {D5, 0xFFFFFFFF}, {D6, 0}, {D7, 0}},
       0, {{D0, 0}, {D1, 0}, {D4, 0}, {D5, 0}}, X | Z | C},
      {"addx_chain",
       {{D0, 0xFFFFFFFF}, {D1, 0xFFFFFFFF}, {D2, 0}, {D3, 2}, {D4, 0xFFFFFFFF}, {D5, 0xFFFFFFFF}, {D6, 0}, {D7, 0}},
       0, {{D0, 0}, {D1, 1}, {D4, 0}, {D5, 0}}, X | C},
      {"subx_chain", {{D0, 1}, {D1, 0}, {D2, 0}, {D3, 1}}, 0, {{D0, 0}, {D1, 0xFFFFFFFF}}, 0},
      {"subx_chain", {{D0, 1}, {D1, 1}, {D2, 1}, {D3, 1}}, 0, {{D0, 0}, {D1, 0}}, Z},
      {"subx_chain", {{D0, 0}, {D1, 0}, {D2, 0}, {D3, 1}}, 0, {{D0, 0xFFFFFFFF}, {D1, 0xFFFFFFFF}}, X | N | C},
      {"negx_chain", {{D0, 0}, {D1, 0}, {D2, 1}}, 0, {{D0, 0xFFFFFFFF}, {D1, 0xFFFFFFFF}, {D2, 0xFFFFFFFF}},
       X | N | C},
      {"negx_chain", {{D0, 0}, {D1, 0}, {D2, 0}}, X | N | C, {}, Z},
      {"negx_chain", {{D0, 0}, {D1, 1}, {D2, 0}}, 0, {{D0, 0xFFFFFFFF}, {D1, 0xFFFFFFFF}}, X | N | C},
      {"addx_mem64", {{A0, 0x00FF0108}, {A1, 0x00FF0208}}, Z, {{A0, 0x00FF0100}, {A1, 0x00FF0200}}, 0,
       {{0xFF0100, {0, 0, 0, 1, 0xFF, 0xFF, 0xFF, 0xFF}}, {0xFF0200, {0, 0, 0, 0, 0, 0, 0, 1}}},
       {{0xFF0100, {0, 0, 0, 2, 0, 0, 0, 0}}}},
      {"addx_mem64", {{A0, 0x00FF0108}, {A1, 0x00FF0208}}, Z, {{A0, 0x00FF0100}, {A1, 0x00FF0200}}, Z},
  });
}

// Compares subtract the source from the destination, set N, Z, V and C and store nothing. X must
// survive, unlike in SUB: 0x00 against 0x01 borrows and gives N | C, with X in the result only
// because it was set on entry.
TEST_F(Arith, Compare)
{
  // CMPA.W sign-extends its source and compares 32 bits: 0x00008000 - 0xFFFF8000 is 0x00010000
  // with a borrow, so equal low words do not give Z. In cmpmb_a7 both operands come through A7,
  // the source 1 from 0xFF0100 and then the destination 3 from 0xFF0102. 3 - 1 sets no flag, while
  // the reverse order would give N | C.
  m.run_all({
      {"cmpb_d1d0", {{D0, 0x80}, {D1, 0x01}}, 0, {}, V},
      {"cmpb_d1d0", {{D0, 0x80}, {D1, 0x01}}, X | Z, {}, X | V},
      {"cmpb_d1d0", {{D0, 0x01}, {D1, 0x80}}, 0, {}, N | V | C},
      {"cmpb_d1d0", {{D0, 0x00}, {D1, 0x01}}, X, {}, X | N | C},
      {"cmpw_d1d0", {{D0, 0x12345678}, {D1, 0xABCD5678}}, N | V | C, {}, Z},
      {"cmpl_d1d0", {{D0, 1}, {D1, 2}}, 0, {}, N | C},
      {"cmpb_a1d0", {{A1, 0x12345605}, {D0, 0x00000005}}, 0, {}, Z},
      {"cmpaw_d0a0", {{D0, 0x00008000}, {A0, 0x00008000}}, 0, {}, C},
      {"cmpaw_imm", {{A0, 0xFFFFFFFF}}, 0, {}, Z},
      {"cmpal_d0a0", {{A0, 0x7FFFFFFF}, {D0, 0xFFFFFFFF}}, X, {}, X | N | V | C},
      // the source is read first
      {"cmpmb_a7", {{A7, 0x00FF0100}}, 0, {{A7, 0x00FF0104}}, 0, {{0xFF0100, {0x01}}, {0xFF0102, {0x03}}}},
      {"cmpml_a0", {{A0, 0x00FF0200}}, 0, {{A0, 0x00FF0208}}, N | C, {{0xFF0200, {0, 0, 0, 2, 0, 0, 0, 1}}}},
      {"cmpmb_a1a2", {{A1, 0x00FF0300}, {A2, 0x00FF0400}}, 0, {{A1, 0x00FF0301}, {A2, 0x00FF0401}}, 0,
       {{0xFF0300, {0x10}}, {0xFF0400, {0x20}}}},
      {"cmpmw_a1a2", {{A1, 0x00FF0300}, {A2, 0x00FF0400}}, 0, {{A1, 0x00FF0302}, {A2, 0x00FF0402}}, N | V | C,
       {{0xFF0300, {0x80, 0x00}}, {0xFF0400, {0x00, 0x01}}}},
      {"cmpb_a7m", {{A7, 0x00FF0102}, {D0, 5}}, 0, {{A7, 0x00FF0100}}, Z, {{0xFF0100, {0x05}}}},
      {"cmpb_a3p", {{A3, 0x00FF0100}, {D0, 5}}, 0, {{A3, 0x00FF0101}}, N | C, {{0xFF0100, {0x06}}}},
      {"cmpl_imm", {{D0, 0}}, 0, {}, N | V | C},
  });
}

// Only the low words are multiplied, and the 32-bit product replaces the whole destination, so
// upper halves such as 0x1234 must have no effect. N and Z describe all 32 bits, V and C are
// cleared and X is kept.
TEST_F(Arith, Multiply)
{
  // 0x8000 squared is the largest signed product, 0x40000000, and still fits. 0x8000 times 0x7FFF
  // gives 0xC0008000, and the mulsw_imm row expects 5 times -3, which is 0xFFFFFFF1.
  m.run_all({
      {"muluw_d1d0", {{D0, 0x1234FFFF}, {D1, 0x0000FFFF}}, X | Z | V | C, {{D0, 0xFFFE0001}}, X | N},
      {"mulsw_d1d0", {{D0, 0x00008000}, {D1, 0x00008000}}, N, {{D0, 0x40000000}}, 0},
      {"mulsw_d1d0", {{D0, 0x00008000}, {D1, 0x00000001}}, 0, {{D0, 0xFFFF8000}}, N},
      {"mulsw_d1d0", {{D0, 0x00008000}, {D1, 0x00000000}}, 0, {{D0, 0}}, Z},
      {"mulsw_d1d0", {{D0, 0xFFFF0003}, {D1, 0x1234FFFE}}, 0, {{D0, 0xFFFFFFFA}}, N},
      {"mulsw_d1d0", {{D0, 0x00008000}, {D1, 0x00007FFF}}, 0, {{D0, 0xC0008000}}, N},
      {"mulsw_imm", {{D2, 5}}, 0, {{D2, 0xFFFFFFF1}}, N},
      {"muluw_a0p", {{A0, 0x00FF0100}, {D3, 0xFFFF0010}}, 0, {{A0, 0x00FF0102}, {D3, 0x00000100}}, 0,
       {{0xFF0100, {0x00, 0x10}}}},
  });
}

// The quotient goes into the low word and the remainder into the high word: 100 / 7 gives 14
// remainder 2, stored as 0x0002000E. N and Z come from the 16-bit quotient alone, so -5 / 7 sets Z
// although the register holds 0xFFFB0000.
TEST_F(Arith, Divide)
{
  // The signed remainder takes the dividend's sign: -7 / 2 is -3 remainder -1, but 7 / -2 is -3
  // remainder 1. A signed quotient must lie in -32768 to 32767, hence 0xFFFF8000 / 1 fits and
  // 0x00008000 / 1 overflows. 0x80000000 / -1 needs separate care in a handler, because its
  // quotient does not even fit a signed 32-bit integer.
  m.run_all({
      // overflow: Dn kept, V = N = 1, C = 0, Z and X kept
      {"divuw_d1d0", {{D0, 0x00010000}, {D1, 1}}, Z, {}, N | Z | V},
      {"divuw_d1d0", {{D0, 0x00010000}, {D1, 1}}, X | C, {}, X | N | V},
      {"divuw_d1d0", {{D0, 0x0000FFFF}, {D1, 1}}, 0, {{D0, 0x0000FFFF}}, N},
      {"divuw_d1d0", {{D0, 100}, {D1, 7}}, X | V | C, {{D0, 0x0002000E}}, X},
      {"divuw_d1d0", {{D0, 0xFFFEFFFF}, {D1, 0xFFFF}}, 0, {{D0, 0xFFFEFFFF}}, N},
      {"divuw_d1d0", {{D0, 0}, {D1, 0xABCD0005}}, 0, {{D0, 0}}, Z},
      {"divsw_d1d0", {{D0, 0xFFFFFFF9}, {D1, 2}}, 0, {{D0, 0xFFFFFFFD}}, N},
      {"divsw_d1d0", {{D0, 7}, {D1, 0xFFFE}}, 0, {{D0, 0x0001FFFD}}, N},
      {"divsw_d1d0", {{D0, 0xFFFFFFFB}, {D1, 7}}, N, {{D0, 0xFFFB0000}}, Z},
      {"divsw_d1d0", {{D0, 0xFFFFFF9C}, {D1, 0xFFF9}}, 0, {{D0, 0xFFFE000E}}, 0},
      {"divsw_d1d0", {{D0, 100}, {D1, 0xFFF9}}, 0, {{D0, 0x0002FFF2}}, N},
      {"divsw_d1d0", {{D0, 0x80000000}, {D1, 0xFFFF}}, 0, {}, N | V},
      {"divsw_d1d0", {{D0, 0x80000000}, {D1, 0xFFFF}}, Z | C, {}, N | Z | V},
      {"divsw_d1d0", {{D0, 0x80000000}, {D1, 1}}, 0, {}, N | V},
      {"divsw_d1d0", {{D0, 0x00010000}, {D1, 0xFFFF}}, 0, {}, N | V},
      {"divsw_d1d0", {{D0, 0xFFFF8000}, {D1, 1}}, 0, {{D0, 0x00008000}}, N},
      {"divsw_d1d0", {{D0, 0x00007FFF}, {D1, 1}}, 0, {{D0, 0x00007FFF}}, 0},
      {"divsw_d1d0", {{D0, 0x00008000}, {D1, 1}}, 0, {}, N | V},
      {"divsw_a0p", {{A0, 0x00FF0100}, {D0, 49}}, 0, {{A0, 0x00FF0102}, {D0, 0x0000FFF9}}, N,
       {{0xFF0100, {0xFF, 0xF9}}}},
  });
}

// A zero divisor: vector 5 with the next instruction's address pushed; the
// source step stays done, Dn and the flags are untouched.
TEST_F(Arith, DivideByZero)
{
  // The last two columns are the vector and the pushed return address, given as an offset from the
  // routine's start: 2 after a register divide, 6 after one with an absolute long operand. The
  // six-byte frame puts sr at 0xFFFDFA and the address at 0xFFFDFC; 0x270F is 0x2700 with N, Z, V
  // and C. Divisor 0x12340000 counts as zero because only its low word is used. The memory rows
  // get their zero divisor from unlisted memory.
  m.run_all({
      {"divuw_d1d0", {{D0, 0x12345678}, {D1, 0x12340000}}, N | Z | V | C, {{A7, 0x00FFFDFA}}, N | Z | V | C,
       {}, {{0xFFFDFA, {0x27, 0x0F}}}, 5, {{0xFFFDFC, 2}}},
      {"divsw_d1d0", {{D0, 0x12345678}, {D1, 0}}, X, {{A7, 0x00FFFDFA}}, X, {}, {{0xFFFDFA, {0x27, 0x10}}}, 5,
       {{0xFFFDFC, 2}}},
      {"divuw_a0p", {{A0, 0x00FF0100}, {D0, 0x00001234}}, 0, {{A0, 0x00FF0102}, {A7, 0x00FFFDFA}}, 0, {},
       {{0xFFFDFA, {0x27, 0x00}}}, 5, {{0xFFFDFC, 2}}},
      {"divsw_absl", {{D0, 0x00001234}}, C, {{A7, 0x00FFFDFA}}, C, {}, {{0xFFFDFA, {0x27, 0x01}}}, 5,
       {{0xFFFDFC, 6}}},
  });
}

// ABCD and SBCD work on two decimal digits with X as carry or borrow and only clear Z. 0x99 + 0x99
// + X is 199 in decimal, so 0x99 stays with a carry. The upper 24 bits of the register are kept.
TEST_F(Arith, DecimalAddSubtract)
{
  // The second argument of bcd_ccr repeats the row's input flags and must be changed together with
  // them. abcd_chain runs from the last byte to the first: 00999999 + 00000001 gives 01000000, and
  // Z is lost only at the leading 0x01. Its second row adds zeros, so Z lasts to the end.
  m.run_all({
      {"abcd_d1d0", {{D0, 0x45}, {D1, 0x45}}, 0, {{D0, 0x90}}, bcd_ccr(N, 0)},
      {"abcd_d1d0", {{D0, 0x50}, {D1, 0x41}}, Z, {{D0, 0x91}}, bcd_ccr(N, Z)},
      {"abcd_d1d0", {{D0, 0x38}, {D1, 0x49}}, 0, {{D0, 0x87}}, bcd_ccr(N, 0)},
      {"abcd_d1d0", {{D0, 0x09}, {D1, 0x01}}, N | V, {{D0, 0x10}}, bcd_ccr(0, N | V)},
      {"abcd_d1d0", {{D0, 0x99}, {D1, 0x01}}, Z, {{D0, 0x00}}, bcd_ccr(X | Z | C, Z)},
      {"abcd_d1d0", {{D0, 0x99}, {D1, 0x01}}, 0, {{D0, 0x00}}, bcd_ccr(X | C, 0)},
      {"abcd_d1d0", {{D0, 0xFFFFFF99}, {D1, 0x99}}, X, {{D0, 0xFFFFFF99}}, bcd_ccr(X | N | V | C, X)},
      {"abcd_d1d0", {{D0, 0x79}, {D1, 0x01}}, 0, {{D0, 0x80}}, bcd_ccr(N | V, 0)},
      {"sbcd_d1d0", {{D0, 0x10}, {D1, 0x01}}, 0, {{D0, 0x09}}, bcd_ccr(0, 0)},
      {"sbcd_d1d0", {{D0, 0x00}, {D1, 0x01}}, 0, {{D0, 0x99}}, bcd_ccr(X | N | C, 0)},
      {"sbcd_d1d0", {{D0, 0x05}, {D1, 0x10}}, 0, {{D0, 0x95}}, bcd_ccr(X | N | C, 0)},
      {"sbcd_d1d0", {{D0, 0x00}, {D1, 0x99}}, 0, {{D0, 0x01}}, bcd_ccr(X | C, 0)},
      {"sbcd_d1d0", {{D0, 0x00}, {D1, 0x21}}, 0, {{D0, 0x79}}, bcd_ccr(X | V | C, 0)},
      {"sbcd_d1d0", {{D0, 0x50}, {D1, 0x50}}, Z, {{D0, 0x00}}, bcd_ccr(Z, Z)},
      {"sbcd_d1d0", {{D0, 0x50}, {D1, 0x50}}, N, {{D0, 0x00}}, bcd_ccr(0, N)},
      {"sbcd_d1d0", {{D0, 0xABCDEF00}, {D1, 0x00}}, X, {{D0, 0xABCDEF99}}, bcd_ccr(X | N | C, X)},
      {"abcd_a7a7", {{A7, 0x00FF0104}}, 0, {{A7, 0x00FF0100}}, bcd_ccr(0, 0),
       {{0xFF0100, {0x27}}, {0xFF0102, {0x15}}}, {{0xFF0100, {0x42}}}},
      {"abcd_a0a1", {{A0, 0x00FF0201}, {A1, 0x00FF0301}}, 0, {{A0, 0x00FF0200}, {A1, 0x00FF0300}},
       bcd_ccr(0, 0), {{0xFF0200, {0x01}}, {0xFF0300, {0x08}}}, {{0xFF0300, {0x09}}}},
      {"sbcd_a0a1", {{A0, 0x00FF0201}, {A1, 0x00FF0301}}, 0, {{A0, 0x00FF0200}, {A1, 0x00FF0300}},
       bcd_ccr(0, 0), {{0xFF0200, {0x01}}, {0xFF0300, {0x10}}}, {{0xFF0300, {0x09}}}},
      {"abcd_chain", {{A0, 0x00FF0104}, {A1, 0x00FF0204}}, Z, {{A0, 0x00FF0100}, {A1, 0x00FF0200}},
       bcd_ccr(0, Z), {{0xFF0100, {0x00, 0x99, 0x99, 0x99}}, {0xFF0200, {0x00, 0x00, 0x00, 0x01}}},
       {{0xFF0100, {0x01, 0x00, 0x00, 0x00}}}},
      {"abcd_chain", {{A0, 0x00FF0104}, {A1, 0x00FF0204}}, Z, {{A0, 0x00FF0100}, {A1, 0x00FF0200}},
       bcd_ccr(Z, Z)},
  });
}

// EXG swaps full 32-bit registers and affects no flag. The inputs are the defaults, so the
// expected values come from reg_default, and exchanging a register with itself must leave it as it
// was.
TEST_F(Arith, Exchange)
{
  // Having all five flags set on entry exposes a handler that clears one, while the rows that
  // start from 0 expose one that sets a flag.
  const uint32_t all = X | N | Z | V | C;
  m.run_all({
      {"exg_d3a3", {}, all, {{D3, reg_default(A3)}, {A3, reg_default(D3)}}, all},
      {"exg_d2d2", {}, 0, {}, 0},
      {"exg_a1a2", {}, 0, {{A1, reg_default(A2)}, {A2, reg_default(A1)}}, 0},
      {"exg_d1d6", {}, Z, {{D1, reg_default(D6)}, {D6, reg_default(D1)}}, Z},
      {"exg_d7a0", {}, 0, {{D7, reg_default(A0)}, {A0, reg_default(D7)}}, 0},
      {"exg_a5a5", {}, 0, {}, 0},
  });
}

// Instructions that may leave a flag they set as it was: the flags of the
// instruction before must then be computed (in the cartridge the block
// builder chooses by the flags each row lists as used; in work RAM the flag
// variant always runs).
TEST_F(Arith, FlagsKeptThroughLaterInstruction)
{
  // Shift counts are taken modulo 64, so 64 and 0x100 act as 0. Adding 0x80000000 to itself leaves
  // X set; the shift then replaces N, Z, V and C but not X. ROXL by 0 also copies X into C, hence
  // X | C. In moveq_divs the overflow sets N and V and clears C, while Z still comes from the
  // MOVEQ.
  m.run_all({
      // ADD sets X; the shifts by a count of 0 keep it
      {"add_lsl", {{D0, 0x80000000}, {D1, 0x80000000}, {D2, 0}, {D3, 0}}, 0, {{D1, 0}}, X | Z},
      {"add_asr", {{D0, 0x80000000}, {D1, 0x80000000}, {D2, 64}, {D3, 0x00008000}}, 0, {{D1, 0}}, X | N},
      {"add_asl", {{D0, 0x80000000}, {D1, 0x80000000}, {D2, 0x100}, {D3, 1}}, 0, {{D1, 0}}, X},
      {"add_lsr", {{D0, 0x80000000}, {D1, 0x80000000}, {D2, 0}, {D3, 0x1234}}, 0, {{D1, 0}}, X},
      {"add_roxl", {{D0, 0x80000000}, {D1, 0x80000000}, {D2, 0}, {D3, 5}}, 0, {{D1, 0}}, X | C},
      // AND sets Z; a divide overflow keeps it
      {"and_divu", {{D0, 0}, {D1, 0}, {D2, 1}, {D3, 0x00010000}}, 0, {}, N | Z | V},
      {"moveq_divs", {{D2, 0xFFFF}, {D3, 0x80000000}}, X | C, {{D1, 0}}, X | N | Z | V},
      // a zero divisor pushes sr with the AND's flags
      {"and_divu", {{D0, 0}, {D1, 0x55}, {D2, 0}, {D3, 0x00010000}}, X | N | V | C,
       {{D1, 0}, {A7, 0x00FFFDFA}}, X | Z, {}, {{0xFFFDFA, {0x27, 0x14}}}, 5, {{0xFFFDFC, 4}}},
  });
}

// A memory destination outside the work RAM is read through the memory map
// and written back through it, in both variants.
TEST_F(Arith, ReadModifyWriteThroughMemoryMap)
{
  // An odd address, so a word access meets this byte as its low half; the subw_io rows therefore
  // see the change in the low byte of their result.
  const uint32_t ext = 0xA1000D;
  // The expected byte is kept beside the row because the test reads it back itself through the
  // memory map's handler.
  struct {
    test_case c;
    uint8_t result;
  } cases[] = {
      {{"addb_io", {{D0, 0x05}}, 0, {}, 0}, 0x15},
      {{"subw_io", {{D3, 0x0001}}, 0, {}, 0}, 0x0F},
      {{"subw_io", {{D3, 0x0011}}, 0, {}, X | N | C}, 0xFF},
  };
  // Modes 0 and 1 use the run loop with its flag off and on; modes 2 and 3 step handler variants 0
  // and 1 directly.
  for (auto &k : cases)
    for (int mode = 0; mode < 4; mode++) {
      // The start value is stored again for each mode because the previous one has overwritten it.
      // Without this, addb_io would give 0x15 once and then 0x1A. The handler tables are indexed
      // by the address shifted right by 12, one entry for each 4 KB page.
      mem68k_store_byte[ext >> 12](ext, 0x10);
      if (mode < 2) {
        m.run_loop(k.c, mode == 1);
      } else {
        // step_direct is given only an address and a variant, so the row's registers and flags
        // have to be set up first, with the same start address.
        m.prepare(k.c, m.routines.at(k.c.routine).start);
        m.step_direct(m.routines.at(k.c.routine).start, mode - 2);
      }
      // Reading back through the map shows that the write arrived there: 0x10 + 5 is 0x15, 0x10 -
      // 1 is 0x0F, and 0x10 - 0x11 borrows and leaves 0xFF.
      EXPECT_EQ(mem68k_fetch_byte[ext >> 12](ext), k.result) << k.c.routine << " mode " << mode;
    }
}

} // namespace
