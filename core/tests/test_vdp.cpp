// VDP ports, DMA, status word, H counter and video timing, driven through
// vdp_storectrl / vdp_storedata / vdp_fetchdata / vdp_status directly.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "cpu68k.h"
#include "event.h"
#include "headless.h"
#include "kes.h"
#include "log.h"
#include "reg68k.h"
#include "testutil.h"
#include "vdp.h"

namespace {

void cmd(uint16_t first, uint16_t second)
{
  vdp_storectrl(first);
  vdp_storectrl(second);
}

uint16_t vram_word(unsigned a) { return (uint16_t)(vdp_vram[a] << 8 | vdp_vram[a + 1]); }
uint16_t cram_word(unsigned i) { return (uint16_t)(vdp_cram[2 * i] << 8 | vdp_cram[2 * i + 1]); }
uint16_t vsram_word(unsigned i) { return (uint16_t)(vdp_vsram[2 * i] << 8 | vdp_vsram[2 * i + 1]); }

class Vdp : public ::testing::Test {
protected:
  void SetUp() override
  {
    headless_init();
    saved_rom = cpu68k_rom;
    saved_romlen = cpu68k_romlen;
    saved_ram = cpu68k_ram;
    saved_pal = vdp_pal;
    saved_level = kes_loglevel;
    vdp_pal = 0;
    vdp_reset();
    cpu68k_clocks = 0;
    cpu68k_frozen = 0;
  }
  void TearDown() override
  {
    cpu68k_rom = saved_rom;
    cpu68k_romlen = saved_romlen;
    cpu68k_ram = saved_ram;
    vdp_pal = saved_pal;
    kes_loglevel = saved_level;
    vdp_reset();
    cpu68k_clocks = 0;
  }
  uint8_t *saved_rom = nullptr;
  uint32_t saved_romlen = 0;
  uint8_t *saved_ram = nullptr;
  uint8_t saved_pal = 0;
  int saved_level = 1;
};

TEST_F(Vdp, RegisterWrites)
{
  vdp_code = 5;
  vdp_address = 0x1234;
  vdp_storectrl(0x8F02);
  EXPECT_EQ(vdp_reg[15], 2);
  EXPECT_EQ(vdp_code, 0);
  EXPECT_EQ(vdp_address, 0x1234);
  EXPECT_EQ(vdp_ctrlflag, 0);

  vdp_storectrl(0x9802);   // register 24, the last one
  EXPECT_EQ(vdp_reg[24], 2);

  uint8_t before[VDP_REGS];
  std::memcpy(before, vdp_reg, sizeof(before));
  kes_loglevel = 2;
  stdout_capture cap;
  vdp_storectrl(0x9F00);
  vdp_storectrl(0x9900);   // 25
  const std::string out = cap.end();
  EXPECT_NE(out.find("[VDP] Invalid register (31)"), std::string::npos) << out;
  EXPECT_NE(out.find("[VDP] Invalid register (25)"), std::string::npos) << out;
  EXPECT_EQ(std::memcmp(before, vdp_reg, sizeof(before)), 0);
  EXPECT_EQ(vdp_ctrlflag, 0);
}

TEST_F(Vdp, CommandDecoding)
{
  struct Case {
    uint16_t first, second;
    int32_t code;
    uint16_t address;
  };
  const Case cases[] = {
      {0x4000, 0x0000, 1, 0x0000}, {0xC000, 0x0000, 3, 0x0000}, {0x4000, 0x0010, 5, 0x0000},
      {0x0000, 0x0000, 0, 0x0000}, {0x0000, 0x0010, 4, 0x0000}, {0x0000, 0x0020, 8, 0x0000},
      {0x4000, 0x0003, 1, 0xC000}, {0x7FFF, 0x0003, 1, 0xFFFF}, {0x6ABC, 0xFF7D, 13, 0x6ABC},
      {0x8000 | 0x2000, 0x0000, 2, 0x2000},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(::testing::Message() << std::hex << c.first << "/" << c.second);
    vdp_storectrl(c.first);
    EXPECT_EQ(vdp_ctrlflag, 1);
    EXPECT_EQ(vdp_first, c.first);
    vdp_storectrl(c.second);
    EXPECT_EQ(vdp_ctrlflag, 0);
    EXPECT_EQ(vdp_second, c.second);
    EXPECT_EQ(vdp_code, c.code);
    EXPECT_EQ(vdp_address, c.address);
  }
  // The second word is taken whatever it looks like, even a register write.
  vdp_storectrl(0x4000);
  vdp_storectrl(0x8F04);
  EXPECT_NE(vdp_reg[15], 4);
  EXPECT_EQ(vdp_code, 1);
}

TEST_F(Vdp, VramWordsAndIncrement)
{
  vdp_storectrl(0x8F02);
  cmd(0x4001, 0x0000);   // VRAM write at 1
  vdp_storedata(0x1234);
  EXPECT_EQ(vdp_vram[0], 0x34);
  EXPECT_EQ(vdp_vram[1], 0x12);
  EXPECT_EQ(vdp_address, 3);
  vdp_storedata(0xABCD);   // odd address again: swapped into the word at 2
  EXPECT_EQ(vram_word(2), 0xCDAB);

  cmd(0x0001, 0x0000);   // VRAM read at 1: the word at 0, not swapped
  EXPECT_EQ(vdp_fetchdata(), 0x3412);
  EXPECT_EQ(vdp_fetchdata(), 0xCDAB);
  EXPECT_EQ(vdp_address, 5);

  // The address wraps at 64 KB with the increment.
  vdp_storectrl(0x8F04);
  cmd(0x7FFE, 0x0003);   // 0xFFFE
  vdp_storedata(0x1111);
  vdp_storedata(0x2222);
  EXPECT_EQ(vram_word(0xFFFE), 0x1111);
  EXPECT_EQ(vram_word(0x0002), 0x2222);
  EXPECT_EQ(vdp_address, 6);

  // Increment 0 keeps the address.
  vdp_storectrl(0x8F00);
  cmd(0x4100, 0x0000);
  vdp_storedata(0x5555);
  vdp_storedata(0x6666);
  EXPECT_EQ(vram_word(0x100), 0x6666);
  EXPECT_EQ(vram_word(0x102), 0x0000);
}

TEST_F(Vdp, CramAndVsram)
{
  vdp_storectrl(0x8F02);
  std::memset(vdp_cramf, 0, sizeof(vdp_cramf));
  cmd(0xC000, 0x0002);   // CRAM write at 0x8000 -> masked to entry 0
  vdp_storedata(0x0E0E);
  EXPECT_EQ(cram_word(0), 0x0E0E);
  EXPECT_EQ(vdp_cramf[0], 1);
  EXPECT_EQ(vdp_cramf[1], 0);
  cmd(0xC07F, 0x0000);   // address 0x7F -> entry 63 (address AND 0x7E)
  vdp_storedata(0x0ACE);
  EXPECT_EQ(cram_word(63), 0x0ACE);
  EXPECT_EQ(vdp_cramf[63], 1);

  cmd(0x0000, 0x0020);   // CRAM read
  EXPECT_EQ(vdp_fetchdata(), 0x0E0E);
  cmd(0x007E, 0x0020);
  EXPECT_EQ(vdp_fetchdata(), 0x0ACE);

  cmd(0x404E, 0x0010);   // VSRAM write at 0x4E: the last word
  vdp_storedata(0x0123);
  vdp_storedata(0x0456);   // 0x50: dropped
  EXPECT_EQ(vsram_word(39), 0x0123);
  cmd(0x0050, 0x0010);   // VSRAM read at 0x50
  EXPECT_EQ(vdp_fetchdata(), 0x0000);
  cmd(0x004E, 0x0010);
  EXPECT_EQ(vdp_fetchdata(), 0x0123);
  for (unsigned i = 0; i < 39; i++)
    EXPECT_EQ(vsram_word(i), 0) << i;
}

TEST_F(Vdp, BadCodesAreLoggedAndHarmless)
{
  kes_loglevel = 2;
  std::vector<uint8_t> vram(vdp_vram, vdp_vram + sizeof(vdp_vram));
  stdout_capture cap;
  cmd(0x0000, 0x0000);   // VRAM read code: a write stores nothing
  vdp_storedata(0x1234);
  cmd(0x4000, 0x0000);   // VRAM write code: a read gives 0
  const uint16_t w = vdp_fetchdata();
  const std::string out = cap.end();
  EXPECT_EQ(w, 0);
  EXPECT_EQ(std::memcmp(vram.data(), vdp_vram, vram.size()), 0);
  EXPECT_NE(out.find("[VDP] Bad word store to 00000000 of type 0 data = 1234"), std::string::npos)
      << out;
  EXPECT_NE(out.find("[VDP] Bad word fetch of 00000000 of type 1"), std::string::npos) << out;
}

TEST_F(Vdp, LogLinesAndTheirLevels)
{
  // Each bad use (and the status read and reset) prints one line, with the
  // 68000 program counter where the text has one, at its level and not below.
  const uint32_t saved_pc = regs.pc;
  regs.pc = 0x00012344;
  struct Case {
    const char *name;
    int level;
    std::function<void()> action;
    const char *line;
  };
  const Case cases[] = {
      {"invalid register", 2, [] { vdp_storectrl(0x9F00); },
       "[---- ] 00012344 [VDP] Invalid register (31)\n"},
      {"bad store", 2, [] { cmd(0x0000, 0x0000); vdp_storedata(0x1234); },
       "[---- ] 00012344 [VDP] Bad word store to 00000000 of type 0 data = 1234\n"},
      {"bad fetch", 2, [] { cmd(0x4010, 0x0000); vdp_fetchdata(); },
       "[---- ] 00012344 [VDP] Bad word fetch of 00000010 of type 1\n"},
      {"unterminated", 2,
       [] {
         cmd(0x4000, 0x0000);
         vdp_storectrl(0xC010);
         vdp_storedata(0x0EEE);
       },
       "[---- ] 00012344 [VDP] Unterminated ctrl setting C010/0000\n"},
      {"DMA with a read code", 2,
       [] {
         vdp_storectrl(0x8114);
         vdp_storectrl(0x9302);
         cmd(0x0200, 0x0080);
       },
       "[---- ] 00012344 [VDP] start of type 0 to address 200\n"},
      {"copy of length 0", 2,
       [] {
         vdp_storectrl(0x8114);
         vdp_storectrl(0x97C0);
         cmd(0x0000, 0x00C0);
       },
       "[---- ] 00012344 [VDP] Warning - length of 0 used in vram copy\n"},
      {"fill increment", 2,
       [] {
         vdp_storectrl(0x8114);
         vdp_storectrl(0x8F03);
         vdp_storectrl(0x9301);
         vdp_storectrl(0x9780);
         cmd(0x6100, 0x0080);
         vdp_storedata(0x1100);
       },
       "[---- ] VDP fill used with strange increment 3\n"},
      {"status read", 3, [] { vdp_vsync = 1; vdp_status(); },
#if KES_SVGA
       "[---- ] 00012344 STATUS READ 80\n"},
#else
       "[---- ] 00012344 STATUS READ 280\n"},
#endif
      {"NTSC reset", 3, [] { vdp_reset(); }, "[---- ] VDP: totlines = 262 (NTSC)\n"},
      {"PAL reset", 3, [] { vdp_pal = 1; vdp_reset(); }, "[---- ] VDP: totlines = 312 (PAL)\n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    for (const int level : {c.level - 1, c.level}) {
      kes_loglevel = 0;
      vdp_pal = 0;
      vdp_reset();
      kes_loglevel = level;
      stdout_capture cap;
      c.action();
      const std::string out = cap.end();
      EXPECT_EQ(out, level == c.level ? c.line : "") << "level " << level;
    }
  }
  kes_loglevel = 0;
  vdp_pal = 0;
  vdp_reset();
  regs.pc = saved_pc;
}

