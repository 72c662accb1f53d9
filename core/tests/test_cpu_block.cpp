// The block builder and cache: block contents, clock sums, the wait-loop
// mark, the flag-liveness choice of handler variants, the hash chains, the
// cache flush and the 68000 reset. The code is decoded, not run.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstring>
#include <string>
#include <vector>

#include "cpu68k.h"
#include "headless.h"
#include "kes.h"
#include "ops.h"
#include "reg68k.h"
#include "testutil.h"

namespace {

class CpuBlock : public ::testing::Test {
protected:
  static void SetUpTestSuite() { headless_init(); }
  void SetUp() override
  {
    const char *err = headless_load(cart_path("cpu_blocks.bin").c_str());
    ASSERT_EQ(err, nullptr) << err;
  }
  void TearDown() override { cpu68k_clearcache(); }

  // Handler variant of instruction i: 'a', 'b' or '?'.
  static char variant(const ipc_block *b, int i)
  {
    const ipc &r = b->ipcs[i];
    if (r.handler == cpu68k_functable[r.opcode * 2 + 1] && r.flags_set)
      return 'b';
    if (r.handler == cpu68k_functable[r.opcode * 2] && !r.flags_set)
      return 'a';
    return '?';
  }
  static int count(const ipc_block *b)
  {
    int n = 0;
    while (b->ipcs[n].handler)
      n++;
    return n;
  }
};

TEST_F(CpuBlock, NopNopRts)
{
  ipc_block *b = cpu68k_findblock(0x200);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->pc, 0x200u);
  EXPECT_EQ(count(b), 3);
  EXPECT_EQ(b->clocks, 28u);
  EXPECT_EQ(b->idle_loop, 0);
  EXPECT_EQ(b->ipcs[0].opcode, 0x4E71);
  EXPECT_EQ(b->ipcs[2].opcode, 0x4E75);
  EXPECT_EQ(b->ipcs[3].handler, nullptr);
  EXPECT_EQ(ipclist[0x100], b);
  EXPECT_EQ(cpu68k_findblock(0x200), b);        // found, not rebuilt
  EXPECT_EQ(cpu68k_findblock(0xFF000200), b);   // 24-bit address
}

TEST_F(CpuBlock, FlagLiveness)
{
  struct Case {
    uint32_t pc;
    const char *variants;
    uint8_t first_set;
  };
  const Case cases[] = {
    // ADD.W D0,D1; RTS: every flag is live at the block's end
    {0x300, "ba", IIB_FLAGS_ALL},
    // ADD; MOVE; RTS: X of the ADD survives the MOVE
    {0x310, "bba", IIB_FLAG_X},
    // AND; MOVE; RTS: MOVE sets every flag AND sets
    {0x320, "aba", 0},
    // ADD; NEGX: NEGX reads X and Z
    {0x330, "bba", IIB_FLAG_X | IIB_FLAG_Z},
    // ADD.L; MOVE.L; CLR.L; ADDX.L: the X of the ADD reaches the ADDX, the
    // CLR's Z is read by ADDX, and CLR lists N, Z, V and C as used
    {0x3F0, "bbbba", IIB_FLAG_X},
  };
  for (const Case &c : cases) {
    const ipc_block *b = cpu68k_findblock(c.pc);
    ASSERT_EQ(count(b), (int)std::strlen(c.variants)) << std::hex << c.pc;
    std::string got;
    for (int i = 0; i < count(b); i++)
      got += variant(b, i);
    EXPECT_EQ(got, c.variants) << std::hex << c.pc;
    EXPECT_EQ(b->ipcs[0].flags_set, c.first_set) << std::hex << c.pc;
  }
}

TEST_F(CpuBlock, WaitLoopMark)
{
  struct Case {
    uint32_t pc;
    int idle;
    uint32_t clocks;
  };
  const Case cases[] = {
    {0x340, 1, 8 + 10},      // TST.W (A0); BNE self
    {0x350, 0, 10 + 10},     // TST.W (A0)+
    {0x360, 0, 22 + 10},     // CMPI.W #,(A0)+
    {0x370, 0, 4 + 4 + 10},  // three instructions
    {0x380, 1, 4 + 10},      // CMP.W D0,D1; BEQ self
    {0x390, 0, 6 + 10},      // CMPA.W is not CMP
    {0x3A0, 1, 6 + 10},      // CMPA.L carries the CMP mnemonic
    {0x3B0, 0, 8 + 18},      // BSR is not Bcc
    {0x3C0, 0, 8 + 10},      // branch elsewhere
    {0x3D0, 1, 28 + 10},     // CMPI.W #,(xxx).L; BNE.W self
    {0x3E0, 0, 12 + 10},     // BTST is neither TST nor CMP
  };
  for (const Case &c : cases) {
    const ipc_block *b = cpu68k_findblock(c.pc);
    EXPECT_EQ(b->idle_loop, c.idle) << std::hex << c.pc;
    EXPECT_EQ(b->clocks, c.clocks) << std::hex << c.pc;
  }
}

TEST_F(CpuBlock, BranchTargets)
{
  const ipc_block *b = cpu68k_findblock(0x1000);
  EXPECT_EQ(count(b), 1);
  EXPECT_EQ(b->ipcs[0].src, 0x1001u);
  EXPECT_EQ(b->ipcs[0].words, 1);
  b = cpu68k_findblock(0x1100);
  EXPECT_EQ(b->ipcs[0].src, 0x1100u);
  EXPECT_EQ(b->ipcs[0].words, 2);
}

