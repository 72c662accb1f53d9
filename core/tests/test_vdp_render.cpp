// Line and cell renderers on fixture VDP states (registers, VRAM, VSRAM set
// directly), compared per pixel with expected lines.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "headless.h"
#include "log.h"
#include "testutil.h"
#include "vdp.h"

namespace {

using Line = std::array<uint8_t, 320>;

// Table addresses of the fixture.
constexpr uint32_t PLANE_A = 0xC000;   // register 2 = 0x30
constexpr uint32_t PLANE_B = 0xE000;   // register 4 = 0x07
constexpr uint32_t WINDOW = 0xB000;    // register 3 = 0x2C
constexpr uint32_t SPRITES = 0xA800;   // register 5 = 0x54
constexpr uint32_t HSCROLL = 0xAC00;   // register 13 = 0x2B
constexpr uint8_t BG = 0x2C;           // register 7

// Tiles: 1-15 solid in that colour; STRIPE_LO pixels 1..8 left to right,
// STRIPE_HI 8..15; ROWS row r in colour r + 1; DOT only its top-left pixel
// (colour 1); EMPTY transparent.
constexpr uint16_t STRIPE_LO = 16, STRIPE_HI = 17, ROWS = 18, DOT = 19, EMPTY = 20;

uint16_t entry(uint16_t tile, unsigned pal = 0, bool prio = false, bool hf = false, bool vf = false)
{
  return (uint16_t)((prio ? 0x8000 : 0) | (pal & 3) << 13 | (vf ? 0x1000 : 0) | (hf ? 0x800 : 0) |
                    (tile & 0x7FF));
}

void w16(uint32_t a, uint16_t v)
{
  vdp_vram[a & 0xFFFF] = (uint8_t)(v >> 8);
  vdp_vram[(a + 1) & 0xFFFF] = (uint8_t)v;
}

void tile_rows(uint16_t tile, const uint32_t rows[8], unsigned size = 32)
{
  for (unsigned r = 0; r < size / 4; r++) {
    const uint32_t v = rows[r % 8];
    const uint32_t a = tile * size + 4 * r;
    vdp_vram[a] = (uint8_t)(v >> 24);
    vdp_vram[a + 1] = (uint8_t)(v >> 16);
    vdp_vram[a + 2] = (uint8_t)(v >> 8);
    vdp_vram[a + 3] = (uint8_t)v;
  }
}

void tile_solid(uint16_t tile, unsigned colour)
{
  uint32_t rows[8];
  for (uint32_t &r : rows)
    r = 0x11111111u * colour;
  tile_rows(tile, rows);
}

// Plane of 64 x 32 cells (register 16 = 0x01).
void plane_set(uint32_t base, unsigned x, unsigned y, uint16_t e, unsigned pw = 64)
{
  w16(base + 2 * (y * pw + x), e);
}

void plane_fill(uint32_t base, uint16_t e, unsigned pw = 64, unsigned ph = 32)
{
  for (unsigned y = 0; y < ph; y++)
    for (unsigned x = 0; x < pw; x++)
      plane_set(base, x, y, e, pw);
}

void plane_fill_by(uint32_t base, const std::function<uint16_t(unsigned, unsigned)> &f,
                   unsigned pw = 64, unsigned ph = 32)
{
  for (unsigned y = 0; y < ph; y++)
    for (unsigned x = 0; x < pw; x++)
      plane_set(base, x, y, f(x, y), pw);
}

// Sprite entry n: screen position (x, y), size in cells, link, attributes.
void sprite(unsigned n, int x, int y, unsigned w, unsigned h, unsigned link, uint16_t attr)
{
  const uint32_t a = SPRITES + 8 * n;
  w16(a, (uint16_t)(y + 128));
  vdp_vram[a + 2] = (uint8_t)(((w - 1) & 3) << 2 | ((h - 1) & 3));
  vdp_vram[a + 3] = (uint8_t)link;
  w16(a + 4, attr);
  w16(a + 6, (uint16_t)(x + 128));
}

void hscroll(unsigned line, uint16_t a, uint16_t b)
{
  w16(HSCROLL + 4 * line, a);
  w16(HSCROLL + 4 * line + 2, b);
}

void vsram(unsigned word, uint16_t v)
{
  vdp_vsram[2 * word] = (uint8_t)(v >> 8);
  vdp_vsram[2 * word + 1] = (uint8_t)v;
}

// A line from runs of (count, value).
Line runs(std::initializer_list<std::pair<int, int>> rs)
{
  Line l{};
  int x = 0;
  for (const auto &r : rs)
    for (int i = 0; i < r.first; i++) {
      if (x < 320)
        l[(size_t)x] = (uint8_t)r.second;
      x++;
    }
  EXPECT_EQ(x, 320) << "expected line has " << x << " pixels";
  return l;
}

Line line_by(const std::function<int(int)> &f)
{
  Line l{};
  for (int x = 0; x < 320; x++)
    l[(size_t)x] = (uint8_t)f(x);
  return l;
}

Line render(unsigned line, unsigned field = 0)
{
  Line l;
  l.fill(0xEE);   // every byte must be written
  vdp_renderline(line, l.data(), field);
  return l;
}

::testing::AssertionResult same(const Line &got, const Line &want)
{
  int bad = 0;
  std::string msg;
  for (int x = 0; x < 320; x++) {
    if (got[(size_t)x] != want[(size_t)x]) {
      if (bad < 12) {
        char b[64];
        std::snprintf(b, sizeof(b), " x=%d got %02X want %02X;", x, got[(size_t)x], want[(size_t)x]);
        msg += b;
      }
      bad++;
    }
  }
  if (!bad)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << bad << " pixels differ:" << msg;
}

class Render : public ::testing::Test {
protected:
  void SetUp() override
  {
    headless_init();
    saved_level = kes_loglevel;
    vdp_reset();
    vdp_collision = 0;
    const uint8_t regs[][2] = {{1, 0x44},  {12, 0x81}, {2, 0x30}, {4, 0x07}, {3, 0x2C},
                               {5, 0x54},  {13, 0x2B}, {16, 0x01}, {7, BG}, {11, 0x00}};
    for (const auto &r : regs)
      vdp_reg[r[0]] = r[1];
    for (uint16_t t = 1; t <= 15; t++)
      tile_solid(t, t);
    const uint32_t lo[8] = {0x12345678, 0x12345678, 0x12345678, 0x12345678,
                            0x12345678, 0x12345678, 0x12345678, 0x12345678};
    const uint32_t hi[8] = {0x89ABCDEF, 0x89ABCDEF, 0x89ABCDEF, 0x89ABCDEF,
                            0x89ABCDEF, 0x89ABCDEF, 0x89ABCDEF, 0x89ABCDEF};
    const uint32_t rows[8] = {0x11111111, 0x22222222, 0x33333333, 0x44444444,
                              0x55555555, 0x66666666, 0x77777777, 0x88888888};
    const uint32_t dot[8] = {0x10000000, 0, 0, 0, 0, 0, 0, 0};
    tile_rows(STRIPE_LO, lo);
    tile_rows(STRIPE_HI, hi);
    tile_rows(ROWS, rows);
    tile_rows(DOT, dot);
    // Empty planes and window, and a sprite table whose entry 0 is off
    // screen with no link.
    plane_fill(PLANE_A, entry(EMPTY));
    plane_fill(PLANE_B, entry(EMPTY));
    plane_fill(WINDOW, entry(EMPTY));
    sprite(0, 0, -128, 1, 1, 0, entry(EMPTY));   // y = -128: on no line
  }
  void TearDown() override
  {
    kes_loglevel = saved_level;
    vdp_layerA = vdp_layerAp = vdp_layerB = vdp_layerBp = 1;
    vdp_layerW = vdp_layerWp = vdp_layerS = vdp_layerSp = vdp_layerH = 1;
    vdp_reset();
  }
  int saved_level = 1;
};

TEST_F(Render, DisplayDisabledIsBackground)
{
  plane_fill(PLANE_A, entry(3));
  plane_fill(PLANE_B, entry(5, 1));
  sprite(0, 0, 0, 4, 4, 0, entry(7, 2, true));
  vdp_reg[1] = 0x04;
  EXPECT_TRUE(same(render(0), runs({{320, BG}})));
  EXPECT_TRUE(same(render(100), runs({{320, BG}})));
}

TEST_F(Render, PlanePriorities)
{
  struct Case {
    const char *name;
    uint16_t a, b;
    int expect;
  };
  const Case cases[] = {
      {"both low: A", entry(3), entry(5, 1), 0x03},
      {"B high over A low", entry(3), entry(5, 1, true), 0x15},
      {"A high over B low", entry(3, 0, true), entry(5, 1), 0x03},
      {"both high: A", entry(3, 2, true), entry(5, 1, true), 0x23},
      {"transparent A shows B", entry(EMPTY), entry(5, 1), 0x15},
      {"transparent high A shows low B", entry(EMPTY, 0, true), entry(5, 1), 0x15},
      {"both transparent: background", entry(EMPTY, 0, true), entry(EMPTY), BG},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    plane_fill(PLANE_A, c.a);
    plane_fill(PLANE_B, c.b);
    EXPECT_TRUE(same(render(10), runs({{320, c.expect}})));
  }
}

TEST_F(Render, SpriteAgainstPlanes)
{
  // A sprite at pixels 0-7 over opaque A (0x03) and B (0x15); the order of
  // the three by their priority bits.
  struct Case {
    bool sp, ap, bp;
    int sprite_px, rest;
  };
  const Case cases[] = {
      {false, false, false, 0x27, 0x03}, {false, false, true, 0x15, 0x15},
      {false, true, false, 0x03, 0x03},  {false, true, true, 0x03, 0x03},
      {true, false, false, 0x27, 0x03},  {true, false, true, 0x27, 0x15},
      {true, true, false, 0x27, 0x03},   {true, true, true, 0x27, 0x03},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(::testing::Message() << "S " << c.sp << " A " << c.ap << " B " << c.bp);
    plane_fill(PLANE_A, entry(3, 0, c.ap));
    plane_fill(PLANE_B, entry(5, 1, c.bp));
    sprite(0, 0, 0, 1, 1, 0, entry(7, 2, c.sp));
    EXPECT_TRUE(same(render(3), runs({{8, c.sprite_px}, {312, c.rest}})));
  }
  // A low sprite shows between a transparent high A cell and B.
  plane_fill(PLANE_A, entry(EMPTY, 0, true));
  plane_fill(PLANE_B, entry(5, 1));
  sprite(0, 0, 0, 1, 1, 0, entry(7, 2));
  EXPECT_TRUE(same(render(3), runs({{8, 0x27}, {312, 0x15}})));
  // ... but not over a high B cell.
  plane_fill(PLANE_B, entry(5, 1, true));
  EXPECT_TRUE(same(render(3), runs({{320, 0x15}})));
}

TEST_F(Render, Window)
{
  plane_fill(PLANE_A, entry(3));
  plane_fill(PLANE_B, entry(5, 1));
  plane_fill(WINDOW, entry(6));
  struct Case {
    const char *name;
    uint8_t r12, r17, r18;
    unsigned line;
    Line expect;
  };
  const Case cases[] = {
      {"left, 2 columns", 0x81, 0x02, 0x00, 50, runs({{32, 0x06}, {288, 0x03}})},
      {"right from column 2", 0x81, 0x82, 0x00, 50, runs({{32, 0x03}, {288, 0x06}})},
      {"right from 0: whole line", 0x81, 0x80, 0x00, 50, runs({{320, 0x06}})},
      {"left 20 columns: whole line", 0x81, 0x14, 0x00, 50, runs({{320, 0x06}})},
      {"top 5 rows: line 39 inside", 0x81, 0x00, 0x05, 39, runs({{320, 0x06}})},
      {"top 5 rows: line 40 outside", 0x81, 0x00, 0x05, 40, runs({{320, 0x03}})},
      {"bottom from row 5: line 39 outside", 0x81, 0x00, 0x85, 39, runs({{320, 0x03}})},
      {"bottom from row 5: line 40 inside", 0x81, 0x00, 0x85, 40, runs({{320, 0x06}})},
      {"register 18 = 0x80: everywhere", 0x81, 0x00, 0x80, 0, runs({{320, 0x06}})},
      {"top rows beat a left edge", 0x81, 0x04, 0x02, 8, runs({{320, 0x06}})},
      {"left edge below the top rows", 0x81, 0x04, 0x02, 16, runs({{64, 0x06}, {256, 0x03}})},
      {"H32 right from column 8", 0x00, 0x88, 0x00, 50,
       runs({{128, 0x03}, {128, 0x06}, {64, BG}})},
      {"H32 left 16 columns: whole line", 0x00, 0x10, 0x00, 50, runs({{256, 0x06}, {64, BG}})},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    vdp_reg[12] = c.r12;
    vdp_reg[17] = c.r17;
    vdp_reg[18] = c.r18;
    EXPECT_TRUE(same(render(c.line), c.expect));
  }
}

TEST_F(Render, WindowCellsAndPriority)
{
  // The window's own cells: a row of the table has 64 entries in H40 mode,
  // it does not scroll, and its priority bit counts like layer A's.
  plane_fill(PLANE_A, entry(3));
  plane_fill(PLANE_B, entry(5, 1, true));
  for (unsigned c = 0; c < 64; c++)
    for (unsigned r = 0; r < 32; r++)
      plane_set(WINDOW, c, r, entry((uint16_t)(1 + (c + r) % 15), 2, c == 1));
  hscroll(0, 0x123, 0);
  vsram(0, 0x45);
  vdp_reg[17] = 0x02;   // window over pixels 0-31
  const Line got = render(20);   // window row 2
  const Line want = line_by([](int x) {
    if (x < 8)
      return 0x15;                          // low window cell under high B
    if (x < 16)
      return 0x20 | (1 + (1 + 2) % 15);     // high window cell
    if (x < 24)
      return 0x15;
    if (x < 32)
      return 0x15;
    return 0x15;                            // A is low, B high everywhere
  });
  EXPECT_TRUE(same(got, want));
  // A transparent window cell shows B, not layer A.
  plane_fill(PLANE_B, entry(5, 1));
  plane_fill(WINDOW, entry(EMPTY));
  EXPECT_TRUE(same(render(20), runs({{32, 0x15}, {288, 0x03}})));
}

TEST_F(Render, LeftWindowWithFineScroll)
{
  // Plane A columns carry their own colour; scrolled so that (x0 AND 15) = 4
  // beside a 4-column left window: the first two cells right of the window
  // come from 16 pixels further right.
  plane_fill_by(PLANE_A, [](unsigned x, unsigned) { return entry((uint16_t)(x % 15 + 1)); });
  plane_fill(WINDOW, entry(6, 1));
  hscroll(0, (uint16_t)-4, 0);
  vdp_reg[17] = 0x04;
  auto colour = [](unsigned planex) { return (int)((planex >> 3) % 15 + 1); };
  const Line want = line_by([&](int x) {
    if (x < 64)
      return 0x16;
    if (x < 68)
      return colour(84);   // plane 84-87 instead of 68-71
    if (x < 76)
      return colour(88);   // plane 88-95 instead of 72-79
    return colour((unsigned)x + 4);
  });
  EXPECT_TRUE(same(render(0), want));

  // With (x1 AND 15) >= 8 only the first cell comes from further right.
  hscroll(0, (uint16_t)-12, 0);
  const Line want2 = line_by([&](int x) {
    if (x < 64)
      return 0x16;
    if (x < 68)
      return colour(92);
    return colour((unsigned)x + 12);
  });
  EXPECT_TRUE(same(render(0), want2));

  // A multiple of 16: layer A in step, the window on top.
  hscroll(0, (uint16_t)-16, 0);
  EXPECT_TRUE(same(render(0), line_by([&](int x) { return x < 64 ? 0x16 : colour((unsigned)x + 16); })));
}

// Plane cells told apart by tile and palette (period 8 cells), so that a
// wrong cell or a wrong pixel within a cell shows.
uint16_t marked(unsigned x, unsigned)
{
  const unsigned id = x % 8;
  return entry((id & 1) ? STRIPE_HI : STRIPE_LO, id >> 1);
}
int marked_colour(unsigned planex)
{
  const unsigned id = (planex >> 3) % 8;
  return (int)((id >> 1) * 16 + ((id & 1) ? 8 : 1) + (planex & 7));
}

TEST_F(Render, HorizontalScrollModes)
{
  plane_fill_by(PLANE_A, marked);
  for (unsigned l = 0; l < 240; l++)
    hscroll(l, (uint16_t)(3 * l + 5), 0);
  struct Case {
    const char *name;
    uint8_t mode;
    unsigned line, wordline;
  };
  const Case cases[] = {
      {"whole plane", 0, 13, 0},  {"first 8 lines", 1, 13, 5}, {"per cell row", 2, 13, 8},
      {"per line", 3, 13, 13},    {"per line 0", 3, 0, 0},     {"per line 223", 3, 223, 223},
      {"per cell row 7", 2, 7, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    vdp_reg[11] = c.mode;
    const unsigned x0 = (0u - (3 * c.wordline + 5)) & 0x3FF;
    EXPECT_TRUE(same(render(c.line), line_by([&](int x) { return marked_colour((x0 + (unsigned)x) & 511); })));
  }
}

TEST_F(Render, ScrollByOnePixelSplitsCells)
{
  // Scroll 1: x0 = 1023, the first cell shows one pixel, then 39 whole
  // cells, then a 7-pixel cell. Plane B of 32 cells (x mask 255).
  vdp_reg[16] = 0x00;
  plane_fill_by(PLANE_B, marked, 32, 32);
  hscroll(0, 0, 1);
  const Line want = line_by([](int x) { return marked_colour((unsigned)(x + 1023) & 255); });
  EXPECT_EQ(want[0], marked_colour(255));
  EXPECT_TRUE(same(render(0), want));
  // Width code 2 (invalid): 32 cells wide, and only the first cell row.
  vdp_reg[16] = 0x02;
  plane_fill(PLANE_B, entry(EMPTY), 32, 32);
  for (unsigned x = 0; x < 32; x++)
    plane_set(PLANE_B, x, 0, entry(ROWS, 1), 32);
  hscroll(0, 0, 0);
  EXPECT_TRUE(same(render(13), runs({{320, 0x16}})));   // row 13 AND 7 = 5 of cell row 0
}

TEST_F(Render, VerticalScroll)
{
  // Plane B rows told apart: cell row R in palette R % 4 with the ROWS tile.
  plane_fill_by(PLANE_B, [](unsigned, unsigned y) { return entry(ROWS, y % 4); });
  auto colour = [](unsigned planey) { return (int)(((planey >> 3) % 4) * 16 + (planey & 7) + 1); };
  for (unsigned j = 0; j < 20; j++) {
    vsram(2 * j, 0x3FF);             // layer A words: unused here
    vsram(2 * j + 1, (uint16_t)(3 * (j + 1)));
  }
  // Whole-plane mode uses word 1 for every column.
  EXPECT_TRUE(same(render(40), runs({{320, colour(40 + 3)}})));

  // Per 2-cell column.
  vdp_reg[11] = 0x04;
  EXPECT_TRUE(same(render(40), line_by([&](int x) { return colour((40 + 3 * ((unsigned)x / 16 + 1)) & 255); })));

  // With (x0 AND 15) = 4 the first partial cell uses scroll 0, the next two
  // cells word 1, the next two word 3, and so on.
  hscroll(0, 0, (uint16_t)-4);
  EXPECT_TRUE(same(render(40), line_by([&](int x) {
    if (x < 4)
      return colour(40);
    const unsigned k = ((unsigned)x - 4) / 8 + 1;   // cell number along the line
    return colour((40 + 3 * ((k - 1) / 2 + 1)) & 255);
  })));

  // (x0 AND 15) = 12: the first two cells use scroll 0.
  hscroll(0, 0, (uint16_t)-12);
  EXPECT_TRUE(same(render(40), line_by([&](int x) {
    if (x < 12)
      return colour(40);
    const unsigned k = ((unsigned)x - 4) / 8 + 1;   // 2, 3, ...
    return colour((40 + 3 * ((k - 2) / 2 + 1)) & 255);
  })));
}

TEST_F(Render, VerticalScrollWrapsAtPlaneHeight)
{
  // 64 x 32 plane: 256 lines. A scroll of 250 shows plane line 250 at line 0
  // and wraps to plane line 0 at line 6.
  plane_fill_by(PLANE_B, [](unsigned, unsigned y) { return entry(ROWS, y % 4); });
  vsram(1, 250);
  EXPECT_TRUE(same(render(0), runs({{320, (250 / 8 % 4) * 16 + 250 % 8 + 1}})));
  EXPECT_TRUE(same(render(6), runs({{320, 0x01}})));
  // Plane height 64 cells (register 16 = 0x11): 512 lines.
  vdp_reg[16] = 0x11;
  plane_fill_by(PLANE_B, [](unsigned, unsigned y) { return entry(ROWS, y % 4); }, 64, 64);
  vsram(1, 300);
  EXPECT_TRUE(same(render(0), runs({{320, (300 / 8 % 4) * 16 + 300 % 8 + 1}})));
}

TEST_F(Render, SpriteOrderAndCollision)
{
  // Entry 0 links to 5, 5 to 2: earlier in the chain is on top.
  sprite(0, 10, 0, 1, 1, 5, entry(1, 2));
  sprite(5, 14, 0, 1, 1, 2, entry(2, 3));
  sprite(2, 16, 0, 2, 1, 0, entry(3, 1));
  vdp_collision = 0;
  EXPECT_TRUE(same(render(4), runs({{10, BG}, {8, 0x21}, {4, 0x32}, {2, 0x13}, {8, 0x14}, {288, BG}})));
  EXPECT_EQ(vdp_collision, 1);

  // Not overlapping: no collision.
  vdp_collision = 0;
  sprite(5, 100, 0, 1, 1, 2, entry(2, 3));
  sprite(2, 200, 0, 1, 1, 0, entry(3, 1));
  render(4);
  EXPECT_EQ(vdp_collision, 0);
  // A sprite over empty sprite pixels, over plane pixels: no collision.
  plane_fill(PLANE_A, entry(4));
  render(4);
  EXPECT_EQ(vdp_collision, 0);
  // Transparent pixels of an upper sprite do not collide.
  sprite(5, 10, 0, 1, 1, 0, entry(DOT, 3));
  sprite(0, 10, 0, 1, 1, 5, entry(EMPTY, 2));
  render(0);
  EXPECT_EQ(vdp_collision, 0);

  // The lower sprite's priority bit changes nothing: an opaque pixel of it
  // collides, an operator colour of it does not.
  struct {
    const char *name;
    uint16_t lower;
    int collision;
  } lower_cases[] = {
      {"high colour", entry(3, 1, true), 1},
      {"low colour", entry(3, 1), 1},
      {"high shadow operator", entry(15, 3, true), 0},
      {"high highlight operator", entry(14, 3, true), 0},
      {"low shadow operator", entry(15, 3), 0},
  };
  for (const auto &c : lower_cases) {
    SCOPED_TRACE(c.name);
    sprite(0, 10, 0, 1, 1, 5, entry(2, 2));
    sprite(5, 14, 0, 1, 1, 0, c.lower);
    vdp_collision = 0;
    render(0);
    EXPECT_EQ(vdp_collision, c.collision);
  }
}

TEST_F(Render, SpriteCellsAndFlips)
{
  // 2 x 2 cells from pattern 1: column 0 is tiles 1 (top) and 2, column 1
  // tiles 3 and 4.
  struct Case {
    const char *name;
    bool hf, vf;
    unsigned line;
    int left, right;
  };
  const Case cases[] = {
      {"plain top", false, false, 20, 1, 3},   {"plain bottom", false, false, 28, 2, 4},
      {"hflip top", true, false, 20, 3, 1},    {"vflip top", false, true, 20, 2, 4},
      {"both bottom", true, true, 28, 3, 1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    sprite(0, 40, 20, 2, 2, 0, entry(1, 0, false, c.hf, c.vf));
    EXPECT_TRUE(same(render(c.line), runs({{40, BG}, {8, c.left}, {8, c.right}, {264, BG}})));
  }
  // Lines just outside the sprite.
  sprite(0, 40, 20, 2, 2, 0, entry(1));
  EXPECT_TRUE(same(render(19), runs({{320, BG}})));
  EXPECT_TRUE(same(render(36), runs({{320, BG}})));
  // Pixel order within a cell: the DOT tile's pixel moves to the right edge
  // with a horizontal flip and to the last row with a vertical flip.
  sprite(0, 40, 20, 1, 1, 0, entry(DOT, 1, false, true));
  EXPECT_TRUE(same(render(20), runs({{47, BG}, {1, 0x11}, {272, BG}})));
  sprite(0, 40, 20, 1, 1, 0, entry(DOT, 1, false, false, true));
  EXPECT_TRUE(same(render(20), runs({{320, BG}})));
  EXPECT_TRUE(same(render(27), runs({{40, BG}, {1, 0x11}, {279, BG}})));
}

TEST_F(Render, SpriteClipping)
{
  struct Case {
    const char *name;
    uint8_t r12;
    int x;
    unsigned w;
    Line expect;
  };
  const Case cases[] = {
      {"left edge", 0x81, -4, 2, runs({{4, 0x05}, {8, 0x06}, {308, BG}})},
      {"right edge H40", 0x81, 316, 2, runs({{316, BG}, {4, 0x05}})},
      {"right edge H32", 0x00, 250, 2, runs({{250, BG}, {6, 0x05}, {64, BG}})},
      {"cells off the left edge", 0x81, -16, 4, runs({{8, 0x07}, {8, 0x08}, {304, BG}})},
      {"wholly left", 0x81, -32, 4, runs({{320, BG}})},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    vdp_reg[12] = c.r12;
    sprite(0, c.x, 0, c.w, 1, 0, entry(5));
    EXPECT_TRUE(same(render(2), c.expect));
  }
}

TEST_F(Render, SpritesPerLine)
{
  struct Case {
    const char *name;
    uint8_t r12;
    unsigned count, shown;
  };
  const Case cases[] = {
      {"H40: 21st not drawn", 0x81, 22, 20},
      {"H32: 17th not drawn", 0x00, 18, 16},
      {"H40: 20 all drawn", 0x81, 20, 20},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    vdp_reg[12] = c.r12;
    for (unsigned i = 0; i < c.count; i++)
      sprite(i, 12 * (int)i, 0, 1, 1, i + 1 < c.count ? i + 1 : 0, entry((uint16_t)(i % 15 + 1), 1));
    const Line want = line_by([&](int x) {
      const unsigned i = (unsigned)x / 12;
      if (x % 12 < 8 && i < c.shown && x < (c.r12 ? 320 : 256))
        return (int)(0x10 + i % 15 + 1);
      return (int)BG;
    });
    EXPECT_TRUE(same(render(0), want));
  }
}

TEST_F(Render, SpriteWalkFollowsLinksOffTheLine)
{
  // Entries not on the line still lead on; sprites on other lines do not
  // count against the line's limit.
  for (unsigned i = 0; i < 30; i++)
    sprite(i, 8 * (int)i, i < 10 ? 100 : 0, 1, 1, i + 1 < 30 ? i + 1 : 0, entry(7));
  EXPECT_TRUE(same(render(0), runs({{80, BG}, {160, 0x07}, {80, BG}})));
  // A chain that loops (0 -> 1 -> 2 -> 1 -> 2 ...) ends after 255 entries.
  sprite(0, 0, 0, 1, 1, 1, entry(7));
  sprite(1, 0, 50, 1, 1, 2, entry(8));
  sprite(2, 0, 50, 1, 1, 1, entry(8));
  EXPECT_TRUE(same(render(0), runs({{8, 0x07}, {312, BG}})));
  // ... also when the looping entries are on the line: the slot limit ends
  // the walk, and an entry met twice is drawn twice over itself.
  sprite(1, 20, 0, 1, 1, 2, entry(8));
  sprite(2, 40, 0, 1, 1, 1, entry(9));
  EXPECT_TRUE(same(render(0), runs({{8, 0x07}, {12, BG}, {8, 0x08}, {12, BG}, {8, 0x09}, {272, BG}})));
}

TEST_F(Render, SpriteCellBudget)
{
  // H32: nine 4-cell sprites on a line; eight are drawn whole (32 cells),
  // the ninth draws nothing.
  vdp_reg[12] = 0x00;
  for (unsigned i = 0; i < 9; i++)
    sprite(i, 28 * (int)i, 0, 4, 1, i + 1 < 9 ? i + 1 : 0, entry((uint16_t)(i + 1)));
  // The sprites overlap by 4 pixels, the earlier one on top.
  Line want;
  want.fill(BG);
  for (int i = 7; i >= 0; i--)
    for (int x = 28 * i; x < 28 * i + 32 && x < 256; x++)
      want[(size_t)x] = (uint8_t)(i + 1 + (x - 28 * i) / 8);   // cells i+1 .. i+4
  EXPECT_TRUE(same(render(0), want));

  // A sprite that reaches past the budget shows its leftmost cells: ten
  // 3-cell sprites (cells of patterns 9, 10, 11) use 30 cells, the eleventh
  // (4 cells: 10, 11, 12, 13) gets 2.
  for (unsigned i = 0; i < 10; i++)
    sprite(i, 100, 0, 3, 1, i + 1, entry(9));
  sprite(10, 0, 0, 4, 1, 0, entry(10));
  EXPECT_TRUE(same(render(0), runs({{8, 0x0A}, {8, 0x0B}, {84, BG}, {8, 0x09}, {8, 0x0A}, {8, 0x0B}, {196, BG}})));
}

TEST_F(Render, SpriteMasking)
{
  kes_loglevel = 3;
  // Entry 1 at horizontal position 0 on the line hides entry 2 after it, but
  // not entry 0 before it; on a line where entry 1 is absent entry 2 shows.
  sprite(0, 0, 0, 1, 2, 1, entry(3));
  sprite(1, -128, 0, 1, 1, 2, entry(4));
  sprite(2, 40, 0, 1, 2, 0, entry(5));
  stdout_capture cap;
  EXPECT_TRUE(same(render(0), runs({{8, 0x03}, {312, BG}})));
  // (second cell rows: patterns 4 and 6)
  EXPECT_TRUE(same(render(8), runs({{8, 0x04}, {32, BG}, {8, 0x06}, {272, BG}})));
  // Horizontal position 1 draws (at x = -127, off screen) and is logged.
  sprite(0, -127, 0, 1, 1, 0, entry(3));
  render(0);
  const std::string out = cap.end();
  EXPECT_NE(out.find("Warning: Use of hpos = 1 in plotter"), std::string::npos) << out;
}

TEST_F(Render, ShadowHighlight)
{
  vdp_reg[12] = 0x89;
  struct Case {
    const char *name;
    uint16_t a, b, s;   // s: sprite attributes, 0 for none
    int px;             // result at pixels 0-7 (sprite there)
  };
  const uint16_t OP_SHADOW = entry(15, 3), OP_HILITE = entry(14, 3);
  const uint16_t OP_SHADOW_HI = entry(15, 3, true), OP_HILITE_HI = entry(14, 3, true);
  const Case cases[] = {
      {"low layers shadowed", entry(3), entry(5, 1), 0, 0x83},
      {"nothing: background shadowed", entry(EMPTY), entry(EMPTY), 0, BG | 0x80},
      {"high A plain", entry(3, 0, true), entry(5, 1), 0, 0x03},
      {"high B over low A plain", entry(3), entry(5, 1, true), 0, 0x15},
      {"transparent high B keeps A plain", entry(3), entry(EMPTY, 0, true), 0, 0x03},
      {"transparent high A: background plain", entry(EMPTY, 0, true), entry(EMPTY), 0, BG},
      {"shadow operator over low layers", entry(3), entry(5, 1), OP_SHADOW, 0x83},
      {"highlight operator over low layers: plain", entry(3), entry(5, 1), OP_HILITE, 0x03},
      {"low sprite shadowed", entry(3), entry(5, 1), entry(7, 2), 0xA7},
      {"high sprite plain", entry(3), entry(5, 1), entry(7, 2, true), 0x27},
      {"highlight under high B, B transparent", entry(3), entry(EMPTY, 0, true), OP_HILITE, 0x43},
      {"shadow under high B, B transparent", entry(3), entry(EMPTY, 0, true), OP_SHADOW, 0x83},
      {"high B opaque beats shadow operator", entry(3), entry(5, 1, true), OP_SHADOW, 0x15},
      {"low sprite under high A", entry(3, 0, true), entry(5, 1), entry(7, 2), 0x03},
      {"low sprite beside transparent high A", entry(EMPTY, 0, true), entry(5, 1), entry(7, 2), 0x27},
      {"highlight with high A transparent, B", entry(EMPTY, 0, true), entry(5, 1), OP_HILITE, 0x55},
      {"high shadow operator", entry(3), entry(5, 1), OP_SHADOW_HI, 0x83},
      {"high highlight operator over low: plain", entry(3), entry(5, 1), OP_HILITE_HI, 0x03},
      {"high highlight over high B", entry(3), entry(5, 1, true), OP_HILITE_HI, 0x55},
      {"high shadow over high A", entry(3, 0, true), entry(5, 1), OP_SHADOW_HI, 0x83},
      {"high highlight, all high", entry(3, 0, true), entry(5, 1, true), OP_HILITE_HI, 0x43},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    plane_fill(PLANE_A, c.a);
    plane_fill(PLANE_B, c.b);
    if (c.s)
      sprite(0, 0, 0, 1, 1, 0, c.s);
    else
      sprite(0, 0, -128, 1, 1, 0, entry(EMPTY));
    const Line got = render(2);
    EXPECT_EQ(got[0], c.px);
    EXPECT_EQ(got[7], c.px);
    for (const uint8_t p : got)
      EXPECT_LT(p, 192);
  }
  // Without shadow/highlight the operator colours are ordinary colours.
  vdp_reg[12] = 0x81;
  plane_fill(PLANE_A, entry(3));
  plane_fill(PLANE_B, entry(5, 1));
  sprite(0, 0, 0, 1, 1, 0, OP_SHADOW);
  EXPECT_TRUE(same(render(2), runs({{8, 0x3F}, {312, 0x03}})));
}

TEST_F(Render, H32Width)
{
  vdp_reg[12] = 0x00;
  plane_fill_by(PLANE_A, marked);
  hscroll(0, 3, 0);
  const Line want = line_by([](int x) {
    return x < 256 ? marked_colour((unsigned)(x - 3) & 511) : (int)BG;
  });
  EXPECT_TRUE(same(render(0), want));
}

TEST_F(Render, DoubleInterlace)
{
  vdp_reg[12] = 0x87;
  // 64-byte patterns: tile 5 rows 0-15 in colours 1-15, 1.
  uint32_t rows16[16];
  for (unsigned r = 0; r < 16; r++)
    rows16[r] = 0x11111111u * (r % 15 + 1);
  for (unsigned r = 0; r < 16; r++) {
    const uint32_t a = 5 * 64 + 4 * r;
    vdp_vram[a] = (uint8_t)(rows16[r] >> 24);
    vdp_vram[a + 1] = (uint8_t)(rows16[r] >> 16);
    vdp_vram[a + 2] = (uint8_t)(rows16[r] >> 8);
    vdp_vram[a + 3] = (uint8_t)rows16[r];
  }
  // Cell row R of plane B in palette R % 4: a cell row is 16 render lines.
  plane_fill_by(PLANE_B, [](unsigned, unsigned y) { return entry(5, y % 4); });
  struct Case {
    unsigned line, field;
    int expect;
  };
  const Case cases[] = {
      {3, 0, 0x07}, {3, 1, 0x08}, {7, 1, 0x01}, {8, 0, 0x11}, {15, 1, 0x11},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(::testing::Message() << c.line << "/" << c.field);
    // L = 2 * line + field; plane y L: cell row L >> 4, pattern row L AND 15.
    const unsigned L = 2 * c.line + c.field;
    EXPECT_EQ(c.expect, (int)((L >> 4) % 4 * 16 + (L & 15) % 15 + 1));
    EXPECT_TRUE(same(render(c.line, c.field), runs({{320, c.expect}})));
  }
  // The horizontal scroll line is the picture line, not L.
  vdp_reg[11] = 3;
  plane_fill_by(PLANE_B, marked);
  // marked() uses 32-byte stripe tiles; give them 64-byte twins at the same
  // numbers' doubled addresses.
  const uint32_t lo = 0x12345678, hi = 0x89ABCDEF;
  for (unsigned r = 0; r < 16; r++) {
    for (unsigned b = 0; b < 4; b++) {
      vdp_vram[STRIPE_LO * 64 + 4 * r + b] = (uint8_t)(lo >> (24 - 8 * b));
      vdp_vram[STRIPE_HI * 64 + 4 * r + b] = (uint8_t)(hi >> (24 - 8 * b));
    }
  }
  for (unsigned l = 0; l < 240; l++)
    hscroll(l, 0, (uint16_t)(l * 5));
  const unsigned x0 = (0u - 50) & 0x3FF;
  EXPECT_TRUE(same(render(10, 1), line_by([&](int x) { return marked_colour((x0 + (unsigned)x) & 511); })));

  // Sprites: 10-bit y with 256 at the top, heights doubled.
  sprite(0, 0, 0, 1, 1, 0, entry(5, 2));
  w16(SPRITES, 256 + 4);   // top at L = 4
  vdp_reg[11] = 0;
  hscroll(0, 0, 0);
  EXPECT_EQ(render(1, 1)[0], 0x01);   // L = 3: above, plane B
  EXPECT_EQ(render(2, 0)[0], 0x21);   // L = 4: row 0
  EXPECT_EQ(render(6, 0)[0], 0x29);   // L = 12: row 8
  EXPECT_EQ(render(9, 1)[0], 0x21);   // L = 19: row 15 (colour 15 % 15 + 1)
  EXPECT_EQ(render(10, 0)[0], 0x01);  // L = 20: below
}

TEST_F(Render, LayerSwitches)
{
  plane_fill(PLANE_A, entry(3));
  plane_fill(PLANE_B, entry(5, 1));
  sprite(0, 0, 0, 1, 1, 0, entry(7, 2));
  vdp_layerA = vdp_layerAp = 0;
  EXPECT_TRUE(same(render(0), runs({{8, 0x27}, {312, 0x15}})));
  vdp_layerS = vdp_layerSp = 0;
  EXPECT_TRUE(same(render(0), runs({{320, 0x15}})));
  vdp_layerA = 1;
  vdp_layerS = vdp_layerSp = vdp_layerAp = 1;
  EXPECT_TRUE(same(render(0), runs({{8, 0x27}, {312, 0x03}})));
}

// The cell renderer on states that it models fully agrees with the line
// renderer pixel for pixel.
class CellAgreement : public Render {
protected:
  void random_state(uint32_t seed)
  {
    uint32_t s = seed;
    auto rnd = [&s]() {
      s = s * 1103515245u + 12345u;
      return s >> 8;
    };
    // Patterns 1-40 with random pixels (about a quarter transparent).
    for (uint32_t a = 32; a < 41 * 32; a++) {
      uint8_t b = 0;
      for (int n = 0; n < 2; n++) {
        unsigned v = rnd() & 15;
        if ((rnd() & 3) == 0)
          v = 0;
        b = (uint8_t)(b << 4 | v);
      }
      vdp_vram[a] = b;
    }
    auto cell = [&rnd](unsigned, unsigned) {
      return entry((uint16_t)(rnd() % 41), rnd() & 3, (rnd() & 3) == 0, rnd() & 1, rnd() & 1);
    };
    plane_fill_by(PLANE_A, cell);
    plane_fill_by(PLANE_B, cell);
    // A dozen sprites of all sizes, a few lines apart.
    for (unsigned i = 0; i < 12; i++) {
      // At most 2 cells wide: 24 cells on a line fit the 32-cell budget;
      // one priority for all, as the cell renderer paints the two sprite
      // priorities in separate passes.
      sprite(i, (int)(rnd() % 340) - 20, (int)(rnd() % 250) - 20, rnd() % 2 + 1, rnd() % 4 + 1,
             i + 1 < 12 ? i + 1 : 0,
             entry((uint16_t)(rnd() % 24 + 1), rnd() & 3, seed & 1, rnd() & 1, rnd() & 1));
    }
  }
  void compare_all()
  {
    static vdp_pixel buf[8 + 256][336];
    std::memset(buf, 0xEE, sizeof(buf));
    vdp_renderframe(&buf[8][8], 336);
    const int rows = (vdp_reg[1] & 8) ? 240 : 224;
    const int width = (vdp_reg[12] & 1) ? 320 : 256;
    for (int y = 0; y < rows; y++) {
      Line got = render((unsigned)y);
      Line want;
      std::memcpy(want.data(), &buf[8 + y][8], 320);
      for (int x = width; x < 320; x++)
        got[(size_t)x] = want[(size_t)x];   // H32: the cell renderer paints BG there
      ASSERT_TRUE(same(got, want)) << "line " << y;
    }
  }
};

TEST_F(CellAgreement, WholeScrollAndSprites)
{
  struct Case {
    const char *name;
    uint32_t seed;
    uint8_t r12, r11;
    uint16_t ha, hb, va, vb;
  };
  const Case cases[] = {
      {"no scroll", 1, 0x81, 0x00, 0, 0, 0, 0},
      {"fine scroll", 2, 0x81, 0x00, 13, 0x3F5, 3, 250},
      {"H32", 3, 0x00, 0x00, 100, 7, 9, 17},
      {"per cell row, whole-cell vertical scroll", 4, 0x81, 0x02, 0, 0, 16, 8},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    random_state(c.seed);
    vdp_reg[12] = c.r12;
    vdp_reg[11] = c.r11;
    for (unsigned l = 0; l < 240; l++)
      hscroll(l, (uint16_t)(c.ha + (c.r11 ? 7 * (l / 8) : 0)), (uint16_t)(c.hb + (c.r11 ? 3 * (l / 8) : 0)));
    vsram(0, c.va);
    vsram(1, c.vb);
    compare_all();
  }
}

TEST_F(Render, CellRendererField)
{
  // Background fill, display off, and the shadow pass.
  static vdp_pixel buf[8 + 256][336];
  std::memset(buf, 0xEE, sizeof(buf));
  vdp_reg[1] = 0x04;
  vdp_renderframe(&buf[8][8], 336);
  for (int y = 0; y < 224; y++)
    for (int x = 0; x < 320; x++)
      ASSERT_EQ(buf[8 + y][8 + x], BG) << x << "," << y;
  EXPECT_EQ(buf[8 + 224][8], 0xEE);   // 28-cell: 224 rows only
  EXPECT_EQ(buf[7][8], 0xEE);

  vdp_reg[1] = 0x44;
  vdp_reg[12] = 0x89;
  plane_fill(PLANE_A, entry(3));
  plane_fill_by(PLANE_B, [](unsigned x, unsigned) { return entry(5, 1, x == 0); });
  sprite(0, 100, 50, 1, 1, 1, entry(15, 3));          // shadow operator
  sprite(1, 120, 50, 1, 1, 2, entry(14, 3));          // highlight operator
  sprite(2, 140, 50, 1, 1, 0, entry(7, 2, true));     // high sprite
  vdp_renderframe(&buf[8][8], 336);
  EXPECT_EQ(buf[8 + 10][8 + 20], 0x83);    // low A shadowed
  EXPECT_EQ(buf[8 + 10][8 + 3], 0x15);     // high B cell painted after the shadow pass
  EXPECT_EQ(buf[8 + 52][8 + 102], 0x83);   // shadow operator over shadowed A
  EXPECT_EQ(buf[8 + 52][8 + 122], 0x43);   // highlight operator over shadowed A
  EXPECT_EQ(buf[8 + 52][8 + 142], 0x27);   // high sprite plain

  // 30-cell mode: 240 rows; layer cells reach row 231 at a vertical scroll
  // that is a multiple of 8, only sprites below.
  vdp_reg[1] = 0x4C;
  vdp_reg[12] = 0x81;
  sprite(0, 0, 236, 1, 1, 0, entry(9));
  vdp_renderframe(&buf[8][8], 336);
  EXPECT_EQ(buf[8 + 231][8 + 50], 0x03);
  EXPECT_EQ(buf[8 + 232][8 + 50], BG);
  EXPECT_EQ(buf[8 + 239][8 + 50], BG);
  EXPECT_EQ(buf[8 + 238][8 + 2], 0x09);
  EXPECT_EQ(buf[8 + 243][8 + 2], 0x09);    // whole cells, into the margin
}

TEST_F(Render, CellRendererWindowAndChain)
{
  static vdp_pixel buf[8 + 256][336];
  kes_loglevel = 3;
  plane_fill(PLANE_A, entry(3));
  struct Case {
    uint8_t r17, r18;
    bool drawn;
  };
  const Case cases[] = {
      {0x00, 0x00, true}, {0x9F, 0x9F, false}, {0x80, 0x9F, false}, {0x00, 0x80, false},
      {0x51, 0x00, false}, {0x50, 0x00, true}, {0x02, 0x05, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(::testing::Message() << std::hex << (int)c.r17 << "/" << (int)c.r18);
    vdp_reg[17] = c.r17;
    vdp_reg[18] = c.r18;
    vdp_renderframe(&buf[8][8], 336);
    EXPECT_EQ(buf[8 + 100][8 + 100], c.drawn ? 0x03 : BG);
  }
  vdp_reg[17] = vdp_reg[18] = 0;
  // A chain of 100 sprites: the first 80 are drawn, entry 0 on top, and
  // each sprite pass logs the depth limit once.
  for (unsigned i = 0; i < 100; i++)
    sprite(i, 2 * (int)i, 0, 1, 1, (i + 1) % 128, entry((uint16_t)(i % 15 + 1), 1));
  stdout_capture cap;
  vdp_renderframe(&buf[8][8], 336);
  const std::string out = cap.end();
  size_t n = 0, pos = 0;
  while ((pos = out.find("Maximum of 80 sprites exceeded", pos)) != std::string::npos) {
    n++;
    pos++;
  }
  EXPECT_EQ(n, 2u) << out;
  EXPECT_EQ(buf[8 + 3][8 + 0], 0x11);              // entry 0 on top of entry 1
  EXPECT_EQ(buf[8 + 3][8 + 2 * 79 + 7], 0x10 | (79 % 15 + 1));
  EXPECT_EQ(buf[8 + 3][8 + 2 * 80 + 7], 0x03);     // entry 80 not drawn
}

TEST_F(Render, PlotCell)
{
  static vdp_pixel buf[8][16];
  uint8_t pat[32];
  for (int r = 0; r < 8; r++) {
    pat[4 * r] = (uint8_t)(0xE0 | r);   // pixel 0 colour 14, pixel 1 colour r
    pat[4 * r + 1] = 0x00;
    pat[4 * r + 2] = 0x00;
    pat[4 * r + 3] = 0x0F;              // pixel 7 colour 15
  }
  struct Case {
    uint8_t pal, flags;
    int row0_px0, row0_px1, row0_px7, row7_px1;
  };
  const Case cases[] = {
      {1, 0, 0x1E, 0xEE, 0x1F, 0x17},
      {1, 1, 0x1F, 0xEE, 0x1E, 0xEE},   // hflip: pixel 0 <- 7, pixel 6 <- 1
      {1, 2, 0x1E, 0x17, 0x1F, 0xEE},   // vflip
      {3, 4, 0x45, 0xEE, 0x85, 0x37},   // operators over colour 5
      {2, 4, 0x2E, 0xEE, 0x2F, 0x27},   // operators only act in palette 3
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(::testing::Message() << (int)c.pal << "/" << (int)c.flags);
    std::memset(buf, 0xEE, sizeof(buf));
    if (c.flags & 4)
      for (auto &row : buf)
        std::memset(row, 0x85, 8);
    vdp_plotcell(pat, c.pal, c.flags, &buf[0][0], 16);
    EXPECT_EQ(buf[0][0], c.row0_px0);
    EXPECT_EQ(buf[0][1], (c.flags & 4) ? 0x85 : c.row0_px1);
    EXPECT_EQ(buf[0][7], c.row0_px7);
    EXPECT_EQ(buf[7][1], c.row7_px1);
    EXPECT_EQ(buf[0][8], 0xEE);   // nothing right of the cell
  }
  EXPECT_DEATH(vdp_plotcell(pat, 0, 8, &buf[0][0], 16), "Unknown plotcell flags");
}

TEST_F(Render, Dumps)
{
  vdp_reg[0] = 0x14;
  vdp_reg[15] = 2;
  vdp_reg[17] = 0x83;
  sprite(0, 5, 6, 2, 3, 1, entry(0x123, 2, true, true));
  sprite(1, 7, 8, 1, 1, 0, entry(4));
  vdp_vram[SPRITES + 8 + 3] = 1;   // entry 1 links to itself: the dump must end
  stdout_capture cap;
  vdp_showregs();
  vdp_spritelist();
  vdp_describe();
  const std::string out = cap.end();
  const char *want[] = {
      "[00] 14: HV-enable HInt-enable",
      "[01] 44: 28-cell DMA-disable VInt-disable Disp-enable",
      "[02] 30: Scroll A @ C000",
      "[03] 2C: Window @ B000",
      "[04] 07: Scroll B @ E000",
      "[05] 54: Sprites @ A800",
      "[15] 02: Autoinc 2",
      "[17] 83: Window H right 3",
      "Cur line = ",
      "SPRITE DUMP: (base=vram+A800)",
      "Sprite 0 @ A800",
      "  Pos:  5,6",
      "  Size: 2,3",
      "  Pri: 1, Pal: 2, Vflip: 0, Hflip: 1",
      "  Pattern: 291 (123) @ vram+2460 (48C0 if interlaced)",
      "Sprite 1 @ A808",
      "VDP description:",
      "  hsize = 1 (ie. width=64)",
      "  Layer A:",
      "    Pattern data @ vram+0000C000",
      "    Hscroll data @ vram+0000AC02",
      "     line 223: hoffset=0=0, voffset=223, firstcell=vram+0000CD80",
      "     line 223: hoffset=0=0, voffset=223, firstcell=vram+0000ED80",
  };
  for (const char *w : want)
    EXPECT_NE(out.find(w), std::string::npos) << w;
  size_t n = 0, pos = 0;
  while ((pos = out.find("Sprite 1 @", pos)) != std::string::npos) {
    n++;
    pos++;
  }
  EXPECT_GE(n, 1u);
  EXPECT_LE(n, 80u);
}

} // namespace