TEST_F(Vdp, StatusWordAndPendingCommand)
{
#if KES_SVGA
  EXPECT_EQ(vdp_status(), 0x0000);
#else
  EXPECT_EQ(vdp_status(), 0x0200);
#endif
  vdp_pal = 1;
  vdp_dmabusy = 1;
  vdp_hblank = 1;
  vdp_vblank = 1;
  vdp_oddframe = 1;
  vdp_collision = 1;
  vdp_vsync = 1;
  const uint16_t s = vdp_status();
  EXPECT_EQ(s & 0x1FF, 0xBF);
  EXPECT_EQ(s & 0xFC00, 0);
  // Collision, overflow and vsync are cleared by the read, the rest stays.
  EXPECT_EQ(vdp_status() & 0x1FF, 0x1F);

  // A status read between the two words of a command drops the first word.
  cmd(0x4000, 0x0000);
  vdp_storectrl(0x4123);
  EXPECT_EQ(vdp_ctrlflag, 1);
  vdp_status();
  EXPECT_EQ(vdp_ctrlflag, 0);
  vdp_storectrl(0xC002);   // starts a new command
  EXPECT_EQ(vdp_ctrlflag, 1);
  vdp_storectrl(0x0000);
  EXPECT_EQ(vdp_code, 3);
  EXPECT_EQ(vdp_address, 2);
}

