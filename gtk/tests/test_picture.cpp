// Picture output in the program's own process: the picture and its border
// on the SDL surface for both widths, both heights, both scales and both
// plotters, the three de-interlacing styles, and a field larger than the
// surface. Built for a 24-bit and for a 16-bit X server.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "cpu68k.h"
#include "gtktest.h"
#include "gtkui.h"
#include "kes.h"
#include "uiplot.h"
#include "vdp.h"

namespace {

constexpr int GREEN = 1, RED = 2, BLUE = 3;   // colour entries

class Picture : public ::testing::Test {
protected:
  static void SetUpTestSuite() { ASSERT_EQ(gtktest_initonce(), 0); }
  void SetUp() override
  {
    gtktest_load(gtktest_cart("gtk_idle.bin"));
    ui_playing = 1;
  }
  void TearDown() override
  {
    ui_playing = 0;
    vdp_pal = 0;
  }

  // Applies configuration values the way the options do.
  static void configure(const std::string &view, int hb, int vb, const char *plotter,
                        const char *interlace = "bob")
  {
    gtkopts_setvalue("view", view.c_str());
    gtkopts_setvalue("hborder", std::to_string(hb).c_str());
    gtkopts_setvalue("vborder", std::to_string(vb).c_str());
    gtkopts_setvalue("plotter", plotter);
    gtkopts_setvalue("interlace", interlace);
    gtkopts_setvalue("frameskip", "1");
    ui_gtk_newoptions();
  }

  // Every picture pixel is colour 1 (tile 0 full of 1s on both planes);
  // the background colour entry is border.
  static void setvdp(bool h40, bool v30, int border, int interlace = 0)
  {
    vdp_reg[0] = 0x04;
    vdp_reg[1] = (uint8_t)(0x44 | (v30 ? 8 : 0));
    vdp_reg[2] = 0x30;
    vdp_reg[4] = 0x07;
    vdp_reg[5] = 0x78;
    vdp_reg[7] = (uint8_t)border;
    vdp_reg[11] = 0;
    vdp_reg[12] = (uint8_t)((h40 ? 0x81 : 0x00) | (interlace << 1));
    vdp_reg[13] = 0x3F;
    vdp_reg[16] = 0;
    vdp_reg[17] = vdp_reg[18] = 0;
    std::memset(vdp_vram, 0, sizeof(vdp_vram));
    std::memset(vdp_vram, 0x11, 64);   // tile 0 for either field of double resolution
    std::memset(vdp_vsram, 0, sizeof(vdp_vsram));
    const uint16_t colours[4] = {0x0000, 0x00E0, 0x000E, 0x0E00};
    for (int i = 0; i < 4; i++) {
      vdp_cram[2 * i] = (uint8_t)(colours[i] >> 8);
      vdp_cram[2 * i + 1] = (uint8_t)colours[i];
    }
    std::memset(vdp_cramf, 1, sizeof(vdp_cramf));
    vdp_pal = v30 ? 1 : 0;
  }