TEST_F(CpuBlock, SharedChain)
{
  ipc_block *a = cpu68k_findblock(0x3FFFE);
  ipc_block *b = cpu68k_findblock(0x47FFE);
  EXPECT_NE(a, b);
  EXPECT_EQ(ipclist[0x3FFF], b);  // the newer block at the head
  EXPECT_EQ(b->next, a);
  EXPECT_EQ(cpu68k_findblock(0x3FFFE), a);
  EXPECT_EQ(cpu68k_findblock(0x47FFE), b);
  EXPECT_EQ(a->ipcs[0].opcode, 0x4E71);
  EXPECT_EQ(b->ipcs[0].opcode, 0x7001);
}

TEST_F(CpuBlock, ClearCacheDecodesAfresh)
{
  ipc_block *b = cpu68k_findblock(0x200);
  EXPECT_EQ(b->ipcs[0].opcode, 0x4E71);
  // patch the image the way a cheat code does: MOVEQ #5,D0 for the first NOP
  cpu68k_rom[0x200] = 0x70;
  cpu68k_rom[0x201] = 0x05;
  EXPECT_EQ(cpu68k_findblock(0x200)->ipcs[0].opcode, 0x4E71);  // still cached
  cpu68k_clearcache();
  for (unsigned int i = 0; i < CPU68K_IPCLIST_SIZE; i++)
    ASSERT_EQ(ipclist[i], nullptr) << i;
  b = cpu68k_findblock(0x200);
  EXPECT_EQ(b->ipcs[0].opcode, 0x7005);
  EXPECT_EQ(b->clocks, 8u + 4 + 20);
}

TEST_F(CpuBlock, ResetTakesVectorsAndEmptiesCache)
{
  cpu68k_findblock(0x200);
  cpu68k_findblock(0x300);
  regs.regs[0] = 0x12345678;
  regs.sr = 0x0704;
  regs.stop = 1;
  regs.pc = 0x1234;
  cpu68k_clocks = 99;
  cpu68k_frames = 7;
  cpu68k_ram[0x1234] = 0xAA;
  cpu68k_ram[0x10001] = 0xBB;  // a spare byte
  cpu68k_reset();
  EXPECT_EQ(regs.sr, 0x2000u);
  EXPECT_EQ(regs.pc, 0x200u);
  EXPECT_EQ(regs.regs[15], 0x00FFFE00u);
  EXPECT_EQ(regs.regs[0], 0x12345678u);
  EXPECT_EQ(regs.stop, 0);
  EXPECT_EQ(cpu68k_clocks, 0u);
  EXPECT_EQ(cpu68k_frames, 0u);
  EXPECT_EQ(cpu68k_ram[0x1234], 0);
  EXPECT_EQ(cpu68k_ram[0x10001], 0);
  for (unsigned int i = 0; i < CPU68K_IPCLIST_SIZE; i++)
    ASSERT_EQ(ipclist[i], nullptr) << i;
  cpu68k_endfield();
  EXPECT_EQ(cpu68k_clocks, 0u);
}

TEST_F(CpuBlock, DecodingAtTheEdgesOfMemory)
{
  // The image ends after the opcode of a JMP (xxx).L: its address reads as 0.
  ASSERT_EQ(cpu68k_romlen, 0x48012u);
  const ipc_block *b = cpu68k_findblock(0x48010);
  EXPECT_EQ(b->ipcs[0].opcode, 0x4EF9);
  EXPECT_EQ(b->ipcs[0].src, 0u);
  // A JMP (xxx).L in the last word of the work RAM takes its address from
  // the spare bytes behind the 64 KB.
  cpu68k_ram[0xFFFE] = 0x4E;
  cpu68k_ram[0xFFFF] = 0xF9;
  cpu68k_ram[0x10000] = 0x00;
  cpu68k_ram[0x10001] = 0x12;
  cpu68k_ram[0x10002] = 0x34;
  cpu68k_ram[0x10003] = 0x56;
  b = cpu68k_findblock(0xFFFFFE);
  EXPECT_EQ(b->ipcs[0].opcode, 0x4EF9);
  EXPECT_EQ(b->ipcs[0].src, 0x00123456u);
}

TEST_F(CpuBlock, DecodingWithoutCartridge)
{
  // After a failed load no image is installed; decoding must stay safe.
  EXPECT_NE(headless_load("/nonexistent/cart.bin"), nullptr);
  ASSERT_EQ(cpu68k_rom, nullptr);
  cpu68k_ram[0x100] = 0x4E;  // RTS in work RAM
  cpu68k_ram[0x101] = 0x75;
  ipc_block *b = cpu68k_findblock(0xFF0100);
  EXPECT_EQ(count(b), 1);
  EXPECT_EQ(b->ipcs[0].opcode, 0x4E75);
}

using CpuBlockDeath = CpuBlock;

TEST_F(CpuBlockDeath, InvalidOpcodeEndsTheProgram)
{
  const auto failed = [](int st) { return WIFEXITED(st) && WEXITSTATUS(st) != 0; };
  if (ops_console)
    EXPECT_EXIT(cpu68k_findblock(0x400), failed, "Invalid instruction @ 00000402\n");
  else
    EXPECT_EXIT(cpu68k_findblock(0x400), failed, "Invalid instruction @ 00000402 \\[4E7A\\]");
}

TEST_F(CpuBlockDeath, EndlessStraightCodeEndsTheProgram)
{
  // Without a cartridge the memory map reads 0 everywhere: ORI.B #0,D0 again
  // and again, which never ends a block.
  EXPECT_NE(headless_load("/nonexistent/cart.bin"), nullptr);
  const auto failed = [](int st) { return WIFEXITED(st) && WEXITSTATUS(st) != 0; };
  EXPECT_EXIT(cpu68k_findblock(0x200), failed, "Something has gone seriously wrong @ 00009E80");
}

} // namespace