TEST_F(Vdp, VsyncBitOnlyInFirstRead)
{
  vdp_vsync = 1;
  EXPECT_TRUE(vdp_status() & 0x80);
  EXPECT_FALSE(vdp_status() & 0x80);
}

TEST_F(Vdp, DataAccessCompletesWaitingCommand)
{
  vdp_storectrl(0x8F02);
  cmd(0x4000, 0x0000);     // VRAM write at 0, second word 0x0000
  vdp_storectrl(0xC010);   // first word of a CRAM write at 0x10, never completed
  kes_loglevel = 2;
  stdout_capture cap;
  vdp_storedata(0x0EEE);   // completed with 0x0000: CRAM write at 0x10
  const std::string out = cap.end();
  EXPECT_NE(out.find("[VDP] Unterminated ctrl setting C010/0000"), std::string::npos) << out;
  EXPECT_EQ(vdp_ctrlflag, 0);
  EXPECT_EQ(cram_word(8), 0x0EEE);
  EXPECT_EQ(vdp_address, 0x12);

  cmd(0x4010, 0x0000);
  vdp_storedata(0xBEEF);
  vdp_storectrl(0x0010);   // VRAM read at 0x10, completed by the fetch
  EXPECT_EQ(vdp_fetchdata(), 0xBEEF);
  EXPECT_EQ(vdp_code, 0);
}

