// The cell renderer's module: its sprite pass and the debug dumps read the
// VDP memories the same way.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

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

} // namespace
