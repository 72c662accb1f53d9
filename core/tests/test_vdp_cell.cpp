// The cell renderer's module: its sprite pass and the debug dumps read the
// VDP memories the same way.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "cpu68k.h"
#include "headless.h"
#include "log.h"
#include "testutil.h"
#include "vdp.h"

namespace {

constexpr uint32_t SPRITES = 0xA800;   // register 5 = 0x54

void w16(uint32_t a, uint16_t v)
{
  vdp_vram[a & 0xFFFF] = (uint8_t)(v >> 8);
  vdp_vram[(a + 1) & 0xFFFF] = (uint8_t)v;
}

class VdpCell : public ::testing::Test {
protected:
  void SetUp() override
  {
    headless_init();
    vdp_pal = 0;
    vdp_reset();
    vdp_reg[5] = 0x54;
  }
  void TearDown() override { vdp_reset(); }
};

TEST_F(VdpCell, SpriteDumpPositionsAsTheSpritePassReadsThem)
{
  // y is the low 10 bits of the first word less 128 in every mode (also in
  // double interlace), x the low 9 bits of the last word less 128.
  struct Case {
    uint8_t r12;
    uint16_t yword, xword;
    const char *pos;
  };
  const Case cases[] = {
      {0x00, 0x0090, 0x0085, "  Pos:  5,16\n"},
      {0x00, 0x0280, 0x0085, "  Pos:  5,512\n"},      // bit 9 counts
      {0x81, 0xFC90, 0xFE85, "  Pos:  5,16\n"},       // bits above them do not
      {0x06, 0x0100, 0x0000, "  Pos:  -128,128\n"},   // double interlace: same rule
      {0x86, 0x03FF, 0x01FF, "  Pos:  383,895\n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(::testing::Message() << std::hex << (int)c.r12 << " " << c.yword);
    vdp_reg[12] = c.r12;
    w16(SPRITES, c.yword);
    vdp_vram[SPRITES + 2] = 0;
    vdp_vram[SPRITES + 3] = 0;   // the chain ends here
    w16(SPRITES + 4, 0x0001);
    w16(SPRITES + 6, c.xword);
    stdout_capture cap;
    vdp_spritelist();
    const std::string out = cap.end();
    EXPECT_NE(out.find("SPRITE DUMP: (base=vram+A800)\n"), std::string::npos) << out;
    EXPECT_NE(out.find("Sprite 0 @ A800\n"), std::string::npos) << out;
    EXPECT_NE(out.find(c.pos), std::string::npos) << out;
  }
}

TEST_F(VdpCell, SpritePassUsesTenBitsOfY)
{
  // A first word of 0x0290 is y = 528, below the picture: nothing drawn,
  // though its low 9 bits alone would put it at row 16. 0x0090 draws there.
  static vdp_pixel buf[8 + 256][336];
  vdp_reg[1] = 0x44;
  vdp_reg[7] = 0x00;
  for (unsigned i = 0; i < 32; i++)
    vdp_vram[32 + i] = 0x44;   // pattern 1: colour 4
  for (const uint16_t yword : {(uint16_t)0x0290, (uint16_t)0x0090}) {
    SCOPED_TRACE(yword);
    w16(SPRITES, yword);
    vdp_vram[SPRITES + 2] = 0;
    vdp_vram[SPRITES + 3] = 0;
    w16(SPRITES + 4, 0x0001);
    w16(SPRITES + 6, 128 + 40);
    std::memset(buf, 0xEE, sizeof(buf));
    vdp_renderframe(&buf[8][8], 336);
    EXPECT_EQ(buf[8 + 16][8 + 40], yword == 0x0090 ? 0x04 : 0x00);
    EXPECT_EQ(buf[8 + 15][8 + 40], 0x00);
  }
}

TEST_F(VdpCell, RegisterDumpDecodes)
{
  // Each register's line: number, value and its decode, then at most
  // blanks; the registers without a decode show number and value only.
  struct Set {
    uint8_t regs[VDP_REGS];
    const char *decode[VDP_REGS];
  };
  const Set sets[] = {
      {{0x02, 0x38, 0x08, 0x3E, 0x01, 0x7F, 0x12, 0x2C, 0x34, 0x56, 0xDF, 0x0E, 0x0D,
        0x3F, 0x78, 0x80, 0x31, 0x1F, 0x95, 0x11, 0x22, 0x33, 0x44, 0x55, 0xFF},
       {"[00] 02: HV-stop HInt-disable", "[01] 38: 30-cell DMA-enable VInt-enable Disp-disable",
        "[02] 08: Scroll A @ 2000", "[03] 3E: Window @ F800", "[04] 01: Scroll B @ 2000",
        "[05] 7F: Sprites @ FE00", "[06] 12:", "[07] 2C: bgpal 2 col 12", "[08] 34:",
        "[09] 56:", "[10] DF: hintreg 00DF", "[11] 0E: V-mode 1 H-mode 2 ExtInt-enable",
        "[12] 0D: Interlace 2 40-cell Shadow-enable", nullptr, "[14] 78:",
        "[15] 80: Autoinc 128", "[16] 31: Vsize 3 Hsize 1", "[17] 1F: Window H left 31",
        "[18] 95: Window V lower 21", "[19] 11: DMA-length-low 11",
        "[20] 22: DMA-length-high 22", "[21] 33: DMA-source-low 33",
        "[22] 44: DMA-source-mid 44", "[23] 55: DMA-source-high 55", "[24] FF:"}},
      {{0x10, 0x40, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x01, 0x00, 0, 0, 0, 0, 0x80, 0x00, 0, 0, 0, 0, 0, 0},
       {"[00] 10: HV-enable HInt-enable", "[01] 40: 28-cell DMA-disable VInt-disable Disp-enable",
        "[02] 00: Scroll A @ 0000", "[03] 00: Window @ 0000", "[04] 00: Scroll B @ 0000",
        "[05] 00: Sprites @ 0000", "[06] 00:", "[07] 00: bgpal 0 col 0", "[08] 00:", "[09] 00:",
        "[10] 00: hintreg 0000", "[11] 01: V-mode 0 H-mode 1 ExtInt-disable",
        "[12] 00: Interlace 0 32-cell Shadow-disable", nullptr, "[14] 00:", "[15] 00: Autoinc 0",
        "[16] 00: Vsize 0 Hsize 0", "[17] 80: Window H right 0", "[18] 00: Window V upper 0",
        "[19] 00: DMA-length-low 00", "[20] 00: DMA-length-high 00",
        "[21] 00: DMA-source-low 00", "[22] 00: DMA-source-mid 00",
        "[23] 00: DMA-source-high 00", "[24] 00:"}},
  };
  for (const Set &set : sets) {
    SCOPED_TRACE(set.decode[0]);
    std::memcpy(vdp_reg, set.regs, sizeof(vdp_reg));
    vdp_line = 200;
    vdp_event = 2;
    cpu68k_clocks = 206;   // 206 / 413 of the active part
    stdout_capture cap;
    vdp_showregs();
    const std::string out = cap.end();
    vdp_line = 0;
    cpu68k_clocks = 0;
    std::vector<std::string> lines;
    std::istringstream in(out);
    for (std::string l; std::getline(in, l);)
      lines.push_back(l);
    ASSERT_EQ(lines.size(), (size_t)VDP_REGS + 2) << out;
    for (int n = 0; n < VDP_REGS; n++) {
      const std::string &l = lines[(size_t)n];
      if (!set.decode[n]) {
        // Register 13: the scroll table address after a label.
        char want[16];
        std::snprintf(want, sizeof(want), "[13] %02X: ", set.regs[13]);
        EXPECT_EQ(l.rfind(want, 0), 0u) << l;
        EXPECT_NE(l.find(set.regs[13] ? "FC00" : "0000", 10), std::string::npos) << l;
        continue;
      }
      const std::string want = set.decode[n];
      EXPECT_EQ(l.substr(0, want.size()), want) << n;
      EXPECT_EQ(l.find_first_not_of(' ', want.size()), std::string::npos) << n << ": " << l;
    }
    const bool h40 = set.regs[12] & 1;
    EXPECT_EQ(lines[VDP_REGS], h40 ? "Cur hpos = 5A" : "Cur hpos = 49");   // 90 or 73
    EXPECT_EQ(lines[VDP_REGS + 1], "Cur line = C8 (NB: could be +1 after h-int)");
  }
}

TEST_F(VdpCell, PlaneDescriptionFollowsTheScrollMode)
{
  // 32 x 32 planes, A at 0xC000, B at 0xE000, scroll table at 0xAC00. The
  // A words of lines 0, 5, 8 and 13 differ; mode 1 takes line AND 7, mode 2
  // line AND NOT 7, mode 3 the line itself. B does not scroll.
  vdp_reg[2] = 0x30;
  vdp_reg[4] = 0x07;
  vdp_reg[13] = 0x2B;
  vdp_reg[16] = 0x00;
  w16(0xAC00 + 4 * 0, 0x0000);
  w16(0xAC00 + 4 * 5, 0x03F0);    // plane x 16
  w16(0xAC00 + 4 * 8, 0x03E0);    // 32
  w16(0xAC00 + 4 * 13, 0x0005);   // 1019, 251 in the plane
  vdp_vsram[0] = 0x01;
  vdp_vsram[1] = 0x05;   // A: 0x105 + 13 = 274, 18 in the plane
  struct Case {
    uint8_t r11;
    const char *mode, *vmode, *line13;
  };
  const Case cases[] = {
      {0x00, "  hmode = 0 (0=full, 2=cell, 3=line)\n", "  vmode = 0 (0=full, 1=2cell\n",
       "     line 13: hoffset=0=0, voffset=18, firstcell=vram+0000C080\n"},
      {0x01, "  hmode = 1 (0=full, 2=cell, 3=line)\n", "  vmode = 0 (0=full, 1=2cell\n",
       "     line 13: hoffset=16=16, voffset=18, firstcell=vram+0000C084\n"},
      {0x02, "  hmode = 2 (0=full, 2=cell, 3=line)\n", "  vmode = 0 (0=full, 1=2cell\n",
       "     line 13: hoffset=32=32, voffset=18, firstcell=vram+0000C088\n"},
      {0x07, "  hmode = 3 (0=full, 2=cell, 3=line)\n", "  vmode = 1 (0=full, 1=2cell\n",
       "     line 13: hoffset=1019=251, voffset=18, firstcell=vram+0000C0BE\n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.mode);
    vdp_reg[11] = c.r11;
    stdout_capture cap;
    vdp_describe();
    const std::string out = cap.end();
    for (const char *want :
         {"VDP description:\n", "  hsize = 0 (ie. width=32)\n", c.mode, c.vmode,
          "  Layer A:\n", "    Pattern data @ vram+0000C000\n",
          "    Hscroll data @ vram+0000AC00\n", c.line13, "  Layer B:\n",
          "    Pattern data @ vram+0000E000\n", "    Hscroll data @ vram+0000AC02\n",
          "     line 13: hoffset=0=0, voffset=13, firstcell=vram+0000E040\n",
          "     line 223: hoffset=0=0, voffset=223, firstcell=vram+0000E6C0\n"})
      EXPECT_NE(out.find(want), std::string::npos) << want;
    // A before B, and one line per picture line for each.
    EXPECT_LT(out.find("  Layer A:"), out.find("  Layer B:"));
    size_t n = 0;
    for (size_t pos = 0; (pos = out.find("     line ", pos)) != std::string::npos; pos++)
      n++;
    EXPECT_EQ(n, 2u * 224);
  }
}

} // namespace