TEST_F(Vdp, ResetState)
{
  vdp_reg[3] = 0x55;
  vdp_vram[0x1234] = 1;
  vdp_vsram[4] = 1;
  vdp_ctrlflag = 1;
  vdp_dmabytes = 50;
  vdp_vsync = 1;
  vdp_reset();
  for (int i = 0; i < VDP_REGS; i++)
    EXPECT_EQ(vdp_reg[i], 0) << i;
  EXPECT_EQ(vdp_vram[0x1234], 0);
  EXPECT_EQ(vdp_vsram[4], 0);
  EXPECT_EQ(vdp_ctrlflag, 0);
  EXPECT_EQ(vdp_dmabytes, 0);
  EXPECT_EQ(cram_word(0), 0x0000);
  EXPECT_EQ(cram_word(1), 0x0222);
  EXPECT_EQ(cram_word(7), 0x0EEE);
  EXPECT_EQ(cram_word(8), 0x0000);
  EXPECT_EQ(cram_word(9), 0x0222);
  EXPECT_EQ(cram_word(15), 0x0EEE);
  for (int i = 0; i < 64; i++)
    EXPECT_EQ(vdp_cramf[i], 1) << i;
  EXPECT_EQ(vdp_event, 0);
  EXPECT_EQ(vdp_nextevent, 0);
  EXPECT_EQ(vdp_event_start, 0);
  EXPECT_EQ(vdp_event_vint, 38);
  EXPECT_EQ(vdp_event_hint, 413);
  EXPECT_EQ(vdp_event_hdisplay, 449);
  EXPECT_EQ(vdp_event_end, 487);
}

TEST_F(Vdp, ResetEndsArmedFill)
{
  vdp_storectrl(0x8114);   // display off, DMA on
  vdp_storectrl(0x9780);   // fill
  vdp_storectrl(0x9304);
  vdp_storectrl(0x8F01);
  cmd(0x5000, 0x0080);
  EXPECT_EQ(vdp_dmabusy, 1);
  vdp_reset();
  EXPECT_EQ(vdp_dmabusy, 0);
  EXPECT_EQ(vdp_code, 0);
  EXPECT_FALSE(vdp_status() & 2);
  // A data write right after the reset belongs to no command: it stores
  // nothing and starts no fill.
  vdp_storedata(0xAB00);
  EXPECT_EQ(vram_word(0x0000), 0);
  EXPECT_EQ(vdp_dmabytes, 0);
  EXPECT_EQ(vdp_dmabusy, 0);
}

TEST_F(Vdp, Fill)
{
  vdp_storectrl(0x8114);   // DMA enable
  vdp_storectrl(0x8F01);
  vdp_storectrl(0x9304);
  vdp_storectrl(0x9400);
  vdp_storectrl(0x9780);
  cmd(0x5000, 0x0080);   // VRAM write at 0x1000 with DMA
  EXPECT_EQ(vdp_dmabusy, 1);
  EXPECT_EQ(vdp_vram[0x1000], 0);
  vdp_storedata(0xAB00);
  // The word write, then the fill bytes at address XOR 1 for 0x1001-0x1004.
  EXPECT_EQ(vdp_vram[0x1000], 0xAB);
  EXPECT_EQ(vdp_vram[0x1001], 0x00);
  EXPECT_EQ(vdp_vram[0x1002], 0xAB);
  EXPECT_EQ(vdp_vram[0x1003], 0xAB);
  EXPECT_EQ(vdp_vram[0x1004], 0x00);
  EXPECT_EQ(vdp_vram[0x1005], 0xAB);
  EXPECT_EQ(vdp_vram[0x1006], 0x00);
  EXPECT_EQ(vdp_address, 0x1005);
  EXPECT_EQ(vdp_reg[19], 0);
  EXPECT_EQ(vdp_reg[20], 0);
  EXPECT_EQ(vdp_dmabytes, 5);
  EXPECT_EQ(vdp_dmabusy, 1);

  // Increment 2 from an even address fills the low bytes of the next words;
  // an unusual increment is logged.
  vdp_storectrl(0x8F02);
  vdp_storectrl(0x9303);
  cmd(0x6000, 0x0080);
  vdp_storedata(0x7700);
  EXPECT_EQ(vram_word(0x2000), 0x7700);
  EXPECT_EQ(vram_word(0x2002), 0x0077);
  EXPECT_EQ(vram_word(0x2004), 0x0077);
  EXPECT_EQ(vram_word(0x2006), 0x0077);
  EXPECT_EQ(vram_word(0x2008), 0x0000);
  EXPECT_EQ(vdp_address, 0x2008);
  EXPECT_EQ(vdp_dmabytes, 4);

  kes_loglevel = 2;
  stdout_capture cap;
  vdp_storectrl(0x8F03);
  vdp_storectrl(0x9301);
  cmd(0x6100, 0x0080);
  vdp_storedata(0x1100);
  const std::string out = cap.end();
  EXPECT_NE(out.find("VDP fill used with strange increment 3"), std::string::npos) << out;
}