  static uint32_t pixel(int x, int y)
  {
    const uint8_t *row = (const uint8_t *)ui_screen->pixels + (size_t)y * ui_screen->pitch;
    if (ui_screen->format->BytesPerPixel == 2)
      return ((const uint16_t *)row)[x];
    return ((const uint32_t *)row)[x];
  }
  static uint32_t colour(int entry)
  {
    uint32_t c = uiplot_palcache[entry];
    return ui_screen->format->BytesPerPixel == 2 ? (c & 0xFFFF) : c;
  }
  // The per-component average the weave filter shows for two colours.
  static uint32_t blend(int a, int b)
  {
    if (ui_screen->format->BytesPerPixel == 2) {
      uint16_t pa[2] = {(uint16_t)colour(a), (uint16_t)colour(a)};
      uint16_t pb[2] = {(uint16_t)colour(b), (uint16_t)colour(b)};
      uint16_t out[4];
      uiplot_irender16_weavefilter(pa, pb, out, 2);
      return out[0];
    }
    uint32_t pa = colour(a), pb = colour(b), out[2];
    uiplot_irender32_weavefilter(&pa, &pb, out, 1);
    return out[0];
  }
};

struct geometry_case {
  bool h40, v30;
  const char *view;
  int hb, vb;
  const char *plotter;
};

TEST_F(Picture, PictureAndBorderLandWhereTheGeometrySays)
{
  const geometry_case cases[] = {
      {true, false, "100", 8, 8, "line"},   {false, false, "100", 8, 8, "line"},
      {true, true, "100", 8, 8, "line"},    {true, false, "100", 0, 0, "line"},
      {false, false, "100", 0, 0, "cell"},    {false, true, "200", 8, 8, "line"},
      {true, false, "200", 32, 32, "cell"}, {false, false, "200", 3, 5, "cell"},
      {true, true, "200", 32, 32, "line"},
  };
  for (const geometry_case &c : cases) {
    SCOPED_TRACE(std::string(c.h40 ? "40" : "32") + " cells, " + (c.v30 ? "240" : "224") +
                 " lines, " + c.view + "%, borders " + std::to_string(c.hb) + "/" +
                 std::to_string(c.vb) + ", " + c.plotter);
    configure(c.view, c.hb, c.vb, c.plotter);
    setvdp(c.h40, c.v30, RED);
    gtktest_field(2);
    const int s = c.view[0] == '2' ? 2 : 1;
    const int lines = c.v30 ? 240 : 224;
    const int W = c.h40 ? 320 : 256, L = c.hb + (c.h40 ? 0 : 32);
    ASSERT_EQ(ui_screen->w, (2 * c.hb + 320) * s);
    ASSERT_EQ(ui_screen->h, (lines + 2 * c.vb) * s);
    int wrong = 0, firstx = -1, firsty = -1;
    for (int y = 0; y < ui_screen->h; y++) {
      for (int x = 0; x < ui_screen->w; x++) {
        const int fx = x / s, fy = y / s;
        const bool pic = fx >= L && fx < L + W && fy >= c.vb && fy < c.vb + lines;
        if (pixel(x, y) != colour(pic ? GREEN : RED) && wrong++ == 0)
          firstx = x, firsty = y;
      }
    }
    EXPECT_EQ(wrong, 0) << "first wrong pixel at " << firstx << "," << firsty;
  }
}

// Runs two fields of the double-resolution mode, the even field with the
// background colour RED and the odd one with BLUE.
void run_interlaced_pair()
{
  for (int i = 0; i < 2; i++) {
    vdp_reg[7] = vdp_oddframe ? BLUE : RED;
    gtktest_field(1);
  }
}

TEST_F(Picture, DoubleResolutionAt200PercentInEachStyle)
{
  for (const char *style : {"bob", "weave", "weave-filter"}) {
    SCOPED_TRACE(style);
    configure("200", 8, 8, "line", style);
    setvdp(true, false, RED, 3);
    for (uint8_t *b : {ui_fieldnew, ui_fieldold[0], ui_fieldold[1]})
      std::memset(b, 0xFF, (size_t)UI_FIELD_MAXH * UI_FIELD_ROWBYTES32);
    run_interlaced_pair();
    // The field just shown is the one whose odd flag was set before the end.
    const int current = vdp_oddframe ? RED : BLUE;   // flag toggled after the field
    const int last = ui_screen->h - 1;
    for (int y : {0, 1, 2, 3, last - 1, last}) {
      const uint32_t got = pixel(0, y);
      uint32_t want;
      if (std::strcmp(style, "bob") == 0)
        want = colour(current);
      else if (std::strcmp(style, "weave") == 0)
        want = colour(y % 2 == 0 ? RED : BLUE);
      else
        want = blend(RED, BLUE);
      EXPECT_EQ(got, want) << "row " << y;
    }
    // The picture keeps its colour in every style.
    EXPECT_EQ(pixel(ui_screen->w / 2, ui_screen->h / 2), colour(GREEN));
  }
}

TEST_F(Picture, WeaveFilterLastRowWithTheWholeBufferInUse)
{
  configure("200", 32, 32, "line", "weave-filter");
  setvdp(true, true, RED, 3);
  run_interlaced_pair();
  ASSERT_EQ(ui_screen->h, 2 * (240 + 64));
  EXPECT_EQ(pixel(0, ui_screen->h - 1), blend(RED, BLUE));
  EXPECT_EQ(pixel(0, ui_screen->h - 2), blend(RED, BLUE));
}

TEST_F(Picture, FieldTallerThanTheSurfaceIsClipped)
{
  configure("100", 8, 8, "line");
  setvdp(true, false, RED);
  gtktest_field(1);
  const int w = ui_screen->w, h = ui_screen->h;
  // Borders raised behind the display's back: the copy keeps to the surface.
  ui_vborder = 32;
  ui_hborder = 32;
  gtktest_field(2);
  EXPECT_EQ(ui_screen->w, w);
  EXPECT_EQ(ui_screen->h, h);
  EXPECT_EQ(pixel(0, 0), colour(RED));
  EXPECT_EQ(pixel(w - 1, h - 1), colour(GREEN));
  configure("100", 8, 8, "line");
}

TEST_F(Picture, BorderColourChangedInTheFieldShowsFromItsLineOrForTheWholeField)
{
  // The cartridge turns the background blue from line 100 and red again
  // below the picture.
  gtktest_load(gtktest_cart("gtk_border.bin"));
  for (const char *plotter : {"line", "cell"}) {
    SCOPED_TRACE(plotter);
    configure("100", 8, 8, plotter);
    gtktest_field(3);
    const bool line = plotter[0] == 'l';
    const struct {
      int row;
      int colour;
    } rows[] = {
        {0, line ? RED : BLUE},         {8 + 50, line ? RED : BLUE}, {8 + 120, BLUE},
        {8 + 220, BLUE},                {8 + 224 + 4, line ? RED : BLUE},
    };
    for (const auto &r : rows)
      EXPECT_EQ(pixel(2, r.row), colour(r.colour)) << "row " << r.row;
    EXPECT_EQ(pixel(100, 8 + 50), colour(GREEN));
  }
}

TEST_F(Picture, SkippedFieldLeavesSurfaceAndBuffersAlone)
{
  configure("100", 8, 8, "line");
  setvdp(true, false, RED);
  gtktest_field(2);
  uint8_t *fieldnew = ui_fieldnew;
  const int toggle = ui_fieldtoggle;
  gtkopts_setvalue("frameskip", "5");
  ui_gtk_newoptions();
  vdp_reg[7] = BLUE;
  cpu68k_frames = 1;
  gtktest_field(1);
  EXPECT_EQ(ui_drawfield, 0);
  EXPECT_EQ(pixel(0, 0), colour(RED));
  EXPECT_EQ(ui_fieldnew, fieldnew);
  EXPECT_EQ(ui_fieldtoggle, toggle);
}

} // namespace
