// The line renderer's sprites when the sprite table, its place or the video
// mode change between two lines: each line shows the table as it stands when
// that line is drawn, whatever lines came before it.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>

#include "headless.h"
#include "vdp.h"

namespace {

constexpr uint32_t TABLE = 0xA800;      // register 5 = 0x54
constexpr uint32_t TABLE2 = 0x8000;     // register 5 = 0x40
constexpr uint32_t TOP = 0xFE00;        // register 5 = 0x7F: entries 64-127 wrap to 0
constexpr uint8_t BG = 0x21;

void w16(uint32_t a, uint16_t v)
{
  vdp_vram[a & 0xFFFF] = (uint8_t)(v >> 8);
  vdp_vram[(a + 1) & 0xFFFF] = (uint8_t)v;
}

// Entry n of the table at `table`: position (x, y) on the screen, size in
// cells, link, a tile of palette 1.
void sprite(uint32_t table, unsigned n, int x, int y, unsigned w, unsigned h, unsigned link,
            uint16_t tile)
{
  const uint32_t a = (table + 8 * n) & 0xFFFF;
  w16(a, (uint16_t)(y + 128));
  vdp_vram[(a + 2) & 0xFFFF] = (uint8_t)(((w - 1) & 3) << 2 | ((h - 1) & 3));
  vdp_vram[(a + 3) & 0xFFFF] = (uint8_t)link;
  w16(a + 4, (uint16_t)(0x2000 | tile));
  w16(a + 6, (uint16_t)(x + 128));
}

// The colour of pixel x of line `line` (field 0).
int pixel(unsigned line, int x)
{
  std::array<vdp_pixel, 320> out;
  out.fill(0xEE);
  vdp_renderline(line, out.data(), 0);
  return out[(size_t)x];
}

class Sprites : public ::testing::Test {
protected:
  void SetUp() override
  {
    headless_init();
    vdp_reset();
    const uint8_t regs[][2] = {{1, 0x44}, {12, 0x81}, {2, 0x30}, {4, 0x07}, {3, 0x2C},
                               {5, 0x54}, {13, 0x2B}, {16, 0x01}, {7, BG}};
    for (const auto &r : regs)
      vdp_reg[r[0]] = r[1];
    // tiles 1-15 solid in their own colour; tile 0 and the planes empty
    for (uint32_t t = 1; t < 16; t++)
      std::memset(vdp_vram + 32 * t, (int)(0x11 * t), 32);
    // entry 0 on lines 8-15 at x 0-7 (colour 0x15), linked to entry 1 on
    // lines 8-23 at x 16-23 (0x16), the end of the chain
    sprite(TABLE, 0, 0, 8, 1, 1, 1, 5);
    sprite(TABLE, 1, 16, 8, 1, 2, 0, 6);
  }
  void TearDown() override { vdp_reset(); }
};

TEST_F(Sprites, TableChangesShowOnTheNextLine)
{
  struct Step {
    const char *what;
    std::function<void()> change;
    unsigned line;
    int x, want;
  };
  const Step steps[] = {
      {"as set up", [] {}, 10, 0, 0x15},
      {"as set up, second entry", [] {}, 10, 16, 0x16},
      // the cells of a sprite are consecutive tiles: its second row tile 7
      {"second entry's lower half", [] {}, 20, 16, 0x17},
      {"first entry moved down", [] { w16(TABLE, 8 + 40 + 128); }, 10, 0, BG},
      {"first entry on its new line", [] {}, 50, 0, 0x15},
      {"chain cut after the first", [] { vdp_vram[TABLE + 3] = 0; }, 20, 16, BG},
      {"first entry made taller", [] { vdp_vram[TABLE + 2] = 0x03; }, 70, 0, 0x17},
      {"chain linked again", [] { vdp_vram[TABLE + 3] = 1; }, 20, 16, 0x17},
      {"second entry's link to a third", [] {
         vdp_vram[TABLE + 8 + 3] = 2;
         sprite(TABLE, 2, 40, 19, 1, 1, 0, 7);
       }, 20, 40, 0x17},
      {"third entry moved sideways", [] { w16(TABLE + 16 + 6, 48 + 128); }, 20, 40, BG},
      {"third entry at its new x", [] {}, 20, 48, 0x17},
      {"third entry's tile", [] { w16(TABLE + 16 + 4, 0x2000 | 9); }, 20, 48, 0x19},
      // past entries the chain skips
      {"third entry's link to entry 100", [] {
         vdp_vram[TABLE + 16 + 3] = 100;
         sprite(TABLE, 100, 80, 19, 1, 1, 0, 11);
       }, 20, 80, 0x1B},
      {"entry 100's tile", [] { w16(TABLE + 800 + 4, 0x2000 | 12); }, 20, 80, 0x1C},
      {"entry 100 moved down", [] { w16(TABLE + 800, 19 + 40 + 128); }, 20, 80, BG},
  };
  for (const Step &s : steps) {
    SCOPED_TRACE(s.what);
    s.change();
    EXPECT_EQ(pixel(s.line, s.x), s.want);
  }
}

TEST_F(Sprites, TablePlaceAndModeChangesShowOnTheNextLine)
{
  // another table with its own entry 0 (line 8-15, x 100, colour 0x1A)
  sprite(TABLE2, 0, 100, 8, 1, 1, 0, 10);
  EXPECT_EQ(pixel(10, 0), 0x15);
  EXPECT_EQ(pixel(10, 100), BG);
  vdp_reg[5] = 0x40;
  EXPECT_EQ(pixel(10, 0), BG);
  EXPECT_EQ(pixel(10, 100), 0x1A);
  vdp_reg[5] = 0x54;
  EXPECT_EQ(pixel(10, 0), 0x15);

  // entry 0 at vertical position 264: line 136 without interlace; in
  // double interlace, positions count from 256 in render lines (two a
  // picture line) and cells are 16 rows of 64-byte patterns, so it covers
  // render lines 8-23 (picture lines 4-11 of field 0) with tile 5 read as
  // the 64 bytes of tiles 10 and 11
  w16(TABLE, 264);
  EXPECT_EQ(pixel(140, 0), 0x15);
  EXPECT_EQ(pixel(6, 0), BG);
  vdp_reg[12] = 0x87;
  EXPECT_EQ(pixel(6, 0), 0x1A);
  EXPECT_EQ(pixel(10, 0), 0x1B);
  vdp_reg[12] = 0x81;
  EXPECT_EQ(pixel(140, 0), 0x15);
  EXPECT_EQ(pixel(6, 0), BG);

  // 20 sprites a line in 40-cell mode, 16 in 32-cell mode: a line of 18
  // entries loses the last two only in the second
  for (unsigned n = 0; n < 18; n++)
    sprite(TABLE, n, 8 * (int)n, 100, 1, 1, n + 1 < 18 ? n + 1 : 0, 1 + n % 15);
  EXPECT_EQ(pixel(100, 8 * 17), 1 + 17 % 15 + 0x10);
  vdp_reg[12] = 0x80;
  EXPECT_EQ(pixel(100, 8 * 15), 1 + 15 % 15 + 0x10);
  EXPECT_EQ(pixel(100, 8 * 16), BG);
}

TEST_F(Sprites, TableWrappingAtTheTopOfVram)
{
  // the table at 0xFE00: entry 0 links to entry 64, which lies at VRAM 0
  vdp_reg[5] = 0x7F;
  sprite(TOP, 0, 0, 8, 1, 1, 64, 5);
  sprite(TOP, 64, 24, 8, 1, 1, 0, 6);
  EXPECT_EQ(pixel(10, 0), 0x15);
  EXPECT_EQ(pixel(10, 24), 0x16);
  w16(0x0000, 8 + 50 + 128);   // entry 64's vertical position, at VRAM 0
  EXPECT_EQ(pixel(10, 24), BG);
  EXPECT_EQ(pixel(60, 24), 0x16);
}

} // namespace