TEST_F(Vdp, FillIntoCramAndVsram)
{
  // A fill armed with a CRAM or VSRAM command writes the whole data word at
  // each step, the address taken into that memory; the busy flag counts
  // down as for a VRAM fill.
  struct Case {
    const char *name;
    uint16_t first, second;
    std::function<uint16_t(unsigned)> word;   // by entry
    unsigned entries;
  } cases[] = {
      {"CRAM", 0xC07C, 0x0080, [](unsigned i) { return cram_word(i); }, 64},
      {"VSRAM", 0x4048, 0x0090, [](unsigned i) { return vsram_word(i); }, 40},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    vdp_reset();
    std::memset(vdp_cram, 0, sizeof(vdp_cram));
    vdp_storectrl(0x8114);
    vdp_storectrl(0x8F02);
    vdp_storectrl(0x9303);
    vdp_storectrl(0x9400);
    vdp_storectrl(0x9780);
    cmd(c.first, c.second);
    EXPECT_EQ(vdp_dmabusy, 1);
    vdp_storedata(0x0ACE);
    // The word at 0x7C (0x48), then three more; CRAM wraps to entries 0 and
    // 1, VSRAM drops the words at 0x50 and beyond.
    std::vector<unsigned> written =
        c.entries == 64 ? std::vector<unsigned>{62, 63, 0, 1} : std::vector<unsigned>{36, 37, 38, 39};
    for (unsigned i = 0; i < c.entries; i++) {
      const bool w = std::find(written.begin(), written.end(), i) != written.end();
      EXPECT_EQ(c.word(i), w ? 0x0ACE : 0) << "entry " << i;
    }
    EXPECT_EQ(vdp_address, (uint16_t)((c.first & 0x3FFF) + 8));
    EXPECT_EQ(vdp_dmabytes, 4);
    EXPECT_EQ(vdp_dmabusy, 1);
    EXPECT_EQ(vdp_reg[19], 0);
    std::vector<uint8_t> vram(vdp_vram, vdp_vram + sizeof(vdp_vram));
    EXPECT_EQ(vram, std::vector<uint8_t>(sizeof(vdp_vram), 0));
  }
}

TEST_F(Vdp, ArmedFillEndsAtTheNextWriteOfAnyKind)
{
  // Whatever follows an armed fill, the busy flag does not stay set with
  // nothing left to end it.
  struct Case {
    const char *name;
    std::function<void()> after_arm;
    uint16_t fill_at;       // 0: no fill ran
  } cases[] = {
      {"register write", [] { vdp_storectrl(0x8F02); vdp_storedata(0xAB00); }, 0},
      {"new command", [] { cmd(0x6000, 0x0000); vdp_storedata(0xAB00); }, 0},
      {"read command", [] { cmd(0x2000, 0x0000); vdp_storedata(0xAB00); }, 0},
      {"fill with a read code", [] { cmd(0x2000, 0x0080); vdp_storedata(0xAB00); }, 0},
      {"first word alone", [] { vdp_storectrl(0x6000); vdp_storedata(0xAB00); }, 0x2000},
      {"plain data write", [] { vdp_storedata(0xAB00); }, 0x1000},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    vdp_reset();
    vdp_storectrl(0x8114);
    vdp_storectrl(0x8F02);
    vdp_storectrl(0x9304);
    vdp_storectrl(0x9780);
    cmd(0x5000, 0x0080);   // fill at 0x1000
    EXPECT_EQ(vdp_dmabusy, 1);
    c.after_arm();
    if (c.fill_at) {
      EXPECT_EQ(vdp_vram[c.fill_at + 3], 0xAB);
      EXPECT_EQ(vdp_dmabytes, 5);
      EXPECT_EQ(vdp_dmabusy, 1);
    } else {
      EXPECT_EQ(vdp_vram[0x1003], 0);
      EXPECT_EQ(vdp_vram[0x2003], 0);
      EXPECT_EQ(vdp_vram[0x6003], 0);
      EXPECT_EQ(vdp_dmabytes, 0);
      EXPECT_EQ(vdp_dmabusy, 0);
      EXPECT_FALSE(vdp_status() & 2);
    }
    // A later plain write is only a write.
    cmd(0x4800, 0x0000);
    vdp_storedata(0x1100);
    EXPECT_EQ(vram_word(0x0800), 0x1100);
    EXPECT_EQ(vdp_vram[0x0803], 0);
  }

  // Cancelling an armed fill leaves a copy that is still being counted down
  // busy, and a register write does not stop a fill that has run.
  vdp_reset();
  vdp_storectrl(0x8114);
  vdp_storectrl(0x8F01);
  vdp_storectrl(0x9308);
  vdp_storectrl(0x97C0);
  cmd(0x0200, 0x00C0);   // copy: 16 bytes to count down
  vdp_storectrl(0x9780);
  cmd(0x5000, 0x0080);
  vdp_storectrl(0x8F02);
  EXPECT_EQ(vdp_dmabytes, 16);
  EXPECT_EQ(vdp_dmabusy, 1);
  vdp_storedata(0xAB00);   // no fill armed any more
  EXPECT_EQ(vdp_dmabytes, 16);
  vdp_storectrl(0x9304);
  cmd(0x5000, 0x0080);
  vdp_storedata(0xAB00);
  vdp_storectrl(0x8F02);
  EXPECT_EQ(vdp_dmabytes, 5);
  EXPECT_EQ(vdp_dmabusy, 1);
}

TEST_F(Vdp, VramCopy)
{
  for (int i = 0; i < 8; i++)
    vdp_vram[0x100 + i] = (uint8_t)(0x10 + i);
  vdp_storectrl(0x8114);
  vdp_storectrl(0x8F01);
  vdp_storectrl(0x9308);
  vdp_storectrl(0x9400);
  vdp_storectrl(0x9500);   // source 0x0100
  vdp_storectrl(0x9601);
  vdp_storectrl(0x97C0);
  cmd(0x0200, 0x00C0);   // copy to 0x0200 (code bits of a copy: 0 and C4)
  for (int i = 0; i < 8; i++)
    EXPECT_EQ(vdp_vram[0x200 + i], 0x10 + i) << i;
  EXPECT_EQ(vdp_reg[21], 0x08);
  EXPECT_EQ(vdp_reg[22], 0x01);
  EXPECT_EQ(vdp_reg[19], 0);
  EXPECT_EQ(vdp_dmabytes, 16);
  EXPECT_EQ(vdp_dmabusy, 1);
  EXPECT_EQ(vdp_address, 0x208);

  // Overlapping copy one byte ahead repeats the first byte.
  vdp_storectrl(0x9306);
  vdp_storectrl(0x9500);
  vdp_storectrl(0x9601);
  cmd(0x0101, 0x00C0);
  for (int i = 0; i < 7; i++)
    EXPECT_EQ(vdp_vram[0x100 + i], 0x10) << i;

  // Length 0 copies 64 KB and says so.
  kes_loglevel = 2;
  vdp_storectrl(0x9300);
  vdp_storectrl(0x9500);
  vdp_storectrl(0x9600);
  stdout_capture cap;
  cmd(0x0000, 0x00C0);
  const std::string out = cap.end();
  EXPECT_NE(out.find("[VDP] Warning - length of 0 used in vram copy"), std::string::npos) << out;
  EXPECT_EQ(vdp_dmabytes, 131072);
  EXPECT_EQ(vdp_reg[21], 0);
  EXPECT_EQ(vdp_reg[22], 0);
}

TEST_F(Vdp, NoDmaWithoutEnableBit)
{
  vdp_storectrl(0x8F01);
  vdp_storectrl(0x9304);
  vdp_storectrl(0x9780);
  cmd(0x5000, 0x0080);
  EXPECT_EQ(vdp_dmabusy, 0);
  vdp_storedata(0xAB00);
  EXPECT_EQ(vdp_vram[0x1002], 0);
}

// A 68000-memory DMA: the memories hold the data when the write returns,
// and the 68000 was held for the transfer time.
class VdpDma : public Vdp {
protected:
  void SetUp() override
  {
    Vdp::SetUp();
    rom.assign(0x40010, 0);
    for (uint32_t i = 0; i < 0x40000; i += 2) {
      rom[i] = (uint8_t)(i >> 9);
      rom[i + 1] = (uint8_t)(i >> 1);
    }
    cpu68k_rom = rom.data();
    cpu68k_romlen = 0x40000;
    ram.assign(0x10004, 0);
    for (uint32_t i = 0; i < 0x10000; i += 2) {
      ram[i] = 0xA0 | (uint8_t)(i >> 12);
      ram[i + 1] = (uint8_t)i;
    }
    cpu68k_ram = ram.data();
    vdp_storectrl(0x8154);   // display and DMA on (28-cell, NTSC)
    vdp_storectrl(0x8C81);   // 40-cell
    vdp_storectrl(0x8F02);
    vdp_vblank = 1;   // in the vertical blank unless a test says otherwise
  }
  void length(unsigned words)
  {
    vdp_storectrl((uint16_t)(0x9300 | (words & 0xFF)));
    vdp_storectrl((uint16_t)(0x9400 | (words >> 8)));
  }
  void source(uint32_t byteaddr)
  {
    vdp_storectrl((uint16_t)(0x9500 | ((byteaddr >> 1) & 0xFF)));
    vdp_storectrl((uint16_t)(0x9600 | ((byteaddr >> 9) & 0xFF)));
    vdp_storectrl((uint16_t)(0x9700 | ((byteaddr >> 17) & 0x7F)));
  }
  uint16_t romword(uint32_t a) { return (uint16_t)(rom[a] << 8 | rom[a + 1]); }
  std::vector<uint8_t> rom, ram;
};

TEST_F(VdpDma, RomToVram)
{
  length(3);
  source(0x020100);
  cmd(0x4000 | 0x0400, 0x0080);   // VRAM 0x0400
  for (unsigned i = 0; i < 3; i++)
    EXPECT_EQ(vram_word(0x400 + 2 * i), romword(0x20100 + 2 * i)) << i;
  EXPECT_EQ(vram_word(0x406), 0);
  EXPECT_EQ(vdp_address, 0x406);
  EXPECT_EQ(vdp_reg[19], 0);
  EXPECT_EQ(vdp_reg[20], 0);
  // Registers 21-22 hold the next source word index; 23 is unchanged.
  EXPECT_EQ(vdp_reg[21], (0x20106 >> 1) & 0xFF);
  EXPECT_EQ(vdp_reg[22], (0x20106 >> 9) & 0xFF);
  EXPECT_EQ(vdp_reg[23], 0x01);
  EXPECT_EQ(vdp_dmabusy, 0);
  EXPECT_EQ(cpu68k_frozen, 0);
  // 6 bytes with 487 clocks left in line 0 (in blanking: 205 bytes a line):
  // a share of 205 bytes covers them in 6 / 205 of the line.
  EXPECT_EQ(cpu68k_clocks, (uint32_t)(6.0 / 205 * 487));
}

TEST_F(VdpDma, OddAddressAndSourceWrap)
{
  length(2);
  source(0x03FFFE);   // last word of the 128 KB window, then wraps to its start
  cmd(0x4000 | 0x0101, 0x0080);
  EXPECT_EQ(vram_word(0x100), (uint16_t)(romword(0x3FFFE) >> 8 | romword(0x3FFFE) << 8));
  EXPECT_EQ(vram_word(0x102), (uint16_t)(romword(0x20000) >> 8 | romword(0x20000) << 8));
  EXPECT_EQ(vdp_reg[21], 0x01);
  EXPECT_EQ(vdp_reg[22], 0x00);
  EXPECT_EQ(vdp_reg[23], 0x01);
}

TEST_F(VdpDma, PastImageReadsZero)
{
  cpu68k_romlen = 0x20004;
  length(4);
  source(0x020000);
  std::memset(vdp_vram + 0x500, 0xFF, 8);
  cmd(0x4000 | 0x0500, 0x0080);
  EXPECT_EQ(vram_word(0x500), romword(0x20000));
  EXPECT_EQ(vram_word(0x502), romword(0x20002));
  EXPECT_EQ(vram_word(0x504), 0);
  EXPECT_EQ(vram_word(0x506), 0);
}

TEST_F(VdpDma, WorkRamToCramAndVsram)
{
  length(2);
  source(0xFF8010);   // bit 23 set: work RAM, word index AND 0x7FFF
  std::memset(vdp_cramf, 0, sizeof(vdp_cramf));
  cmd(0xC000 | 0x0004, 0x0080);
  EXPECT_EQ(cram_word(2), (uint16_t)(ram[0x8010] << 8 | ram[0x8011]));
  EXPECT_EQ(cram_word(3), (uint16_t)(ram[0x8012] << 8 | ram[0x8013]));
  EXPECT_EQ(vdp_cramf[2], 1);
  EXPECT_EQ(vdp_cramf[3], 1);
  EXPECT_EQ(vdp_cramf[4], 0);

  length(3);
  source(0xFF0000);
  cmd(0x4000 | 0x004C, 0x0090);   // VSRAM 0x4C: two words land, the third is dropped
  EXPECT_EQ(vsram_word(38), (uint16_t)(ram[0] << 8 | ram[1]));
  EXPECT_EQ(vsram_word(39), (uint16_t)(ram[2] << 8 | ram[3]));
  EXPECT_EQ(vdp_address, 0x52);
}

TEST_F(VdpDma, HoldsForTransferTime)
{
  // 100 words to VRAM = 200 bytes starting at clock 0 of line 0, in
  // blanking with 40-cell width: 205 bytes a line, so 200 / 205 of it.
  length(100);
  source(0x000000);
  cmd(0x4000, 0x0080);
  EXPECT_EQ(cpu68k_clocks, (uint32_t)(200.0 / 205 * 487));
  EXPECT_EQ(vdp_line, 0);
  // The same to CRAM counts one byte per word.
  cpu68k_clocks = 0;
  vdp_eventinit();
  length(100);
  source(0x000000);
  cmd(0xC000, 0x0080);
  EXPECT_EQ(cpu68k_clocks, (uint32_t)(100.0 / 205 * 487));
  // With the picture being drawn only 18 bytes move per line: 200 bytes take
  // 11 whole lines and 2 / 18 of the twelfth, and the line events run on.
  cpu68k_clocks = 0;
  vdp_eventinit();
  vdp_vblank = 0;
  length(100);
  source(0x000000);
  cmd(0x4000, 0x0080);
  EXPECT_EQ(vdp_line, 11);
  EXPECT_EQ(cpu68k_clocks, 11u * 487 + (uint32_t)(2.0 / 18 * 487));
  EXPECT_EQ(cpu68k_frozen, 0);
  vdp_line = 0;
  // Length 0 moves nothing and holds nothing.
  cpu68k_clocks = 0;
  vdp_eventinit();
  std::memset(vdp_vram, 0, 16);
  length(0);
  cmd(0x4000, 0x0080);
  EXPECT_EQ(cpu68k_clocks, 0u);
  EXPECT_EQ(vram_word(0), 0);
}

TEST_F(VdpDma, UnusableCodeTransfersNothing)
{
  kes_loglevel = 2;
  length(2);
  source(0x000100);
  stdout_capture cap;
  cmd(0x0000 | 0x0200, 0x0080);   // VRAM read code with DMA
  const std::string out = cap.end();
  EXPECT_NE(out.find("[VDP] start of type 0 to address 200"), std::string::npos) << out;
  EXPECT_EQ(vram_word(0x200), 0);
  EXPECT_EQ(vdp_dmabusy, 0);
  EXPECT_EQ(vdp_reg[19], 2);
  EXPECT_EQ(cpu68k_clocks, 0u);
}

TEST_F(Vdp, HCounter)
{
  struct Case {
    bool h40;
    int32_t event;
    uint32_t clock;
    uint8_t hpos;
  };
  const Case cases[] = {
      {true, 1, 0, 0},      {true, 2, 206, 90},   {true, 2, 413, 182}, {true, 2, 414, 228},
      {true, 3, 413, 228},  {true, 4, 450, 242},  {true, 4, 486, 255}, {true, 0, 487, 228},
      {true, 4, 487, 0},    {true, 4, 600, 0},    {false, 1, 0, 0},    {false, 2, 413, 147},
      {false, 2, 500, 232}, {false, 3, 413, 232}, {false, 4, 486, 255}, {false, 4, 487, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(::testing::Message() << c.h40 << " event " << c.event << " clock " << c.clock);
    vdp_reg[12] = c.h40 ? 0x81 : 0;
    vdp_event = c.event;
    cpu68k_clocks = c.clock;
    EXPECT_EQ(vdp_gethpos(), c.hpos);
  }
  // Later lines measure from their own stamps.
  vdp_reg[12] = 0x81;
  vdp_event_start += 487 * 10;
  vdp_event_hint += 487 * 10;
  vdp_event_end += 487 * 10;
  vdp_event = 2;
  cpu68k_clocks = 4870 + 413;
  EXPECT_EQ(vdp_gethpos(), 182);
}

TEST_F(Vdp, VideoTiming)
{
  struct Case {
    uint8_t pal, reg1;
    int32_t clock, clk68k, vislines, visstart, visend, totlines, rate;
  };
  const Case cases[] = {
      {0, 0x00, 53693100, 7670442, 224, 19, 243, 262, 60},
      {1, 0x00, 53200000, 7600000, 224, 54, 278, 312, 50},
      {1, 0x08, 53200000, 7600000, 240, 46, 286, 312, 50},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(::testing::Message() << "pal " << (int)c.pal << " reg1 " << (int)c.reg1);
    vdp_pal = c.pal;
    vdp_reg[1] = c.reg1;
    vdp_line = 7;
    vdp_event_start = 1234;
    vdp_setupvideo();
    EXPECT_EQ(vdp_clock, c.clock);
    EXPECT_EQ(vdp_68kclock, c.clk68k);
    EXPECT_EQ(vdp_vislines, c.vislines);
    EXPECT_EQ(vdp_visstartline, c.visstart);
    EXPECT_EQ(vdp_visendline, c.visend);
    EXPECT_EQ(vdp_totlines, c.totlines);
    EXPECT_EQ(vdp_framerate, c.rate);
    EXPECT_EQ(vdp_clksperline_68k, 487);
    // The current line and its stamps are left alone.
    EXPECT_EQ(vdp_line, 7);
    EXPECT_EQ(vdp_event_start, 1234);
  }
  vdp_line = 0;
}

TEST_F(Vdp, ThirtyCellNtscIsFatal)
{
  vdp_pal = 0;
  vdp_reg[1] = 0x08;
  EXPECT_DEATH(vdp_setupvideo(), "Impossible VDP mode - vertical 30 cell NTSC");
  vdp_reg[1] = 0;
}

TEST_F(Vdp, EndOfField)
{
  vdp_line = 261;
  vdp_event = 3;
  vdp_event_start = 261 * 487;
  vdp_oddframe = 0;
  vdp_endfield();
  EXPECT_EQ(vdp_line, 0);
  EXPECT_EQ(vdp_oddframe, 1);
  EXPECT_EQ(vdp_event, 0);
  EXPECT_EQ(vdp_event_start, 0);
  EXPECT_EQ(vdp_event_end, 487);
  vdp_endfield();
  EXPECT_EQ(vdp_oddframe, 0);
}

} // namespace
